// A* car routes on the Goteborg sample map's stored road graph, between
// seeded random pairs of junction or end nodes of car roads (motorways to
// residential roads, living streets and links, without service roads and
// without access restrictions) in the largest strongly connected part of the
// graph: 100 short pairs (under 2 km apart in a straight line) and 100 long
// ones (over 8 km), in the fastest and the shortest car profile. Each query is
// timed alone, and the median and 90th percentile over the pairs are given as
// counters (milliseconds) for the search with both points' matching
// (CreateRoute), the route building (MakeRoute) and the two together. A plain
// Dijkstra search over the same arcs and arc costs is timed beside it. Before
// anything is timed, every pair must route in both profiles, and each
// shortest A* cost must equal the plain search's within what whole-metre arc
// lengths allow.
//
// The throughput runs route every pair once on each of 1 and of all the
// machine's threads at the same time, each thread with a router of its own
// (its own query and copy of the map) over the one graph, and give routes per
// second of the whole (CreateRoute and MakeRoute).
//
// With a file named on the command line (one pair a line, "lon1 lat1 lon2
// lat2" in WGS84 degrees, "#" starts a comment), the program routes those
// pairs instead and prints each route's length in metres and time in seconds
// in both profiles, so that the same pairs can be run through other routers,
// and then times them as it times its own:
//
//   astar_routes pairs.txt
//
// With --write-pairs=FILE it writes its own seeded pairs, the short ones and
// then the long ones, in that form to the file and stops: the committed
// bench/data/goteborg-route-pairs.txt, which every router benchmark reads.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/core/WorkerPool.h"
#include "foundation/io/InputStream.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutePairsFile.h"
#include "support/RoutingMapSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;
using AStar::CArc;
using AStar::CGraph;
using AStar::CNode;

constexpr size_t KPairsPerSet = 100;
constexpr double KShortMetres = 2000;
constexpr double KLongMetres = 8000;
// Map units are 1/32 metre.
constexpr double KMapUnitsPerMetre = 32;
// Seeded pairs tried before the sets are given up as unfillable.
constexpr size_t KMaxTries = 1000000;

enum class PairSet {
    Short,
    Long,
    File
};
enum class Phase {
    Search,
    Building,
    Both
};

struct TPair {
    RoutePoint from;
    RoutePoint to;
    const CNode* start = nullptr;
    const CNode* end = nullptr;
};

// One router over the map, read once; the benchmarks switch its profile.
// The throughput runs add routers over its graph, one for each thread.
struct TSetup {
    std::unique_ptr<AStar::CRouter> router;
    std::vector<std::unique_ptr<AStar::CRouter>> threadRouters;
    std::vector<TPair> shortPairs;
    std::vector<TPair> longPairs;
    std::vector<TPair> filePairs;
};

std::string g_pairFile;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "astar_routes: %s\n", message.c_str());
    std::exit(1);
}

void SetShortest(AStar::CRouter& router, bool shortest) {
    if (router.Profile().Shortest == shortest)
        return;
    router.Profile().Shortest = shortest;
    router.CompileProfile();
}

bool EndClass(const Router::TExtendedRoadType& type) {
    const FeatureInfo info = FeatureInfo::FromWord(type.FeatureInfo);
    if (!info.IsRoute())
        return false;
    const uint16_t kind = info.GetFeatureType();
    return kind <= FeatureType::ResidentialRoad || kind == FeatureType::LivingStreet;
}

// A node with an arc of an end class that the car may use unrestricted.
bool EndNode(const CGraph& graph, const CompiledRouteProfile& profile, const CNode& node) {
    const AStar::TArcSpan arcs = graph.ArcsOf(node);
    for (size_t i = 0; i < arcs.Size(); ++i) {
        const CArc& arc = *arcs[i];
        if (arc.RoadType < graph.RoadTypes->size() && EndClass((*graph.RoadTypes)[arc.RoadType]) &&
            Testing::CostFrom(graph, profile, arc, &node) != KNoPassage)
            return true;
    }
    return false;
}

double StraightMetres(const CNode& a, const CNode& b) {
    return std::hypot(double(a.Position.x) - b.Position.x, double(a.Position.y) - b.Position.y) / KMapUnitsPerMetre;
}

// The A* route must exist in both profiles, and the shortest one must cost
// what the plain search finds within half a metre an arc.
void CheckPair(AStar::CRouter& router, Testing::TGraphDijkstra& reference, const TPair& pair) {
    for (const bool shortest : {false, true}) {
        SetShortest(router, shortest);
        uint64_t cost = 0;
        try {
            router.CreateRoute(pair.from, pair.to, Router::LegAttachment::Nodes, &cost, nullptr);
        } catch (const Result& result) {
            Fail("A* found no route (code " + std::to_string(int(result.Code())) + ")");
        }
        if (!shortest)
            continue;
        const uint32_t expected = reference.Cost(pair.start, pair.end);
        if (expected == KNoPassage || cost < expected ||
            double(cost - expected) > 0.5 * double(reference.PathArcCount()))
            Fail("A* cost " + std::to_string(cost) + " against the plain search's " + std::to_string(expected));
    }
}

void MakeSeededPairs(TSetup& setup) {
    AStar::CRouter& router = *setup.router;
    SetShortest(router, true);
    const CGraph& graph = router.Graph();
    std::vector<const CNode*> ends;
    for (const CNode* node : Testing::LargestStronglyConnectedPart(graph, router.Compiled()))
        if (EndNode(graph, router.Compiled(), *node))
            ends.push_back(node);
    if (ends.size() < 1000)
        Fail("only " + std::to_string(ends.size()) + " end nodes in the strongly connected part");
    Testing::TGraphDijkstra reference(graph, router.Compiled());
    std::mt19937 random(32);
    std::uniform_int_distribution<size_t> pick(0, ends.size() - 1);
    for (size_t tries = 0; setup.shortPairs.size() < KPairsPerSet || setup.longPairs.size() < KPairsPerSet; ++tries) {
        if (tries == KMaxTries)
            Fail("the pair sets do not fill");
        const CNode* start = ends[pick(random)];
        const CNode* end = ends[pick(random)];
        const double metres = StraightMetres(*start, *end);
        std::vector<TPair>* set = nullptr;
        if (start != end && metres < KShortMetres && setup.shortPairs.size() < KPairsPerSet)
            set = &setup.shortPairs;
        else if (metres > KLongMetres && setup.longPairs.size() < KPairsPerSet)
            set = &setup.longPairs;
        if (!set)
            continue;
        TPair pair;
        pair.from.Position = start->Position;
        pair.to.Position = end->Position;
        pair.start = start;
        pair.end = end;
        CheckPair(router, reference, pair);
        set->push_back(pair);
    }
}

void ReadFilePairs(TSetup& setup) {
    const Testing::TRoutePairsFile read = Testing::ReadRoutePairsFile(g_pairFile, *setup.router->MainDataBase());
    if (!read.ok && read.badLine == 0)
        Fail("cannot open " + g_pairFile);
    if (!read.ok)
        Fail(g_pairFile + ":" + std::to_string(read.badLine) + ": not \"lon1 lat1 lon2 lat2\"");
    for (const Testing::TRoutePairFromFile& pair : read.pairs)
        setup.filePairs.push_back({pair.from, pair.to, nullptr, nullptr});
    if (setup.filePairs.empty())
        Fail(g_pairFile + " holds no pair");
}

std::shared_ptr<CMapDataBaseArray> OpenSampleMap() {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
    return mapData;
}

TSetup& Setup() {
    static TSetup setup;
    if (setup.router)
        return setup;
    setup.router = Testing::MakeRouterOver<AStar::CRouter>(OpenSampleMap(), AStar::StoredGraph::Use, std::nullopt);
    if (g_pairFile.empty())
        MakeSeededPairs(setup);
    else
        ReadFilePairs(setup);
    return setup;
}

const std::vector<TPair>& Pairs(TSetup& setup, PairSet set) {
    switch (set) {
        case PairSet::Short:
            return setup.shortPairs;
        case PairSet::Long:
            return setup.longPairs;
        case PairSet::File:
            break;
    }
    return setup.filePairs;
}

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The value below which the share of the sorted samples lies.
double Percentile(std::vector<double> samples, double share) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto index = size_t(std::ceil(share * double(samples.size()))) - (share > 0 ? 1 : 0);
    return samples[std::min(index, samples.size() - 1)];
}

// One query an iteration, the pairs in turn; the leg is matched to the
// nearest point of a road, as the route manager matches it.
void Routes(benchmark::State& state, PairSet set, bool shortest, Phase phase) {
    TSetup& setup = Setup();
    const std::vector<TPair>& pairs = Pairs(setup, set);
    AStar::CRouter& router = *setup.router;
    SetShortest(router, shortest);
    std::vector<double> samples;
    size_t next = 0;
    for (auto _ : state) {
        const TPair& pair = pairs[next++ % pairs.size()];
        std::chrono::steady_clock::time_point start;
        std::chrono::steady_clock::time_point searched;
        std::chrono::steady_clock::time_point built;
        std::unique_ptr<Route> route;
        try {
            start = std::chrono::steady_clock::now();
            router.CreateRoute(pair.from, pair.to, Router::LegAttachment::NearestPoint, nullptr, nullptr);
            searched = std::chrono::steady_clock::now();
            route = router.CreateRouteObject();
            built = std::chrono::steady_clock::now();
        } catch (const Result& result) {
            // A pair from a file may have no route; its line says so.
            state.SkipWithError(("no route (code " + std::to_string(int(result.Code())) + ")").c_str());
            return;
        }
        benchmark::DoNotOptimize(route->Distance);
        double milliseconds = Milliseconds(built - start);
        if (phase == Phase::Search)
            milliseconds = Milliseconds(searched - start);
        else if (phase == Phase::Building)
            milliseconds = Milliseconds(built - searched);
        state.SetIterationTime(milliseconds / 1000);
        samples.push_back(milliseconds);
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p90_ms"] = Percentile(samples, 0.9);
}

void PlainDijkstra(benchmark::State& state, PairSet set, bool shortest) {
    TSetup& setup = Setup();
    const std::vector<TPair>& pairs = Pairs(setup, set);
    SetShortest(*setup.router, shortest);
    Testing::TGraphDijkstra search(setup.router->Graph(), setup.router->Compiled());
    std::vector<double> samples;
    size_t next = 0;
    for (auto _ : state) {
        const TPair& pair = pairs[next++ % pairs.size()];
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(search.Cost(pair.start, pair.end));
        const double milliseconds = Milliseconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(milliseconds / 1000);
        samples.push_back(milliseconds);
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p90_ms"] = Percentile(samples, 0.9);
}

// The routers of the threads, made on first use.
std::vector<std::unique_ptr<AStar::CRouter>>& ThreadRouters(TSetup& setup, size_t threads) {
    while (setup.threadRouters.size() < threads) {
        const std::shared_ptr<const CMapDataBaseArray> own = OpenSampleMap();
        setup.threadRouters.push_back(
            std::make_unique<AStar::CRouter>(setup.router->SharedGraph(), Testing::MapOverDataBases(own), own));
    }
    return setup.threadRouters;
}

size_t AllThreads() { return UsableThreadCount(); }

// Every pair once on each thread an iteration, all threads at once.
void Throughput(benchmark::State& state, PairSet set, bool shortest) {
    TSetup& setup = Setup();
    const std::vector<TPair>& pairs = Pairs(setup, set);
    const auto threads = size_t(state.range(0));
    std::vector<std::unique_ptr<AStar::CRouter>>& routers = ThreadRouters(setup, threads);
    for (size_t t = 0; t < threads; ++t)
        SetShortest(*routers[t], shortest);
    std::atomic<bool> failed = false;
    for (auto _ : state) {
        std::vector<std::jthread> workers;
        for (size_t t = 0; t < threads; ++t)
            workers.emplace_back([&pairs, &failed, &router = *routers[t]] {
                for (const TPair& pair : pairs) {
                    try {
                        router.CreateRoute(pair.from, pair.to, Router::LegAttachment::NearestPoint, nullptr, nullptr);
                        benchmark::DoNotOptimize(router.CreateRouteObject()->Distance);
                    } catch (const Result&) {
                        failed = true;
                    }
                }
            });
    }
    if (failed)
        state.SkipWithError("a pair has no route");
    state.counters["routes_per_s"] =
        benchmark::Counter(double(pairs.size() * threads), benchmark::Counter::kIsIterationInvariantRate);
}

void RegisterBenchmarks(const std::vector<std::pair<PairSet, const char*>>& sets, bool withPlainSearch) {
    const std::pair<bool, const char*> modes[] = {{false, "fastest"}, {true, "shortest"}};
    const std::pair<Phase, const char*> phases[] = {
        {Phase::Search, "CreateRoute"}, {Phase::Building, "MakeRoute"}, {Phase::Both, "CreateRoute+MakeRoute"}};
    for (const auto& [set, setName] : sets)
        for (const auto& [shortest, modeName] : modes) {
            // Each pair five times, so that the percentiles rest on every pair.
            const auto iterations = int64_t(Pairs(Setup(), set).size()) * 5;
            for (const auto& [phase, phaseName] : phases)
                benchmark::RegisterBenchmark(
                    (std::string("AStar/") + setName + "/" + modeName + "/" + phaseName).c_str(),
                    [set = set, shortest = shortest, phase = phase](benchmark::State& state) {
                        Routes(state, set, shortest, phase);
                    })
                    ->UseManualTime()
                    ->Iterations(iterations)
                    ->Unit(benchmark::kMillisecond);
            for (const size_t threads : {size_t(1), AllThreads()})
                benchmark::RegisterBenchmark(
                    (std::string("Throughput/") + setName + "/" + modeName + "/threads").c_str(),
                    [set = set, shortest = shortest](benchmark::State& state) { Throughput(state, set, shortest); })
                    ->Arg(int64_t(threads))
                    ->UseRealTime()
                    ->Iterations(3)
                    ->Unit(benchmark::kMillisecond);
            if (!withPlainSearch)
                continue;
            benchmark::RegisterBenchmark(
                (std::string("PlainDijkstra/") + setName + "/" + modeName).c_str(),
                [set = set, shortest = shortest](benchmark::State& state) { PlainDijkstra(state, set, shortest); })
                ->UseManualTime()
                ->Iterations(iterations)
                ->Unit(benchmark::kMillisecond);
        }
}

// The file's pairs routed once in each profile: length in metres and time in
// seconds, or the code of the failure.
void RouteFilePairs() {
    TSetup& setup = Setup();
    AStar::CRouter& router = *setup.router;
    std::printf("# pair fastest_m fastest_s shortest_m shortest_s\n");
    for (size_t i = 0; i < setup.filePairs.size(); ++i) {
        std::printf("%zu", i + 1);
        for (const bool shortest : {false, true}) {
            SetShortest(router, shortest);
            try {
                router.CreateRoute(setup.filePairs[i].from, setup.filePairs[i].to, Router::LegAttachment::NearestPoint,
                                   nullptr, nullptr);
                const std::unique_ptr<Route> route = router.CreateRouteObject();
                std::printf(" %.1f %.1f", route->Distance, route->Time);
            } catch (const Result& result) {
                std::printf(" code%d -", int(result.Code()));
            }
        }
        std::printf("\n");
    }
}

// The seeded pairs as lines of the pairs file, at the nodes' degrees.
void WriteSeededPairs(const std::string& path) {
    TSetup& setup = Setup();
    const CMapDataBase& dataBase = *setup.router->MainDataBase();
    std::ofstream file(path);
    if (!file)
        Fail("cannot write " + path);
    file << "# Seeded pairs of junction or end nodes of car roads on the Goteborg sample map,\n"
            "# written by astar_routes --write-pairs: 100 short (under 2 km) and 100 long\n"
            "# (over 8 km) pairs, one a line: lon1 lat1 lon2 lat2 (WGS84 degrees).\n";
    char line[160];
    for (PairSet set : {PairSet::Short, PairSet::Long})
        for (const TPair& pair : Pairs(setup, set)) {
            const Point2<double> from =
                dataBase.MapUnitsToDegrees({double(pair.from.Position.x), double(pair.from.Position.y)});
            const Point2<double> to =
                dataBase.MapUnitsToDegrees({double(pair.to.Position.x), double(pair.to.Position.y)});
            std::snprintf(line, sizeof line, "%.9f %.9f %.9f %.9f\n", from.x, from.y, to.x, to.y);
            file << line;
        }
    if (!file)
        Fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string writeOption = "--write-pairs=";
    if (argc == 2 && std::string(argv[1]).starts_with(writeOption)) {
        WriteSeededPairs(std::string(argv[1]).substr(writeOption.size()));
        return 0;
    }
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [benchmark options] [pairs.txt | --write-pairs=pairs.txt]\n", argv[0]);
        return 2;
    }
    if (argc == 2) {
        g_pairFile = argv[1];
        RouteFilePairs();
        RegisterBenchmarks({{PairSet::File, "file"}}, false);
    } else {
        RegisterBenchmarks({{PairSet::Short, "short"}, {PairSet::Long, "long"}}, true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
