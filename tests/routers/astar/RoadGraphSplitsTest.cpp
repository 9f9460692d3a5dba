// Attaching route points to arcs of the road graph: ends, splits, connector
// and approach arcs, and their removal.

#include "foundation/core/Result.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/astar/RoadGraphTestSupport.h"
#include "routers/astar/SearchQuery.h"

#include <algorithm>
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
using AStar::CSearchQuery;
using AStar::PointRole;
using Testing::RouteWord;

// A road of a kilometre east along y = 0 (three points, one arc) and a road
// north from its start, so that the start node lists two arcs.
class RoadGraphSplits : public ::testing::Test {
protected:
    // Sets up the graph, the query and the profile in that order, as the query reads the graph and
    // the profile is compiled against the graph's road types. The bits go into the route word of
    // the east road alone. Roads are added to whatever m_network already holds, so a test that
    // calls this twice must put a new network in place first.
    void Make(uint32_t bits = 0) {
        m_road = m_network.Road({{0, 0}, {16000, 0}, {32000, 0}}, RouteWord(FeatureType::ResidentialRoad, bits));
        m_network.Road({{0, 0}, {0, 32000}}, RouteWord(FeatureType::ResidentialRoad));
        m_graph = m_network.Build();
        m_query = std::make_unique<CSearchQuery>(m_graph, nullptr);
        m_profile = CompileRouteProfile(RouteProfile(RouteProfileType::Car), nullptr, m_graph->RoadTypes);
    }
    // Finds the east road's arc by its object id. The reference points into the graph's own arcs,
    // so it stays good while splits come and go, and it means the unsplit arc even after an
    // attachment.
    const CArc& Road() const {
        for (const CArc& arc : m_graph->Arcs)
            if (arc.ObjectId == m_road)
                return arc;
        throw Result(Result::NotFound);
    }
    // The road's arc as the nearest, with the segment holding x.
    AStar::NearestArcResult Nearest(int32_t x) {
        AStar::NearestArcResult nearest;
        nearest.Arc = &Road();
        // Segments count from 1: segment 1 joins points 0 and 1, segment 2 joins points 1 and 2.
        // The middle point itself, x = 16000, counts as the start of segment 2.
        nearest.Segment = x < 16000 ? 1 : 2;
        nearest.Path = Road().Geometry();
        return nearest;
    }
    // Hands AttachToArc a ready-made match instead of searching for one, so these tests depend on
    // the attachment alone. Only the x of the point selects the segment, which is enough on a road
    // along y = 0.
    const CNode* Attach(const RoutePoint& point, PointRole role = PointRole::Start, bool* approach = nullptr) {
        return m_query->AttachToArc(point, Nearest(point.Position.x), m_profile, AttachMode::Split, role, approach);
    }
    // NaN stands for no heading and leaves HeadingVector at its default. Otherwise the heading
    // becomes a vector about 1024 long in whole units: 0 gives (1024, 0), and 100 degrees gives
    // (-178, 1008).
    static RoutePoint PointAt(const Point& position, double headingRadians = std::nan("")) {
        RoutePoint point;
        point.Position = position;
        if (!std::isnan(headingRadians))
            point.HeadingVector =
                Point(RoundHalfAway(1024 * std::cos(headingRadians)), RoundHalfAway(1024 * std::sin(headingRadians)));
        return point;
    }
    // The arc list of the node as the query sees it, in order.
    std::vector<const CArc*> ArcList(const CNode& node) const {
        std::vector<const CArc*> list;
        // Asked of the query and not of the graph, since the query's answer takes its splits into
        // account. The pointers are kept as they are, so comparing two lists checks identity and
        // order together.
        const AStar::TArcSpan arcs = m_query->ArcsOf(node);
        for (size_t i = 0; i < arcs.Size(); ++i)
            list.push_back(arcs[i]);
        return list;
    }
    // Every graph node's arc list as the query sees it.
    std::vector<std::vector<const CArc*>> ArcLists() const {
        // Element i belongs to Nodes[i], so a node's Index picks its list out of a snapshot.
        std::vector<std::vector<const CArc*>> lists;
        for (const CNode& node : m_graph->Nodes)
            lists.push_back(ArcList(node));
        return lists;
    }
    // The splits are held by pointer: a reference to one split survives the adding of others, but
    // not RemoveSplits.
    const std::vector<std::unique_ptr<AStar::CArcSplit>>& Splits() const { return m_query->Splits(); }

    Testing::TRoadNetwork m_network;
    uint64_t m_road = 0;
    std::shared_ptr<const CGraph> m_graph;
    // Declared after m_graph and so destroyed before it.
    std::unique_ptr<CSearchQuery> m_query;
    CompiledRouteProfile m_profile;
};

// Map units are 32 to the metre here, so 96 units are 3 metres. Both ends of the road are tried,
// and the result must be the graph's own node, with neither a split nor a connector made.
TEST_F(RoadGraphSplits, ThreeMetresFromANodeAttachesToIt) {
    Make();
    EXPECT_EQ(Attach(PointAt({96, 0})), Road().Start);
    EXPECT_EQ(Attach(PointAt({32000 - 96, 0})), Road().End);
    EXPECT_TRUE(Splits().empty());
}

// One attachment makes two entries: first the split of the road at the foot of the point, then the
// connector from the point to it.
TEST_F(RoadGraphSplits, ThirtyMetresOffTheRoadGetsAConnectorToASplit) {
    Make();
    // Taken before attaching, for comparison with the lists both during the split and after its
    // removal.
    const auto before = ArcLists();
    const CArc& road = Road();
    const CNode* node = Attach(PointAt({8000, 960}));
    ASSERT_EQ(Splits().size(), 2u);
    EXPECT_EQ(node->Position, Point(8000, 960));
    const AStar::CArcSplit& split = *Splits()[0];
    // Replaced names the arc the two halves stand in for. It is null for a connector, which takes
    // no arc's place.
    EXPECT_EQ(split.Replaced, &road);
    EXPECT_EQ(split.NewNode->Position, Point(8000, 0));
    EXPECT_EQ(split.First.Start, road.Start);
    EXPECT_EQ(split.Second.End, road.End);
    // Both halves hold the new point: the first has (0, 0) and (8000, 0), the second (8000, 0),
    // (16000, 0) and (32000, 0), so 2 + 3 = 3 + 2.
    EXPECT_EQ(split.First.PointCount + split.Second.PointCount, road.PointCount + 2);
    // Lengths are whole numbers, so the halves may add up to one more or less than the road.
    EXPECT_NEAR(double(split.First.Length + split.Second.Length), double(road.Length), 1);
    ASSERT_EQ(m_query->SplitPoints().size(), 1u);
    // A split point is recorded between the two road points on either side of it.
    EXPECT_EQ(m_query->SplitPoints()[0], (TSplitPoint{{0, 0}, {8000, 0}, {16000, 0}}));
    ASSERT_TRUE(split.RoadCopy);
    EXPECT_EQ(split.RoadCopy->Identifier(), m_road);
    // The copy is the road with the new point inserted, 3 + 1 points, under the same identifier.
    EXPECT_EQ(split.RoadCopy->Contour(0).PointCount(), 4u);
    const AStar::CArcSplit& connector = *Splits()[1];
    EXPECT_FALSE(connector.Replaced);
    EXPECT_EQ(connector.First.Start, node);
    EXPECT_EQ(connector.First.End, split.NewNode.get());
    // A connector belongs to no road, hence object id 0. Its length is 960 / 32 = 30 metres.
    EXPECT_EQ(connector.First.ObjectId, 0u);
    EXPECT_EQ(connector.First.Length, 30u);
    // The halves take the split arc's place at the end of its nodes' lists,
    // where the graph's order of the other arcs decides ties as before.
    std::vector<const CArc*> startList = before[road.Start->Index];
    startList.erase(std::find(startList.begin(), startList.end(), &road));
    startList.push_back(&split.First);
    EXPECT_EQ(ArcList(*road.Start), startList);
    // The new node lists its arcs in the order they were made: the halves, then the connector.
    EXPECT_EQ(ArcList(*split.NewNode), (std::vector<const CArc*>{&split.First, &split.Second, &connector.First}));
    m_query->RemoveSplits(m_profile);
    // Order counts as well as content: the road's arc must return to its former place, not to the
    // end where the halves were.
    EXPECT_EQ(ArcLists(), before);
    EXPECT_TRUE(Splits().empty());
    EXPECT_TRUE(m_query->SplitPoints().empty());
}

// A point of the road itself, far from its ends, splits the arc there; the
// halves once both held a copy of it, and a route starting there gave its
// first point twice.
TEST_F(RoadGraphSplits, ASplitAtAPointOfTheRoadKeepsOneCopyOfIt) {
    Make();
    const CArc& road = Road();
    const CNode* node = Attach(PointAt({16000, 0}));
    ASSERT_EQ(Splits().size(), 1u);
    EXPECT_EQ(node->Position, Point(16000, 0));
    const AStar::CArcSplit& split = *Splits()[0];
    // The point is already in the road, so the path keeps its three points and nothing is
    // inserted.
    EXPECT_EQ(split.Path.Points(), road.Geometry().Points());
    EXPECT_EQ(split.First.Geometry().Points(), (std::vector<OutlinePoint>{Point(0, 0), Point(16000, 0)}));
    EXPECT_EQ(split.Second.Geometry().Points(), (std::vector<OutlinePoint>{Point(16000, 0), Point(32000, 0)}));
    EXPECT_EQ(split.First.Length + split.Second.Length, road.Length);
    ASSERT_EQ(m_query->SplitPoints().size(), 1u);
    // The neighbours recorded are those of the middle point, (0, 0) and (32000, 0), not the ends
    // of the segment that was matched.
    EXPECT_EQ(m_query->SplitPoints()[0], (TSplitPoint{{0, 0}, {16000, 0}, {32000, 0}}));
}

// The point lies 160 / 32 = 5 metres off the road and heads east. On the two-way road the start
// node is set a metre behind the split, at x = 8000 - 32, with an arc leading forward to it. On
// the one-way road the split's own node is the start.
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
        // Make adds its roads to the network, so without a new one the second case would also hold
        // the first case's roads.
        m_network = Testing::TRoadNetwork();
        Make(c.bits);
        // Preset to the opposite of what is expected, so the check fails if AttachToArc leaves the
        // flag unwritten.
        bool approach = !c.approach;
        const CNode* node = Attach(PointAt({8000, 160}, 0), PointRole::Start, &approach);
        EXPECT_EQ(approach, c.approach);
        if (c.approach) {
            EXPECT_EQ(node->Position, Point(8000 - 32, 0));
            // The approach is made after the split it leads to and is therefore the last entry.
            const CArc& arc = Splits().back()->First;
            EXPECT_EQ(arc.Start, node);
            EXPECT_EQ(arc.End->Position, Point(8000, 0));
            EXPECT_EQ(arc.Length, 1u);
        } else {
            EXPECT_EQ(node->Position, Point(8000, 0));
            EXPECT_EQ(Splits().size(), 1u);
        }
    }
}

// The road runs east; headings are measured from it, anticlockwise.
TEST_F(RoadGraphSplits, TheApproachFollowsTheHeadingOrTheRoad) {
    const double degree = std::numbers::pi / 180;
    // The far node lies a metre back from (8000, 0), against the direction of departure. Near
    // either direction of the road it stays on the road, at x = 7968 or 8032. At 100 degrees it
    // leaves the road and lies opposite the heading, at about (8006, -32).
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
        const CNode* node = Attach(PointAt({8000, 160}, c.heading));
        // The heading vector is rounded to whole units: within a unit.
        EXPECT_NEAR(node->Position.x, c.far.x, 1);
        EXPECT_NEAR(node->Position.y, c.far.y, 1);
        // Puts the road's arc back in the lists, since the next case attaches to that same unsplit
        // arc.
        m_query->RemoveSplits(m_profile);
    }
}

// The point is 5 metres west of the road's start, so its position on the road is the end node
// itself. The only entry is the approach, a metre long, from (-32, 0) to that node.
TEST_F(RoadGraphSplits, ARoadPositionAtANodeSplitsNothing) {
    Make();
    bool approach = false;
    const CNode* node = Attach(PointAt({-160, 0}, 0), PointRole::Start, &approach);
    EXPECT_TRUE(approach);
    ASSERT_EQ(Splits().size(), 1u);
    EXPECT_FALSE(Splits()[0]->Replaced);
    EXPECT_EQ(Splits()[0]->First.End, Road().Start);
    EXPECT_EQ(node->Position, Point(-32, 0));
}

TEST_F(RoadGraphSplits, RemovingSplitsOfSplitsRestoresEveryList) {
    Make();
    const auto before = ArcLists();
    // Splits belong to the query, so the graph's own count of arcs must not change.
    const size_t arcs = m_graph->Arcs.size();
    Attach(PointAt({8000, 960}));
    // The end point falls on the first half of the split arc.
    AStar::NearestArcResult half;
    // The first half runs from (0, 0) to (8000, 0) and has a single segment, below which the end
    // point lies 30 metres to the south.
    half.Arc = &Splits()[0]->First;
    half.Segment = 1;
    half.Path = half.Arc->Geometry();
    m_query->AttachToArc(PointAt({4000, -960}), half, m_profile, AttachMode::Split, PointRole::Other, nullptr);
    ASSERT_EQ(Splits().size(), 4u);
    // This split replaces a half and not an arc of the graph, so removal has a chain of two
    // replacements to undo at the road's start node.
    EXPECT_EQ(Splits()[2]->Replaced, half.Arc);
    // For a point that is not the start, the connector runs from the road to the point, the
    // reverse of a start's connector.
    EXPECT_EQ(Splits()[3]->First.End->Position, Point(4000, -960));
    m_query->RemoveSplits(m_profile);
    EXPECT_EQ(ArcLists(), before);
    EXPECT_EQ(m_graph->Arcs.size(), arcs);
}

// The point is 100000 / 32 = 3125 metres away. The two searches differ in the role alone, and the
// role decides which result is thrown.
TEST_F(RoadGraphSplits, NoRoadWithinReachFailsByTheRoleOfThePoint) {
    Make();
    const RoutePoint far = PointAt({8000, 100000});
    EXPECT_EQ(ResultOf([&] { m_query->FindNearestArc(far, m_profile, PointRole::Start, true); }),
              Result::NoRoadNearStart);
    EXPECT_EQ(ResultOf([&] { m_query->FindNearestArc(far, m_profile, PointRole::Other, true); }),
              Result::NoRoadNearEnd);
    EXPECT_TRUE(Splits().empty());
}

// Two roads 30 metres either side of the point: the one the road loader
// gives later is chosen.
TEST(RoadGraphNearestArc, TheLaterOfTwoEqualCandidatesWins) {
    Testing::TRoadNetwork network;
    network.Road({{0, 960}, {16000, 960}}, RouteWord(FeatureType::ResidentialRoad));
    network.Road({{0, -960}, {16000, -960}}, RouteWord(FeatureType::ResidentialRoad));
    const std::shared_ptr<const CGraph> graph = network.Build();
    std::vector<uint64_t> order;
    // The database is asked for its loading order, so the test doesn't assume that roads come back
    // in the order they were added.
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
    // The query is a temporary, yet the arc found outlives it, because it belongs to the graph
    // that is still held here.
    const AStar::NearestArcResult nearest =
        CSearchQuery(graph, nullptr).FindNearestArc(point, profile, PointRole::Start, true);
    ASSERT_TRUE(nearest.Arc);
    EXPECT_EQ(nearest.Arc->ObjectId, order.back());
    EXPECT_EQ(nearest.Segment, 1u);
}

// The start point split the road's only arc; the end point on the same road
// is matched on the split's road copy, to the half arc holding it.
TEST_F(RoadGraphSplits, TheEndIsMatchedThroughTheStartsSplit) {
    Make();
    RoutePoint start = PointAt({8000, 960});
    m_query->AttachRoutePoint(start, m_profile, AttachMode::Split, PointRole::Start, nullptr);
    ASSERT_EQ(Splits().size(), 2u);
    const AStar::CArcSplit& split = *Splits()[0];
    const AStar::NearestArcResult end =
        m_query->FindNearestArc(PointAt({24000, 960}), m_profile, PointRole::Other, true);
    // The path is the split's road copy, with points at x = 0, 8000, 16000 and 32000. The end at x
    // = 24000 lies in segment 3, counted along the whole copy and not from the start of the second
    // half.
    EXPECT_EQ(end.Arc, &split.Second);
    EXPECT_EQ(end.Path.PointCount(), 4u);
    EXPECT_EQ(end.Segment, 3u);
    const CNode* node =
        m_query->AttachRoutePoint(PointAt({24000, 960}), m_profile, AttachMode::Split, PointRole::Other, nullptr);
    EXPECT_EQ(node->Position, Point(24000, 960));
    // The end adds entries 2 and 3: the split of the second half, then the connector leaving the
    // road at (24000, 0).
    EXPECT_EQ(Splits()[2]->Replaced, &split.Second);
    EXPECT_EQ(Splits()[3]->First.Start->Position, Point(24000, 0));
}

TEST_F(RoadGraphSplits, AnArcOfFewerThanTwoPointsCannotBeSplit) {
    Make();
    // A copy, as the graph is const. One point makes no segment, so there is nothing to divide.
    CArc arc = Road();
    arc.PointCount = 1;
    EXPECT_EQ(ResultOf([&] { m_query->SplitArc(arc, {8000, 0}, m_profile); }), Result::InvalidArgument);
}

} // namespace
} // namespace ZandrivelCore
