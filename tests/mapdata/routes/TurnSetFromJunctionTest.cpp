/*
 * Checks how Turn::SetFromJunction derives a turn from the bearings into and out of a junction.
 * The first table covers the arithmetic and the limits between turn types; the second holds the
 * angle at 5 degrees and varies the other roads, to show when plain ahead becomes a bear.
 */
#include "mapdata/routes/Turn.h"

#include <numbers>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

TEST(TurnSetFromJunctionTest, BearingsAngleAndType) {
    struct TCase {
        const char* name;
        TJunctionPassage passage;
        TurnType type;
        double angle;
        double in;
        double out;
    };
    const DirectionUnit degrees = DirectionUnit::CompassDegrees;
    const double pi = std::numbers::pi;
    // The angle is out minus in, brought into -180 to 180, with right positive: 10 - 350 = -340
    // becomes 20. Both ends stay distinct, so a reversal may be 180 or -180. Bearings are reduced
    // first: -90 and 450 become 270 and 90, giving -180, while their raw difference of 540 would
    // reduce to 180. Radians run counterclockwise from east, so 0 is compass 90 and pi / 2 is
    // north.
    const TCase cases[] = {
        {"across north, 350 to 10", {350, 10, degrees}, TurnType::BearRight, 20, 350, 10},
        {"10 to 190 turns right round", {10, 190, degrees}, TurnType::SharpRight, 180, 10, 190},
        {"190 to 10 is -180, sharp-left", {190, 10, degrees}, TurnType::SharpLeft, -180, 190, 10},
        {"bearings reduced modulo 360", {-90, 450, degrees}, TurnType::SharpLeft, -180, 270, 90},
        {"radians: east then north", {0, pi / 2, DirectionUnit::ArcRadians}, TurnType::Left, -90, 90, 0},
        {"just above 15 degrees", {0, 15.5, degrees}, TurnType::BearRight, 15.5, 0, 15.5},
        {"15 degrees is still ahead", {0, 15, degrees}, TurnType::Ahead, 15, 0, 15},
        {"45 degrees is bear-right", {0, 45, degrees}, TurnType::BearRight, 45, 0, 45},
        {"-120 degrees is sharp-left", {120, 0, degrees}, TurnType::SharpLeft, -120, 120, 0},
        {"-119 degrees is left", {119, 0, degrees}, TurnType::Left, -119, 119, 0},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Turn turn;
        turn.SetFromJunction(row.passage);
        EXPECT_EQ(turn.Type, row.type);
        // The tolerance allows for rounding when radians are converted to degrees.
        EXPECT_NEAR(turn.TurnAngle, row.angle, 1e-9);
        EXPECT_NEAR(turn.InDirection, row.in, 1e-9);
        EXPECT_NEAR(turn.OutDirection, row.out, 1e-9);
    }
}

// Ahead onto a lesser road, or past a near-parallel fork with one other
// road, becomes a bear to the side the main road does not take.
TEST(TurnSetFromJunctionTest, AheadBecomesBear) {
    struct TCase {
        const char* name;
        int32_t choices;
        int32_t left;
        uint8_t nearParallel;
        uint8_t lowerRank;
        TurnType type;
    };
    // The left count picks the side: with no road to the left the bear is left, otherwise right.
    const TCase cases[] = {
        {"into a lesser road, nothing to the left", 2, 0, 0, 1, TurnType::BearLeft},
        {"into a lesser road, a road to the left", 2, 1, 0, 1, TurnType::BearRight},
        {"near-parallel fork of two", 2, 0, 1, 0, TurnType::BearLeft},
        {"near-parallel with two other roads stays ahead", 3, 1, 1, 0, TurnType::Ahead},
        {"plain ahead", 2, 1, 0, 0, TurnType::Ahead},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Turn turn;
        // Values unlike the defaults, so that a reset by SetFromJunction would show.
        turn.ExitNumber = 4;
        turn.IsContinue = false;
        // From 90 to 95 is a turn of 5 degrees, within the 15 that count as ahead, so the row's
        // counts and flags alone decide the type.
        TJunctionPassage passage{
            90, 95, DirectionUnit::CompassDegrees, row.choices, row.left, 0, row.nearParallel, row.lowerRank};
        turn.SetFromJunction(passage);
        EXPECT_EQ(turn.Type, row.type);
        EXPECT_EQ(turn.Choices, row.choices);
        EXPECT_EQ(turn.ExitNumber, 4) << "left as it was";
        EXPECT_FALSE(turn.IsContinue) << "left as it was";
    }
}

} // namespace
