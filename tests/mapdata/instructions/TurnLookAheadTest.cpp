/*
 * Lays out short artificial routes and checks what LookAheadTurns reports from a given position:
 * the kind of instruction, the first turn with its distance, and where they apply a second turn
 * and a continuation. Each segment carries the turn made at its start, so the distance to a turn
 * is the sum of the segments before it, less what has been travelled. Turn::SetFromJunction, which
 * derives angle and type from a junction's directions, is tested on its own first.
 */
#include "mapdata/instructions/TurnLookAhead.h"

#include "mapdata/routes/Route.h"
#include "mapdata/routes/VehicleType.h"

#include <memory>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

constexpr uint32_t KCar = VehicleType::KCarFlags;

// Segments along the x axis of the given lengths in metres, 1 m/s.
struct TRoute {
    Route Value{RouteProfile(), nullptr};

    // Appends a segment whose turn lies at its start, where it joins the previous one; the first
    // segment's turn is thus at the start of the route. The returned reference lets a test fill in
    // directions or roundabout data. It stays valid while more segments are added, because the
    // vector holds shared pointers and the segment itself doesn't move.
    Turn& Add(double metres, TurnType type = TurnType::Ahead, bool isContinue = false) {
        auto segment = std::make_shared<RouteSegment>();
        // Coordinates run at 32 units a metre. The start is taken from the route's length before
        // this segment is added to it, so segments join end to end: after 100 m, a segment of 8 m
        // runs from 3200 to 3456.
        const double start = Value.Distance * 32;
        segment->Path.Points() = {Point(int32_t(start), 0), Point(int32_t(start + metres * 32), 0)};
        segment->Distance = metres;
        segment->Time = metres;
        segment->Turn.Type = type;
        segment->Turn.IsContinue = isContinue;
        Value.Distance += metres;
        Value.Time += metres;
        Value.Segments.push_back(segment);
        return segment->Turn;
    }
};

// The angle is the outgoing minus the incoming direction, brought into the half circle on either
// side, with right positive: 10 - 350 = -340 becomes 20. Straight back is +180 and so counts as a
// right turn. The type isn't a matter of angle alone: 5 degrees on to a lesser road is reported as
// bearing left although the angle points slightly right.
TEST(TurnFromJunctionTest, AnglesAndTypes) {
    struct TCase {
        const char* Name;
        double In;
        double Out;
        uint8_t IntoLowerRankRoad;
        double Angle;
        TurnType Type;
    };
    const TCase cases[] = {
        {"across north", 350, 10, 0, 20, TurnType::BearRight},
        {"straight back", 10, 190, 0, 180, TurnType::SharpRight},
        {"sharp left", 100, 0, 0, -100, TurnType::Left},
        {"ahead onto a lesser road, nothing to the left", 0, 5, 1, 5, TurnType::BearLeft},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Turn turn;
        TJunctionPassage passage;
        passage.InDirection = c.In;
        passage.OutDirection = c.Out;
        passage.IntoLowerRankRoad = c.IntoLowerRankRoad;
        turn.SetFromJunction(passage);
        EXPECT_DOUBLE_EQ(turn.TurnAngle, c.Angle);
        EXPECT_EQ(turn.Type, c.Type);
        EXPECT_TRUE(turn.IsContinue);
    }
}

// The limit is exclusive: 100 - 76 = 24 m arrives, exactly 25 m doesn't. No junction follows on
// the last segment, so the first turn has type None and its distance runs to the end of the route.
TEST(TurnLookAheadTest, LastSegmentArrivesUnder25Metres) {
    struct TCase {
        const char* Name;
        double Travelled;
        NavigationState Kind;
    };
    const TCase cases[] = {
        {"24 m left", 76, NavigationState::Arrival},
        {"25 m left", 75, NavigationState::Turn},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRoute route;
        route.Add(100);
        route.Add(100);
        const TTurnLookAhead ahead = LookAheadTurns(route.Value, {1, c.Travelled, 0}, KCar);
        EXPECT_EQ(ahead.Kind, c.Kind);
        EXPECT_EQ(ahead.First.Turn.Type, TurnType::None);
        EXPECT_DOUBLE_EQ(ahead.First.Distance, 100 - c.Travelled);
        EXPECT_EQ(ahead.First.Index, 1);
        EXPECT_FALSE(ahead.Second);
    }
}

// The 8 m between the junctions is too short for two instructions. The merged turn enters as the
// first junction does and leaves as the second does, from 0 to 315 degrees, which makes the angle
// -45. Its distance reaches the second junction, 100 + 8 = 108.
TEST(TurnLookAheadTest, JunctionUnder10MetresMerges) {
    TRoute route;
    route.Add(100);
    Turn& left = route.Add(8, TurnType::Left);
    left.InDirection = 0;
    left.OutDirection = 270;
    Turn& right = route.Add(300, TurnType::BearRight);
    right.InDirection = 270;
    right.OutDirection = 315;
    const TTurnLookAhead ahead = LookAheadTurns(route.Value, {0, 0, 0}, KCar);
    EXPECT_EQ(ahead.Kind, NavigationState::Turn);
    EXPECT_DOUBLE_EQ(ahead.First.Distance, 108);
    EXPECT_EQ(ahead.First.Turn.Type, TurnType::Left);
    EXPECT_DOUBLE_EQ(ahead.First.Turn.InDirection, 0);
    EXPECT_DOUBLE_EQ(ahead.First.Turn.OutDirection, 315);
    EXPECT_DOUBLE_EQ(ahead.First.Turn.TurnAngle, -45);
}

// The distance runs to the exit and includes the way round: 100 + 20 + 20 = 140. The exit number
// is taken from the entry; the 9 on the exit segment is there to show that it's ignored. The next
// left lies 20 m beyond the exit, and the second turn's distance is counted from there, not from
// the entry.
TEST(TurnLookAheadTest, RoundaboutPassageIsOneTurn) {
    TRoute route;
    route.Add(100);
    Turn& enter = route.Add(20, TurnType::Right);
    enter.Roundabout = RoundaboutState::Enter;
    enter.ExitNumber = 2;
    route.Add(20, TurnType::Left).Roundabout = RoundaboutState::Continue;
    Turn& exit = route.Add(20, TurnType::Right);
    exit.Roundabout = RoundaboutState::Exit;
    exit.ExitNumber = 9;
    route.Add(50, TurnType::Left);
    route.Add(500, TurnType::Right);
    const TTurnLookAhead ahead = LookAheadTurns(route.Value, {0, 0, 0}, KCar);
    EXPECT_EQ(ahead.First.Turn.Roundabout, RoundaboutState::Enter);
    EXPECT_EQ(ahead.First.Turn.ExitNumber, 2);
    EXPECT_DOUBLE_EQ(ahead.First.Distance, 140);
    ASSERT_TRUE(ahead.Second);
    EXPECT_DOUBLE_EQ(ahead.Second->Distance, 20);
    EXPECT_EQ(ahead.Second->Turn.Type, TurnType::Left);
}

// A junction marked as continuing doesn't end the search for the first turn, which is found at 300
// + 200 = 500 m. It's reported separately, with its own distance from the position.
TEST(TurnLookAheadTest, ContinuingJunctionIsTheContinuationTurn) {
    TRoute route;
    route.Add(300);
    route.Add(200, TurnType::Ahead, true);
    route.Add(1000, TurnType::Right);
    const TTurnLookAhead ahead = LookAheadTurns(route.Value, {0, 0, 0}, KCar);
    EXPECT_DOUBLE_EQ(ahead.First.Distance, 500);
    ASSERT_TRUE(ahead.Continuation);
    EXPECT_DOUBLE_EQ(ahead.Continuation->Distance, 300);
}

// The second turn is reported only if another junction follows it closely, and 100 m still counts
// as close. The 50 m between the first two turns is the same in each row, so the road after the
// second turn alone decides.
TEST(TurnLookAheadTest, SecondTurnOnlyBefore100MetresOfRoad) {
    struct TCase {
        const char* Name;
        double RoadAfterSecondTurn;
        bool Reported;
    };
    const TCase cases[] = {{"80 m", 80, true}, {"100 m", 100, true}, {"150 m", 150, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRoute route;
        route.Add(300);
        route.Add(50, TurnType::Right);
        route.Add(c.RoadAfterSecondTurn, TurnType::Left);
        route.Add(500, TurnType::Right);
        const TTurnLookAhead ahead = LookAheadTurns(route.Value, {0, 0, 0}, KCar);
        EXPECT_EQ(ahead.First.Turn.Type, TurnType::Right);
        EXPECT_EQ(bool(ahead.Second), c.Reported);
    }
}

// The last value of the position is -1 here, where the other tests pass 0, and that makes the
// result a departure although a turn lies 300 - 100 = 200 m ahead. The first turn then has index
// -1 in place of a segment's index.
TEST(TurnLookAheadTest, FirstMatchDeparts) {
    TRoute route;
    route.Add(300);
    route.Add(200, TurnType::Right);
    // Puts the segment ahead into another section, so the expected section 0 can only be that of
    // the segment the position is on.
    route.Value.Segments[1]->Section = 1;
    const TTurnLookAhead ahead = LookAheadTurns(route.Value, {0, 100, -1}, KCar);
    EXPECT_EQ(ahead.Kind, NavigationState::Departure);
    EXPECT_EQ(ahead.Section, 0);
    EXPECT_EQ(ahead.First.Index, -1);
    EXPECT_DOUBLE_EQ(ahead.First.Distance, 200);
}

} // namespace
} // namespace ZandrivelCore
