// Attaching route points to arcs of the road graph: ends, splits, connector
// and approach arcs, and their removal.

#include "foundation/core/Result.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/astar/RoadGraphTestSupport.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using AStar::AttachMode;
using AStar::CArc;
using AStar::CGraph;
using AStar::CNode;
using AStar::PointRole;
using Testing::RouteWord;

// A road of a kilometre east along y = 0 (three points, one arc) and a road
// north from its start, so that the start node lists two arcs.
class RoadGraphSplits : public ::testing::Test {
protected:
    void Make(uint32_t bits = 0) {
        m_road = m_network.Road({{0, 0}, {16000, 0}, {32000, 0}}, RouteWord(FeatureType::ResidentialRoad, bits));
        m_network.Road({{0, 0}, {0, 32000}}, RouteWord(FeatureType::ResidentialRoad));
        m_graph = m_network.Build();
        m_profile = CompileRouteProfile(RouteProfile(RouteProfileType::Car), nullptr, m_graph->RoadTypes);
    }
    CArc& Road() {
        for (CArc& arc : m_graph->Arcs)
            if (arc.ObjectId == m_road)
                return arc;
        throw Result(Result::NotFound);
    }
    // The road's arc as the nearest, with the segment holding x.
    AStar::NearestArcResult Nearest(int32_t x) {
        AStar::NearestArcResult nearest;
        nearest.Arc = &Road();
        nearest.Segment = x < 16000 ? 1 : 2;
        nearest.Path = Road().Geometry();
        return nearest;
    }
    CNode* Attach(const RoutePoint& point, PointRole role = PointRole::Start, bool* approach = nullptr) {
        return m_graph->AttachToArc(point, Nearest(point.Position.x), m_profile, AttachMode::Split, role, approach);
    }
    static RoutePoint PointAt(const Point& position, double headingRadians = std::nan("")) {
        RoutePoint point;
        point.Position = position;
        if (!std::isnan(headingRadians))
            point.HeadingVector =
                Point(RoundHalfAway(1024 * std::cos(headingRadians)), RoundHalfAway(1024 * std::sin(headingRadians)));
        return point;
    }
    // Every node's arc list, in order.
    std::vector<std::vector<const CArc*>> ArcLists() const {
        std::vector<std::vector<const CArc*>> lists;
        for (const CNode& node : m_graph->Nodes) {
            lists.emplace_back();
            for (size_t i = 0; i < node.Arcs.Size(); ++i)
                lists.back().push_back(node.Arcs[i]);
        }
        return lists;
    }

    Testing::TRoadNetwork m_network;
    uint64_t m_road = 0;
    std::unique_ptr<CGraph> m_graph;
    CompiledRouteProfile m_profile;
};

// A list moves to the heap at its fifth arc and back at its fourth, keeping
// its order either way, and a removal and an insertion at the same place
// leave it as it was.
TEST(RoadGraphArcList, KeepsItsOrderAcrossTheMoveToTheHeapAndBack) {
    std::vector<CArc> arcs(6);
    AStar::TArcList list;
    const auto contents = [&] {
        std::vector<const CArc*> seen;
        for (size_t i = 0; i < list.Size(); ++i)
            seen.push_back(list[i]);
        return seen;
    };
    std::vector<const CArc*> expected;
    for (CArc& arc : arcs) {
        list.Append(&arc);
        expected.push_back(&arc);
        EXPECT_EQ(list.OnHeap(), expected.size() > 4);
        EXPECT_EQ(contents(), expected);
    }
    for (const size_t index : {size_t(0), size_t(3), size_t(5)}) {
        SCOPED_TRACE(index);
        CArc* arc = &arcs[index];
        EXPECT_EQ(list.Remove(arc), index);
        EXPECT_EQ(list.Size(), 5u);
        list.Insert(index, arc);
        EXPECT_EQ(contents(), expected);
    }
    EXPECT_EQ(list.Remove(&arcs[1]), 1u);
    EXPECT_EQ(list.Remove(&arcs[4]), 3u);
    EXPECT_FALSE(list.OnHeap());
    EXPECT_EQ(contents(), (std::vector<const CArc*>{&arcs[0], &arcs[2], &arcs[3], &arcs[5]}));
    CArc absent;
    EXPECT_EQ(list.Remove(&absent), 4u);
    list.Insert(9, &arcs[4]);
    EXPECT_TRUE(list.OnHeap());
    EXPECT_EQ(contents(), (std::vector<const CArc*>{&arcs[0], &arcs[2], &arcs[3], &arcs[5], &arcs[4]}));
}

TEST_F(RoadGraphSplits, ThreeMetresFromANodeAttachesToIt) {
    Make();
    EXPECT_EQ(Attach(PointAt({96, 0})), Road().Start);
    EXPECT_EQ(Attach(PointAt({32000 - 96, 0})), Road().End);
    EXPECT_TRUE(m_graph->Splits.empty());
}

TEST_F(RoadGraphSplits, ThirtyMetresOffTheRoadGetsAConnectorToASplit) {
    Make();
    const auto before = ArcLists();
    CArc& road = Road();
    CNode* node = Attach(PointAt({8000, 960}));
    ASSERT_EQ(m_graph->Splits.size(), 2u);
    EXPECT_EQ(node->Position, Point(8000, 960));
    const AStar::CArcSplit& split = *m_graph->Splits[0];
    EXPECT_EQ(split.Replaced, &road);
    EXPECT_EQ(split.NewNode->Position, Point(8000, 0));
    EXPECT_EQ(split.First.Start, road.Start);
    EXPECT_EQ(split.Second.End, road.End);
    EXPECT_EQ(split.First.PointCount + split.Second.PointCount, road.PointCount + 2);
    EXPECT_NEAR(double(split.First.Length + split.Second.Length), double(road.Length), 1);
    ASSERT_EQ(m_graph->SplitPoints.size(), 1u);
    EXPECT_EQ(m_graph->SplitPoints[0], (TSplitPoint{{0, 0}, {8000, 0}, {16000, 0}}));
    ASSERT_TRUE(split.RoadCopy);
    EXPECT_EQ(split.RoadCopy->Identifier(), m_road);
    EXPECT_EQ(split.RoadCopy->Contour(0).PointCount(), 4u);
    const AStar::CArcSplit& connector = *m_graph->Splits[1];
    EXPECT_FALSE(connector.Replaced);
    EXPECT_EQ(connector.First.Start, node);
    EXPECT_EQ(connector.First.End, split.NewNode.get());
    EXPECT_EQ(connector.First.ObjectId, 0u);
    EXPECT_EQ(connector.First.Length, 30u);
    m_graph->RemoveSplits(m_profile);
    EXPECT_EQ(ArcLists(), before);
    EXPECT_TRUE(m_graph->Splits.empty());
    EXPECT_TRUE(m_graph->SplitPoints.empty());
}

// A point of the road itself, far from its ends, splits the arc there; the
// halves once both held a copy of it, and a route starting there gave its
// first point twice.
TEST_F(RoadGraphSplits, ASplitAtAPointOfTheRoadKeepsOneCopyOfIt) {
    Make();
    CArc& road = Road();
    CNode* node = Attach(PointAt({16000, 0}));
    ASSERT_EQ(m_graph->Splits.size(), 1u);
    EXPECT_EQ(node->Position, Point(16000, 0));
    const AStar::CArcSplit& split = *m_graph->Splits[0];
    EXPECT_EQ(split.Path.Points(), road.Geometry().Points());
    EXPECT_EQ(split.First.Geometry().Points(), (std::vector<OutlinePoint>{Point(0, 0), Point(16000, 0)}));
    EXPECT_EQ(split.Second.Geometry().Points(), (std::vector<OutlinePoint>{Point(16000, 0), Point(32000, 0)}));
    EXPECT_EQ(split.First.Length + split.Second.Length, road.Length);
    ASSERT_EQ(m_graph->SplitPoints.size(), 1u);
    EXPECT_EQ(m_graph->SplitPoints[0], (TSplitPoint{{0, 0}, {16000, 0}, {32000, 0}}));
}

TEST_F(RoadGraphSplits, AStartWithAHeadingNearATwoWayRoadGetsAMetreLongApproach) {
    const struct {
        const char* name;
        uint32_t bits;
        bool approach;
    } cases[] = {
        {"two-way road", 0, true},
        {"one-way road", FeatureInfo::KOneWay, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_network = Testing::TRoadNetwork();
        Make(c.bits);
        bool approach = !c.approach;
        CNode* node = Attach(PointAt({8000, 160}, 0), PointRole::Start, &approach);
        EXPECT_EQ(approach, c.approach);
        if (c.approach) {
            EXPECT_EQ(node->Position, Point(8000 - 32, 0));
            const CArc& arc = m_graph->Splits.back()->First;
            EXPECT_EQ(arc.Start, node);
            EXPECT_EQ(arc.End->Position, Point(8000, 0));
            EXPECT_EQ(arc.Length, 1u);
        } else {
            EXPECT_EQ(node->Position, Point(8000, 0));
            EXPECT_EQ(m_graph->Splits.size(), 1u);
        }
    }
}

// The road runs east; headings are measured from it, anticlockwise.
TEST_F(RoadGraphSplits, TheApproachFollowsTheHeadingOrTheRoad) {
    const double degree = std::numbers::pi / 180;
    const struct {
        const char* name;
        double heading;
        Point far;
    } cases[] = {
        {"at 30 degrees, along the road", 30 * degree, {8000 - 32, 0}},
        {"at 100 degrees, along the heading",
         100 * degree,
         {RoundHalfAway(8000 - 32 * std::cos(100 * degree)), RoundHalfAway(-32 * std::sin(100 * degree))}},
        {"at 170 degrees, against the road", 170 * degree, {8000 + 32, 0}},
    };
    Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CNode* node = Attach(PointAt({8000, 160}, c.heading));
        // The heading vector is rounded to whole units: within a unit.
        EXPECT_NEAR(node->Position.x, c.far.x, 1);
        EXPECT_NEAR(node->Position.y, c.far.y, 1);
        m_graph->RemoveSplits(m_profile);
    }
}

TEST_F(RoadGraphSplits, ARoadPositionAtANodeSplitsNothing) {
    Make();
    bool approach = false;
    CNode* node = Attach(PointAt({-160, 0}, 0), PointRole::Start, &approach);
    EXPECT_TRUE(approach);
    ASSERT_EQ(m_graph->Splits.size(), 1u);
    EXPECT_FALSE(m_graph->Splits[0]->Replaced);
    EXPECT_EQ(m_graph->Splits[0]->First.End, Road().Start);
    EXPECT_EQ(node->Position, Point(-32, 0));
}

TEST_F(RoadGraphSplits, RemovingSplitsOfSplitsRestoresEveryList) {
    Make();
    const auto before = ArcLists();
    const size_t arcs = m_graph->Arcs.size();
    Attach(PointAt({8000, 960}));
    // The end point falls on the first half of the split arc.
    AStar::NearestArcResult half;
    half.Arc = &m_graph->Splits[0]->First;
    half.Segment = 1;
    half.Path = half.Arc->Geometry();
    m_graph->AttachToArc(PointAt({4000, -960}), half, m_profile, AttachMode::Split, PointRole::Other, nullptr);
    ASSERT_EQ(m_graph->Splits.size(), 4u);
    EXPECT_EQ(m_graph->Splits[2]->Replaced, half.Arc);
    EXPECT_EQ(m_graph->Splits[3]->First.End->Position, Point(4000, -960));
    m_graph->RemoveSplits(m_profile);
    EXPECT_EQ(ArcLists(), before);
    EXPECT_EQ(m_graph->Arcs.size(), arcs);
}

TEST_F(RoadGraphSplits, NoRoadWithinReachFailsByTheRoleOfThePoint) {
    Make();
    const RoutePoint far = PointAt({8000, 100000});
    EXPECT_EQ(ResultOf([&] { m_graph->FindNearestArc(far, m_profile, PointRole::Start, true); }),
              Result::NoRoadNearStart);
    EXPECT_EQ(ResultOf([&] { m_graph->FindNearestArc(far, m_profile, PointRole::Other, true); }),
              Result::NoRoadNearEnd);
    EXPECT_TRUE(m_graph->Splits.empty());
}

// Two roads 30 metres either side of the point: the one the road loader
// gives later is chosen.
TEST(RoadGraphNearestArc, TheLaterOfTwoEqualCandidatesWins) {
    Testing::TRoadNetwork network;
    network.Road({{0, 960}, {16000, 960}}, RouteWord(FeatureType::ResidentialRoad));
    network.Road({{0, -960}, {16000, -960}}, RouteWord(FeatureType::ResidentialRoad));
    const auto graph = network.Build();
    std::vector<uint64_t> order;
    network.DataBase().LoadRoads(
        [&](MapObjectPointer road) {
            order.push_back(road->Identifier());
            return true;
        },
        Rect(-10000, -10000, 30000, 10000), nullptr, KAllRouteTypes);
    ASSERT_EQ(order.size(), 2u);
    const CompiledRouteProfile profile =
        CompileRouteProfile(RouteProfile(RouteProfileType::Car), nullptr, graph->RoadTypes);
    RoutePoint point;
    point.Position = {8000, 0};
    const AStar::NearestArcResult nearest = graph->FindNearestArc(point, profile, PointRole::Start, true);
    ASSERT_TRUE(nearest.Arc);
    EXPECT_EQ(nearest.Arc->ObjectId, order.back());
    EXPECT_EQ(nearest.Segment, 1u);
}

// The start point split the road's only arc; the end point on the same road
// is matched on the split's road copy, to the half arc holding it.
TEST_F(RoadGraphSplits, TheEndIsMatchedThroughTheStartsSplit) {
    Make();
    RoutePoint start = PointAt({8000, 960});
    m_graph->AttachRoutePoint(start, m_profile, AttachMode::Split, PointRole::Start, nullptr);
    ASSERT_EQ(m_graph->Splits.size(), 2u);
    const AStar::CArcSplit& split = *m_graph->Splits[0];
    const AStar::NearestArcResult end =
        m_graph->FindNearestArc(PointAt({24000, 960}), m_profile, PointRole::Other, true);
    EXPECT_EQ(end.Arc, &split.Second);
    EXPECT_EQ(end.Path.PointCount(), 4u);
    EXPECT_EQ(end.Segment, 3u);
    CNode* node =
        m_graph->AttachRoutePoint(PointAt({24000, 960}), m_profile, AttachMode::Split, PointRole::Other, nullptr);
    EXPECT_EQ(node->Position, Point(24000, 960));
    EXPECT_EQ(m_graph->Splits[2]->Replaced, &split.Second);
    EXPECT_EQ(m_graph->Splits[3]->First.Start->Position, Point(24000, 0));
}

TEST_F(RoadGraphSplits, AnArcOfFewerThanTwoPointsCannotBeSplit) {
    Make();
    CArc arc = Road();
    arc.PointCount = 1;
    EXPECT_EQ(ResultOf([&] { m_graph->SplitArc(arc, {8000, 0}, m_profile); }), Result::InvalidArgument);
}

} // namespace
} // namespace ZandrivelCore
