// A* routes between seeded random node pairs of the largest strongly
// connected part of the Goteborg sample map's stored car graph, in the
// fastest and the shortest car profile, beside the same pairs searched by a
// plain Dijkstra over the same arcs and arc costs as the peer. Both must find
// every pair before anything is timed.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <queue>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;
using AStar::CArc;
using AStar::CGraph;
using AStar::CNode;

constexpr uint32_t KUnreached = 0xFFFFFFFF;
constexpr int KPairs = 100;

const CNode* FarNode(const CArc& arc, const CNode* from) { return arc.Start == from ? arc.End : arc.Start; }

uint32_t CostFrom(const CGraph& graph, const CompiledRouteProfile& profile, const CArc& arc, const CNode* from) {
    uint32_t cost = 0;
    graph.AddArcCost(cost, profile, arc, from, RestrictedRoads::Reject);
    return cost;
}

// The nodes every other node of the part reaches and is reached from, found
// by a forward and a backward search from the node with most arcs; on a city
// network that node lies in the largest strongly connected part.
std::vector<const CNode*> StronglyConnectedPart(const CGraph& graph, const CompiledRouteProfile& profile) {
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
    size_t root = 0;
    for (size_t i = 0; i < count; ++i)
        if (forward[i].size() + backward[i].size() > forward[root].size() + backward[root].size())
            root = i;
    auto reach = [&](const std::vector<std::vector<uint32_t>>& links) {
        std::vector<bool> seen(count, false);
        std::vector<uint32_t> stack{uint32_t(root)};
        seen[root] = true;
        while (!stack.empty()) {
            const uint32_t at = stack.back();
            stack.pop_back();
            for (uint32_t to : links[at])
                if (!seen[to]) {
                    seen[to] = true;
                    stack.push_back(to);
                }
        }
        return seen;
    };
    const std::vector<bool> ahead = reach(forward);
    const std::vector<bool> behind = reach(backward);
    std::vector<const CNode*> nodes;
    for (size_t i = 0; i < count; ++i)
        if (ahead[i] && behind[i])
            nodes.push_back(&graph.Nodes[i]);
    return nodes;
}

// The peer: node labels with their parent arcs, a binary heap with lazy
// deletion, no heuristic. Turn restrictions are left to the A* search; on
// this graph they only forbid a few sharp turns between motorway arcs.
uint32_t Dijkstra(const CGraph& graph, const CompiledRouteProfile& profile, const CNode* start, const CNode* end,
                  std::vector<uint32_t>& cost) {
    auto index = [&](const CNode* node) { return size_t(node - graph.Nodes.data()); };
    cost.assign(graph.Nodes.size(), KUnreached);
    using TEntry = std::pair<uint32_t, uint32_t>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> queue;
    cost[index(start)] = 0;
    queue.push({0, uint32_t(index(start))});
    while (!queue.empty()) {
        const auto [g, at] = queue.top();
        queue.pop();
        if (g != cost[at])
            continue;
        const CNode& node = graph.Nodes[at];
        if (&node == end)
            return g;
        for (size_t i = 0; i < node.Arcs.Size(); ++i) {
            const CArc& arc = *node.Arcs[i];
            const size_t far = index(FarNode(arc, &node));
            uint32_t step = g;
            graph.AddArcCost(step, profile, arc, &node, RestrictedRoads::Reject);
            if (step == KNoPassage || step >= cost[far])
                continue;
            cost[far] = step;
            queue.push({step, uint32_t(far)});
        }
    }
    return KUnreached;
}

struct TSetup {
    std::unique_ptr<AStar::CRouter> router;
    std::vector<std::pair<RoutePoint, RoutePoint>> pairs;
    std::vector<std::pair<const CNode*, const CNode*>> nodes;
};

std::unique_ptr<AStar::CRouter> OpenRouter(bool shortest) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
    auto router = std::make_unique<AStar::CRouter>(mapData, AStar::StoredGraph::Use, std::nullopt);
    router->Profile().Shortest = shortest;
    router->CompileProfile();
    return router;
}

// The map is read once per profile; the pairs are the same for both.
TSetup& Setup(bool shortest) {
    static TSetup setups[2];
    TSetup& setup = setups[shortest ? 1 : 0];
    if (setup.router)
        return setup;
    setup.router = OpenRouter(shortest);
    const CGraph& graph = setup.router->Graph();
    const std::vector<const CNode*> part = StronglyConnectedPart(graph, setup.router->Compiled());
    if (part.size() < 1000) {
        std::fprintf(stderr, "the car graph's strongly connected part has only %zu nodes\n", part.size());
        std::abort();
    }
    std::mt19937 random(32);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    std::vector<uint32_t> scratch;
    while (setup.pairs.size() < size_t(KPairs)) {
        const CNode* start = part[pick(random)];
        const CNode* end = part[pick(random)];
        if (start == end)
            continue;
        RoutePoint from;
        from.Position = start->Position;
        RoutePoint to;
        to.Position = end->Position;
        uint64_t cost = 0;
        try {
            setup.router->CreateRoute(from, to, Router::LegAttachment::Nodes, &cost, nullptr);
        } catch (const Result& result) {
            std::fprintf(stderr, "A* found no route (code %d)\n", int(result.Code()));
            std::abort();
        }
        if (Dijkstra(graph, setup.router->Compiled(), start, end, scratch) == KUnreached) {
            std::fprintf(stderr, "the plain search found no route\n");
            std::abort();
        }
        setup.pairs.push_back({from, to});
        setup.nodes.push_back({start, end});
    }
    return setup;
}

void AStarRoutes(benchmark::State& state) {
    TSetup& setup = Setup(state.range(0) != 0);
    size_t next = 0;
    for (auto _ : state) {
        const auto& [from, to] = setup.pairs[next++ % setup.pairs.size()];
        uint64_t cost = 0;
        setup.router->CreateRoute(from, to, Router::LegAttachment::Nodes, &cost, nullptr);
        benchmark::DoNotOptimize(cost);
    }
}
BENCHMARK(AStarRoutes)->ArgName("shortest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void DijkstraRoutes(benchmark::State& state) {
    TSetup& setup = Setup(state.range(0) != 0);
    std::vector<uint32_t> scratch;
    size_t next = 0;
    for (auto _ : state) {
        const auto& [start, end] = setup.nodes[next++ % setup.nodes.size()];
        benchmark::DoNotOptimize(Dijkstra(setup.router->Graph(), setup.router->Compiled(), start, end, scratch));
    }
}
BENCHMARK(DijkstraRoutes)->ArgName("shortest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
