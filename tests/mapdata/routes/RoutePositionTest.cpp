/*
 * Checks how positions and instruction steps are found on a finished route. The helpers lay out
 * straight segments whose distances and times are easy to add up. A position is looked up by
 * distance, by time or by a nearby point, with running sums over the segments before it. Steps are
 * read with an index that the call moves past the segments it has merged, so that the next call
 * goes on from there. The three kinds of step differ in how much they merge: a plain step, a
 * roundabout with the road it leaves by, and an instruction item.
 */
#include "foundation/core/Result.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteTestSupport.h"
#include "support/MapUnitTestSupport.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::AddSegment;
using Testing::KMetre;

// A segment of the points whose distance is its path length and whose time is given.
RouteSegment& AddLine(Route& route, const std::vector<Point>& points, double seconds, int32_t section = 0) {
    RouteSegment& segment = AddSegment(route, points);
    // The distance is in metres while the path is in map units, hence the division; it has to
    // follow AddSegment, which fills the path.
    segment.Distance = segment.Path.Length() / KMetre;
    segment.Time = seconds;
    segment.Section = section;
    // The route's totals are kept up by hand here, so a test that sets a segment's values itself
    // must add them to the route as well.
    route.Distance += segment.Distance;
    route.Time += seconds;
    return segment;
}

// Two segments east along the x axis: 100 m in 10 s, then 100 m in 20 s.
Route TwoSegmentRoute() {
    Route route(RouteProfile(), nullptr);
    AddLine(route, {{0, 0}, {100 * KMetre, 0}}, 10);
    AddLine(route, {{100 * KMetre, 0}, {200 * KMetre, 0}}, 20);
    return route;
}

TEST(RoutePositionTest, DistancesAndTimes) {
    const Route route = TwoSegmentRoute();
    struct TCase {
        const char* Name;
        std::optional<double> Distance;
        std::optional<double> Time;
        int32_t Segment;
        double X;
        double RouteDistance;
        double RouteTime;
        double SegmentDistance;
    };
    // A distance of 150 is 50 m into the second segment, which takes half of its 20 s, so the time
    // is 10 + 10 = 20. A time of 15 is 5 s into it, a quarter, so the distance is 100 + 25 = 125.
    // Values outside the route are limited to its ends.
    const TCase cases[] = {
        {"before the start gives the first point", -5, std::nullopt, 0, 0, 0, 0, 0},
        {"beyond the end gives the last point", 500, std::nullopt, 1, 200 * KMetre, 200, 30, 100},
        {"a boundary belongs to the earlier segment", 100, std::nullopt, 0, 100 * KMetre, 100, 10, 100},
        {"inside the second segment", 150, std::nullopt, 1, 150 * KMetre, 150, 20, 50},
        {"a time", std::nullopt, 15, 1, 125 * KMetre, 125, 15, 25},
        {"a time beyond the end", std::nullopt, 99, 1, 200 * KMetre, 200, 30, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const RoutePosition position = route.Position(std::nullopt, c.Distance, c.Time);
        EXPECT_EQ(position.SegmentIndex, c.Segment);
        EXPECT_DOUBLE_EQ(position.Location.x, c.X);
        EXPECT_DOUBLE_EQ(position.Location.y, 0);
        EXPECT_DOUBLE_EQ(position.Distance, c.RouteDistance);
        EXPECT_DOUBLE_EQ(position.Time, c.RouteTime);
        EXPECT_DOUBLE_EQ(position.SegmentDistance, c.SegmentDistance);
        EXPECT_DOUBLE_EQ(position.DistanceFromRoute, 0);
        EXPECT_DOUBLE_EQ(position.Angle, 0);
    }
}

TEST(RoutePositionTest, AngleOfTheLineHoldingThePosition) {
    Route route(RouteProfile(), nullptr);
    // One segment with a corner: the first 10 m run north and the next 10 m east.
    AddLine(route, {{0, 0}, {0, 10 * KMetre}, {10 * KMetre, 10 * KMetre}}, 10);
    const RoutePosition north = route.PointAtDistance(5);
    EXPECT_EQ(north.LineIndex, 0);
    // The angle is in radians from the x axis, so north is pi / 2 and east is 0.
    EXPECT_DOUBLE_EQ(north.Angle, std::numbers::pi / 2);
    const RoutePosition east = route.PointAtDistance(15);
    EXPECT_EQ(east.LineIndex, 1);
    EXPECT_DOUBLE_EQ(east.Angle, 0);
}

TEST(RoutePositionTest, EmptyRouteFindsNothing) {
    const Route route(RouteProfile(), nullptr);
    // A segment index of -1 marks a position that was not found, so callers must check it before
    // using it as an index.
    EXPECT_EQ(route.PointAtDistance(10).SegmentIndex, -1);
    EXPECT_EQ(route.PositionNearPoint(Point(0, 0), 0, 0).SegmentIndex, -1);
}

// Out along the x axis for 100 m, and back on the same road.
Route OutAndBack(int32_t returnSection) {
    Route route(RouteProfile(), nullptr);
    AddLine(route, {{0, 0}, {100 * KMetre, 0}}, 10);
    // The way back gets a section of its own choosing, so a test can tell the two passes apart by
    // section.
    AddLine(route, {{100 * KMetre, 0}, {0, 0}}, 10, returnSection);
    return route;
}

TEST(RoutePositionTest, PointOnARoadPassedTwice) {
    struct TCase {
        const char* Name;
        double Expected;
        int32_t LowestSection;
        int32_t ReturnSection;
        int32_t Segment;
        double Distance;
    };
    // The point is 1 m beside the middle of the road and matches at 50 m and at 150 m along the
    // route. What decides is the gap to the expected distance, with a match behind it counted
    // double: for 70 the way out costs 2 * 20 = 40 and the way back 80, so 50 wins. In the last
    // row the way out fits the expected 50 exactly but is in section 0, below the lowest one
    // allowed.
    const TCase cases[] = {
        {"expected on the way out", 50, 0, 0, 0, 50},
        {"expected on the way back", 150, 0, 0, 1, 150},
        {"nearer ahead", 70, 0, 0, 0, 50},
        // 45 m behind the way-out match counts as 90 m, more than 55 m ahead.
        {"behind costs double", 95, 0, 0, 1, 150},
        {"the lowest section skips the way out", 50, 1, 1, 1, 150},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Route route = OutAndBack(c.ReturnSection);
        const RoutePosition position = route.PositionNearPoint(Point(50 * KMetre, KMetre), c.LowestSection, c.Expected);
        EXPECT_EQ(position.SegmentIndex, c.Segment);
        EXPECT_DOUBLE_EQ(position.Distance, c.Distance);
        EXPECT_DOUBLE_EQ(position.DistanceFromRoute, 1);
        EXPECT_DOUBLE_EQ(position.Location.x, 50 * KMetre);
        EXPECT_DOUBLE_EQ(position.Location.y, 0);
    }
}

TEST(RoutePositionTest, SegmentWithoutPathStillCountsBeforeLaterSegments) {
    // A segment without points used to be left out of the running sums, so
    // every later distance and time came out too small.
    Route route(RouteProfile(), nullptr);
    AddLine(route, {{0, 0}, {100 * KMetre, 0}}, 10);
    RouteSegment& empty = AddSegment(route, {});
    // Set by hand, because AddLine would take the distance from the path, which has no points and
    // no length.
    empty.Distance = 50;
    empty.Time = 5;
    route.Distance += 50;
    route.Time += 5;
    AddLine(route, {{100 * KMetre, 0}, {200 * KMetre, 0}}, 10);
    const RoutePosition position = route.PositionNearPoint(Point(150 * KMetre, 0), 0, 200);
    EXPECT_EQ(position.SegmentIndex, 2);
    // The sums are 100 + 50 + 50 = 200 m and 10 + 5 + 5 = 20 s, with the segment in the middle
    // counted although it has no points.
    EXPECT_DOUBLE_EQ(position.Distance, 200);
    EXPECT_DOUBLE_EQ(position.Time, 20);
    EXPECT_DOUBLE_EQ(position.SegmentTime, 5);
}

TEST(RouteWaypointsTest, StartOfEachLegAndTheEnd) {
    Route route(RouteProfile(), nullptr);
    AddLine(route, {{0, 0}, {10, 0}}, 1, 0);
    AddLine(route, {{10, 0}, {20, 0}}, 1, 0);
    AddLine(route, {{20, 0}, {30, 0}}, 1, 1);
    AddLine(route, {{30, 0}, {40, 0}}, 1, 2);
    AddLine(route, {{40, 0}, {50, 0}}, 1, 2);
    // A leg is a run of segments with the same section, here 0, 0, 1, 2, 2. The list has the first
    // point of each run and then the last point of the route; a route without segments gives an
    // empty list.
    EXPECT_EQ(route.Waypoints(), (std::vector<Point>{{0, 0}, {20, 0}, {30, 0}, {50, 0}}));
    EXPECT_TRUE(Route(RouteProfile(), nullptr).Waypoints().empty());
    // A segment without points has no place to take a waypoint from, and the call reports the
    // route as Corrupt instead of leaving one out.
    AddSegment(route, {});
    try {
        route.Waypoints();
        ADD_FAILURE() << "no Result thrown";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::Corrupt);
    }
}

uint32_t RoadWord(uint16_t routeType) { return FeatureInfo(routeType).Word(); }

// Piece number index runs from x index * 100 to index * 100 + 100 and takes 1 s, so the time of a
// merged step is the number of its segments. The turn is marked as not continuing unless asked
// for, since a new turn continues.
RouteSegment& AddRoad(Route& route, int32_t index, const char* name, const char* ref, uint16_t routeType,
                      bool isContinue = false) {
    RouteSegment& segment = AddLine(route, {{index * 100, 0}, {index * 100 + 100, 0}}, 1);
    segment.Name = String(name);
    segment.Ref = String(ref);
    segment.FeatureInfo = RoadWord(routeType);
    segment.Turn.IsContinue = isContinue;
    segment.Turn.Type = TurnType::Ahead;
    return segment;
}

TEST(RouteStepsTest, OneRoadAcrossAJunctionIsOneStep) {
    Route route(RouteProfile(), nullptr);
    AddRoad(route, 0, "Mill Lane", "", FeatureType::ResidentialRoad);
    // A left turn at the junction doesn't end the step, because the road keeps its name and type.
    AddRoad(route, 1, "Mill Lane", "", FeatureType::ResidentialRoad).Turn.Type = TurnType::Left;
    AddRoad(route, 2, "Mill Lane", "", FeatureType::ResidentialRoad, true);
    size_t index = 0;
    const RouteSegment step = route.NextStep(index);
    // The index is moved to the first segment not yet used, here the end of the route.
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(step.Name, "Mill Lane");
    EXPECT_DOUBLE_EQ(step.Time, 3);
    // Three segments of two points each: the points where they meet are kept twice in a step.
    EXPECT_EQ(step.Path.Points().size(), 6u);
    try {
        // The index now equals the number of segments, so there is no step left, which is an error
        // and not an empty step.
        route.NextStep(index);
        ADD_FAILURE() << "no Result thrown";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
}

TEST(RouteStepsTest, NamedExitEndsTheStep) {
    Route route(RouteProfile(), nullptr);
    AddRoad(route, 0, "", "M4", FeatureType::Motorway);
    // The piece continues the M4 with the same reference, yet the junction reference together with
    // the move into a lower-rank road makes it an exit that starts a new step. An instruction item
    // stops there as well.
    RouteSegment& exit = AddRoad(route, 1, "", "M4", FeatureType::Motorway, true);
    exit.Turn.IntoLowerRankRoad = 1;
    exit.Turn.JunctionRef = String("12");
    size_t index = 0;
    route.NextStep(index);
    EXPECT_EQ(index, 1u);
    index = 0;
    route.NextInstructionItem(index);
    EXPECT_EQ(index, 1u);
}

// A piece of a roundabout's ring in the state.
RouteSegment& AddRing(Route& route, int32_t index, RoundaboutState state) {
    // The ring is marked twice: by a flag in the feature word, saying that the road is part of a
    // roundabout, and by the state in the turn, saying where in the passage the piece lies.
    RouteSegment& segment = AddRoad(route, index, "Ring", "", FeatureType::ResidentialRoad);
    segment.FeatureInfo |= FeatureInfo::KRoundabout;
    segment.Turn.Roundabout = state;
    return segment;
}

TEST(RouteStepsTest, RoundaboutPassageAndTheRoadItLeavesBy) {
    Route route(RouteProfile(), nullptr);
    AddRing(route, 0, RoundaboutState::Enter);
    AddRing(route, 1, RoundaboutState::Continue);
    AddRing(route, 2, RoundaboutState::Continue);
    AddRing(route, 3, RoundaboutState::Exit);
    AddRoad(route, 4, "Church Lane", "", FeatureType::TertiaryRoad);
    size_t index = 0;
    // A plain step ends with the ring, after four pieces and 4 s.
    const RouteSegment step = route.NextStep(index);
    EXPECT_EQ(index, 4u);
    EXPECT_DOUBLE_EQ(step.Time, 4);
    index = 0;
    // The exit state is still on a piece of the ring here, so this step also takes in the next
    // road, and with it that road's name and feature word.
    const RouteSegment aware = route.RoundaboutAwareStep(index);
    EXPECT_EQ(index, 5u);
    EXPECT_DOUBLE_EQ(aware.Time, 5);
    EXPECT_EQ(aware.Name, "Church Lane");
    EXPECT_EQ(aware.FeatureInfo, RoadWord(FeatureType::TertiaryRoad));
}

// As routers build routes, the exit state is on the segment that leaves the
// ring. The passage ends there, named after that road; the turn after it is
// a step of its own. The road beyond used to be merged in, its turn lost and
// its name given to the passage.
TEST(RouteStepsTest, RoundaboutPassageEndingOnTheRoadItLeavesBy) {
    Route route(RouteProfile(), nullptr);
    AddRing(route, 0, RoundaboutState::Enter);
    AddRing(route, 1, RoundaboutState::Continue);
    // This road has the exit state but no roundabout flag, so the step ends with it at index 3 and
    // uses its name and reference.
    RouteSegment& leaving = AddRoad(route, 2, "Church Lane", "B 12", FeatureType::TertiaryRoad);
    leaving.Turn.Roundabout = RoundaboutState::Exit;
    AddRoad(route, 3, "Mill Lane", "", FeatureType::ResidentialRoad).Turn.Type = TurnType::Right;
    size_t index = 0;
    const RouteSegment aware = route.RoundaboutAwareStep(index);
    EXPECT_EQ(index, 3u);
    EXPECT_DOUBLE_EQ(aware.Time, 3);
    EXPECT_EQ(aware.Name, "Church Lane");
    EXPECT_EQ(aware.Ref, "B 12");
    EXPECT_EQ(aware.FeatureInfo, RoadWord(FeatureType::TertiaryRoad));
    // Starts from the index left by the roundabout step, which shows that Mill Lane and its right
    // turn are still there to be read.
    const RouteSegment next = route.NextInstructionItem(index);
    EXPECT_EQ(next.Name, "Mill Lane");
    EXPECT_EQ(index, 4u);
}

TEST(RouteStepsTest, InstructionItemJoinsStepsOfOneRoad) {
    Route route(RouteProfile(), nullptr);
    AddRoad(route, 0, "Main Street", "", FeatureType::ResidentialRoad);
    AddRoad(route, 1, "Main Street", "", FeatureType::TertiaryRoad);
    AddRoad(route, 2, "Church Lane", "", FeatureType::TertiaryRoad);
    size_t index = 0;
    // The road type changes between the two pieces of Main Street, which ends a plain step after
    // the first.
    route.NextStep(index);
    EXPECT_EQ(index, 1u);
    index = 0;
    // An instruction item joins steps while the name stays the same, so it takes both pieces and
    // stops at Church Lane.
    const RouteSegment item = route.NextInstructionItem(index);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(item.Name, "Main Street");
    EXPECT_DOUBLE_EQ(item.Time, 2);
}

} // namespace
} // namespace ZandrivelCore
