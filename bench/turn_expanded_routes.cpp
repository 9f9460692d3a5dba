// Turn-expanded car routes on the Göteborg turn map (table 13) beside the A*
// router on the sample map's stored road graph, over the committed pairs
// (bench/data/goteborg-route-pairs.txt, the pairs astar_routes draws), in the
// fastest and the shortest car profile. Each query is timed alone, and the
// median and 90th percentile over the pairs are given as counters
// (milliseconds) for the search with both points' matching (CreateRoute), the
// route building (MakeRoute) and the two together. Before anything is timed
// every pair is routed once by both routers in both profiles, and each
// route's length in metres and time in seconds are printed, so that they can
// be set beside those of astar_routes for the same file.
//
// The compact router on the Göteborg compact map (table 18, the same roads)
// routes the same pairs.
//
// The cost refresh is timed too: the recomputation of every node and turn
// cost that the first search after a profile change makes.
//
// The cost table: 100 x 100 points (the first 100 pairs' starts and ends) on
// 1, 2 and 8 planned threads (as many as the machine runs at once), in cells
// a second, beside the same kind of cells by pairwise CreateRoute queries
// (10 x 10 of them, a table's cell costing what a route does).

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "routers/turnexpanded/CompactTurnExpandedRouter.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "support/RoutePairsFile.h"
#include "support/RoutingMapSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

enum class TurnBenchPhase {
    Search,
    Building,
    Both
};

struct TTurnBenchSetup {
    std::unique_ptr<TurnExpanded::CTurnExpandedRouter> turnRouter;
    std::unique_ptr<AStar::CRouter> astarRouter;
    std::unique_ptr<TurnExpanded::CTurnExpandedCompactRouter> compactRouter;
    std::vector<Testing::TRoutePairFromFile> pairs;
};

[[noreturn]] void FailTurnBench(const std::string& message) {
    std::fprintf(stderr, "turn_expanded_routes: %s\n", message.c_str());
    std::exit(1);
}

std::shared_ptr<CMapDataBaseArray> OpenTurnBenchMap(const char* path) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(path), nullptr)));
    return mapData;
}

void ReadCommittedPairs(TTurnBenchSetup& setup) {
    const std::string path = std::string(ZC_SOURCE_DIR) + "/bench/data/goteborg-route-pairs.txt";
    const Testing::TRoutePairsFile read = Testing::ReadRoutePairsFile(path, *setup.turnRouter->MainDataBase());
    if (!read.ok)
        FailTurnBench("cannot read " + path);
    setup.pairs = read.pairs;
    if (setup.pairs.empty())
        FailTurnBench(path + " holds no pair");
}

void SetProfileShortest(Router::CRouter& router, bool shortest) {
    if (router.Profile().Shortest == shortest)
        return;
    router.Profile().Shortest = shortest;
    router.CompileProfile();
}

// Every pair once by both routers in both profiles: each route's length and
// time, and the routers' agreement on which pairs have a route.
void PrintPairRoutes(TTurnBenchSetup& setup) {
    std::printf("# pair turn_fastest_m turn_fastest_s turn_shortest_m turn_shortest_s "
                "astar_fastest_m astar_fastest_s astar_shortest_m astar_shortest_s "
                "compact_fastest_m compact_fastest_s compact_shortest_m compact_shortest_s\n");
    for (size_t i = 0; i < setup.pairs.size(); ++i) {
        std::printf("%zu", i + 1);
        for (Router::CRouter* router : {static_cast<Router::CRouter*>(setup.turnRouter.get()),
                                        static_cast<Router::CRouter*>(setup.astarRouter.get()),
                                        static_cast<Router::CRouter*>(setup.compactRouter.get())})
            for (const bool shortest : {false, true}) {
                SetProfileShortest(*router, shortest);
                try {
                    router->CreateRoute(setup.pairs[i].from, setup.pairs[i].to, Router::LegAttachment::NearestPoint,
                                        nullptr, nullptr);
                    const std::unique_ptr<Route> route = router->CreateRouteObject();
                    std::printf(" %.1f %.1f", route->Distance, route->Time);
                } catch (const Result& result) {
                    std::printf(" code%d -", int(result.Code()));
                }
            }
        std::printf("\n");
    }
}

TTurnBenchSetup& TurnBenchSetup() {
    static TTurnBenchSetup setup;
    if (setup.turnRouter)
        return setup;
    setup.turnRouter = Testing::MakeRouterOver<TurnExpanded::CTurnExpandedRouter>(
        OpenTurnBenchMap(ZC_TURNS_MAP), nullptr, TurnExpanded::StoredTable::Use, TurnExpanded::TRouterLog());
    setup.astarRouter =
        Testing::MakeRouterOver<AStar::CRouter>(OpenTurnBenchMap(ZC_SAMPLE_MAP), AStar::StoredGraph::Use, std::nullopt);
    setup.compactRouter =
        Testing::MakeRouterOver<TurnExpanded::CTurnExpandedCompactRouter>(OpenTurnBenchMap(ZC_COMPACT_MAP));
    ReadCommittedPairs(setup);
    PrintPairRoutes(setup);
    return setup;
}

double TurnBenchMilliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The value below which the share of the sorted samples lies.
double TurnBenchPercentile(std::vector<double> samples, double share) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto index = size_t(std::ceil(share * double(samples.size()))) - (share > 0 ? 1 : 0);
    return samples[std::min(index, samples.size() - 1)];
}

// One query an iteration, the pairs in turn; pairs without a route are left out.
void RouteQueries(benchmark::State& state, Router::CRouter& router, bool shortest, TurnBenchPhase phase) {
    TTurnBenchSetup& setup = TurnBenchSetup();
    SetProfileShortest(router, shortest);
    std::vector<double> samples;
    size_t next = 0;
    for (auto _ : state) {
        const Testing::TRoutePairFromFile& pair = setup.pairs[next++ % setup.pairs.size()];
        const auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point searched;
        std::unique_ptr<Route> route;
        try {
            router.CreateRoute(pair.from, pair.to, Router::LegAttachment::NearestPoint, nullptr, nullptr);
            searched = std::chrono::steady_clock::now();
            route = router.CreateRouteObject();
        } catch (const Result&) {
            state.SetIterationTime(0);
            continue;
        }
        const auto built = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(route->Distance);
        double milliseconds = TurnBenchMilliseconds(built - start);
        if (phase == TurnBenchPhase::Search)
            milliseconds = TurnBenchMilliseconds(searched - start);
        else if (phase == TurnBenchPhase::Building)
            milliseconds = TurnBenchMilliseconds(built - searched);
        state.SetIterationTime(milliseconds / 1000);
        samples.push_back(milliseconds);
    }
    state.counters["median_ms"] = TurnBenchPercentile(samples, 0.5);
    state.counters["p90_ms"] = TurnBenchPercentile(samples, 0.9);
}

// Every node and turn cost computed again after the profile changed.
void CostRefresh(benchmark::State& state) {
    TurnExpanded::CTurnExpandedRouter& router = *TurnBenchSetup().turnRouter;
    router.ResetSearch();
    bool shortest = false;
    for (auto _ : state) {
        state.PauseTiming();
        shortest = !shortest;
        router.Profile().Shortest = shortest;
        router.CompileProfile();
        state.ResumeTiming();
        router.RefreshCosts();
    }
    state.counters["nodes"] = double(router.Nodes().size());
    state.counters["turns"] = double(router.Turns().size());
}

// The table's points: the starts and the ends of the first pairs.
std::pair<std::vector<Point>, std::vector<Point>> CostTablePoints(size_t count) {
    const TTurnBenchSetup& setup = TurnBenchSetup();
    std::vector<Point> starts;
    std::vector<Point> ends;
    for (size_t i = 0; i < count && i < setup.pairs.size(); ++i) {
        starts.push_back(setup.pairs[i].from.Position);
        ends.push_back(setup.pairs[i].to.Position);
    }
    return {starts, ends};
}

// One whole 100 x 100 table an iteration, planned for the threads given.
void CostTableCells(benchmark::State& state) {
    TurnExpanded::CTurnExpandedRouter& router = *TurnBenchSetup().turnRouter;
    SetProfileShortest(router, false);
    const auto [starts, ends] = CostTablePoints(100);
    TurnExpanded::TCostTableOptions options;
    options.hardwareThreads = unsigned(state.range(0));
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<int32_t> values = router.CostTable(starts, ends, LocationMatchParam(), options);
        found = size_t(std::count_if(values.begin(), values.end(), [](int32_t value) { return value >= 0; })) / 2;
    }
    const double cells = double(starts.size() * ends.size());
    state.counters["cells_per_s"] = benchmark::Counter(cells * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] =
        double(TurnExpanded::CTurnExpandedRouter::CostTableThreads(starts.size(), ends.size(), options.hardwareThreads)
                   .size());
    state.counters["cells_found"] = double(found);
}

// The cells of a 10 x 10 table as pairwise route searches.
void PairwiseCells(benchmark::State& state) {
    TurnExpanded::CTurnExpandedRouter& router = *TurnBenchSetup().turnRouter;
    SetProfileShortest(router, false);
    const auto [starts, ends] = CostTablePoints(10);
    for (auto _ : state) {
        for (const Point& from : starts)
            for (const Point& to : ends) {
                RoutePoint start;
                start.Position = from;
                RoutePoint end;
                end.Position = to;
                uint64_t cost = 0;
                try {
                    router.CreateRoute(start, end, Router::LegAttachment::NearestPoint, &cost, nullptr);
                } catch (const Result&) {
                }
                benchmark::DoNotOptimize(cost);
            }
    }
    const double cells = double(starts.size() * ends.size());
    state.counters["cells_per_s"] = benchmark::Counter(cells * double(state.iterations()), benchmark::Counter::kIsRate);
}

void RegisterTurnBenchmarks() {
    const std::pair<bool, const char*> modes[] = {{false, "fastest"}, {true, "shortest"}};
    const std::pair<TurnBenchPhase, const char*> phases[] = {
        {TurnBenchPhase::Search, "search"}, {TurnBenchPhase::Building, "building"}, {TurnBenchPhase::Both, "both"}};
    for (const auto& [shortest, modeName] : modes)
        for (const auto& [phase, phaseName] : phases)
            for (const int kind : {0, 1, 2}) {
                const char* const kindNames[] = {"TurnExpanded/", "AStar/", "Compact/"};
                const std::string name = std::string(kindNames[kind]) + modeName + "/" + phaseName;
                benchmark::RegisterBenchmark(name.c_str(),
                                             [shortest = shortest, phase = phase, kind](benchmark::State& state) {
                                                 TTurnBenchSetup& setup = TurnBenchSetup();
                                                 Router::CRouter* const routers[] = {setup.turnRouter.get(),
                                                                                     setup.astarRouter.get(),
                                                                                     setup.compactRouter.get()};
                                                 RouteQueries(state, *routers[kind], shortest, phase);
                                             })
                    ->UseManualTime()
                    ->Iterations(200)
                    ->Unit(benchmark::kMillisecond);
            }
    benchmark::RegisterBenchmark("TurnExpanded/CostRefresh", CostRefresh)
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TurnExpanded/CostTable100x100", CostTableCells)
        ->Arg(1)
        ->Arg(2)
        ->Arg(8)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TurnExpanded/PairwiseCells10x10", PairwiseCells)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RegisterTurnBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
