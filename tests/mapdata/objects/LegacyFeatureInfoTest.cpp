/*
 * Checks how 32-bit feature words of older layouts are turned into current ones. A layer name
 * gives a field mask, the mask tells which bits of the old value are fields of their own, and
 * FromLegacyType builds the new word from mask, attribute text and value. FromLegacyTypeName takes
 * the layer name and does both steps in one call. FromLegacyRoadFlags is a separate path for a
 * differently packed value that needs neither mask nor attributes. The tables pair an input with
 * the exact word expected.
 */
#include "foundation/core/String.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/FeatureWordTestSupport.h"

#include <string_view>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;
using namespace std::literals;

namespace {

// Field masks of the older layout.
constexpr uint32_t KRoadMask = 0xFFFFFFFF;
// Bits 0-5 and 12-16. Bits 6-11, the class of a road, are left out, so a path takes its type from
// the letters in bits 17-31.
constexpr uint32_t KPathMask = 0x1F03F;
// Bit 0 and bits 12-16: tunnel, level and bridge, but no direction in bits 4-5.
constexpr uint32_t KRailwayMask = 0x1F001;
// Bits 12-15 hold a signed four-bit level: 2 is level 2, 15 is level -1.
constexpr uint32_t KLevelMask = 0xF000;

// The three-letter code of letters and their older 0-based form in bits 17-31.
constexpr uint32_t LegacyCode(const char (&l)[4]) {
    // Letters count from 1, five bits each: "cit" is 3, 9, 20 and gives 3 * 1024 + 9 * 32 + 20 =
    // 3380.
    return uint32_t(l[0] - 'a' + 1) << 10 | uint32_t(l[1] - 'a' + 1) << 5 | uint32_t(l[2] - 'a' + 1);
}
constexpr uint32_t Letters(const char (&l)[4]) {
    // Here "cit" is 2, 8, 19. Each letter is one less than in LegacyCode, so a conversion has to
    // add 1 per letter; shifting the bits down is not enough.
    return uint32_t(l[0] - 'a') << 27 | uint32_t(l[1] - 'a') << 22 | uint32_t(l[2] - 'a') << 17;
}
// A road class in bits 6-11.
constexpr uint32_t RoadClass(uint32_t k) { return k << 6; }

TEST(LegacyFeatureInfoTest, LayerNamesGiveFieldMasks) {
    struct Case {
        const char* layer;
        uint32_t mask;
    };
    // The part before the slash has to match as a whole: "road" counts with or without a sub-name,
    // while "roads/x" gets mask 0, which leaves no bits set apart as fields.
    const Case cases[] = {
        {"road/motorway", KRoadMask},
        {"road", KRoadMask},
        {"ferry/car", KRoadMask},
        {"path/foot", KPathMask},
        {"aerialway/", KPathMask},
        {"railway/tram", KRailwayMask},
        {"nearby/x", KLevelMask},
        {"route/start", KLevelMask},
        {"track/a", KLevelMask},
        {"gpx/b", KLevelMask},
        {"roads/x", 0},
        {"poi/shop", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(OsmTypeCodeFromName(String(c.layer)), c.mask);
    }
}

TEST(LegacyFeatureInfoTest, FromLegacyTypeConvertsOlderValues) {
    struct Case {
        const char* name;
        uint32_t mask;
        // A view that carries its length, because the text starts with a zero unit. The sv suffix
        // in the rows keeps what follows it; a plain literal would end there and give an empty
        // view.
        std::u16string_view attributes;
        uint32_t value;
        uint32_t expected;
    };
    // Bits 4-5 are one direction field: 1 one-way, 2 one-way backward, 3 drive on left. A class
    // that is not known as such falls back to its upper four bits, so 57 = 14 * 4 + 1 means older
    // class 14. 50 mph is 80.47 km/h and is stored as 80. Bit 28 lies inside 0xBDFC0000 and bits
    // 17 and 25 outside it, so bit 28 without the rest of that mask gives KOther and not KNoMotor.
    const Case cases[] = {
        {"motorway bridge, one-way, toll, level 2, 50 mph", KRoadMask, u"\0_s=50 mph"sv,
         RoadClass(4) | Bit(16) | 1u << 4 | Bit(1) | 2u << 12, RouteWord(1, 2, 0, KOneWay | KToll | Speed(80))},
        {"a paved class on gravel becomes an unpaved road", KRoadMask, u"\0_su=gravel"sv, RoadClass(16),
         RouteWord(3, 0, 23)},
        {"a track takes no surface test", KRoadMask, u"\0_su=gravel"sv, RoadClass(20), RouteWord(3, 0, 11)},
        {"passenger ferry class denies motor vehicles", KRoadMask, u"", RoadClass(36), RouteWord(3, 0, 15, KNoMotor)},
        {"an unknown class goes by the older class: tertiary", KRoadMask, u"", RoadClass(17), RouteWord(3, 0, 8)},
        {"older passenger ferry class denies nothing", KRoadMask, u"", RoadClass(37), RouteWord(3, 0, 15)},
        {"older footway class denies motor vehicles", KRoadMask, u"", RoadClass(41), RouteWord(3, 0, 19, KNoMotor)},
        {"older primary road on grass", KRoadMask, u"\0_su=grass"sv, 0, RouteWord(3, 0, 23)},
        {"older classes 14 and 15 go by the type code, unknown on roads", KRoadMask, u"", RoadClass(57),
         RouteWord(3, 0, 31)},
        {"tunnel, one-way backward, roundabout", KRoadMask, u"", Bit(0) | 2u << 4 | Bit(2),
         RouteWord(2, 0, 4, KOneWay | KBackward | KRoundabout)},
        {"drive on left", KRoadMask, u"", 3u << 4, RouteWord(3, 0, 4, KLeft)},
        {"access bits; a part of the motor-vehicle bits means other rules", KRoadMask, u"", Bit(25) | Bit(17) | Bit(28),
         RouteWord(3, 0, 4, KNoPedestrians | KNoCycles | KNoEmergency | KOther)},
        {"all motor-vehicle bits", KRoadMask, u"", 0xBDFC0000, RouteWord(3, 0, 4, KNoMotor | KNoEmergency)},
        {"speed rounded half away from zero", KRoadMask, u"\0_s=50.5"sv, 0, RouteWord(3, 0, 4, Speed(51))},
        {"speed clamped to 255", KRoadMask, u"\0_s=300"sv, 0, RouteWord(3, 0, 4, Speed(255))},
        {"negative speed clamped to 0", KRoadMask, u"\0_s=-5"sv, 0, RouteWord(3, 0, 4)},
        {"foo on a bridge at level -1 is a path without vehicles", KPathMask, u"",
         Letters("foo") | Bit(16) | 15u << 12 | 1u << 4,
         RouteWord(1, -1, 18, KOneWay | KNoCycles | KNoMotor | KNoEmergency)},
        {"cyc denies motor vehicles", KPathMask, u"", Letters("cyc"), RouteWord(3, 0, 17, KNoMotor)},
        {"bri denies motor vehicles", KPathMask, u"", Letters("bri"), RouteWord(3, 0, 20, KNoMotor)},
        {"ste denies vehicles", KPathMask, u"", Letters("ste"),
         RouteWord(3, 0, 21, KNoCycles | KNoMotor | KNoEmergency)},
        {"rly in a tunnel", KRailwayMask, u"", Letters("rly") | Bit(0),
         RouteWord(2, 0, 24, KNoPedestrians | KNoCycles | KNoMotor | KNoEmergency)},
        {"pry", KRailwayMask, u"", Letters("pry"),
         RouteWord(3, 0, 24, KNoPedestrians | KNoCycles | KNoMotor | KNoEmergency)},
        {"tra", KRailwayMask, u"", Letters("tra"),
         RouteWord(3, 0, 25, KNoPedestrians | KNoCycles | KNoMotor | KNoEmergency)},
        {"lir", KRailwayMask, u"", Letters("lir"),
         RouteWord(3, 0, 25, KNoPedestrians | KNoCycles | KNoMotor | KNoEmergency)},
        {"mon", KRailwayMask, u"", Letters("mon"),
         RouteWord(3, 0, 25, KNoPedestrians | KNoCycles | KNoMotor | KNoEmergency)},
        {"nar", KRailwayMask, u"", Letters("nar"),
         RouteWord(3, 0, 25, KNoPedestrians | KNoCycles | KNoMotor | KNoEmergency)},
        {"swy", KRailwayMask, u"", Letters("swy"),
         RouteWord(3, 0, 26, KNoPedestrians | KNoCycles | KNoMotor | KNoEmergency)},
        {"another railway code is an unknown route", KRailwayMask, u"", Letters("abc"), RouteWord(3, 0, 31)},
        {"a non-route keeps its type and the free bits as sub-type", 0, u"", Letters("cit") | 100,
         NonRouteWord(0, LegacyCode("cit"), 100)},
        {"the sub-type is clamped to 2047", 0, u"", Letters("cit") | 5000, NonRouteWord(0, LegacyCode("cit"), 2047)},
        {"a non-route drops the level and takes the free bits", KLevelMask, u"", Letters("pos") | 3u << 12 | 7,
         NonRouteWord(0, LegacyCode("pos"), 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole word also catches a stray bit in a field that the row does not
        // mention.
        EXPECT_EQ(FeatureInfo::FromLegacyType(c.mask, String(c.attributes), c.value).Word(), c.expected);
    }
}

// The three names lead to the road mask, the railway mask and mask 0, so a wrong lookup shows up
// as a wrong word.
TEST(LegacyFeatureInfoTest, FromLegacyTypeNameUsesTheLayersMask) {
    const String none;
    EXPECT_EQ(FeatureInfo::FromLegacyTypeName(String("road/primary"), none, RoadClass(10)).Word(), RouteWord(3, 0, 4));
    EXPECT_EQ(FeatureInfo::FromLegacyTypeName(String("railway/rail"), none, Letters("rly")).Word(),
              RouteWord(3, 0, 24, KNoPedestrians | KNoCycles | KNoMotor | KNoEmergency));
    EXPECT_EQ(FeatureInfo::FromLegacyTypeName(String("poi/city"), none, Letters("cit")).Word(),
              NonRouteWord(0, LegacyCode("cit")));
}

TEST(LegacyFeatureInfoTest, FromLegacyRoadFlagsAlwaysGivesARoute) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t expected;
    };
    // The type sits in bits 0-4, the gradient in bits 5-7, the direction in bits 8-9 and the speed
    // from bit 12 up. Types 24 and 25 move to 22 and 23. 0x00400000 is bit 22, one bit of
    // 0x5FC00000; alone it sets no flag, whereas FromLegacyType turns a part of its own
    // motor-vehicle mask into KOther.
    const Case cases[] = {
        {"25 is an unpaved road", 25, RouteWord(3, 0, 23)},
        {"24 is a road", 24, RouteWord(3, 0, 22)},
        {"26 and above are unknown", 26, RouteWord(3, 0, 31)},
        {"31 is unknown", 31, RouteWord(3, 0, 31)},
        {"other types pass", 5, RouteWord(3, 0, 5)},
        {"gradient", 6u << 5, RouteWord(3, 0, 0, 6u << 23)},
        {"one-way", 1u << 8, RouteWord(3, 0, 0, KOneWay)},
        {"one-way backward", 2u << 8, RouteWord(3, 0, 0, KOneWay | KBackward)},
        {"drive on left", 3u << 8, RouteWord(3, 0, 0, KLeft)},
        {"roundabout and toll", Bit(10) | Bit(11), RouteWord(3, 0, 0, KRoundabout | KToll)},
        {"speed limit", 90u << 12, RouteWord(3, 0, 0, Speed(90))},
        {"pedestrians, cycles, emergency vehicles, other rules", Bit(29) | Bit(21) | Bit(30) | Bit(31),
         RouteWord(3, 0, 0, KNoPedestrians | KNoCycles | KNoEmergency | KOther)},
        {"all motor-vehicle bits", 0x5FC00000, RouteWord(3, 0, 0, KNoMotor | KNoEmergency)},
        {"a part of them denies nothing", 0x00400000, RouteWord(3, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeatureInfo::FromLegacyRoadFlags(c.flags).Word(), c.expected);
    }
}

} // namespace
