#pragma once

#include "foundation/core/Result.h"
#include "foundation/core/String.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace ZandrivelCore::Fuzz {

// Reads the fuzzer's bytes front to back as the choices of a target; past the
// end every choice is 0, so each input is a complete, reproducible run.
class TInput {
public:
    TInput(const uint8_t* data, size_t size) noexcept : m_data(data), m_size(size) {}

    size_t Left() const noexcept { return m_size - m_position; }
    // One byte, 0 after the end.
    uint8_t Byte() noexcept { return m_position < m_size ? m_data[m_position++] : 0; }
    // A little-endian value of the next two bytes.
    uint16_t Uint16() noexcept {
        const uint8_t low = Byte();
        return uint16_t(low | Byte() << 8);
    }
    // A little-endian value of the bytes that remain, up to four.
    uint32_t Uint32() noexcept {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= uint32_t(Byte()) << shift;
        return value;
    }
    // A little-endian value of up to eight bytes.
    uint64_t Uint64() noexcept { return uint64_t(Uint32()) | uint64_t(Uint32()) << 32; }
    // The next count bytes (fewer at the end), as a pointer into the input.
    const uint8_t* Bytes(size_t& count) noexcept {
        count = std::min(count, Left());
        const uint8_t* start = m_data + m_position;
        m_position += count;
        return start;
    }
    // Bytes up to the next zero byte (consumed) or the end.
    std::string Line() {
        std::string text;
        while (m_position < m_size && m_data[m_position] != 0)
            text += char(m_data[m_position++]);
        if (m_position < m_size)
            ++m_position;
        return text;
    }
    // Everything that remains.
    std::string Rest() {
        size_t count = Left();
        const uint8_t* start = Bytes(count);
        return std::string(reinterpret_cast<const char*>(start), count);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// The router table an input makes of a table as written: after a first byte
// of 255 the rest of the input, otherwise the table cut short by the first
// byte's count of bytes with the bytes the input then picks (two bytes of
// position, one of value) set. Intact says whether that is the table as written.
inline std::vector<uint8_t> DamagedTable(TInput& input, const std::vector<uint8_t>& written, bool& intact) {
    constexpr uint8_t KWholeTable = 255;
    const uint8_t first = input.Byte();
    intact = false;
    if (first == KWholeTable) {
        size_t count = input.Left();
        const uint8_t* bytes = input.Bytes(count);
        return std::vector<uint8_t>(bytes, bytes + count);
    }
    std::vector<uint8_t> table = written;
    table.resize(table.size() - std::min<size_t>(first, table.size()));
    intact = first == 0;
    while (input.Left() > 0 && !table.empty()) {
        uint8_t& byte = table[input.Uint16() % table.size()];
        const uint8_t value = input.Byte();
        intact = intact && byte == value;
        byte = value;
    }
    return table;
}

// Byte pairs as UTF-16 units, least significant byte first; an odd last byte is dropped.
inline String Utf16Of(const uint8_t* data, size_t size) {
    String text;
    text.SetLength(size / 2);
    char16_t* units = text.WritableData();
    for (size_t i = 0; i + 1 < size; i += 2)
        units[i / 2] = char16_t(data[i] | data[i + 1] << 8);
    return text;
}

inline String Utf16Of(const std::string& bytes) {
    return Utf16Of(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A file holding bytes, removed again at the end of the scope. The name is
// unique per process, so parallel fuzzers in one folder do not meet.
class TTemporaryFile {
public:
    TTemporaryFile(const void* data, size_t size) {
        const char* folder = std::getenv("TMPDIR");
        m_path = std::string(folder && *folder ? folder : "/tmp") + "/zc-fuzz-XXXXXX";
        const int descriptor = mkstemp(m_path.data());
        if (descriptor < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t written = 0; written < size;) {
            const ssize_t count = write(descriptor, bytes + written, size - written);
            if (count <= 0) {
                std::perror("write");
                std::abort();
            }
            written += size_t(count);
        }
        close(descriptor);
    }
    TTemporaryFile(const std::string& bytes) : TTemporaryFile(bytes.data(), bytes.size()) {}
    ~TTemporaryFile() { unlink(m_path.c_str()); }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    const std::string& Path() const noexcept { return m_path; }

private:
    std::string m_path;
};

// Keeps a value that sums what a target read, so the compiler cannot drop the
// reads the sanitizers are meant to check.
inline volatile uint64_t keptValue = 0;
inline void Keep(uint64_t value) noexcept { keptValue = value; }

// Stops the run when a promise the code makes does not hold, so the fuzzer
// keeps the input as a finding (a sanitizer report alone would miss it).
inline void Require(bool condition, const char* promise) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// Requires a failure to be a Result of its own: running out of memory or a
// general failure means a count was believed or an exception escaped unmapped.
inline void RequireOwnResult(uint32_t code, const char* promise) {
    Require(code != Result::NoMemory && code != Result::General, promise);
}

} // namespace ZandrivelCore::Fuzz
