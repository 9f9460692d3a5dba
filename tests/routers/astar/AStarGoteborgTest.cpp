// The A* router on the Goteborg fixture's stored road graph against a plain
// Dijkstra search of the test's own over the same arcs, arc costs and
// forbidden turns.

#include "foundation/core/Result.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "support/GoteborgRoadMap.h"
#include "support/RoadGraphSearch.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using AStar::CGraph;
using AStar::CNode;
using Testing::LargestStronglyConnectedPart;

class GoteborgAStar : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_file = new Testing::Zrm1File(Testing::WriteZrm1WithRoadGraph(Testing::GoteborgRoadMapSpec()));
    }
    static void TearDownTestSuite() { delete s_file; }

    std::unique_ptr<AStar::CRouter> Router(bool shortest) const {
        auto mapData = std::make_shared<CMapDataBaseArray>();
        mapData->push_back(Testing::OpenZrm1(s_file->bytes));
        auto router = std::make_unique<AStar::CRouter>(mapData, AStar::StoredGraph::Use, std::nullopt);
        router->Profile().Shortest = shortest;
        router->CompileProfile();
        return router;
    }

    static Testing::Zrm1File* s_file;
};

Testing::Zrm1File* GoteborgAStar::s_file = nullptr;

TEST_F(GoteborgAStar, ShortestCostsMatchAPlainDijkstraSearch) {
    const auto router = Router(true);
    const CGraph& graph = router->Graph();
    const CompiledRouteProfile& profile = router->Compiled();
    std::vector<const CNode*> part = LargestStronglyConnectedPart(graph, profile);
    ASSERT_GT(part.size(), 500u);
    Testing::TGraphDijkstra reference(graph, profile);

    std::mt19937 random(32);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    constexpr int KPairs = 300;
    int differing = 0;
    int routed = 0;
    for (int i = 0; i < KPairs; ++i) {
        const CNode* start = part[pick(random)];
        const CNode* end = part[pick(random)];
        if (start == end)
            continue;
        SCOPED_TRACE(testing::Message() << "pair " << i << " from (" << start->Position.x << ", " << start->Position.y
                                        << ") to (" << end->Position.x << ", " << end->Position.y << ")");
        const uint32_t expected = reference.Cost(start, end);
        const size_t arcs = reference.PathArcCount();
        RoutePoint from;
        from.Position = start->Position;
        RoutePoint to;
        to.Position = end->Position;
        uint64_t cost = 0;
        try {
            router->CreateRoute(from, to, Router::LegAttachment::Nodes, &cost, nullptr);
        } catch (const Result& result) {
            ADD_FAILURE() << "code " << result.Code() << ", reference cost " << expected;
            continue;
        }
        ++routed;
        // A point on a node attaches to that node, so both searches share their ends.
        ASSERT_EQ(router->Path().front(), start);
        ASSERT_EQ(router->Path().back(), end);
        if (cost != expected)
            ++differing;
        // Whole-metre arc lengths let the heuristic overestimate by up to
        // half a metre an arc.
        EXPECT_GE(cost, expected);
        EXPECT_LE(double(cost - expected), 0.5 * double(arcs)) << "reference cost " << expected;
    }
    RecordProperty("pairs", routed);
    RecordProperty("differing", differing);
    std::printf("Goteborg: %d pairs routed, %d with a cost above the reference, %zu restriction lists\n", routed,
                differing, graph.RestrictionLists.size());
    EXPECT_GE(routed, KPairs * 9 / 10);
}

TEST_F(GoteborgAStar, TheFastestProfileRoutesThePairsOfTheShortestOne) {
    const auto shortest = Router(true);
    std::vector<const CNode*> part = LargestStronglyConnectedPart(shortest->Graph(), shortest->Compiled());
    const auto fastest = Router(false);
    std::mt19937 random(32);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    for (int i = 0; i < 300; ++i) {
        const CNode* start = part[pick(random)];
        const CNode* end = part[pick(random)];
        if (start == end)
            continue;
        SCOPED_TRACE(testing::Message() << "pair " << i);
        RoutePoint from;
        from.Position = start->Position;
        RoutePoint to;
        to.Position = end->Position;
        uint64_t cost = 0;
        EXPECT_NO_THROW(fastest->CreateRoute(from, to, Router::LegAttachment::Nodes, &cost, nullptr));
        EXPECT_GT(cost, 0u);
        EXPECT_LT(cost, uint64_t(KNoPassage));
    }
}

} // namespace
} // namespace ZandrivelCore

namespace ZandrivelCore {
namespace {

TEST_F(GoteborgAStar, RoutesComeThroughTheRouteManagerInOrderAndInTheBestOrder) {
    const auto probe = Router(false);
    std::vector<const CNode*> part = LargestStronglyConnectedPart(probe->Graph(), probe->Compiled());
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::OpenZrm1(s_file->bytes));
    CRouteManager manager(mapData, RouterType::Default, MakeRouter);
    std::mt19937 random(26);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    RouteJob job;
    for (int i = 0; i < 5; ++i) {
        RoutePoint point;
        point.Position = part[pick(random)]->Position;
        job.Points.push_back(point);
    }
    for (const bool bestOrder : {false, true}) {
        SCOPED_TRACE(bestOrder ? "best order" : "in order");
        job.BestOrder = bestOrder;
        std::unique_ptr<Route> route = manager.CreateRoute(job, nullptr);
        ASSERT_TRUE(route);
        EXPECT_EQ(manager.ActualType(), RouterType::StandardAStar);
        EXPECT_FALSE(route->Segments.empty());
        EXPECT_GT(route->Distance, 0);
        EXPECT_GT(route->Time, 0);
    }
}

} // namespace
} // namespace ZandrivelCore
