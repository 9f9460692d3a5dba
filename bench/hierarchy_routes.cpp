// Car routes between 200 seeded pairs of junctions in the largest strongly
// connected part of the Göteborg road graph, in the fastest and the shortest
// stored car profile: the contraction-hierarchy router on the hierarchy map
// (the search with both points' matching and the unpacking of shortcuts,
// CreateRoute), the A* router on the sample map's stored graph, and a plain
// bidirectional Dijkstra search over the sample map's arcs and arc costs.
// Every pair is routed once before anything is timed, so the hierarchy's
// record caches are warm. Each query is timed alone; the median and 90th
// percentile over the pairs are given as counters (milliseconds), with the
// hierarchy's node and arc reads and its settled nodes per query.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutingMapSupport.h"

#include <algorithm>
#include <chrono>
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

constexpr size_t KPairs = 200;

std::shared_ptr<CMapDataBaseArray> OpenMap(const char* path) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(path), nullptr)));
    return mapData;
}

struct TSetup {
    std::unique_ptr<Router::CContractionHierarchyRouter> hierarchy;
    std::unique_ptr<AStar::CRouter> astar;
    std::vector<std::pair<const AStar::CNode*, const AStar::CNode*>> pairs;
};

TSetup& Setup() {
    static TSetup setup = [] {
        TSetup made;
        made.hierarchy = Testing::MakeRouterOver<Router::CContractionHierarchyRouter>(
            OpenMap(ZC_HIERARCHY_MAP), RouteTableKind::ContractionHierarchy);
        made.astar =
            Testing::MakeRouterOver<AStar::CRouter>(OpenMap(ZC_SAMPLE_MAP), AStar::StoredGraph::Use, std::nullopt);
        const std::vector<const AStar::CNode*> part =
            Testing::LargestStronglyConnectedPart(made.astar->Graph(), made.astar->Compiled());
        std::mt19937 random(65);
        std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
        while (made.pairs.size() < KPairs) {
            const AStar::CNode* start = part[pick(random)];
            const AStar::CNode* end = part[pick(random)];
            if (start != end)
                made.pairs.push_back({start, end});
        }
        return made;
    }();
    return setup;
}

RoutePoint PointAt(const AStar::CNode* node) {
    RoutePoint point;
    point.Position = node->Position;
    return point;
}

double Percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size())))];
}

// Times each pair alone; a pair that fails in the warm-up pass is reported
// and left out. The tally, when given, runs after each query of every pass,
// outside the time.
void TimePairs(benchmark::State& state, const std::function<void(size_t)>& query,
               const std::function<void()>& tally = nullptr) {
    std::vector<size_t> routed;
    for (size_t i = 0; i < Setup().pairs.size(); ++i) {
        try {
            query(i);
            routed.push_back(i);
            if (tally)
                tally();
        } catch (const Result& result) {
            std::fprintf(stderr, "pair %zu fails with code %u\n", i, result.Code());
        }
    }
    state.counters["failed"] = double(Setup().pairs.size() - routed.size());
    std::vector<double> samples;
    for (auto _ : state) {
        for (size_t i : routed) {
            const auto started = std::chrono::steady_clock::now();
            query(i);
            samples.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
            if (tally)
                tally();
        }
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p90_ms"] = Percentile(samples, 0.9);
}

void HierarchyRoutes(benchmark::State& state, int32_t profile) {
    TSetup& setup = Setup();
    Router::CContractionHierarchyRouter& router = *setup.hierarchy;
    router.SetBuiltInProfile(profile);
    double nodeReads = 0, arcReads = 0, settled = 0, queries = 0;
    RouteStatistics statistics;
    TimePairs(
        state,
        [&](size_t i) {
            router.CreateRoute(PointAt(setup.pairs[i].first), PointAt(setup.pairs[i].second),
                               Router::LegAttachment::NearestPoint, nullptr, &statistics);
        },
        [&] {
            nodeReads += statistics.NodeReads;
            arcReads += statistics.ArcReads;
            settled += double(router.ForProfile().SettledNodes());
            ++queries;
        });
    state.counters["node_reads"] = nodeReads / queries;
    state.counters["arc_reads"] = arcReads / queries;
    state.counters["settled_nodes"] = settled / queries;
}

void AStarRoutes(benchmark::State& state, bool shortest) {
    TSetup& setup = Setup();
    AStar::CRouter& router = *setup.astar;
    router.Profile().Shortest = shortest;
    router.CompileProfile();
    TimePairs(state, [&](size_t i) {
        uint64_t cost = 0;
        router.CreateRoute(PointAt(setup.pairs[i].first), PointAt(setup.pairs[i].second), Router::LegAttachment::Nodes,
                           &cost, nullptr);
    });
}

// A bidirectional Dijkstra search over the A* router's graph: forward over
// the arcs leaving a node, backward over those arriving, stopping when the
// two smallest keys together reach the best meeting cost.
uint64_t BidirectionalCost(const AStar::CGraph& graph, const CompiledRouteProfile& profile, const AStar::CNode* start,
                           const AStar::CNode* end, std::vector<uint64_t> (&cost)[2]) {
    using TEntry = std::pair<uint64_t, uint32_t>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> heaps[2];
    for (auto& side : cost)
        side.assign(graph.Nodes.size(), UINT64_MAX);
    const uint32_t ends[2] = {start->Index, end->Index};
    for (size_t side = 0; side < 2; ++side) {
        cost[side][ends[side]] = 0;
        heaps[side].push({0, ends[side]});
    }
    uint64_t best = UINT64_MAX;
    while (!heaps[0].empty() && !heaps[1].empty()) {
        if (heaps[0].top().first + heaps[1].top().first >= best)
            break;
        const size_t side = heaps[0].top().first <= heaps[1].top().first ? 0 : 1;
        const auto [d, at] = heaps[side].top();
        heaps[side].pop();
        if (d != cost[side][at])
            continue;
        for (const AStar::TAdjacent& entry : graph.ArcsOf(at).Entries()) {
            const AStar::CNode& far = graph.Nodes[entry.Head];
            const uint32_t step = side == 0 ? Testing::CostFrom(graph, profile, *entry.Arc, &graph.Nodes[at])
                                            : Testing::CostFrom(graph, profile, *entry.Arc, &far);
            if (step == KNoPassage)
                continue;
            const uint64_t reached = d + step;
            if (reached < cost[side][entry.Head]) {
                cost[side][entry.Head] = reached;
                heaps[side].push({reached, entry.Head});
            }
            if (cost[1 - side][entry.Head] != UINT64_MAX)
                best = std::min(best, reached + cost[1 - side][entry.Head]);
        }
    }
    return best;
}

void BidirectionalDijkstra(benchmark::State& state, bool shortest) {
    TSetup& setup = Setup();
    AStar::CRouter& router = *setup.astar;
    router.Profile().Shortest = shortest;
    router.CompileProfile();
    std::vector<uint64_t> cost[2];
    TimePairs(state, [&](size_t i) {
        benchmark::DoNotOptimize(
            BidirectionalCost(router.Graph(), router.Compiled(), setup.pairs[i].first, setup.pairs[i].second, cost));
    });
}

BENCHMARK_CAPTURE(HierarchyRoutes, fastest, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(HierarchyRoutes, shortest, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(AStarRoutes, fastest, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(AStarRoutes, shortest, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BidirectionalDijkstra, fastest, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BidirectionalDijkstra, shortest, true)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
