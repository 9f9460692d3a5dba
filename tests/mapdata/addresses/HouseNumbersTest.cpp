/*
 * Covers reading a house number from text and estimating where a number lies along a street from
 * samples of known numbers. ReadHouseNumber yields a positive 32-bit value or nothing.
 * EstimateHouseNumberPosition works on samples listed by ascending position, returns a position or
 * -1, and may swap the layer held by its in-out argument.
 */
#include "mapdata/addresses/HouseNumbers.h"

#include "foundation/core/String.h"

#include <cstdint>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

TEST(HouseNumbers, ReadHouseNumber) {
    struct TCase {
        const char16_t* text;
        std::optional<int32_t> number;
    };
    // Reading starts at the first character and stops at the first non-digit, so "12-14" gives 12
    // but a leading space or letter gives nothing. Zero is rejected as well.
    const TCase cases[] = {
        {u"12", 12},
        {u"12a", 12},
        {u"12-14", 12},
        {u"2147483647", 2147483647},
        // Digits beyond 32 bits once wrapped to a small number: 2^32 + 12.
        {u"4294967308", std::nullopt},
        {u"2147483648", std::nullopt},
        {u"99999999999", std::nullopt},
        {u"0", std::nullopt},
        {u"-5", std::nullopt},
        {u"", std::nullopt},
        {u"a12", std::nullopt},
        {u" 12", std::nullopt},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(String(row.text).ToUtf8());
        EXPECT_EQ(ReadHouseNumber(String(row.text)), row.number);
    }
}

TEST(HouseNumbers, EstimatePosition) {
    const auto a = std::make_shared<const String>(u"building/a");
    const auto b = std::make_shared<const String>(u"building/b");
    const auto c = std::make_shared<const String>(u"building/c");
    // Each sample is a layer, a position along the street and a house number.
    const HouseNumberSamples rising = {{a, 1000, 10}, {b, 2000, 14}, {c, 4000, 18}};
    const HouseNumberSamples falling = {{a, 1000, 18}, {b, 2000, 14}, {c, 4000, 10}};
    const HouseNumberSamples mixed = {{a, 1000, 10}, {b, 2000, 18}, {c, 4000, 14}};
    const HouseNumberSamples one = {{a, 1000, 10}};
    const HouseNumberSamples largest = {{a, 0, 1}, {b, 320, 2147483647}};
    const HouseNumberSamples firstTwo = {{a, 0, 1}, {b, 160, 2}};
    struct TCase {
        const char* name;
        const HouseNumberSamples* samples;
        int32_t number;
        double position;
        // Null: the holder keeps its layer.
        const String* layer;
    };
    // Between two samples the position is interpolated: 16 lies halfway from 14 to 18, so halfway
    // from 2000 to 4000. Outside the list each number adds 160 units: 8 gives 1000 - 2 * 160 =
    // 680, and a result below 0 becomes 0, which keeps -1 free to mean no estimate. Going outside
    // needs at least two samples running one way; with mixed numbers the first enclosing pair
    // still serves.
    const TCase cases[] = {
        {"between a pair, the first's layer", &rising, 16, 3000, b.get()},
        {"between a falling pair", &falling, 16, 1500, a.get()},
        {"before the first, a step each", &rising, 8, 680, nullptr},
        {"before the first, not below 0", &rising, 2, 0, nullptr},
        {"beyond the last", &rising, 20, 4320, nullptr},
        {"beyond the last of a falling list", &falling, 7, 4480, nullptr},
        {"a sample's number at an end", &rising, 18, -1, nullptr},
        {"a sample's number inside", &rising, 14, -1, nullptr},
        {"numbers running both ways", &mixed, 20, -1, nullptr},
        {"a pair around it in a list running both ways", &mixed, 16, 1750, a.get()},
        {"one sample", &one, 12, -1, nullptr},
        // Number differences and steps this large overflow 32 bits.
        {"between the largest numbers", &largest, 2147483646, 320 - 320.0 / 2147483646, a.get()},
        {"two billion steps beyond", &firstTwo, 2147483647, 160 + 160.0 * 2147483645, nullptr},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        auto holder = std::make_shared<const String>(u"held");
        const String* before = holder.get();
        EXPECT_DOUBLE_EQ(EstimateHouseNumberPosition(*row.samples, row.number, holder), row.position);
        // Compares addresses, not texts: the holder must share the sample's own layer object, or
        // still hold the one it came with.
        EXPECT_EQ(holder.get(), row.layer ? row.layer : before);
    }
}

} // namespace
