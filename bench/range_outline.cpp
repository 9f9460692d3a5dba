// The areas reachable by car in 600 and 1200 s from 20 seeded starts on the
// Göteborg sample map (nodes of the largest strongly connected part of the
// stored car graph): each Framework::CalculateRange is timed alone, and the
// median and 90th percentile over the starts are given as counters
// (milliseconds). Beside it a plain Dijkstra search with the range's costs
// (bonuses zeroed, no turn costs) runs over the same arcs from the same
// starts until the limit, so that what the outline adds to the search shows.
// Before anything is timed every start must give an outline.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/shapes/MapGeometry.h"
#include "routers/astar/AStarRouter.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutingMapSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

constexpr size_t KStarts = 20;

std::shared_ptr<CMapDataBaseArray> SampleMapData() {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
    return mapData;
}

// The router whose graph the plain search runs over, under the range's car profile.
AStar::CRouter& RangeRouter() {
    static std::unique_ptr<AStar::CRouter> router = [] {
        auto made = Testing::MakeRouterOver<AStar::CRouter>(SampleMapData(), AStar::StoredGraph::Use, std::nullopt);
        made->Profile().Bonus.fill(0);
        made->Profile().GradientBonus.fill(0);
        made->CompileProfile();
        return made;
    }();
    return *router;
}

const std::vector<const AStar::CNode*>& Starts() {
    static const std::vector<const AStar::CNode*> starts = [] {
        const AStar::CRouter& router = RangeRouter();
        const std::vector<const AStar::CNode*> part =
            Testing::LargestStronglyConnectedPart(router.Graph(), router.Compiled());
        std::mt19937 random(59);
        std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
        std::vector<const AStar::CNode*> chosen;
        for (size_t i = 0; i < KStarts; ++i)
            chosen.push_back(part[pick(random)]);
        return chosen;
    }();
    return starts;
}

Framework& SampleFramework() {
    static std::unique_ptr<Framework> framework = [] {
        FrameworkParam param;
        param.mapFileName = String(ZC_SAMPLE_MAP);
        param.styleSheetFileName = String(ZC_SOURCE_DIR "/resources/style/standard.zrstyle");
        param.viewWidth = 800;
        param.viewHeight = 600;
        uint32_t code = Result::Success;
        return Framework::New(param, code);
    }();
    return *framework;
}

void ReportPercentiles(benchmark::State& state, std::vector<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p90_ms"] = milliseconds[milliseconds.size() * 9 / 10];
}

void BM_CalculateRange(benchmark::State& state) {
    Framework& framework = SampleFramework();
    const double seconds = double(state.range(0));
    std::vector<double> milliseconds;
    for (const AStar::CNode* start : Starts()) {
        MapGeometry area;
        if (framework.CalculateRange(area, nullptr, start->Position.x, start->Position.y, CoordType::MapUnits, seconds,
                                     RangeLimit::Time) != Result::Success ||
            area.contours.front().empty()) {
            state.SkipWithError("a start gave no outline");
            return;
        }
    }
    for (auto _ : state) {
        milliseconds.clear();
        for (const AStar::CNode* start : Starts()) {
            MapGeometry area;
            const auto begin = std::chrono::steady_clock::now();
            framework.CalculateRange(area, nullptr, start->Position.x, start->Position.y, CoordType::MapUnits, seconds,
                                     RangeLimit::Time);
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
            benchmark::DoNotOptimize(area);
        }
    }
    ReportPercentiles(state, milliseconds);
}

void BM_PlainDijkstra(benchmark::State& state) {
    const AStar::CRouter& router = RangeRouter();
    const auto limit = uint32_t(state.range(0) * KCostUnitsPerSecond);
    std::vector<uint32_t> cost;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        milliseconds.clear();
        for (const AStar::CNode* start : Starts()) {
            const auto begin = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(Testing::RangeCosts(router.Graph(), router.Compiled(), start, limit, cost));
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        }
    }
    ReportPercentiles(state, milliseconds);
}

BENCHMARK(BM_CalculateRange)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainDijkstra)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
