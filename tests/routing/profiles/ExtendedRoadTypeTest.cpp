/*
 * Checks the value that describes a road for routing: its feature word, size and weight limits,
 * hazardous-materials ban and custom type. The value is built either from map attributes or from
 * stored router tables whose layout depends on the version, and it packs into a ten-bit index. Its
 * ordering makes it usable as a map key, on which RoadTypeIndexMap relies to number types. That
 * map gives a new type two numbers, one for itself and one for its twin in the opposite direction,
 * and the finished vector links the two through ExtraValue.
 */
#include "routing/profiles/ExtendedRoadType.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/FeatureWordTestSupport.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Router::TExtendedRoadType;

namespace {

using Test::KRoute;
// The top bit of the word. Unless it is set on a route, the limit attributes are not read at all.
constexpr uint32_t KOtherRestrictions = 0x80000000;

// The route type starts at bit 6 and the three-bit gradient at bit 23. Nothing is masked, so a
// route type above 31 would spill into the bits above it.
uint32_t TypedRouteWord(uint32_t routeType, uint32_t gradient = 0, uint32_t extra = 0) {
    return KRoute | routeType << 6 | gradient << 23 | extra;
}

std::unique_ptr<CBasicMapObject> RoadObject(uint32_t word,
                                            std::vector<std::pair<const char*, const char*>> attributes) {
    auto road =
        std::make_unique<CBasicMapObject>(std::make_shared<const String>("roads"), MapObjectType::Line, nullptr, 1, 0);
    road->SetFeatureInfo(FeatureInfo::FromWord(word));
    road->SetStringAttribute(String(), String("High Street"));
    for (const auto& [key, value] : attributes)
        road->SetStringAttribute(String(key), String(value));
    return road;
}

// One stored type: the word, the extra value when asked, seven limits and the flag byte.
std::vector<uint8_t> StoredType(uint32_t word, const uint32_t* extra, const float (&limits)[7], uint8_t flags) {
    MemoryOutputStream stream;
    stream.WriteVarUint(word);
    if (extra)
        stream.WriteVarUint(*extra);
    // Each limit is stored as the raw bits of a 32-bit float, so reading it back gives exactly the
    // same value and the tests can compare without a tolerance.
    for (float limit : limits)
        stream.WriteUint32BigEndian(std::bit_cast<uint32_t>(limit));
    stream.Write(&flags, 1);
    return stream.Bytes();
}

TExtendedRoadType ReadStored(const std::vector<uint8_t>& bytes, TableExtraValue extra, TableVersion version) {
    MemoryInputStream stream(bytes.data(), bytes.size());
    TExtendedRoadType type = TExtendedRoadType::Read(stream, extra, version);
    // Reading must use up exactly the bytes written. Leftovers would mean that reader and writer
    // disagree on the layout, for example on whether the extra value is present, and the next type
    // in a table would be read from the wrong place.
    EXPECT_EQ(stream.BytesLeft(), 0u);
    return type;
}

} // namespace

TEST(ExtendedRoadType, DefaultIsAnUnclassifiedRoad) {
    const TExtendedRoadType type;
    // 0x243 is 9 << 6 | 3, a route of type 9. A limit of 0 means that none is set.
    EXPECT_EQ(type.FeatureInfo, 0x243u);
    EXPECT_EQ(type.ExtraValue, 0u);
    EXPECT_EQ(type.MaxWeight, 0);
    EXPECT_EQ(type.MaxLength, 0);
    EXPECT_FALSE(type.NoHazMat);
    EXPECT_FALSE(type.HasCustomType);
    EXPECT_EQ(type.CustomType, 0u);
}

TEST(ExtendedRoadType, RoadTypeIndex) {
    struct TCase {
        const char* name;
        uint32_t word;
        bool custom;
        uint32_t customType;
        uint32_t index;
    };
    // The index holds the type in its low six bits, the gradient times 64 and 512 for a toll. Type
    // 9 with gradient 5 and toll gives 9 + 320 + 512 = 841. A custom type replaces the route type,
    // which has only five bits, so the largest index is 63 + 448 + 512 = 1023. A word that is not
    // a route gives 0 whatever else is set.
    const TCase cases[] = {
        {"not a route", 2048, false, 0, 0},
        {"not a route, even with a custom type", 2048 | 0x4000, true, 40, 0},
        {"motorway", TypedRouteWord(0), false, 0, 0},
        {"bridge of route type 9, down1, toll", (TypedRouteWord(9, 5, 0x4000) & ~3u) | 1, false, 0, 9 + 5 * 64 + 512},
        {"custom type with gradient up2", TypedRouteWord(4, 2), true, 37, 37 + 2 * 64},
        {"every bit", TypedRouteWord(31, 7, 0x4000 | 0xFF8000), true, 63, 1023},
        {"custom type keeps its low six bits", TypedRouteWord(4), true, 64 + 5, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TExtendedRoadType type;
        type.FeatureInfo = c.word;
        type.HasCustomType = c.custom;
        type.CustomType = c.customType;
        EXPECT_EQ(type.RoadTypeIndex(), c.index);
    }
}

TEST(ExtendedRoadType, OrderTakesEachKeyInTurn) {
    struct TCase {
        const char* name;
        void (*raise)(TExtendedRoadType&);
    };
    // The rows stand in the order in which the comparison looks at the keys, and the loop below
    // depends on that. The custom type counts even while the custom flag is off, as its row leaves
    // the flag unset.
    const TCase cases[] = {
        {"word", [](TExtendedRoadType& t) { t.FeatureInfo = 0x80000243; }},
        {"custom flag", [](TExtendedRoadType& t) { t.HasCustomType = true; }},
        {"custom type", [](TExtendedRoadType& t) { t.CustomType = 33; }},
        {"weight", [](TExtendedRoadType& t) { t.MaxWeight = 1; }},
        {"axle load", [](TExtendedRoadType& t) { t.MaxAxleLoad = 1; }},
        {"double axle load", [](TExtendedRoadType& t) { t.MaxDoubleAxleLoad = 1; }},
        {"triple axle load", [](TExtendedRoadType& t) { t.MaxTripleAxleLoad = 1; }},
        {"height", [](TExtendedRoadType& t) { t.MaxHeight = 1; }},
        {"width", [](TExtendedRoadType& t) { t.MaxWidth = 1; }},
        {"length", [](TExtendedRoadType& t) { t.MaxLength = 1; }},
        {"hazardous-materials ban", [](TExtendedRoadType& t) { t.NoHazMat = true; }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        TExtendedRoadType low;
        TExtendedRoadType high;
        // Only this one key differs at first, so it alone must decide the order, and in one
        // direction only.
        cases[i].raise(high);
        EXPECT_TRUE(low < high);
        EXPECT_FALSE(high < low);
        // Every later key loses against this one.
        for (size_t j = i + 1; j < std::size(cases); ++j)
            cases[j].raise(low);
        // Now low is greater in all keys after this one and must still come first. The last row
        // has no later keys and repeats the plain check.
        EXPECT_TRUE(low < high) << "an earlier key decides";
    }
    TExtendedRoadType a;
    TExtendedRoadType b;
    // Two types that differ only here are equivalent as map keys, so a lookup finds an entry
    // whatever extra value it carries.
    b.ExtraValue = 5;
    EXPECT_FALSE(a < b) << "the extra value takes no part";
    EXPECT_FALSE(b < a);
}

TEST(ExtendedRoadType, FromRoadAttributes) {
    const uint32_t restricted = TypedRouteWord(6, 0, KOtherRestrictions);
    struct TCase {
        const char* name;
        uint32_t word;
        std::vector<std::pair<const char*, const char*>> attributes;
        TExtendedRoadType expected;
    };
    // Starts from the default type, so a row names only the fields that its attributes should
    // change.
    auto with = [](uint32_t word, void (*set)(TExtendedRoadType&)) {
        TExtendedRoadType t;
        t.FeatureInfo = word;
        set(t);
        return t;
    };
    // Where two keys give the same limit, the smaller wins: 8 ft is 2.4384 m and beats 2.5 m.
    // Values that are negative or not numbers leave the limit at 0. The custom type is independent
    // of these conditions: it needs neither the restriction bit nor a route, and accepts only a
    // whole number from 0 to 31.
    const TCase cases[] = {
        {"the smaller of two heights",
         restricted,
         {{"_maxheight", "4.2"}, {"_maxheight:physical", "4.0"}},
         with(restricted, [](TExtendedRoadType& t) { t.MaxHeight = 4.0f; })},
        {"widths with units",
         restricted,
         {{"_w", "2.5 m"}, {"_maxwidth", "8 ft"}},
         with(restricted, [](TExtendedRoadType& t) { t.MaxWidth = float(8 * 0.3048); })},
        {"weights as plain numbers",
         restricted,
         {{"_maxweight", "7.5"}, {"_maxaxleload", "3"}, {"_maxdoubleaxleload", "-2"}, {"_maxtripleaxleload", "x"}},
         with(restricted,
              [](TExtendedRoadType& t) {
                  // The other two weights, "-2" and "x", are refused and stay at 0 without
                  // spoiling these.
                  t.MaxWeight = 7.5f;
                  t.MaxAxleLoad = 3;
              })},
        {"length and hazardous materials",
         restricted,
         {{"_maxlength", "1 km"}, {"_hazmat", "no"}},
         with(restricted,
              [](TExtendedRoadType& t) {
                  // Lengths are kept in metres, so "1 km" becomes 1000.
                  t.MaxLength = 1000;
                  t.NoHazMat = true;
              })},
        {"keys compare exactly",
         restricted,
         {{"_hazmat", "No"}, {"_MaxHeight", "2"}, {"maxheight", "2"}},
         with(restricted, [](TExtendedRoadType&) {})},
        {"limits only with other restrictions",
         TypedRouteWord(6),
         {{"_maxheight", "2"}},
         with(TypedRouteWord(6), [](TExtendedRoadType&) {})},
        {"limits only on routes",
         2048 | KOtherRestrictions,
         {{"_maxheight", "2"}},
         with(2048 | KOtherRestrictions, [](TExtendedRoadType&) {})},
        {"custom route type 5",
         TypedRouteWord(6),
         {{"_custom_route_type", "5"}},
         with(TypedRouteWord(6),
              [](TExtendedRoadType& t) {
                  t.HasCustomType = true;
                  // Custom types are stored 32 higher, 5 + 32 = 37, which keeps them clear of the
                  // built-in route types 0 to 31 in the road type index.
                  t.CustomType = 37;
              })},
        {"custom route type 31",
         2048,
         {{"_custom_route_type", "31"}},
         with(2048,
              [](TExtendedRoadType& t) {
                  t.HasCustomType = true;
                  // 31 + 32 = 63 is the largest value that fits the six type bits of the index,
                  // which is why 32 is already refused.
                  t.CustomType = 63;
              })},
        {"custom route type 32 is none",
         TypedRouteWord(6),
         {{"_custom_route_type", "32"}},
         with(TypedRouteWord(6), [](TExtendedRoadType&) {})},
        {"negative custom route type is none",
         TypedRouteWord(6),
         {{"_custom_route_type", "-1"}},
         with(TypedRouteWord(6), [](TExtendedRoadType&) {})},
        {"custom route type with text after it is none",
         TypedRouteWord(6),
         {{"_custom_route_type", "5x"}},
         with(TypedRouteWord(6), [](TExtendedRoadType&) {})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The road is a temporary that is gone after this statement, so the type must hold values
        // of its own.
        const TExtendedRoadType type = TExtendedRoadType::FromMapObject(*RoadObject(c.word, c.attributes));
        EXPECT_EQ(type.FeatureInfo, c.expected.FeatureInfo);
        EXPECT_EQ(type.MaxWeight, c.expected.MaxWeight);
        EXPECT_EQ(type.MaxAxleLoad, c.expected.MaxAxleLoad);
        EXPECT_EQ(type.MaxDoubleAxleLoad, c.expected.MaxDoubleAxleLoad);
        EXPECT_EQ(type.MaxTripleAxleLoad, c.expected.MaxTripleAxleLoad);
        EXPECT_EQ(type.MaxHeight, c.expected.MaxHeight);
        // The comparison is exact: the expected width is computed as a double and then rounded to
        // float, and the code under test has to end at the same float.
        EXPECT_EQ(type.MaxWidth, c.expected.MaxWidth);
        EXPECT_EQ(type.MaxLength, c.expected.MaxLength);
        EXPECT_EQ(type.NoHazMat, c.expected.NoHazMat);
        EXPECT_EQ(type.HasCustomType, c.expected.HasCustomType);
        EXPECT_EQ(type.CustomType, c.expected.CustomType);
        // Attributes never supply this value; it comes from stored tables or from the numbering of
        // types.
        EXPECT_EQ(type.ExtraValue, 0u);
    }
}

TEST(ExtendedRoadType, ReadFromRouterTables) {
    // All seven differ, so two limits read in the wrong order would be noticed.
    const float limits[7] = {40, 11.5f, 18, 24, 4.5f, 2.55f, 18.75f};
    const uint32_t extra = 77;
    struct TCase {
        const char* name;
        uint32_t word;
        bool withExtra;
        TableVersion version;
        uint8_t flags;
        uint32_t expectedWord;
        bool noHazMat;
        bool custom;
        uint32_t customType;
    };
    // From 8.4 the last byte is packed: bit 0 is the ban, bit 1 the custom flag and the upper six
    // bits the custom type. 0x97 is 100101 1 1 in binary, giving 37 with both flags; 0x96 drops
    // only the ban. In 8.3 the byte is compared as a whole, so 3 bans nothing although its bit 0
    // is set. Words from before 8.0 are converted from the older layout, while 8.0 itself already
    // keeps them as stored.
    const TCase cases[] = {
        {"8.3: the whole byte 1 bans hazardous materials", 0x80000243, false, {8, 3}, 1, 0x80000243, true, false, 0},
        {"8.3: other bytes do not", 0x243, true, {8, 3}, 3, 0x243, false, false, 0},
        {"8.4: flag, custom flag and custom type packed", 0x243, false, {8, 4}, 0x97, 0x243, true, true, 37},
        {"9.0 as 8.4", 0x243, true, {9, 0}, 0x96, 0x243, false, true, 37},
        {"7.x: older road flags", 9, false, {7, 9}, 0, FeatureInfo::FromLegacyRoadFlags(9).Word(), false, false, 0},
        {"8.0 keeps the word", 9, false, {8, 0}, 0, 9, false, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TExtendedRoadType type =
            ReadStored(StoredType(c.word, c.withExtra ? &extra : nullptr, limits, c.flags),
                       c.withExtra ? TableExtraValue::Present : TableExtraValue::Absent, c.version);
        EXPECT_EQ(type.FeatureInfo, c.expectedWord);
        EXPECT_EQ(type.ExtraValue, c.withExtra ? extra : 0u);
        EXPECT_EQ(type.MaxWeight, 40);
        EXPECT_EQ(type.MaxAxleLoad, 11.5f);
        EXPECT_EQ(type.MaxDoubleAxleLoad, 18);
        EXPECT_EQ(type.MaxTripleAxleLoad, 24);
        EXPECT_EQ(type.MaxHeight, 4.5f);
        EXPECT_EQ(type.MaxWidth, 2.55f);
        EXPECT_EQ(type.MaxLength, 18.75f);
        EXPECT_EQ(type.NoHazMat, c.noHazMat);
        EXPECT_EQ(type.HasCustomType, c.custom);
        EXPECT_EQ(type.CustomType, c.customType);
    }
    // The 7.x row takes its expected word from this same conversion, so the conversion is pinned
    // to a fixed number here.
    EXPECT_EQ(FeatureInfo::FromLegacyRoadFlags(9).Word(), 0x243u) << "the older layout of an unclassified road";
}

TEST(ExtendedRoadType, BrokenTablesGiveAResult) {
    const float limits[7] = {};
    const std::vector<uint8_t> whole = StoredType(0x243, nullptr, limits, 0);
    // Cuts the stored type at each possible place, from an empty stream to one that lacks only the
    // flag byte. None of them may yield a type built from partial data.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        MemoryInputStream stream(whole.data(), length);
        EXPECT_EQ(ResultOf([&] {
                      TExtendedRoadType::Read(stream, TableExtraValue::Absent, {8, 4});
                  }),
                  Result::EndOfData);
    }
    // The leading number runs on for more bytes than a 32-bit value can need. It must be reported
    // as corrupt, which is different from a stream that merely ends too early.
    const uint8_t runOn[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    MemoryInputStream stream(runOn, sizeof runOn);
    EXPECT_EQ(ResultOf([&] { TExtendedRoadType::Read(stream, TableExtraValue::Absent, {8, 4}); }), Result::Corrupt);
}

TEST(RoadTypeIndexMap, NewMapHoldsTheDefaultTypeAtZero) {
    const RoadTypeIndexMap map;
    // Number 0 is taken from the start, so the first type added later gets 1.
    ASSERT_EQ(map.Entries().size(), 1u);
    EXPECT_EQ(map.Entries().begin()->first.FeatureInfo, 0x243u);
    EXPECT_EQ(map.Entries().begin()->second, 0u);
}

TEST(RoadTypeIndexMap, IndexOfNumbersTypesWithTheirTwins) {
    // The highest of the three gradient bits. Flipping it turns gradient 0 into 4 and 1 into 5,
    // which is how a word describes the same slope travelled the other way.
    constexpr uint32_t KGradientBit = 1u << 25;
    const uint32_t primary = TypedRouteWord(4);
    const uint32_t oneWay = TypedRouteWord(6, 0, FeatureInfo::KOneWay);
    // The road has no attributes, so the types below differ only by the word passed in. That word
    // is used instead of the road's own.
    const auto road = RoadObject(primary, {});
    struct TStep {
        const char* name;
        const MapObject* road;
        uint32_t word;
        uint32_t expected;
    };
    RoadTypeIndexMap map;
    // The steps share one map and their order fixes the numbers. A new type takes the next number
    // and reserves the one after it for its twin: primary gets 1, so its twin answers 2 and the
    // next new type starts at 3. The default is its own twin, so its reversed word also gives 0
    // and uses up no number.
    const TStep steps[] = {
        {"the default type", road.get(), 0x243, 0},
        {"the reversed default takes the default's extra value", road.get(), 0x243 ^ KGradientBit, 0},
        {"a first new type", road.get(), primary, 1},
        {"again", road.get(), primary, 1},
        {"its twin", road.get(), primary ^ KGradientBit, 2},
        {"a second new type", road.get(), oneWay, 3},
        {"a one-way twin flips the direction too", road.get(), oneWay ^ KGradientBit ^ FeatureInfo::KOneWayBackward, 4},
        {"the one-way word with only the gradient flipped is new", road.get(), oneWay ^ KGradientBit, 5},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(map.IndexOf(*step.road, step.word), step.expected);
    }
    // Seven types come from the default plus three pairs. The last twin, number 6, was never asked
    // for but was reserved along with 5, so it must be present too.
    const auto types = MakeExtendedRoadTypeVector(map);
    ASSERT_EQ(types->size(), 7u);
    // The position in the vector is the number that IndexOf returned. Entry 6 is entry 5 with both
    // gradient and direction flipped; the gradient flips cancel out, which leaves only the changed
    // direction.
    const uint32_t expectedWords[] = {0x243,
                                      primary,
                                      primary ^ KGradientBit,
                                      oneWay,
                                      oneWay ^ KGradientBit ^ FeatureInfo::KOneWayBackward,
                                      oneWay ^ KGradientBit,
                                      oneWay ^ FeatureInfo::KOneWayBackward};
    // The links run both ways: 1 names 2 and 2 names 1. Only the default points to itself.
    const uint32_t expectedTwins[] = {0, 2, 1, 4, 3, 6, 5};
    for (size_t i = 0; i < types->size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*types)[i].FeatureInfo, expectedWords[i]);
        EXPECT_EQ((*types)[i].ExtraValue, expectedTwins[i]);
    }
}
