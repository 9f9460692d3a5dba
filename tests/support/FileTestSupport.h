/*
 * Gives each file test an emptied folder of its own, ways to put bytes there and read a file back
 * as text, and repeatable bytes to fill files with. PathOf and Put build on the folder that SetUp
 * picks, so they belong after it.
 */
#pragma once

#include "support/StreamTestSupport.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

// A fresh folder per test under the build tree.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_directory = std::filesystem::path(ZC_BINARY_DIR) / "file-streams" / info->test_suite_name() / info->name();
        // Goes before the creation, so files of an earlier run cannot be taken for this one's.
        std::filesystem::remove_all(m_directory);
        std::filesystem::create_directories(m_directory);
    }
    std::string PathOf(const std::string& name) const { return (m_directory / name).string(); }
    std::string Put(const std::string& name, const Bytes& bytes) const {
        std::string path = PathOf(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::filesystem::path m_directory;
};

// The whole file as text; empty when it cannot be read.
inline std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The same seed gives the same bytes; each is the low 8 bits of one draw.
inline Bytes RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

} // namespace ZandrivelCore::Testing
