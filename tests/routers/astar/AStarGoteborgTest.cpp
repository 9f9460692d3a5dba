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
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <queue>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using AStar::CArc;
using AStar::CGraph;
using AStar::CNode;

constexpr uint32_t KUnreached = 0xFFFFFFFF;

// The cost of the arc from the node under the profile, unrestricted.
uint32_t CostFrom(const CGraph& graph, const CompiledRouteProfile& profile, const CArc& arc, const CNode* from) {
    uint32_t cost = 0;
    graph.AddArcCost(cost, profile, arc, from, RestrictedRoads::Reject);
    return cost;
}

const CNode* FarNode(const CArc& arc, const CNode* from) { return arc.Start == from ? arc.End : arc.Start; }

// True when a restriction list pair forbids going from the way in to the way
// out: an entry of the way in that is not a to-entry and not positive, whose
// identifier the way out carries in any role but from.
bool TurnForbidden(const CGraph& graph, const CArc& in, const CArc& out) {
    if (!in.RestrictionList || !out.RestrictionList)
        return false;
    for (uint32_t inEntry : graph.RestrictionLists[in.RestrictionList - 1]) {
        if ((inEntry & AStar::RestrictionRole::Positive) || (inEntry & 3) == AStar::RestrictionRole::To)
            continue;
        for (uint32_t outEntry : graph.RestrictionLists[out.RestrictionList - 1])
            if ((outEntry & 3) != 0 && (outEntry >> 3) == (inEntry >> 3))
                return true;
    }
    return false;
}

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

// The nodes of the largest strongly connected part of the graph under the
// profile, each with at least one arc it may leave by.
std::vector<const CNode*> LargestStronglyConnectedPart(const CGraph& graph, const CompiledRouteProfile& profile) {
    const size_t count = graph.Nodes.size();
    auto index = [&](const CNode* node) { return size_t(node - graph.Nodes.data()); };
    std::vector<std::vector<uint32_t>> forward(count);
    std::vector<std::vector<uint32_t>> backward(count);
    for (const CArc& arc : graph.Arcs) {
        const size_t a = index(arc.Start);
        const size_t b = index(arc.End);
        if (a == b)
            continue;
        if (CostFrom(graph, profile, arc, arc.Start) != KNoPassage) {
            forward[a].push_back(uint32_t(b));
            backward[b].push_back(uint32_t(a));
        }
        if (CostFrom(graph, profile, arc, arc.End) != KNoPassage) {
            forward[b].push_back(uint32_t(a));
            backward[a].push_back(uint32_t(b));
        }
    }
    // Kosaraju, both passes without recursion.
    std::vector<uint32_t> order;
    std::vector<bool> seen(count, false);
    for (size_t root = 0; root < count; ++root) {
        if (seen[root])
            continue;
        std::vector<std::pair<uint32_t, size_t>> stack{{uint32_t(root), 0}};
        seen[root] = true;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next < forward[node].size()) {
                const uint32_t to = forward[node][next++];
                if (!seen[to]) {
                    seen[to] = true;
                    stack.push_back({to, 0});
                }
            } else {
                order.push_back(node);
                stack.pop_back();
            }
        }
    }
    std::vector<int32_t> part(count, -1);
    std::vector<size_t> sizes;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (part[*it] >= 0)
            continue;
        const auto id = int32_t(sizes.size());
        sizes.push_back(0);
        std::vector<uint32_t> stack{*it};
        part[*it] = id;
        while (!stack.empty()) {
            const uint32_t node = stack.back();
            stack.pop_back();
            ++sizes.back();
            for (uint32_t from : backward[node])
                if (part[from] < 0) {
                    part[from] = id;
                    stack.push_back(from);
                }
        }
    }
    const auto largest = int32_t(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    std::vector<const CNode*> nodes;
    for (size_t i = 0; i < count; ++i)
        if (part[i] == largest)
            nodes.push_back(&graph.Nodes[i]);
    return nodes;
}

// The plain Dijkstra search: node labels with their parent arcs, the arc's
// cost added to the settled node's, a forbidden turn at a junction of three
// or more arcs skipped. Gives the cost to the end and the arcs of its path.
std::pair<uint32_t, size_t> Dijkstra(const CGraph& graph, const CompiledRouteProfile& profile, const CNode* start,
                                     const CNode* end) {
    const size_t count = graph.Nodes.size();
    auto index = [&](const CNode* node) { return size_t(node - graph.Nodes.data()); };
    std::vector<uint32_t> cost(count, KUnreached);
    std::vector<const CArc*> parent(count, nullptr);
    std::vector<bool> settled(count, false);
    using TEntry = std::pair<uint32_t, uint32_t>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> queue;
    cost[index(start)] = 0;
    queue.push({0, uint32_t(index(start))});
    while (!queue.empty()) {
        const auto [g, at] = queue.top();
        queue.pop();
        if (settled[at] || g != cost[at])
            continue;
        settled[at] = true;
        const CNode& node = graph.Nodes[at];
        if (&node == end)
            break;
        for (size_t i = 0; i < node.Arcs.Size(); ++i) {
            const CArc& arc = *node.Arcs[i];
            const size_t far = index(FarNode(arc, &node));
            if (settled[far])
                continue;
            if (node.Arcs.Size() > 2 && parent[at] && TurnForbidden(graph, *parent[at], arc))
                continue;
            uint32_t step = g;
            graph.AddArcCost(step, profile, arc, &node, RestrictedRoads::Reject);
            if (step == KNoPassage || step >= cost[far])
                continue;
            cost[far] = step;
            parent[far] = &arc;
            queue.push({step, uint32_t(far)});
        }
    }
    size_t arcs = 0;
    for (size_t at = index(end); parent[at]; at = index(FarNode(*parent[at], &graph.Nodes[at])))
        ++arcs;
    return {cost[index(end)], arcs};
}

TEST_F(GoteborgAStar, ShortestCostsMatchAPlainDijkstraSearch) {
    const auto router = Router(true);
    const CGraph& graph = router->Graph();
    const CompiledRouteProfile& profile = router->Compiled();
    std::vector<const CNode*> part = LargestStronglyConnectedPart(graph, profile);
    ASSERT_GT(part.size(), 500u);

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
        const auto [expected, arcs] = Dijkstra(graph, profile, start, end);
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
