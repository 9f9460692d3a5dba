/*
 * Checks how a route is put together from arcs. The fixture's Walk drives a town router along a
 * list of nodes and returns the finished route, which covers roundabouts, turns, merging and
 * bearings on real junctions. The later tests skip the router and call AddSegmentToRoute,
 * AppendSegmentToRoute and AppendRouteSection directly, with hand-made contours and junctions. In
 * both cases a segment's Turn describes the junction at which that segment begins, so Segments[i]
 * belongs to the i-th node of a walk in which nothing was merged.
 */
#include "routing/route/RouteAssembly.h"

#include "geometry/projection/Projection.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteSegment.h"
#include "mapdata/routes/Turn.h"
#include "routing/junctions/JunctionInfo.h"
#include "support/SyntheticTown.h"
#include "support/TownRouter.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
namespace T = ZandrivelCore::Testing::Town;

namespace {

// The caller must keep the returned contour in a variable for as long as an arc uses it, because
// TArcSegment::Path is set to its address.
OnCurveContour LineThrough(std::initializer_list<Point> points) {
    OnCurveContour contour;
    contour.Points().assign(points);
    return contour;
}

class RouteAssemblyTest : public ::testing::Test {
protected:
    RouteAssemblyTest()
        : m_town(T::MakeSyntheticTown()),
          m_router(std::make_shared<const CMapDataBaseArray>(CMapDataBaseArray{m_town})) {}

    // Both router fields are set on each call, so nothing carries over from an earlier walk, and
    // the section falls back to 0. The caller owns the route and can go on using it after the next
    // walk, as the test with two legs does.
    std::unique_ptr<Route> Walk(std::vector<Point> nodes, int32_t section = 0) {
        m_router.nodes = std::move(nodes);
        m_router.section = section;
        return m_router.CreateRouteObject();
    }

    std::shared_ptr<CMemoryMapDataBase> m_town;
    TTownRouter m_router;
};

TEST_F(RouteAssemblyTest, RoundaboutPassingTwoExitsLeavingAtTheThird) {
    const std::unique_ptr<Route> route = Walk({T::KMainJoin, T::KRoundaboutWest, T::KRoundaboutSouth,
                                               T::KRoundaboutEast, T::KRoundaboutNorth, T::KNorthRoadEnd});
    // Six nodes give five arcs: the approach, three arcs of the ring and the road out.
    ASSERT_EQ(route->Segments.size(), 5u);
    const RoundaboutState states[] = {RoundaboutState::None, RoundaboutState::Enter, RoundaboutState::Continue,
                                      RoundaboutState::Continue, RoundaboutState::Exit};
    // The ring is left at its third exit, after the southern and eastern ones. That number stands
    // on the entering segment and is repeated on the ring; the approach and the road out have 0.
    const int32_t exits[] = {0, 3, 3, 3, 0};
    for (size_t i = 0; i < route->Segments.size(); ++i) {
        SCOPED_TRACE(i);
        const Turn& turn = route->Segments[i]->Turn;
        EXPECT_EQ(turn.Roundabout, states[i]);
        EXPECT_EQ(turn.ExitNumber, exits[i]);
        EXPECT_FALSE(turn.IsContinue);
    }
    EXPECT_EQ(route->Segments[1]->Turn.Choices, 1) << "the ring may be entered one way only";
    // At the southern node the driver can stay on the ring or leave it.
    EXPECT_EQ(route->Segments[2]->Turn.Choices, 2);
    EXPECT_EQ(route->Segments[4]->Name, String("North Road"));
}

TEST_F(RouteAssemblyTest, PrimaryRoadContinuesAtABendWhereOnlyResidentialRoadsJoin) {
    const std::unique_ptr<Route> route = Walk({T::KCrossroads, T::KTJunction, T::KBend, T::KMainKnee});
    ASSERT_EQ(route->Segments.size(), 3u);
    // Segment 2 starts at the bend, the third node of the walk.
    const Turn& bend = route->Segments[2]->Turn;
    EXPECT_EQ(bend.Type, TurnType::Left);
    EXPECT_EQ(bend.Choices, 2);
    // The turn is a real left with two choices, yet it counts as continuing, because the road
    // joining here is less important than the primary road.
    EXPECT_TRUE(bend.IsContinue);
}

TEST_F(RouteAssemblyTest, ArcsOfOneRoadMergeOnlyWhereNoOtherRoadMeets) {
    // Main Street's two ways meet at M with nothing else.
    const std::unique_ptr<Route> merged = Walk({T::KBend, T::KMainKnee, T::KMainJoin, T::KRoundaboutWest});
    // Three arcs became one segment, so its distance, time and path must equal those of the whole
    // route. The shared nodes appear once: four points, not six.
    ASSERT_EQ(merged->Segments.size(), 1u);
    const RouteSegment& whole = *merged->Segments[0];
    EXPECT_DOUBLE_EQ(whole.Distance, merged->Distance);
    EXPECT_DOUBLE_EQ(whole.Time, merged->Time);
    EXPECT_EQ(whole.Path.Points(), (std::vector<Point>{T::KBend, T::KMainKnee, T::KMainJoin, T::KRoundaboutWest}));
    EXPECT_EQ(merged->Path.Points(), whole.Path.Points());

    // Straight through the crossroads and the T-junction: continuing, not merged.
    const std::unique_ptr<Route> kept = Walk({T::KMainWestEnd, T::KCrossroads, T::KTJunction, T::KBend});
    ASSERT_EQ(kept->Segments.size(), 3u);
    EXPECT_FALSE(kept->Segments[0]->Turn.IsContinue) << "the first segment";
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(kept->Segments[i]->Turn.IsContinue);
        EXPECT_EQ(kept->Segments[i]->Turn.Type, TurnType::Ahead);
    }
    // Segment 1 begins at the crossroads, where a driver from the west can go on in three ways.
    // Having other roads there is what prevents the merge.
    EXPECT_EQ(kept->Segments[1]->Turn.Choices, 3);
    EXPECT_EQ(kept->Segments[1]->TurnTime, 10) << "the signal at the crossroads";
}

TEST_F(RouteAssemblyTest, FirstSegmentHasTheInitialBearing) {
    const std::unique_ptr<Route> route = Walk({T::KTJunction, T::KMillNorth});
    ASSERT_EQ(route->Segments.size(), 1u);
    // No road leads into the first segment, so there is no turn to describe. Both directions hold
    // the bearing of its own start, here 0 for a road going north.
    const Turn& turn = route->Segments[0]->Turn;
    EXPECT_EQ(turn.Type, TurnType::None);
    EXPECT_FALSE(turn.IsContinue);
    EXPECT_DOUBLE_EQ(turn.InDirection, 0);
    EXPECT_DOUBLE_EQ(turn.OutDirection, 0);
    EXPECT_EQ(route->Segments[0]->Name, String("Mill Lane"));
}

TEST_F(RouteAssemblyTest, TwoJoinedLegs) {
    const std::unique_ptr<Route> first = Walk({T::KMainWestEnd, T::KCrossroads});
    first->EndStretch.Length = 7;
    first->StartStretch.Length = 5;
    const std::unique_ptr<Route> second = Walk({T::KCrossroads, T::KTJunction, T::KMillNorth});
    second->EndStretch.Length = 9;
    // Starts empty; the legs are appended in travel order, since the section numbers and the
    // stretches depend on it.
    Route route(m_router.Profile(), m_town->GetProjection());
    AppendRouteSection(route, *first);
    AppendRouteSection(route, *second);
    ASSERT_EQ(route.Segments.size(), 3u);
    EXPECT_EQ(route.Segments[0]->Section, 0);
    // Both legs were walked with section 0. The second gets 1 while it is being appended, on the
    // copy in the joined route.
    EXPECT_EQ(route.Segments[1]->Section, 1);
    EXPECT_EQ(route.Segments[2]->Section, 1);
    EXPECT_EQ(route.Path.Points(),
              (std::vector<Point>{T::KMainWestEnd, T::KCrossroads, T::KCrossroads, T::KTJunction, T::KMillNorth}))
        << "the waypoint twice";
    EXPECT_DOUBLE_EQ(route.Distance, first->Distance + second->Distance);
    EXPECT_DOUBLE_EQ(route.Time, first->Time + second->Time);
    // The end stretch is taken from the leg appended last, so 9 replaces 7, while the start
    // stretch stays that of the first leg.
    EXPECT_EQ(route.EndStretch.Length, 9);
    EXPECT_EQ(route.StartStretch.Length, 5) << "the first leg's start stretch";
    EXPECT_EQ(second->Segments[0]->Section, 0) << "the leg itself is unchanged";

    route.ClearSections();
    for (const auto& segment : route.Segments)
        EXPECT_EQ(segment->Section, 0);
}

TEST_F(RouteAssemblyTest, PathsJoinAtASharedPoint) {
    Route route(m_router.Profile(), nullptr);
    const OnCurveContour first = LineThrough({{0, 0}, {1000, 0}});
    const OnCurveContour joined = LineThrough({{1000, 0}, {2000, 0}});
    const OnCurveContour apart = LineThrough({{2000, 10}, {3000, 10}});
    TArcSegment arc;
    arc.Path = &first;
    AddSegmentToRoute(route, JunctionInfo(), arc);
    arc.Path = &joined;
    AddSegmentToRoute(route, JunctionInfo(), arc);
    // The second path begins where the first ends, so the shared point is stored once: 2 + 2 - 1 =
    // 3. The next one starts 10 units away and adds both its points, which makes 5.
    EXPECT_EQ(route.Path.PointCount(), 3u) << "one point fewer";
    arc.Path = &apart;
    AddSegmentToRoute(route, JunctionInfo(), arc);
    EXPECT_EQ(route.Path.PointCount(), 5u);
    const OnCurveContour single = LineThrough({{5, 5}});
    arc.Path = &single;
    // A distance that would show up in the total if the arc were not skipped as a whole.
    arc.Distance = 100;
    AddSegmentToRoute(route, JunctionInfo(), arc);
    EXPECT_EQ(route.Segments.size(), 3u) << "a path of one point adds nothing";
    EXPECT_EQ(route.Distance, 0);

    RouteSegment ready;
    // Starts at the route's last point, so it adds one point to the five.
    ready.Path = LineThrough({{3000, 10}, {3000, 500}});
    ready.Distance = 15;
    ready.Time = 3;
    ready.Instructions = String("Keep left");
    AppendSegmentToRoute(route, ready);
    EXPECT_EQ(route.Segments.size(), 4u);
    EXPECT_EQ(route.Path.PointCount(), 6u);
    EXPECT_EQ(route.Segments.back()->Instructions, String("Keep left"));
    // Distance is still 15 in this segment, so a total of 30 would show that it had been added.
    ready.Path = LineThrough({{3000, 500}});
    AppendSegmentToRoute(route, ready);
    EXPECT_EQ(route.Segments.size(), 4u);
    EXPECT_EQ(route.Distance, 15);
}

// The continue rules after a straight passage with one other usable road,
// from a segment on a residential road named "Elm Road".
TEST_F(RouteAssemblyTest, ContinueRules) {
    const uint32_t residential = T::RoadWord(FeatureType::ResidentialRoad);
    struct TCase {
        const char* name;
        uint32_t outWord;
        const char* outName;
        const char* outRef;
        int32_t section;
        int32_t choices;
        uint16_t minOtherType;
        bool isContinue;
        size_t segments;
    };
    // The first row is the base case, and most others change one thing in it. A lower MinOtherType
    // means a more important road: 12 lets the road continue, 6 does not. The row with another
    // section repeats the merging row except for the section, which alone stops both the merge and
    // the continuation.
    const TCase cases[] = {
        {"same road, another road meets", residential, "Elm Road", "", 0, 2, 12, true, 2},
        {"same road, nothing else meets: merged", residential, "Elm Road", "", 0, 1, 31, true, 1},
        {"a more important road meets", residential, "Elm Road", "", 0, 2, 6, false, 2},
        {"another name without a ref", residential, "Oak Road", "", 0, 2, 12, false, 2},
        {"another section", residential, "Elm Road", "", 1, 1, 31, false, 2},
        {"another road group", T::RoadWord(FeatureType::PrimaryRoad), "Elm Road", "", 0, 2, 12, false, 2},
        {"a toll road", residential | FeatureInfo::KToll, "Elm Road", "", 0, 2, 12, false, 2},
        {"a ref where there was none", residential, "Elm Road", "B1", 0, 2, 12, false, 2},
        {"onto a footway with a choice", T::RoadWord(FeatureType::Footway), "Elm Road", "", 0, 2, 12, false, 2},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Route route(m_router.Profile(), nullptr);
        // Both contours live until the end of the loop body, beyond the last use of the pointers
        // in arc.
        const OnCurveContour before = LineThrough({{0, 0}, {1000, 0}});
        const OnCurveContour after = LineThrough({{1000, 0}, {2000, 0}});
        TArcSegment arc;
        arc.Path = &before;
        arc.Name = String("Elm Road");
        arc.FeatureInfo = residential;
        AddSegmentToRoute(route, JunctionInfo(), arc);
        JunctionInfo junction;
        // Must match the word of the segment already in the route, since the rules compare the
        // road before the junction with the road after it.
        junction.InFeatureInfo = residential;
        junction.OutFeatureInfo = row.outWord;
        junction.Choices = row.choices;
        junction.MinOtherType = row.minOtherType;
        arc.Path = &after;
        arc.Name = String(row.outName);
        arc.Ref = String(row.outRef);
        arc.FeatureInfo = row.outWord;
        arc.Section = row.section;
        AddSegmentToRoute(route, junction, arc);
        ASSERT_EQ(route.Segments.size(), row.segments);
        // After a merge the last segment is also the first one, whose turn is no continuation. The
        // merging row therefore expects false here although its isContinue is true.
        EXPECT_EQ(route.Segments.back()->Turn.IsContinue, row.isContinue && row.segments == 2);
    }
}

} // namespace
