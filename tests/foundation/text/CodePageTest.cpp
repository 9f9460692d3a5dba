/*
 * Checks the single-byte code page tables against glibc's iconv, so the expected units come from a
 * second implementation. One test walks the 256 bytes of three code pages and collects the ones
 * iconv refuses; the other asks for code pages that must yield a null table.
 */
#include "foundation/text/CodePage.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <set>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Decodes one byte with glibc's iconv; false when iconv refuses it.
bool IconvDecode(const char* charset, unsigned char byte, char16_t& unit) {
    iconv_t cd = iconv_open("UTF-16LE", charset);
    // A failed open is the value -1, not null. It returns false as a refused byte does, so a
    // charset iconv lacks would put all 256 bytes into the refused set and fail the test.
    if (cd == iconv_t(-1))
        return false;
    char in[1] = {char(byte)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || sizeof out - outLeft != 2)
        return false;
    // UTF-16LE puts the low byte first: byte 0x80 of CP1252 arrives as AC 20 and becomes 0x20AC.
    unit = char16_t(out[0] | (out[1] << 8));
    return true;
}

} // namespace

TEST(CodePageTable, EveryAssignedByteConvertsAsIconvDoes) {
    struct Case {
        uint32_t codePage;
        const char* charset;
        std::set<int> unassigned;
    };
    const std::array<Case, 3> cases = {{
        {1251, "CP1251", {0x98}},
        {1252, "CP1252", {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
        {1256, "CP1256", {}},
    }};
    for (const Case& c : cases) {
        const char16_t* table = CodePageTable(c.codePage);
        ASSERT_NE(table, nullptr) << c.codePage;
        std::set<int> refused;
        for (int byte = 0; byte < 256; ++byte) {
            SCOPED_TRACE(std::string(c.charset) + " byte " + std::to_string(byte));
            char16_t expected = 0;
            if (IconvDecode(c.charset, static_cast<unsigned char>(byte), expected)) {
                EXPECT_EQ(int(table[byte]), int(expected));
            } else {
                refused.insert(byte);
                // Bytes the code page leaves unassigned pass through as themselves.
                EXPECT_EQ(int(table[byte]), byte);
            }
        }
        EXPECT_EQ(refused, c.unassigned) << c.charset;
    }
}

TEST(CodePageTable, OtherCodePagesHaveNoTable) {
    for (uint32_t codePage : {0u, 932u, 1250u, 1253u, 65001u})
        EXPECT_EQ(CodePageTable(codePage), nullptr) << codePage;
}
