/*
 * Checks how a 64-bit value becomes a string of 16-bit units, highest group first, dropping zero
 * groups only in front of the first nonzero one.
 */
#include "datasources/zrm1/PackedChars.h"

#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

TEST(StringFromPackedChars, LeavesOutLeadingZeroGroupsButNeverTheLowest) {
    const struct {
        const char* name;
        uint64_t value;
        std::u16string units;
    } cases[] = {
        {"zero is one unit 0", 0, std::u16string(1, u'\0')},
        {"below 2^16: one unit", 65, u"A"},
        {"2^16: two units", 0x10000, std::u16string({1, 0})},
        {"below 2^32: two units", 0xFFFFFFFF, std::u16string({0xFFFF, 0xFFFF})},
        {"below 2^48: three units", 0x0000800000000001, std::u16string({0x8000, 0, 1})},
        {"2^48 + 65: four units", (uint64_t(1) << 48) + 65, std::u16string({1, 0, 0, 65})},
        {"all bits: four units", ~uint64_t(0), std::u16string(4, char16_t(0xFFFF))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For 2^48 + 65 the groups are 1, 0, 0, 65, and the inner zeros stay because a nonzero
        // group precedes them.
        EXPECT_EQ(StringFromPackedChars(c.value).View(), c.units);
    }
}

} // namespace
} // namespace ZandrivelCore
