/*
 * Pins down the starting values of the route types and the little that their constructors work
 * out, so that code relying on a default notices when it changes. The types are plain data with
 * public fields; the tests build one, read the fields back and, for a route and a segment, check
 * what is copied, added up or left out on the way in.
 */
#include "geometry/shapes/Outline.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteRequest.h"
#include "mapdata/routes/RouteTestSupport.h"

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

TEST(Route, NewRouteIsEmptyWithACopyOfItsProfile) {
    RouteProfile profile(RouteProfileType::Cycle);
    const Route route(profile, MercatorProjection());
    // Changed after the route was built: the comparison with a fresh Cycle profile below holds
    // only if the route has its own copy.
    profile.Name = "changed afterwards";
    EXPECT_TRUE(route.Segments.empty());
    EXPECT_EQ(route.Distance, 0);
    EXPECT_EQ(route.Time, 0);
    EXPECT_EQ(route.Path.PointCount(), 0u);
    EXPECT_EQ(route.Profile, RouteProfile(RouteProfileType::Cycle));
    // Compares pointers, so it relies on the helper handing out the same projection object on both
    // calls.
    EXPECT_EQ(route.Projection, MercatorProjection());
    // Both end stretches start out alike, with an empty path and no length.
    for (const RoadStretch* stretch : {&route.StartStretch, &route.EndStretch}) {
        EXPECT_EQ(stretch->Path.PointCount(), 0u);
        EXPECT_EQ(stretch->FirstFeatureInfo, 2048u);
        EXPECT_EQ(stretch->LastFeatureInfo, 2048u);
        EXPECT_EQ(stretch->Length, 0);
    }
}

TEST(Route, PathKeepsAPointSharedBySegmentsOnce) {
    Route route(RouteProfile(), nullptr);
    route.Path.AppendPointUnlessRepeated(Point(1, 2));
    // The same point again, as when a segment starts where the one before ended; three calls leave
    // two points.
    route.Path.AppendPointUnlessRepeated(Point(1, 2));
    route.Path.AppendPointUnlessRepeated(Point(3, 2));
    EXPECT_EQ(route.Path.Points(), (std::vector<Point>{Point(1, 2), Point(3, 2)}));
}

TEST(RouteSegment, DefaultSegment) {
    const RouteSegment segment;
    EXPECT_EQ(segment.FeatureInfo, 2048u);
    EXPECT_EQ(segment.Section, 0);
    EXPECT_EQ(segment.Time, 0);
    EXPECT_TRUE(segment.Turn.IsContinue);
    EXPECT_EQ(segment.Path.PointCount(), 0u);
}

TEST(RouteSegment, TimeIncludesTheTurnTime) {
    Outline path;
    Contour& first = path.AppendContour();
    first.AppendPoint(OutlinePoint(0, 0));
    first.AppendPoint(OutlinePoint(10, 0));
    first.AppendPoint(OutlinePoint(10, 10));
    first.SetClosed(true);
    // A second contour that must not reach the segment, whose path is made from the first one
    // alone.
    path.AppendContour().AppendPoint(OutlinePoint(99, 99));
    Turn turn;
    turn.Type = TurnType::Left;
    turn.TurnAngle = -90;
    turn.JunctionName = String("Hill Cross");
    // The 10 is the time without the turn and the 4 is the turn's own time. Time becomes 10 + 4 =
    // 14 while TurnTime stays 4, so adding TurnTime to Time again would count the turn twice.
    const RouteSegment segment(0x7C3, String("Main Street"), String("B1"), String("Town"), 250, 10, uint32_t(4), path,
                               2, turn, String("Turn left"));
    EXPECT_EQ(segment.Time, 14);
    EXPECT_EQ(segment.TurnTime, 4);
    EXPECT_EQ(segment.Distance, 250);
    EXPECT_EQ(segment.FeatureInfo, 0x7C3u);
    EXPECT_EQ(segment.Name, String("Main Street"));
    EXPECT_EQ(segment.Ref, String("B1"));
    EXPECT_EQ(segment.Destination, String("Town"));
    EXPECT_EQ(segment.Instructions, String("Turn left"));
    EXPECT_EQ(segment.Section, 2);
    EXPECT_EQ(segment.Path.Points(), (std::vector<Point>{Point(0, 0), Point(10, 0), Point(10, 10)}))
        << "the first contour only";
    // The closed flag travels with the points of the first contour, and the copy below keeps it
    // too.
    EXPECT_TRUE(segment.Path.IsClosed());
    EXPECT_EQ(segment.Turn.Type, TurnType::Left);
    EXPECT_EQ(segment.Turn.JunctionName, String("Hill Cross"));

    const RouteSegment copy = segment;
    EXPECT_EQ(copy.Path.Points(), segment.Path.Points());
    EXPECT_TRUE(copy.Path.IsClosed());
    EXPECT_EQ(copy.Instructions, segment.Instructions);
    EXPECT_EQ(copy.Turn.TurnAngle, -90);
}

TEST(Turn, NewTurnContinues) {
    const Turn turn;
    EXPECT_EQ(turn.Type, TurnType::None);
    EXPECT_TRUE(turn.IsContinue);
    EXPECT_EQ(turn.Roundabout, RoundaboutState::None);
    EXPECT_EQ(turn.TurnAngle, 0);
    EXPECT_EQ(turn.ExitNumber, 0);
    EXPECT_EQ(turn.Choices, 0);
    EXPECT_EQ(turn.NearParallelRoad, 0);
    EXPECT_TRUE(turn.JunctionName.Empty());
    EXPECT_TRUE(turn.JunctionRef.Empty());
}

TEST(NavigatorTurn, NewNavigatorTurnHasNoIndexAndUnknownRoutes) {
    const NavigatorTurn turn;
    // -1 marks a turn that has no index yet, as 0 would be a valid one.
    EXPECT_EQ(turn.Index, -1);
    // These starting words differ from the 2048 of a new RouteSegment, so the two defaults can't
    // be swapped for each other.
    EXPECT_EQ(turn.FromFeatureInfo, 0x7C3u);
    EXPECT_EQ(turn.ToFeatureInfo, 0x7C3u);
    EXPECT_EQ(turn.Position, Point(0, 0));
    EXPECT_EQ(turn.Distance, 0);
    EXPECT_TRUE(turn.Turn.IsContinue);
    EXPECT_TRUE(turn.InstructionText.Empty());
}

TEST(RouteRequest, Defaults) {
    const RouteRequest request;
    EXPECT_EQ(request.ProfileIndex, 0);
    EXPECT_EQ(request.Profile, RouteProfile(RouteProfileType::Car));
    EXPECT_TRUE(request.Points.empty());
    EXPECT_EQ(request.Iterations, 0u);
    EXPECT_FALSE(request.BestOrder);
    EXPECT_TRUE(request.StartFixed);
    EXPECT_TRUE(request.EndFixed);
    EXPECT_FALSE(request.RouterOption);
    EXPECT_TRUE(request.KeepArrivalDirection);
    const RoutePoint point;
    EXPECT_EQ(point.HeadingVector, Point(0, 0));
    // The field stays 0 until LocationMatchParam::Normalize replaces it, with 8 in this case.
    EXPECT_EQ(point.MatchParam.LocationAccuracy, 0) << "0 stands for the default";
}
