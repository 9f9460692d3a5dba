// TECH routes between the committed pairs (bench/data/goteborg-route-pairs.txt,
// the pairs every router benchmark reads) on the Göteborg TECH map, in its
// fastest and its shortest stored car profile: the TECH router's CreateRoute
// (matching both points, the two upward searches and the unpacking). Beside
// it run the contraction-hierarchy router on the hierarchy map with the same
// stored profiles and the A* router on the sample map's stored graph. Every
// pair is routed once before anything is timed, so the record caches are
// warm. Each query is timed alone; the median and 90th percentile over the
// pairs are counters (milliseconds), with the node and arc reads per query of
// the routers that read tables.
//
// A 100 x 100 cost table between the first hundred of the pairs' points from
// the stored search spaces runs beside the same cells by pairwise queries.
//
// On a generated 30 x 30 grid turn graph laid out by the test-only writer the
// TECH router runs beside an edge-based Dijkstra over the writer's
// uncontracted graph from the same partial costs, whose costs it must equal:
// the grid shows how well the contraction orders a plain street pattern.
//
// All maps are the ones the build makes.

#include "RouteQueryTiming.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "routers/tech/TechRouter.h"
#include "support/RoutePairsFile.h"
#include "support/RoutingMapSupport.h"
#include "support/TechTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

constexpr size_t KTechGridPairs = 200;
constexpr size_t KTechTableSide = 100;

[[noreturn]] void FailTechBench(const std::string& message) {
    std::fprintf(stderr, "tech_routes: %s\n", message.c_str());
    std::exit(1);
}

std::shared_ptr<CMapDataBaseArray> OpenTechBenchMap(const char* path) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(path), nullptr)));
    return mapData;
}

std::vector<Testing::TRoutePairFromFile> TechBenchPairsOver(const CMapDataBase& dataBase) {
    const std::string path = std::string(ZC_SOURCE_DIR) + "/bench/data/goteborg-route-pairs.txt";
    const Testing::TRoutePairsFile read = Testing::ReadRoutePairsFile(path, dataBase);
    if (!read.ok || read.pairs.empty())
        FailTechBench("cannot read pairs from " + path);
    return read.pairs;
}

// The committed pairs in each map's units (all maps share the projection),
// with a router over each map.
struct TTechGoteborgSetup {
    std::unique_ptr<Router::CTECHRouter> tech;
    std::unique_ptr<Router::CContractionHierarchyRouter> hierarchy;
    std::unique_ptr<AStar::CRouter> astar;
    std::vector<Testing::TRoutePairFromFile> pairs;
    std::vector<Point> tablePoints;
};

TTechGoteborgSetup& GoteborgSetup() {
    static TTechGoteborgSetup* setup = [] {
        auto made = new TTechGoteborgSetup();
        made->tech = Testing::MakeRouterOver<Router::CTECHRouter>(OpenTechBenchMap(ZC_TECH_MAP),
                                                                  RouteTableKind::TurnExpandedContractionHierarchy);
        made->hierarchy = Testing::MakeRouterOver<Router::CContractionHierarchyRouter>(
            OpenTechBenchMap(ZC_HIERARCHY_MAP), RouteTableKind::ContractionHierarchy);
        made->astar = Testing::MakeRouterOver<AStar::CRouter>(OpenTechBenchMap(ZC_SAMPLE_MAP), AStar::StoredGraph::Use,
                                                              std::nullopt);
        made->pairs = TechBenchPairsOver(*made->tech->MainDataBase());
        for (const Testing::TRoutePairFromFile& pair : made->pairs)
            for (const RoutePoint& point : {pair.from, pair.to})
                if (made->tablePoints.size() < KTechTableSide)
                    made->tablePoints.push_back(point.Position);
        return made;
    }();
    return *setup;
}

// Times the router's queries over the pairs with its reads per query.
void TimeTableRouter(benchmark::State& state, Router::CRouter& router,
                     const std::vector<Testing::TRoutePairFromFile>& pairs) {
    RouteStatistics statistics;
    double nodeReads = 0, arcReads = 0, queries = 0;
    Bench::TimeEachQuery(
        state, pairs.size(),
        [&](size_t i) {
            router.CreateRoute(pairs[i].from, pairs[i].to, Router::LegAttachment::NearestPoint, nullptr, &statistics);
        },
        [&] {
            nodeReads += statistics.NodeReads;
            arcReads += statistics.ArcReads;
            ++queries;
        });
    state.counters["node_reads"] = nodeReads / std::max(queries, 1.0);
    state.counters["arc_reads"] = arcReads / std::max(queries, 1.0);
}

void TechGoteborgRoutes(benchmark::State& state, int32_t profile) {
    TTechGoteborgSetup& setup = GoteborgSetup();
    setup.tech->SetBuiltInProfile(profile);
    TimeTableRouter(state, *setup.tech, setup.pairs);
}

void HierarchyGoteborgRoutes(benchmark::State& state, int32_t profile) {
    TTechGoteborgSetup& setup = GoteborgSetup();
    setup.hierarchy->SetBuiltInProfile(profile);
    TimeTableRouter(state, *setup.hierarchy, setup.pairs);
}

void AStarGoteborgRoutes(benchmark::State& state, bool shortest) {
    TTechGoteborgSetup& setup = GoteborgSetup();
    AStar::CRouter& router = *setup.astar;
    router.Profile().Shortest = shortest;
    router.CompileProfile();
    Bench::TimeEachQuery(state, setup.pairs.size(), [&](size_t i) {
        uint64_t cost = 0;
        router.CreateRoute(setup.pairs[i].from, setup.pairs[i].to, Router::LegAttachment::NearestPoint, &cost, nullptr);
    });
}

void TechGoteborgCostTableBySpaces(benchmark::State& state) {
    TTechGoteborgSetup& setup = GoteborgSetup();
    setup.tech->SetBuiltInProfile(0);
    size_t cells = 0;
    for (auto _ : state) {
        const auto table = setup.tech->RouteCostTable(setup.tablePoints, setup.tablePoints, LocationMatchParam());
        cells = size_t(std::count_if(table.begin(), table.end(),
                                     [](const Router::RouteCostCell& cell) { return cell.seconds >= 0; }));
    }
    state.counters["cells_with_route"] = double(cells);
}

void TechGoteborgCostTableByQueries(benchmark::State& state) {
    TTechGoteborgSetup& setup = GoteborgSetup();
    setup.tech->SetBuiltInProfile(0);
    size_t routed = 0;
    for (auto _ : state) {
        routed = 0;
        for (const Point& from : setup.tablePoints)
            for (const Point& to : setup.tablePoints) {
                RoutePoint start, end;
                start.Position = from;
                end.Position = to;
                uint64_t cost = 0;
                routed += ResultOf([&] {
                              setup.tech->CreateRoute(start, end, Router::LegAttachment::NearestPoint, &cost, nullptr);
                          }) == Result::Success;
                benchmark::DoNotOptimize(cost);
            }
    }
    state.counters["cells_with_route"] = double(routed);
}

// The grid, its table, the router over it and its checked pairs.
struct TTechGridSetup {
    Testing::Zrm1TechGraph graph;
    Testing::Zrm1TechTable table;
    std::shared_ptr<Testing::ChOpenMap> map;
    std::unique_ptr<Router::CTECHRouter> router;
    std::vector<std::pair<RoutePoint, RoutePoint>> pairs;
};

TTechGridSetup& GridSetup() {
    static TTechGridSetup* setup = [] {
        auto made = new TTechGridSetup();
        made->graph = Testing::TechGrid(30, 30, 2026);
        Testing::Zrm1TechTableSpec spec = Testing::TechTableSpec(made->graph);
        spec.extent = {-100000, -100000, 300000, 300000};
        made->table = Testing::EncodeZrm1TechTable(spec);
        Testing::Zrm1Spec file = Testing::ChEmptyMapSpec(4);
        file.extent = spec.extent;
        made->map = Testing::ChOpen(file, Testing::KZrm1TechTable, made->table.bytes);
        made->router =
            std::make_unique<Router::CTECHRouter>(Testing::MapOverDataBases(made->map->mapData), made->map->mapData,
                                                  RouteTableKind::TurnExpandedContractionHierarchy);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> along(0.1, 0.9);
        const Testing::TTechReference reference(made->graph);
        const std::vector<uint64_t>& ids = made->table.nodeIds[0];
        while (made->pairs.size() < KTechGridPairs) {
            const size_t a = random() % made->graph.roads.size(), b = random() % made->graph.roads.size();
            if (a == b)
                continue;
            const RoutePoint start = Testing::TechPointOnRoad(made->graph, a, along(random));
            const RoutePoint end = Testing::TechPointOnRoad(made->graph, b, along(random));
            uint64_t cost = 0;
            if (ResultOf([&] {
                    made->router->CreateRoute(start, end, Router::LegAttachment::NearestPoint, &cost, nullptr);
                }) != Result::Success)
                continue;
            const auto& query = made->router->ForProfile();
            const uint64_t expected = reference.Cost(Testing::TechCandidates(query.StartPoint(), ids),
                                                     Testing::TechCandidates(query.EndPoint(), ids),
                                                     Testing::TechReleased(query, made->graph, ids));
            if (cost != expected && !query.SingleNode())
                FailTechBench("a grid cost differs from the edge-based Dijkstra's");
            made->pairs.emplace_back(start, end);
        }
        return made;
    }();
    return *setup;
}

void TechGridRoutes(benchmark::State& state) {
    TTechGridSetup& setup = GridSetup();
    std::vector<Testing::TRoutePairFromFile> pairs;
    for (const auto& [start, end] : setup.pairs)
        pairs.push_back({start, end});
    TimeTableRouter(state, *setup.router, pairs);
}

void TechGridDijkstra(benchmark::State& state) {
    TTechGridSetup& setup = GridSetup();
    const Testing::TTechReference reference(setup.graph);
    const std::vector<uint64_t>& ids = setup.table.nodeIds[0];
    // The candidates and released roads of each pair, as the router matched them.
    struct TEnds {
        std::vector<std::pair<size_t, uint64_t>> starts, ends;
        std::vector<bool> released;
    };
    std::vector<TEnds> ends;
    for (const auto& [start, end] : setup.pairs) {
        uint64_t cost = 0;
        setup.router->CreateRoute(start, end, Router::LegAttachment::NearestPoint, &cost, nullptr);
        const auto& query = setup.router->ForProfile();
        ends.push_back({Testing::TechCandidates(query.StartPoint(), ids),
                        Testing::TechCandidates(query.EndPoint(), ids),
                        Testing::TechReleased(query, setup.graph, ids)});
    }
    Bench::TimeEachQuery(state, ends.size(), [&](size_t i) {
        benchmark::DoNotOptimize(reference.Cost(ends[i].starts, ends[i].ends, ends[i].released));
    });
}

BENCHMARK_CAPTURE(TechGoteborgRoutes, fastest, 0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(TechGoteborgRoutes, shortest, 1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(HierarchyGoteborgRoutes, fastest, 0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(HierarchyGoteborgRoutes, shortest, 1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(AStarGoteborgRoutes, fastest, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(AStarGoteborgRoutes, shortest, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(TechGoteborgCostTableBySpaces)->Unit(benchmark::kMillisecond);
BENCHMARK(TechGoteborgCostTableByQueries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(TechGridRoutes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(TechGridDijkstra)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
