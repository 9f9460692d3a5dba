// The road graph built from road objects: where nodes and arcs come from,
// restriction lists, signals and the cost of travelling an arc.

#include "foundation/core/Result.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/astar/RoadGraphTestSupport.h"
#include "routing/profiles/DynamicRoutingInfo.h"

#include <algorithm>
#include <numbers>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using AStar::CArc;
using AStar::CGraph;
using AStar::CNode;
using AStar::RestrictionRole;
using Testing::ArcsOf;
using Testing::NodeAt;
using Testing::RestrictionAttribute;
using Testing::RestrictionsOf;
using Testing::RouteWord;

// The same feature-info word serves nearly every road below, so most tests differ only in
// geometry, restrictions or signals.
const uint32_t KResidential = RouteWord(FeatureType::ResidentialRoad);

// The lines cross at (1600, 1600), but neither road stores that point. Only stored points can join
// roads, so there are just the four end nodes and one arc per road.
TEST(RoadGraphBuild, CrossingWithoutASharedPointMakesNoNode) {
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {3200, 3200}}, KResidential);
    network.Road({{0, 3200}, {3200, 0}}, KResidential);
    const auto graph = network.Build();
    EXPECT_EQ(graph->Nodes.size(), 4u);
    EXPECT_EQ(graph->Arcs.size(), 2u);
}

// The same cross as above, now with (1600, 1600) stored in both roads. Each road is split there in
// two, which gives four outer ends plus the middle as nodes, and two arcs for each of the two
// roads.
TEST(RoadGraphBuild, ASharedInteriorPointMakesANodeAndFourArcs) {
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {1600, 1600}, {3200, 3200}}, KResidential);
    network.Road({{0, 3200}, {1600, 1600}, {3200, 0}}, KResidential);
    const auto graph = network.Build();
    EXPECT_EQ(graph->Nodes.size(), 5u);
    ASSERT_EQ(graph->Arcs.size(), 4u);
    const CNode* middle = NodeAt(*graph, {1600, 1600});
    ASSERT_TRUE(middle);
    EXPECT_EQ(graph->ArcsOf(*middle).Size(), 4u);
    // Each half keeps its road's point order, so the middle is the end of one half and the start
    // of the other; the check accepts either.
    for (const CArc& arc : graph->Arcs) {
        EXPECT_EQ(arc.PointCount, 2u);
        EXPECT_TRUE(arc.Start == middle || arc.End == middle);
        // 50 projected metres at the equator, corner to corner.
        EXPECT_NEAR(arc.Length, 71, 1);
    }
}

// The first and last points are equal, so both ends of the arc fall on one node. The point count
// of 5 still includes the repeated closing point.
TEST(RoadGraphBuild, AClosedRoadMakesOneNodeAndAnArcAttachedOnce) {
    Testing::TRoadNetwork network;
    const uint64_t loop = network.Road({{0, 0}, {3200, 0}, {3200, 3200}, {0, 3200}, {0, 0}}, KResidential);
    const auto graph = network.Build();
    ASSERT_EQ(graph->Nodes.size(), 1u);
    ASSERT_EQ(graph->Arcs.size(), 1u);
    const CArc& arc = graph->Arcs[0];
    EXPECT_EQ(arc.ObjectId, loop);
    EXPECT_EQ(arc.Start, arc.End);
    EXPECT_EQ(arc.PointCount, 5u);
    // The arc both starts and ends here, yet the node lists it once, so a walk over the node's
    // arcs does not meet it twice.
    EXPECT_EQ(graph->ArcsOf(graph->Nodes[0]).Size(), 1u);
}

TEST(RoadGraphBuild, RepeatedPointsMakeNoZeroLengthArc) {
    Testing::TRoadNetwork network;
    // Points 1 and 2 coincide where the next road joins. Splitting at both copies would leave an
    // arc from point 1 to point 2 that has no length and the same node at each end.
    const uint64_t road = network.Road({{0, 0}, {1600, 0}, {1600, 0}, {3200, 0}}, KResidential);
    // This road makes (1600, 0) a junction; without it the first road would stay a single arc.
    network.Road({{1600, 0}, {1600, 3200}}, KResidential);
    const auto graph = network.Build();
    const std::vector<const CArc*> arcs = ArcsOf(*graph, road);
    ASSERT_EQ(arcs.size(), 2u);
    // The first arc covers points 0 and 1, ending at the earlier copy of the shared point.
    EXPECT_EQ(arcs[0]->FirstPoint, 0u);
    EXPECT_EQ(arcs[0]->PointCount, 2u);
    // The second arc starts at the later copy of the shared point.
    EXPECT_EQ(arcs[1]->FirstPoint, 2u);
    EXPECT_EQ(arcs[1]->PointCount, 2u);
    for (const CArc& arc : graph->Arcs)
        EXPECT_NE(arc.Start, arc.End);
}

TEST(RoadGraphBuild, ArcsFollowObjectIdsAndEachRoadsPointOrder) {
    Testing::TRoadNetwork network;
    const uint64_t first = network.Road({{0, 0}, {1600, 0}, {3200, 0}, {4800, 0}}, KResidential);
    const uint64_t second = network.Road({{1600, 3200}, {1600, 0}}, KResidential);
    const uint64_t third = network.Road({{3200, 3200}, {3200, 0}}, KResidential);
    const auto graph = network.Build();
    std::vector<uint64_t> ids;
    for (const CArc& arc : graph->Arcs)
        ids.push_back(arc.ObjectId);
    // The first road is split at x = 1600 and x = 3200 into three arcs, and the other two roads
    // meet it only at their ends. The indexes used below rest on this order: 0 to 2 are the first
    // road, 3 is the second and 4 the third.
    EXPECT_EQ(ids, (std::vector<uint64_t>{first, first, first, second, third}));
    EXPECT_EQ(graph->Arcs[0].FirstPoint, 0u);
    EXPECT_EQ(graph->Arcs[1].FirstPoint, 1u);
    EXPECT_EQ(graph->Arcs[2].FirstPoint, 2u);
    // Bearings follow each arc: east along the first road, south down the second.
    EXPECT_FLOAT_EQ(graph->Arcs[0].StartBearing, 0.0f);
    // Bearings are in radians, measured from east with north positive. The second road runs from y
    // = 3200 down to y = 0, hence minus a quarter turn.
    EXPECT_FLOAT_EQ(graph->Arcs[3].EndBearing, float(-std::numbers::pi / 2));
    // A node's Index must equal its place in Nodes.
    for (size_t i = 0; i < graph->Nodes.size(); ++i)
        EXPECT_EQ(graph->Nodes[i].Index, i);
}

// First points and point counts are kept in 32 bits: in 16 they would wrap
// past 65535 and the arc would take the wrong points of its road.
TEST(RoadGraphBuild, ARoadOfMoreThan65535PointsKeepsItsGeometry) {
    // Both the length and the crossing lie above 65535. Cut to 16 bits, the first point 66000
    // would become 464, and the first arc's 66001 points would become 465.
    constexpr uint32_t KPoints = 70000;
    constexpr uint32_t KCrossing = 66000;
    Contour line;
    // Points lie 32 units, or one metre at the equator, apart. The largest x is 69999 * 32 =
    // 2239968, well inside 32 bits.
    for (uint32_t i = 0; i < KPoints; ++i)
        line.Points().push_back(OutlinePoint(int32_t(i * 32), 0));
    Testing::TRoadNetwork network;
    uint64_t road = 0;
    network.DataBase().InsertOrReplace(MapObjectType::Line, String("road"), line, String(),
                                       FeatureInfo::FromWord(KResidential), road, ExistingObject::Keep);
    network.Road({{int32_t(KCrossing * 32), 0}, {int32_t(KCrossing * 32), 3200}}, KResidential);
    const auto graph = network.Build();
    const std::vector<const CArc*> arcs = ArcsOf(*graph, road);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[1]->FirstPoint, KCrossing);
    // The crossing point belongs to both arcs, so the second one has points 66000 to 69999, which
    // is 4000 points.
    EXPECT_EQ(arcs[1]->PointCount, KPoints - KCrossing);
    const Contour geometry = arcs[1]->Geometry();
    ASSERT_EQ(geometry.PointCount(), KPoints - KCrossing);
    // The counts alone would not show a wrong offset into the road, so the position of the first
    // point is checked too.
    EXPECT_EQ(geometry.Point(0), OutlinePoint(int32_t(KCrossing * 32), 0));
}

TEST(RoadGraphBuild, TrafficSignalsMarkTheNodeAtTheirPoint) {
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {1600, 0}, {3200, 0}}, KResidential);
    network.Road({{1600, 0}, {1600, 3200}}, KResidential);
    network.Signal({1600, 0});
    // This signal is only about 6 m from the road's end at (3200, 0) but not on it, so it must
    // mark no node.
    network.Signal({3000, 10});
    const auto graph = network.Build();
    for (const CNode& node : graph->Nodes) {
        SCOPED_TRACE(std::to_string(node.Position.x) + " " + std::to_string(node.Position.y));
        EXPECT_EQ((node.Flags & CNode::KTrafficSignals) != 0, node.Position == Point(1600, 0));
    }
}

TEST(RoadGraphBuild, TheAreaLimitsTheRoadsAndIsKept) {
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {3200, 0}}, KResidential);
    const uint64_t far = network.Road({{100000, 100000}, {103200, 100000}}, KResidential);
    const auto whole = network.Build();
    EXPECT_EQ(whole->Arcs.size(), 2u);
    EXPECT_EQ(whole->Area, network.DataBase().Extent());
    // The requested area holds the near road only. The graph keeps the area cut to the data base's
    // extent, not the rectangle as it was passed.
    const auto part = network.Build(Rect(-100, -100, 5000, 5000));
    ASSERT_EQ(part->Arcs.size(), 1u);
    EXPECT_NE(part->Arcs[0].ObjectId, far);
    Rect expected = network.DataBase().Extent();
    expected.Intersect(Rect(-100, -100, 5000, 5000));
    EXPECT_EQ(part->Area, expected);
}

// The array exists but is empty; the failure comes as a Result rather than as an empty graph.
TEST(RoadGraphBuild, NoDataBaseIsAnInvalidArgument) {
    CGraph graph;
    EXPECT_EQ(ResultOf([&] {
                  AStar::BuildRoadGraph(graph, std::make_shared<CMapDataBaseArray>(), AStar::StoredGraph::Use,
                                        AStar::GraphUse::AStar, std::nullopt, nullptr);
              }),
              Result::InvalidArgument);
}

// Four roads ending at one node: a rule allowing only the turn from a into d
// becomes a rule forbidding the turns from a into b and c.
TEST(RoadGraphRestrictions, APositiveRestrictionBecomesProhibitions) {
    // A restriction entry holds its id above three role bits, so id 5 gives 40 before the roles
    // are added.
    constexpr uint32_t id = 5;
    Testing::TRoadNetwork network;
    const uint64_t a =
        network.Road({{-3200, 0}, {0, 0}}, KResidential, RestrictionAttribute({id << 3 | RestrictionRole::Positive}));
    const uint64_t b = network.Road({{0, 0}, {0, 3200}}, KResidential);
    const uint64_t c = network.Road({{0, 0}, {0, -3200}}, KResidential);
    const uint64_t d = network.Road({{0, 0}, {3200, 0}}, KResidential,
                                    RestrictionAttribute({id << 3 | RestrictionRole::Positive | RestrictionRole::To}));
    const auto graph = network.Build();
    // The road the rule starts from keeps its entry but loses the Positive bit, so the same id now
    // forbids. Roads b and c gain the matching To entries, while d, the permitted target, is left
    // with list 0, which means no list.
    EXPECT_EQ(RestrictionsOf(*graph, *ArcsOf(*graph, a).at(0)), std::vector<uint32_t>{id << 3});
    EXPECT_EQ(RestrictionsOf(*graph, *ArcsOf(*graph, b).at(0)), std::vector<uint32_t>{id << 3 | RestrictionRole::To});
    EXPECT_EQ(RestrictionsOf(*graph, *ArcsOf(*graph, c).at(0)), std::vector<uint32_t>{id << 3 | RestrictionRole::To});
    EXPECT_EQ(ArcsOf(*graph, d).at(0)->RestrictionList, 0u);
    // The next free id is one above the highest in use, so a rule added later cannot share an id
    // with this one.
    EXPECT_EQ(graph->NextRestrictionId, id + 1);
}

TEST(RoadGraphRestrictions, AllArcsOfARoadShareItsList) {
    Testing::TRoadNetwork network;
    const uint64_t road = network.Road({{0, 0}, {1600, 0}, {3200, 0}}, KResidential, RestrictionAttribute({9 << 3}));
    network.Road({{1600, 0}, {1600, 3200}}, KResidential);
    const auto graph = network.Build();
    const std::vector<const CArc*> arcs = ArcsOf(*graph, road);
    ASSERT_EQ(arcs.size(), 2u);
    // Two arcs without any restrictions would also compare equal, so the list must first be shown
    // to exist.
    EXPECT_NE(arcs[0]->RestrictionList, 0u);
    EXPECT_EQ(arcs[0]->RestrictionList, arcs[1]->RestrictionList);
    EXPECT_EQ(graph->NextRestrictionId, 10u);
}

// A one-way motorway arriving from the west and a one-way link leaving back
// north-west: turning between them is sharper than a right angle.
TEST(RoadGraphRestrictions, SharpTurnsBetweenOneWayMotorwayClassArcsAreForbidden) {
    const uint32_t motorway = RouteWord(FeatureType::Motorway, FeatureInfo::KOneWay);
    // The second and third cases each change one condition of the first, and either change is
    // enough to leave the turn allowed.
    const struct {
        const char* name;
        uint16_t linkType;
        bool thirdRoad;
        bool forbidden;
    } cases[] = {
        {"motorway link with a third road", FeatureType::MotorwayLink, true, true},
        {"only two arcs at the node", FeatureType::MotorwayLink, false, false},
        {"a secondary road link is never considered", FeatureType::SecondaryRoadLink, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TRoadNetwork network;
        const uint64_t main = network.Road({{-32000, 0}, {0, 0}}, motorway);
        // The motorway arrives heading east and the link leaves at about 153 degrees from east,
        // which is the size of the turn.
        const uint64_t link = network.Road({{0, 0}, {-32000, 16000}}, RouteWord(c.linkType, FeatureInfo::KOneWay));
        uint64_t third = 0;
        if (c.thirdRoad)
            third = network.Road({{0, 0}, {0, -32000}}, KResidential);
        const auto graph = network.Build();
        // Counts the entries whose role bits are exactly Via and To together. The id is masked
        // out, so the count does not depend on which ids the build hands out.
        auto sharpTurns = [&](uint64_t road) {
            const std::vector<uint32_t> list = RestrictionsOf(*graph, *ArcsOf(*graph, road).at(0));
            return size_t(std::count_if(list.begin(), list.end(), [](uint32_t entry) {
                return (entry & RestrictionRole::Mask) == (RestrictionRole::Via | RestrictionRole::To);
            }));
        };
        EXPECT_EQ(sharpTurns(link) > 0, c.forbidden);
        if (c.forbidden) {
            EXPECT_GT(sharpTurns(main), 0u);
        }
        // The third road only brings the node to three arcs. It is not of motorway class, so it
        // must get no such entry itself; an id of 0 means the case has no third road.
        if (third) {
            EXPECT_EQ(sharpTurns(third), 0u);
        }
    }
}

TEST(RoadGraphArcCost, AddsLengthTimesCostAndSaturates) {
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {32000, 0}}, KResidential);
    const auto graph = network.Build();
    const CompiledRouteProfile profile =
        CompileRouteProfile(RouteProfile(RouteProfileType::Car), nullptr, graph->RoadTypes);
    const CArc& arc = graph->Arcs.at(0);
    const auto perMetre = uint32_t(profile.RoadTypeCosts.at(arc.RoadType).Cost);
    // Starting from 7 rather than 0 shows that the arc's cost is added to the sum and does not
    // replace it.
    uint32_t cost = 7;
    graph->AddArcCost(cost, profile, arc, arc.Start, RestrictedRoads::Reject);
    EXPECT_EQ(cost, 7 + arc.Length * perMetre);
    // One below the limit, any positive arc cost would overflow. The sum must stop at KNoPassage,
    // since a wrapped value would make an impassable way look cheap.
    cost = KNoPassage - 1;
    graph->AddArcCost(cost, profile, arc, arc.Start, RestrictedRoads::Reject);
    EXPECT_EQ(cost, KNoPassage);
}

// Dynamic data lowering a road's speed prices the road through its oriented
// type. The road stored against its one-way direction may be travelled from
// its end to its start, never the other way; a road stored along its one-way
// direction the other way round.
TEST(RoadGraphArcCost, DynamicDataKeepsTheOneWayDirection) {
    const struct {
        const char* name;
        uint32_t bits;
        bool forwardAllowed;
    } cases[] = {
        {"stored against its one-way direction", FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward, false},
        {"stored along its one-way direction", FeatureInfo::KOneWay, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TRoadNetwork network;
        network.Road({{0, 0}, {32000, 0}}, RouteWord(FeatureType::ResidentialRoad, c.bits));
        const auto graph = network.Build();
        const CArc& arc = graph->Arcs.at(0);
        auto dynamic = std::make_shared<Router::CDynamicRoutingInfo>();
        // Both directions get the same entry, so a difference between them can come only from the
        // road's one-way bits. The key holds the arc's address, so the data fits this graph object
        // alone.
        for (auto direction : {Router::TravelDirection::Forward, Router::TravelDirection::Backward})
            dynamic->ArcEntries.emplace(Router::TArcKey{&arc, direction}, Router::TDynamicArcEntry{0xFFFFFFFF, 20});
        const CompiledRouteProfile profile =
            CompileRouteProfile(RouteProfile(RouteProfileType::Car), dynamic, graph->RoadTypes);
        // Confirms that the profile carries the dynamic data, so the costs below are not those of
        // a plain profile.
        ASSERT_TRUE(profile.DynamicData);
        uint32_t forward = 0;
        uint32_t backward = 0;
        // The node passed is the one travel begins at: arc.Start prices the arc in its stored
        // direction, arc.End against it.
        graph->AddArcCost(forward, profile, arc, arc.Start, RestrictedRoads::Reject);
        graph->AddArcCost(backward, profile, arc, arc.End, RestrictedRoads::Reject);
        EXPECT_EQ(forward != KNoPassage, c.forwardAllowed);
        // Exactly one direction must be open, so a road closed both ways fails here as surely as
        // one open both ways.
        EXPECT_EQ(backward != KNoPassage, !c.forwardAllowed);
    }
}

} // namespace
} // namespace ZandrivelCore
