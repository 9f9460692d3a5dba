// The hierarchy router on the Göteborg hierarchy map that the build makes
// beside the sample map: its shortest costs between seeded junction pairs
// against a plain Dijkstra search over the sample map's road graph (the same
// arcs and whole-metre lengths; the network has no turn restrictions), and
// against the A* router's shortest costs.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/io/InputStream.h"
#include "routers/astar/AStarRouter.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutingMapSupport.h"

#include <map>
#include <random>
#include <utility>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

std::shared_ptr<CMapDataBaseArray> ChGoteborgMap(const char* path) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(path), nullptr)));
    return mapData;
}

TEST(ContractionHierarchyGoteborg, ShortestCostsEqualAPlainDijkstraAndTheAStarRoutersWithinItsMargin) {
    const std::shared_ptr<CMapDataBaseArray> sample = ChGoteborgMap(ZC_SAMPLE_MAP);
    AStar::CRouter astar(Testing::MapOverDataBases(sample), sample, AStar::StoredGraph::Use, std::nullopt);
    astar.Profile().Shortest = true;
    astar.CompileProfile();
    const AStar::CGraph& graph = astar.Graph();
    const std::vector<const AStar::CNode*> part = Testing::LargestStronglyConnectedPart(graph, astar.Compiled());
    ASSERT_GT(part.size(), 500u);
    Testing::TGraphDijkstra reference(graph, astar.Compiled());

    const std::shared_ptr<CMapDataBaseArray> hierarchy = ChGoteborgMap(ZC_HIERARCHY_MAP);
    Router::CContractionHierarchyRouter router(Testing::MapOverDataBases(hierarchy), hierarchy,
                                               RouteTableKind::ContractionHierarchy);
    ASSERT_EQ(router.BuiltInProfileCount(), 2u);
    router.SetBuiltInProfile(1);
    ASSERT_TRUE(router.Profile().Shortest);

    // A point on a junction starts at a node of its nearest arc within 5 m,
    // which on a very short arc may be the other one: the reference searches
    // between the nodes the router took.
    std::map<std::pair<int32_t, int32_t>, const AStar::CNode*> nodeAt;
    for (const AStar::CNode& node : graph.Nodes)
        nodeAt.emplace(std::make_pair(node.Position.x, node.Position.y), &node);
    const auto nodeOf = [&](const OutlinePoint& point) {
        const auto found = nodeAt.find({point.x, point.y});
        return found == nodeAt.end() ? nullptr : found->second;
    };
    std::mt19937 random(65);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    constexpr int KPairs = 100;
    int routed = 0;
    for (int i = 0; i < KPairs; ++i) {
        const AStar::CNode* start = part[pick(random)];
        const AStar::CNode* end = part[pick(random)];
        if (start == end)
            continue;
        SCOPED_TRACE(testing::Message() << "pair " << i << " from (" << start->Position.x << ", " << start->Position.y
                                        << ") to (" << end->Position.x << ", " << end->Position.y << ")");
        RoutePoint from;
        from.Position = start->Position;
        RoutePoint to;
        to.Position = end->Position;
        uint64_t cost = 0;
        RouteStatistics statistics;
        router.CreateRoute(from, to, Router::LegAttachment::NearestPoint, &cost, &statistics);
        const auto& pieces = router.ForProfile().RoutePieces();
        ASSERT_FALSE(pieces.empty());
        const AStar::CNode* first = nodeOf(pieces.front().Geometry.Points().front());
        const AStar::CNode* last = nodeOf(pieces.back().Geometry.Points().back());
        ASSERT_TRUE(first && last);
        const uint32_t expected = reference.Cost(first, last);
        const size_t arcs = reference.PathArcCount();
        EXPECT_EQ(cost, expected);
        EXPECT_LE(statistics.NodeReads, statistics.NodeRequests);
        EXPECT_GT(statistics.NodeRequests, 0u);
        if (routed == 0) {
            EXPECT_GT(statistics.NodeReads, 0u);
        }
        if (first != start || last != end)
            continue;
        uint64_t astarCost = 0;
        astar.CreateRoute(from, to, Router::LegAttachment::Nodes, &astarCost, nullptr);
        EXPECT_GE(astarCost, cost);
        EXPECT_LE(double(astarCost - cost), 0.5 * double(arcs));
        ++routed;
    }
    EXPECT_GE(routed, KPairs * 9 / 10);
    // The caches stay within their bounds however many records the queries read.
    EXPECT_LE(router.ForProfile().CachedNodes(), Router::ChCacheOptions().Capacity);
    EXPECT_LE(router.ForProfile().CachedArcs(), Router::ChCacheOptions().Capacity);
}

} // namespace
} // namespace ZandrivelCore
