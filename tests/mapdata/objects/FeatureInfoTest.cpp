/*
 * Checks how a map feature packs its type, level and attributes into one 32-bit word. Each test
 * builds words with helpers such as RouteWord and NonRouteWord, wraps them through FromWord, then
 * reads, changes or converts them; changes are compared as whole words, so a stray bit elsewhere
 * fails too. Two layouts share the word: the low two bits are 0 for a non-route, whose upper bits
 * hold a longer type and a sub-type, and 1 to 3 for a route, whose upper bits hold flags, speed
 * limit, gradient and access.
 */
#include "mapdata/objects/FeatureInfo.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "support/FeatureWordTestSupport.h"

#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;

namespace {

// The code of the letters "aaa", each counted from 1 and five bits wide: 1 * 1024 + 1 * 32 + 1 =
// 1057. It stands for a non-route type here, since routes end at 31.
constexpr uint32_t KAaa = 1057;

// The type sits at bit 6 and decides the layout: 31 gives 31 * 64 + 3 = 0x7C3, a plain route with
// status 3, while 32 gives 32 * 64 = 2048 with status 0. Without a type the result is the same as
// for 32.
TEST(FeatureInfoTest, ConstructionFromAType) {
    EXPECT_EQ(FeatureInfo().Word(), 2048u);
    EXPECT_EQ(FeatureInfo(31).Word(), 0x7C3u);
    EXPECT_EQ(FeatureInfo(9).Word(), 0x243u);
    EXPECT_EQ(FeatureInfo(32).Word(), 2048u);
    EXPECT_EQ(FeatureInfo(KAaa).Word(), KAaa << 6);
    EXPECT_TRUE(FeatureInfo(31).IsRoute());
    EXPECT_FALSE(FeatureInfo(32).IsRoute());
}

TEST(FeatureInfoTest, FieldsReadBackFromTheWord) {
    // -8 is the lowest level that four signed bits can hold. The 6 from bit 23 up reads as Down2,
    // because 4 to 7 are the down classes.
    const FeatureInfo route = FeatureInfo::FromWord(RouteWord(2, -8, 17, Speed(30) | 6u << 23 | KOneWay));
    EXPECT_EQ(route.GetRouteStatus(), RouteStatus::Tunnel);
    EXPECT_EQ(route.Level(), -8);
    EXPECT_EQ(route.GetFeatureType(), 17);
    EXPECT_EQ(route.SubType(), 0u);
    EXPECT_EQ(route.SpeedLimit(), 30u);
    EXPECT_EQ(route.GetGradient(), Gradient::Down2);
    const FeatureInfo place = FeatureInfo::FromWord(NonRouteWord(7, 27482, 2047));
    EXPECT_EQ(place.GetRouteStatus(), RouteStatus::NotRoute);
    EXPECT_EQ(place.Level(), 7);
    EXPECT_EQ(place.GetFeatureType(), 27482);
    EXPECT_EQ(place.SubType(), 2047u);
    // In a non-route the type and sub-type take up the bits of the route attributes, so the getter
    // has to return 0 here and not what those bits happen to hold.
    EXPECT_EQ(place.SpeedLimit(), 0u);
}

// When a field belongs to the other layout, SetField converts the word first and only the level
// survives: a new route starts with status 3 and type 31, a new non-route with type 32 and
// sub-type 0. A speed limit of 50 on "aaa" thus gives an unknown route with that limit, and the
// old type is lost.
TEST(FeatureInfoTest, SetFieldChangesOneFieldAndTheLayoutWhenItMust) {
    using Field = FeatureInfo::Field;
    struct Case {
        const char* name;
        uint32_t word;
        Field field;
        // Unsigned for all fields, so a negative level is passed as its 32-bit pattern:
        // uint32_t(-20) is read as -20 and then clamped to -8.
        uint32_t value;
        uint32_t expected;
    };
    // A set bit forbids access: 27 pedestrians, 28 cycles, 29 motor vehicles, 30 emergency
    // vehicles, and 31 marks other rules. Starting with all five set shows which of them a
    // clearing call leaves alone.
    const uint32_t denied = Bit(27) | Bit(28) | Bit(29) | Bit(30) | Bit(31);
    // Levels are clamped, but oversized types, sub-types, speeds and gradients are cut to their
    // width: 70000 keeps 15 bits and becomes 4464, 5000 keeps 11 and becomes 904, 300 becomes 44
    // and 13 becomes 5. PublicAccess and VehicleAccess take a mask already in word position, for
    // bits 27-29 and 28-30. Setting OneWay drops the backward flag, and clearing OneWayBackward
    // drops the one-way flag as well.
    const Case cases[] = {
        {"route on a non-route keeps only the level", NonRouteWord(2, KAaa, 5), Field::Route, 1, RouteWord(1, 2, 31)},
        {"non-route on a route keeps only the level", RouteWord(3, -1, 5, KOneWay | KToll), Field::Route, 0,
         NonRouteWord(-1, 32)},
        {"bridge to tunnel touches nothing else", RouteWord(1, 3, 5, KOneWay | Speed(50)), Field::Route, 2,
         RouteWord(2, 3, 5, KOneWay | Speed(50))},
        {"route status is cut to two bits", NonRouteWord(0, 32), Field::Route, 7, RouteWord(3, 0, 31)},
        {"non-route on a non-route", NonRouteWord(1, KAaa, 9), Field::Route, 0, NonRouteWord(1, KAaa, 9)},
        {"level 9 is clamped to 7", NonRouteWord(0, KAaa), Field::Level, 9, NonRouteWord(7, KAaa)},
        {"level -20 is clamped to -8", NonRouteWord(0, KAaa), Field::Level, uint32_t(-20), NonRouteWord(-8, KAaa)},
        {"level -1 keeps the route", RouteWord(3, 4, 5, KToll), Field::Level, uint32_t(-1), RouteWord(3, -1, 5, KToll)},
        {"route type on a non-route", NonRouteWord(2, KAaa, 5), Field::FeatureType, 31, RouteWord(3, 2, 31)},
        {"non-route type on a route clears the route flags", RouteWord(3, -1, 5, KOneWay | Speed(80)),
         Field::FeatureType, KAaa, NonRouteWord(-1, KAaa)},
        {"route type on a route keeps its flags", RouteWord(1, 0, 10, KOneWay), Field::FeatureType, 5,
         RouteWord(1, 0, 5, KOneWay)},
        {"type keeps its low 15 bits", NonRouteWord(0, 32, 3), Field::FeatureType, 70000, NonRouteWord(0, 4464, 3)},
        {"one-way makes a route", NonRouteWord(0, KAaa), Field::OneWay, 1, RouteWord(3, 0, 31, KOneWay)},
        {"one-way 0 clears one-way backward", RouteWord(3, 0, 0, KOneWay | KBackward), Field::OneWay, 0,
         RouteWord(3, 0, 0)},
        {"one-way on one-way backward", RouteWord(3, 0, 0, KOneWay | KBackward), Field::OneWay, 5,
         RouteWord(3, 0, 0, KOneWay)},
        {"one-way backward", RouteWord(3, 0, 0), Field::OneWayBackward, 1, RouteWord(3, 0, 0, KOneWay | KBackward)},
        {"one-way backward 0", RouteWord(3, 0, 0, KOneWay), Field::OneWayBackward, 0, RouteWord(3, 0, 0)},
        {"drive on left", RouteWord(3, 0, 0), Field::DriveOnLeft, 2, RouteWord(3, 0, 0, KLeft)},
        {"drive on right", RouteWord(3, 0, 0, KLeft), Field::DriveOnLeft, 0, RouteWord(3, 0, 0)},
        {"roundabout", RouteWord(3, 0, 0), Field::Roundabout, 1, RouteWord(3, 0, 0, KRoundabout)},
        {"no roundabout", RouteWord(3, 0, 0, KRoundabout), Field::Roundabout, 0, RouteWord(3, 0, 0)},
        {"toll", RouteWord(3, 0, 0), Field::Toll, 1, RouteWord(3, 0, 0, KToll)},
        {"no toll", RouteWord(3, 0, 0, KToll), Field::Toll, 0, RouteWord(3, 0, 0)},
        {"speed limit 300 keeps 300 modulo 256", RouteWord(3, 0, 0, Speed(100)), Field::SpeedLimit, 300,
         RouteWord(3, 0, 0, Speed(44))},
        {"speed limit on a non-route", NonRouteWord(0, KAaa), Field::SpeedLimit, 50, RouteWord(3, 0, 31, Speed(50))},
        {"gradient keeps three bits", RouteWord(3, 0, 0), Field::Gradient, 13, RouteWord(3, 0, 0, 5u << 23)},
        {"public access takes only bits 27-29", RouteWord(3, 0, 0), Field::PublicAccess, 0xFFFFFFFF,
         RouteWord(3, 0, 0, Bit(27) | Bit(28) | Bit(29))},
        {"public access 0 keeps bits 30 and 31", RouteWord(3, 0, 0, denied), Field::PublicAccess, 0,
         RouteWord(3, 0, 0, Bit(30) | Bit(31))},
        {"vehicle access", RouteWord(3, 0, 0), Field::VehicleAccess, 0x70000000,
         RouteWord(3, 0, 0, Bit(28) | Bit(29) | Bit(30))},
        {"vehicle access 0 keeps bits 27 and 31", RouteWord(3, 0, 0, denied), Field::VehicleAccess, 0,
         RouteWord(3, 0, 0, Bit(27) | Bit(31))},
        {"no pedestrians", RouteWord(3, 0, 0), Field::PedestrianAccess, 1, RouteWord(3, 0, 0, Bit(27))},
        {"no cycles", RouteWord(3, 0, 0), Field::CycleAccess, 1, RouteWord(3, 0, 0, Bit(28))},
        {"no motor vehicles", RouteWord(3, 0, 0), Field::MotorVehicleAccess, 1, RouteWord(3, 0, 0, Bit(29))},
        {"no emergency vehicles", RouteWord(3, 0, 0), Field::EmergencyVehicleAccess, 1, RouteWord(3, 0, 0, Bit(30))},
        {"other access rules", RouteWord(3, 0, 0), Field::OtherAccess, 1, RouteWord(3, 0, 0, Bit(31))},
        {"pedestrians again", RouteWord(3, 0, 0, denied), Field::PedestrianAccess, 0,
         RouteWord(3, 0, 0, denied ^ Bit(27))},
        {"cycles again", RouteWord(3, 0, 0, denied), Field::CycleAccess, 0, RouteWord(3, 0, 0, denied ^ Bit(28))},
        {"motor vehicles again", RouteWord(3, 0, 0, denied), Field::MotorVehicleAccess, 0,
         RouteWord(3, 0, 0, denied ^ Bit(29))},
        {"emergency vehicles again", RouteWord(3, 0, 0, denied), Field::EmergencyVehicleAccess, 0,
         RouteWord(3, 0, 0, denied ^ Bit(30))},
        {"no other rules", RouteWord(3, 0, 0, denied), Field::OtherAccess, 0, RouteWord(3, 0, 0, denied ^ Bit(31))},
        {"sub-type on a route makes the unknown non-route", RouteWord(3, 2, 5, KOneWay), Field::SubType, 9,
         NonRouteWord(2, 32, 9)},
        {"sub-type keeps 11 bits", NonRouteWord(0, KAaa), Field::SubType, 5000, NonRouteWord(0, KAaa, 904)},
        {"raw value", RouteWord(3, 0, 0), Field::RawValue, 0x12345678, 0x12345678},
        {"field 0 changes nothing", RouteWord(3, 0, 5), Field(0), 1, RouteWord(3, 0, 5)},
        {"field 20 changes nothing", RouteWord(3, 0, 5), Field(20), 1, RouteWord(3, 0, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeatureInfo info = FeatureInfo::FromWord(c.word);
        info.SetField(c.field, c.value);
        EXPECT_EQ(info.Word(), c.expected);
    }
}

// Unlike SetField, SetFeatureType does not convert the word: a type from the other side of the
// limit between 31 and 32 is refused with a Result that names the conflict.
TEST(FeatureInfoTest, SetFeatureTypeKeepsTheLayout) {
    struct Case {
        const char* name;
        uint32_t word;
        uint16_t type;
        uint32_t result;
        uint32_t expected;
    };
    const Case cases[] = {
        {"non-route type on a route", RouteWord(3, 1, 5, KOneWay), 40, Result::NonRouteAttributeOnRoute,
         RouteWord(3, 1, 5, KOneWay)},
        {"route type on a non-route", NonRouteWord(1, KAaa, 3), 5, Result::RouteAttributeOnNonRoute,
         NonRouteWord(1, KAaa, 3)},
        {"route type on a route", RouteWord(2, 1, 5, KOneWay), 31, Result::Success, RouteWord(2, 1, 31, KOneWay)},
        {"non-route type on a non-route", NonRouteWord(1, KAaa, 3), 27482, Result::Success, NonRouteWord(1, 27482, 3)},
        {"32 on a non-route", NonRouteWord(0, KAaa), 32, Result::Success, NonRouteWord(0, 32)},
        {"a 16-bit type above 32767 on a route", RouteWord(3, 0, 5), 65535, Result::NonRouteAttributeOnRoute,
         RouteWord(3, 0, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeatureInfo info = FeatureInfo::FromWord(c.word);
        EXPECT_EQ(info.SetFeatureType(c.type), c.result);
        // Checked after refusals too, since a failed call has to leave the word as it was.
        EXPECT_EQ(info.Word(), c.expected);
    }
}

// Reversing swaps up and down by toggling bit 25: gradient 1 (Up1) becomes 5 (Down1), and 6
// (Down2) becomes 2 (Up2). Even gradient 0 turns into 4 (Down0). The backward flag is toggled only
// if the route is one-way; a two-way route must not gain it.
TEST(FeatureInfoTest, ReversedFlipsGradientAndOneWayDirection) {
    struct Case {
        const char* name;
        uint32_t word;
        Reversal reversal;
        uint32_t expected;
    };
    const Case cases[] = {
        {"two-way: only the gradient direction", RouteWord(3, 0, 4, 1u << 23), Reversal::Flip,
         RouteWord(3, 0, 4, 5u << 23)},
        {"down becomes up", RouteWord(3, 0, 4, 6u << 23), Reversal::Flip, RouteWord(3, 0, 4, 2u << 23)},
        {"one-way turns backward", RouteWord(3, 0, 4, KOneWay), Reversal::Flip,
         RouteWord(3, 0, 4, KOneWay | Bit(25) | KBackward)},
        {"one-way backward turns forward", RouteWord(3, 0, 4, KOneWay | KBackward), Reversal::Flip,
         RouteWord(3, 0, 4, KOneWay | Bit(25))},
        {"kept", RouteWord(3, 0, 4, KOneWay | 2u << 23), Reversal::Keep, RouteWord(3, 0, 4, KOneWay | 2u << 23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeatureInfo::FromWord(c.word).Reversed(c.reversal).Word(), c.expected);
    }
}

// The status is stored as 3 - status at bit 27, so a plain route gives 0, a tunnel 1 << 27 and a
// bridge 2 << 27. One-way, backward and drive-on-left keep their places, and the other attributes
// are dropped. A non-route gives 0 as well.
TEST(FeatureInfoTest, CompactRouteFlags) {
    struct Case {
        const char* name;
        uint32_t word;
        uint32_t expected;
    };
    const Case cases[] = {
        {"non-route", NonRouteWord(3, KAaa, 2047), 0},
        {"plain route", RouteWord(3, 5, 4, KToll | KRoundabout | Speed(90)), 0},
        {"tunnel", RouteWord(2, 0, 4), 1u << 27},
        {"bridge with direction bits", RouteWord(1, 0, 4, KOneWay | KLeft | KBackward | Bit(29)),
         2u << 27 | KOneWay | KLeft | KBackward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeatureInfo::FromWord(c.word).CompactRouteFlags(), c.expected);
    }
}

// A varint holds seven bits a byte, lowest first, and the top bit says that more follow: 2048 has
// seven low zero bits, hence 0x80, and 2048 >> 7 = 16 is 0x10. The largest word needs five bytes,
// four with 28 bits and 0x0F for the last four.
TEST(FeatureInfoTest, WordsRoundTripAsVarints) {
    struct Case {
        uint32_t word;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {2048, {0x80, 0x10}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        MemoryOutputStream output;
        FeatureInfo::FromWord(c.word).Write(output);
        EXPECT_EQ(output.Bytes(), c.bytes);
        MemoryInputStream input(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(FeatureInfo::Read(input).Word(), c.word);
    }
    // The fifth byte still announces another one, so the number runs past what a 32-bit word can
    // need and Read has to fail, not drop bits.
    const std::vector<uint8_t> tooLong = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    MemoryInputStream input(tooLong.data(), tooLong.size());
    EXPECT_EQ(ResultOf([&] { FeatureInfo::Read(input); }), Result::Corrupt);
}

} // namespace
