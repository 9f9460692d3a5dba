/*
 * Checks which values a route profile starts with, how profiles compare, copy and move, and how a
 * vehicle's access flags are normalized. The built-in check walks KBuiltIns, constructs a profile
 * from each entry's type, and uses the entry's column to pick speed and bonus pairs out of
 * KPublished. The per-road arrays and the gradient mask share one numbering: slot 14 of Speed and
 * bit 14 of GradientsApplyTo mean the same road type. The tests share only constant tables, so
 * they can run in any order.
 */
#include "mapdata/routes/RouteProfile.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// The published table of built-in speeds and bonuses (km/h), copied here on its
// own so the engine's table is checked against it rather than against itself.
// Columns: car, walk, hike, cycle, ski, as the table prints them.
struct TPublishedRow {
    int index;
    // Each pair is speed, then bonus. Row 9, column 2 holds {5, 1}: hiking there has speed 5 and
    // bonus 1.
    int speedBonus[5][2];
};

// Slots without a row, such as 24, 26 and everything from 29 up, are expected to be 0 in all five
// profiles, because the comparison starts from a default profile and fills in only the rows listed
// here.
const TPublishedRow KPublished[] = {
    {0, {{100, 30}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {1, {{80, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {2, {{80, 20}, {5, -2}, {5, -2}, {15, -6}, {0, 0}}},
    {3, {{70, 0}, {5, -2}, {5, -2}, {15, -6}, {0, 0}}},
    {4, {{80, 10}, {5, -1}, {5, -1}, {15, -5}, {0, 0}}},
    {5, {{60, 0}, {5, -1}, {5, -1}, {15, -5}, {0, 0}}},
    {6, {{70, 0}, {5, 0}, {5, 0}, {15, 0}, {0, 0}}},
    {7, {{50, 0}, {5, 0}, {5, 0}, {15, 0}, {0, 0}}},
    {8, {{50, -10}, {5, 0}, {5, 0}, {15, 0}, {0, 0}}},
    {9, {{50, -20}, {5, 0}, {5, 1}, {15, 2}, {2, -1}}},
    {10, {{40, -20}, {5, 0}, {5, 1}, {15, 2}, {2, -1}}},
    {11, {{30, -30}, {5, 0}, {5, 1}, {15, -2}, {2, -1}}},
    {12, {{30, -20}, {5, 0}, {5, 1}, {15, 2}, {2, -1}}},
    {13, {{20, -20}, {5, 0}, {5, 2}, {15, 0}, {2, -1}}},
    {14, {{30, 0}, {30, -29}, {30, -29}, {30, -25}, {30, -29}}},
    {15, {{0, 0}, {30, -29}, {30, -29}, {30, -25}, {30, -29}}},
    {16, {{10, 0}, {5, 0}, {5, 2}, {15, 2}, {2, -1}}},
    {17, {{0, 0}, {5, -4}, {5, -4}, {15, 4}, {2, -1}}},
    {18, {{0, 0}, {5, 0}, {5, 3}, {15, 0}, {2, -1}}},
    {19, {{0, 0}, {5, 0}, {5, 3}, {15, -10}, {2, -1}}},
    {20, {{0, 0}, {5, 0}, {5, 3}, {15, -4}, {2, -1}}},
    {21, {{0, 0}, {2, 0}, {2, 1}, {1, 0}, {2, -1}}},
    {22, {{40, 0}, {5, 0}, {5, 0}, {15, 0}, {2, -1}}},
    {23, {{30, -30}, {5, 0}, {5, 0}, {10, 0}, {2, -1}}},
    {25, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, -10}}},
    {27, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, -10}}},
    {28, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {30, 15}}},
};

struct TBuiltInCase {
    const char* name;
    RouteProfileType type;
    int column;
    uint32_t accessFlags;
    // In the order TurnTime, UTurnTime, CrossTrafficTurnTime, TrafficLightTime.
    int32_t turnTimes[4];
    // Bit i stands for road slot i. 0x3FF covers slots 0 to 9; 0xDF3FFC covers 2 to 13, 16 to 20,
    // 22 and 23; 0x5F3FFC is the same without 23.
    uint64_t gradientsApplyTo;
    // Slots 1 to 3 are up1 to up3 and slots 5 to 7 are down1 to down3, so the walk entry has -1.5
    // for up3 and 1 for down3.
    double gradientSpeed[8];
};

const TBuiltInCase KBuiltIns[] = {
    {"car", RouteProfileType::Car, 0, 0x24000000, {4, 300, 12, 10}, 0x3FF, {0, -4, -8, -12, 0, 0, 0, 0}},
    {"walk", RouteProfileType::Walk, 1, 0x8000000, {2, 0, 4, 5}, 0xDF3FFC, {0, -0.5, -1, -1.5, 0, 0.5, 1, 1}},
    {"hike", RouteProfileType::Hike, 2, 0x8000000, {2, 0, 4, 5}, 0xDF3FFC, {0, -0.5, -1, -1.5, 0, 0.5, 1, 1}},
    {"cycle", RouteProfileType::Cycle, 3, 0x14000000, {4, 2, 12, 10}, 0x5F3FFC, {0, -3, -6, -9, 0, 2, 4, 6}},
    {"ski", RouteProfileType::Ski, 4, 0xC000000, {0, 0, 12, 10}, 0, {0, -4, -8, -12, 0, 0, 0, 0}},
};

} // namespace

// The default is not the car profile: it shares the car's access flags and turn times, but has no
// name, zero speeds and a wider gradient mask.
TEST(RouteProfile, DefaultIsWhereProfileDocumentsStart) {
    const RouteProfile profile;
    EXPECT_EQ(profile.Name, "");
    EXPECT_EQ(profile.Vehicle.AccessFlags, 0x24000000u);
    EXPECT_EQ(profile.Vehicle, VehicleType());
    for (size_t i = 0; i < RouteProfile::KRoadTypeCount; ++i) {
        EXPECT_EQ(profile.Speed[i], 0);
        EXPECT_EQ(profile.Bonus[i], 0);
        EXPECT_EQ(profile.RestrictionOverride[i], 0);
    }
    EXPECT_EQ(profile.TurnTime, 4);
    EXPECT_EQ(profile.UTurnTime, 300);
    EXPECT_EQ(profile.CrossTrafficTurnTime, 12);
    EXPECT_EQ(profile.TrafficLightTime, 10);
    EXPECT_FALSE(profile.Shortest);
    EXPECT_FALSE(profile.ShortestByTime);
    EXPECT_EQ(profile.TollPenalty, 0);
    for (size_t g = 0; g < RouteProfile::KGradientCount; ++g) {
        EXPECT_EQ(profile.GradientSpeed[g], 0);
        EXPECT_EQ(profile.GradientBonus[g], 0);
    }
    // Every bit is set except 14, 15 and 21: the byte 0xDF leaves out bit 21 and 0x3F leaves out
    // 14 and 15. Slots past the published table are therefore included.
    EXPECT_EQ(profile.GradientsApplyTo, 0xFFFFFFFFFFDF3FFFu);
}

TEST(RouteProfile, BuiltInProfilesFollowThePublishedTable) {
    for (const TBuiltInCase& c : KBuiltIns) {
        SCOPED_TRACE(c.name);
        const RouteProfile profile(c.type);
        EXPECT_EQ(profile.Name, c.name);
        EXPECT_EQ(profile.Vehicle.AccessFlags, c.accessFlags);
        EXPECT_EQ(profile.TurnTime, c.turnTimes[0]);
        EXPECT_EQ(profile.UTurnTime, c.turnTimes[1]);
        EXPECT_EQ(profile.CrossTrafficTurnTime, c.turnTimes[2]);
        EXPECT_EQ(profile.TrafficLightTime, c.turnTimes[3]);
        EXPECT_EQ(profile.GradientsApplyTo, c.gradientsApplyTo);
        for (size_t g = 0; g < 8; ++g) {
            EXPECT_EQ(profile.GradientSpeed[g], c.gradientSpeed[g]) << "gradient " << g;
            EXPECT_EQ(profile.GradientBonus[g], 0) << "gradient " << g;
        }
        // Begins with zeros so that slots outside the table are checked as well; a stray speed in
        // slot 24 would make the comparison below fail.
        RouteProfile expected;
        for (const TPublishedRow& row : KPublished) {
            expected.Speed[size_t(row.index)] = row.speedBonus[c.column][0];
            expected.Bonus[size_t(row.index)] = row.speedBonus[c.column][1];
        }
        EXPECT_EQ(profile.Speed, expected.Speed);
        EXPECT_EQ(profile.Bonus, expected.Bonus);
        EXPECT_EQ(profile.RestrictionOverride, expected.RestrictionOverride);
        EXPECT_FALSE(profile.Shortest);
        EXPECT_EQ(profile.TollPenalty, 0);
    }
}

TEST(RouteProfile, WalkProfileDetails) {
    const RouteProfile walk(RouteProfileType::Walk);
    EXPECT_EQ(walk.Name, "walk");
    EXPECT_EQ(walk.Vehicle.AccessFlags & VehicleType::KObeysOneWay, 0u) << "walkers ignore one-way rules";
    EXPECT_EQ(walk.Speed[17], 5);
    EXPECT_EQ(walk.Bonus[17], -4);
    EXPECT_EQ(walk.Speed[14], 30);
    EXPECT_EQ(walk.Bonus[14], -29);
    EXPECT_EQ(walk.Speed[15], 30);
    EXPECT_EQ(walk.Bonus[15], -29);
    EXPECT_EQ(walk.TurnTime, 2);
    EXPECT_EQ(walk.UTurnTime, 0);
}

// The whole profile is compared, so the fallback has to include the name, flags and turn times of
// the car, not just its speeds.
TEST(RouteProfile, UnknownTypesGiveTheCarProfile) {
    const RouteProfile car(RouteProfileType::Car);
    for (int32_t type : {5, 7, -1, 1000}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(RouteProfile(RouteProfileType(type)), car);
    }
}

TEST(RouteProfile, EqualityComparesEveryField) {
    const RouteProfile base(RouteProfileType::Cycle);
    struct TChange {
        const char* name;
        void (*change)(RouteProfile&);
    };
    // Each entry must set a value the cycle profile does not already have, or the change would go
    // unnoticed: turn time goes from 4 to 5, u-turn time from 2 to 5. A new field needs its own
    // entry here to be covered.
    const TChange changes[] = {
        {"name", [](RouteProfile& p) { p.Name = "bike"; }},
        {"vehicle flags", [](RouteProfile& p) { p.Vehicle.AccessFlags |= VehicleType::KEmergencyVehicle; }},
        {"vehicle weight", [](RouteProfile& p) { p.Vehicle.Weight = 3.5; }},
        {"vehicle length", [](RouteProfile& p) { p.Vehicle.Length = 12; }},
        {"hazardous materials", [](RouteProfile& p) { p.Vehicle.HazMat = true; }},
        {"last speed", [](RouteProfile& p) { p.Speed[63] = 1; }},
        {"bonus", [](RouteProfile& p) { p.Bonus[0] = 1; }},
        {"override", [](RouteProfile& p) { p.RestrictionOverride[40] = int32_t(VehicleType::KPedestrian); }},
        {"turn time", [](RouteProfile& p) { p.TurnTime = 5; }},
        {"u-turn time", [](RouteProfile& p) { p.UTurnTime = 5; }},
        {"cross-traffic turn time", [](RouteProfile& p) { p.CrossTrafficTurnTime = 5; }},
        {"traffic light time", [](RouteProfile& p) { p.TrafficLightTime = 5; }},
        {"shortest", [](RouteProfile& p) { p.Shortest = true; }},
        {"shortest by time", [](RouteProfile& p) { p.ShortestByTime = true; }},
        {"toll penalty", [](RouteProfile& p) { p.TollPenalty = 0.5; }},
        {"gradient speed", [](RouteProfile& p) { p.GradientSpeed[7] = 1; }},
        {"one gradient bonus", [](RouteProfile& p) { p.GradientBonus[3] = -1; }},
        {"gradients apply to", [](RouteProfile& p) { p.GradientsApplyTo |= 1ull << 63; }},
    };
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.name);
        RouteProfile changed = base;
        // Holds before the change, so the inequality afterwards can come only from the one altered
        // field.
        EXPECT_EQ(changed, base);
        c.change(changed);
        EXPECT_FALSE(changed == base);
        EXPECT_FALSE(base == changed);
    }
}

// NaN is unequal even to itself, so comparing field by field makes a profile differ from its own
// copy, where a bytewise comparison would call them equal. The last check shows that the copy did
// keep the NaN.
TEST(RouteProfile, NaNMakesProfilesUnequal) {
    RouteProfile profile(RouteProfileType::Car);
    profile.Speed[3] = std::numeric_limits<double>::quiet_NaN();
    const RouteProfile copy = profile;
    EXPECT_FALSE(copy == profile);
    EXPECT_TRUE(std::isnan(copy.Speed[3]));
}

TEST(RouteProfile, CopiesAndMovesKeepEveryField) {
    RouteProfile profile(RouteProfileType::Hike);
    // This height and the override below are not part of the built-in hike profile, so an
    // operation that merely rebuilt the profile from its type would be caught.
    profile.Vehicle.Height = 2;
    profile.RestrictionOverride[5] = 0x10000000;
    const RouteProfile copy(profile);
    EXPECT_EQ(copy, profile);
    RouteProfile assigned;
    assigned = profile;
    EXPECT_EQ(assigned, profile);
    RouteProfile moved(std::move(assigned));
    EXPECT_EQ(moved, profile);
}

TEST(VehicleType, NormalizeSetsOtherForDimensionsAndClearsNegatives) {
    struct TCase {
        const char* name;
        VehicleType vehicle;
        uint32_t flags;
        double width;
    };
    // A new VehicleType has flags 0x24000000; a dimension adds KOther, 0x80000000, which gives
    // 0xA4000000.
    VehicleType height4;
    height4.Height = 4;
    VehicleType hazardous;
    hazardous.HazMat = true;
    // The bit is derived, not kept: set by hand with no dimension behind it, it is removed again.
    VehicleType plainWithOther;
    plainWithOther.AccessFlags |= VehicleType::KOther;
    VehicleType negativeWidth;
    negativeWidth.AccessFlags |= VehicleType::KOther;
    // A negative size does not count as a dimension, so it cannot justify the bit set by hand
    // above.
    negativeWidth.Width = -2;
    const TCase cases[] = {
        {"height 4 sets the other bit", height4, 0xA4000000, 0},
        {"hazardous materials set the other bit", hazardous, 0xA4000000, 0},
        {"no dimension clears the other bit", plainWithOther, 0x24000000, 0},
        {"a negative width becomes 0 and sets nothing", negativeWidth, 0x24000000, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleType vehicle = c.vehicle;
        vehicle.Normalize();
        EXPECT_EQ(vehicle.AccessFlags, c.flags);
        EXPECT_EQ(vehicle.Width, c.width);
    }
}
