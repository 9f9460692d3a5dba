// TECH routes between 200 seeded pairs of points on a generated 30 x 30 grid
// turn graph (one-way, restricted and banned turns as the tests make them),
// laid out as table 15 with search spaces: the TECH router's CreateRoute
// (matching both points, the two upward searches and the unpacking), beside
// an edge-based Dijkstra over the writer's uncontracted graph from the same
// partial costs. Every pair is routed once before anything is timed, so the
// record caches are warm; the costs are checked equal then. Each query is
// timed alone; median and 90th percentile are counters (milliseconds) with
// the node and arc reads per query. A 100 x 100 cost table from the stored
// search spaces runs beside the same cells by pairwise queries.

#include "foundation/core/Result.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/tech/TechRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/TechTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

constexpr size_t KTechPairs = 200;
constexpr size_t KTechTableSide = 100;

struct TTechBenchSetup {
    Testing::Zrm1TechGraph graph;
    Testing::Zrm1TechTable table;
    std::shared_ptr<Testing::ChOpenMap> map;
    std::unique_ptr<Router::CTECHRouter> router;
    std::vector<std::pair<RoutePoint, RoutePoint>> pairs;
    std::vector<Point> tablePoints;
};

TTechBenchSetup& TechSetup() {
    static TTechBenchSetup* setup = [] {
        auto made = new TTechBenchSetup();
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
        while (made->pairs.size() < KTechPairs) {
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
            if (cost != expected) {
                std::fprintf(stderr, "TECH cost %llu differs from Dijkstra's %llu\n", (unsigned long long)cost,
                             (unsigned long long)expected);
                std::abort();
            }
            made->pairs.emplace_back(start, end);
        }
        for (size_t i = 0; i < KTechTableSide; ++i)
            made->tablePoints.push_back(
                Testing::TechPointOnRoad(made->graph, random() % made->graph.roads.size(), along(random)).Position);
        return made;
    }();
    return *setup;
}

void TechReportTimes(benchmark::State& state, std::vector<double>& millis) {
    std::sort(millis.begin(), millis.end());
    if (millis.empty())
        return;
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["p90_ms"] = millis[millis.size() * 9 / 10];
}

void BM_TechRoute(benchmark::State& state) {
    TTechBenchSetup& setup = TechSetup();
    std::vector<double> millis;
    RouteStatistics statistics;
    double nodeReads = 0, arcReads = 0;
    for (auto _ : state) {
        for (const auto& [start, end] : setup.pairs) {
            uint64_t cost = 0;
            const auto begun = std::chrono::steady_clock::now();
            setup.router->CreateRoute(start, end, Router::LegAttachment::NearestPoint, &cost, &statistics);
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
            nodeReads += statistics.NodeReads;
            arcReads += statistics.ArcReads;
            benchmark::DoNotOptimize(cost);
        }
    }
    const double queries = double(millis.size());
    TechReportTimes(state, millis);
    state.counters["node_reads"] = nodeReads / queries;
    state.counters["arc_reads"] = arcReads / queries;
}
BENCHMARK(BM_TechRoute)->Unit(benchmark::kMillisecond);

void BM_TechDijkstra(benchmark::State& state) {
    TTechBenchSetup& setup = TechSetup();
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
    std::vector<double> millis;
    for (auto _ : state) {
        for (const TEnds& each : ends) {
            const auto begun = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(reference.Cost(each.starts, each.ends, each.released));
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
        }
    }
    TechReportTimes(state, millis);
}
BENCHMARK(BM_TechDijkstra)->Unit(benchmark::kMillisecond);

void BM_TechCostTableBySpaces(benchmark::State& state) {
    TTechBenchSetup& setup = TechSetup();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            setup.router->RouteCostTable(setup.tablePoints, setup.tablePoints, LocationMatchParam()));
}
BENCHMARK(BM_TechCostTableBySpaces)->Unit(benchmark::kMillisecond);

void BM_TechCostTableByQueries(benchmark::State& state) {
    TTechBenchSetup& setup = TechSetup();
    for (auto _ : state) {
        for (const Point& from : setup.tablePoints)
            for (const Point& to : setup.tablePoints) {
                RoutePoint start, end;
                start.Position = from;
                end.Position = to;
                uint64_t cost = 0;
                ResultOf([&] {
                    setup.router->CreateRoute(start, end, Router::LegAttachment::NearestPoint, &cost, nullptr);
                });
                benchmark::DoNotOptimize(cost);
            }
    }
}
BENCHMARK(BM_TechCostTableByQueries)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
