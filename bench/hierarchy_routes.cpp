// Car routes between the committed pairs (bench/data/goteborg-route-pairs.txt,
// the pairs astar_routes draws), in the fastest and the shortest stored car
// profile: the contraction-hierarchy router on the hierarchy map
// (the search with both points' matching and the unpacking of shortcuts,
// CreateRoute), the A* router on the sample map's stored graph, and a plain
// bidirectional Dijkstra search over the sample map's arcs and arc costs.
// Every pair is routed once before anything is timed, so the hierarchy's
// record caches are warm. Each query is timed alone; the median and 90th
// percentile over the pairs are given as counters (milliseconds), with the
// hierarchy's node and arc reads and its settled nodes per query. The
// Dijkstra search starts and ends at the graph nodes nearest the pair's
// points, which lie at nodes.

#include "RouteQueryTiming.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutePairsFile.h"
#include "support/RoutingMapSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <queue>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

[[noreturn]] void FailHierarchyBench(const std::string& message) {
    std::fprintf(stderr, "hierarchy_routes: %s\n", message.c_str());
    std::exit(1);
}

std::shared_ptr<CMapDataBaseArray> OpenMap(const char* path) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(path), nullptr)));
    return mapData;
}

// One committed pair in the map units of each map, and the sample graph's
// nodes nearest its points.
struct THierarchyBenchPair {
    Testing::TRoutePairFromFile hierarchy;
    Testing::TRoutePairFromFile sample;
    const AStar::CNode* fromNode = nullptr;
    const AStar::CNode* toNode = nullptr;
};

struct TSetup {
    std::unique_ptr<Router::CContractionHierarchyRouter> hierarchy;
    std::unique_ptr<AStar::CRouter> astar;
    std::vector<THierarchyBenchPair> pairs;
};

std::vector<Testing::TRoutePairFromFile> CommittedPairsOver(const CMapDataBase& dataBase) {
    const std::string path = std::string(ZC_SOURCE_DIR) + "/bench/data/goteborg-route-pairs.txt";
    const Testing::TRoutePairsFile read = Testing::ReadRoutePairsFile(path, dataBase);
    if (!read.ok)
        FailHierarchyBench("cannot read " + path);
    if (read.pairs.empty())
        FailHierarchyBench(path + " holds no pair");
    return read.pairs;
}

const AStar::CNode* NearestGraphNode(const AStar::CGraph& graph, const Point& position) {
    const AStar::CNode* nearest = nullptr;
    double best = 0;
    for (const AStar::CNode& node : graph.Nodes) {
        const double dx = double(node.Position.x) - position.x, dy = double(node.Position.y) - position.y;
        if (!nearest || dx * dx + dy * dy < best) {
            nearest = &node;
            best = dx * dx + dy * dy;
        }
    }
    if (!nearest)
        FailHierarchyBench("the sample map's graph has no node");
    return nearest;
}

TSetup& Setup() {
    static TSetup setup = [] {
        TSetup made;
        made.hierarchy = Testing::MakeRouterOver<Router::CContractionHierarchyRouter>(
            OpenMap(ZC_HIERARCHY_MAP), RouteTableKind::ContractionHierarchy);
        made.astar =
            Testing::MakeRouterOver<AStar::CRouter>(OpenMap(ZC_SAMPLE_MAP), AStar::StoredGraph::Use, std::nullopt);
        const auto hierarchyPairs = CommittedPairsOver(*made.hierarchy->MainDataBase());
        const auto samplePairs = CommittedPairsOver(*made.astar->MainDataBase());
        for (size_t i = 0; i < hierarchyPairs.size() && i < samplePairs.size(); ++i) {
            const AStar::CGraph& graph = made.astar->Graph();
            made.pairs.push_back({hierarchyPairs[i], samplePairs[i],
                                  NearestGraphNode(graph, samplePairs[i].from.Position),
                                  NearestGraphNode(graph, samplePairs[i].to.Position)});
        }
        return made;
    }();
    return setup;
}

// Times each pair alone; see TimeEachQuery.
void TimePairs(benchmark::State& state, const std::function<void(size_t)>& query,
               const std::function<void()>& tally = nullptr) {
    Bench::TimeEachQuery(state, Setup().pairs.size(), query, tally);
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
            router.CreateRoute(setup.pairs[i].hierarchy.from, setup.pairs[i].hierarchy.to,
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
        router.CreateRoute(setup.pairs[i].sample.from, setup.pairs[i].sample.to, Router::LegAttachment::Nodes, &cost,
                           nullptr);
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
            BidirectionalCost(router.Graph(), router.Compiled(), setup.pairs[i].fromNode, setup.pairs[i].toNode, cost));
    });
}

BENCHMARK_CAPTURE(HierarchyRoutes, fastest, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(HierarchyRoutes, shortest, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(AStarRoutes, fastest, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(AStarRoutes, shortest, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BidirectionalDijkstra, fastest, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BidirectionalDijkstra, shortest, true)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
