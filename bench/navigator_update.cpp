// CNavigator::Update per fix along a long car route across the Göteborg
// sample map (from the south-west to the north-east of its extent), fixes
// every 20 m of the route's path, two seconds apart, beside
// Route::PositionNearPoint alone for the same positions: the matching walks
// the route's segments, so its share grows with the route's length. Before
// timing, every fix must be matched on the route.

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/ops/PathIterator.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/NavigationFix.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouterFactory.h"
#include "routers/navigator/Navigator.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

// Metres between fixes; map units are 1/32 metre.
constexpr double KFixSpacingMapUnits = 20 * 32;

// The state both benchmarks share. The vectors run in parallel: entry i of each stands for the
// same place on the route, as degrees with a time in one and as map units in the other. The
// navigator is declared after the two maps it is made from, so it is destroyed before them.
struct TNavigatorSetup {
    std::shared_ptr<CMap> map;
    std::shared_ptr<CMap> routingMap;
    std::unique_ptr<CNavigator> navigator;
    std::shared_ptr<const Route> route;
    std::vector<NavigationFix> fixes;
    std::vector<Point> positions;
};

// Ends the whole program, since the setup code that calls it has no benchmark::State through which
// a single run could be skipped.
[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "navigator_update: %s\n", message.c_str());
    std::exit(1);
}

// Turns the navigator's callback-based routing into a blocking call. The setup must already hold
// its map and navigator. Returns a route with at least one segment, or does not return.
std::shared_ptr<const Route> LongRoute(TNavigatorSetup& setup) {
    CMapDataBase& main = *setup.map->MainDataBase();
    const RectFP extent = main.ExtentInDegrees();
    RouteRequest request;
    // Takes the two points a quarter and three quarters along both axes: an extent from 11.0 to
    // 12.0 degrees would give 11.25 and 11.75.
    for (const double share : {0.25, 0.75}) {
        const Point2<double> units = main.DegreesToMapUnits(
            {extent.minX + (extent.maxX - extent.minX) * share, extent.minY + (extent.maxY - extent.minY) * share});
        RoutePoint point;
        point.Position = Point(int32_t(std::lround(units.x)), int32_t(std::lround(units.y)));
        // The points of the extent need not lie by a road.
        point.MatchParam.MaxRoadDistance = 3000;
        request.Points.push_back(point);
    }
    // The callback holds references to these locals, so this function must not return before it
    // has run. A normal return needs a route, which only the callback sets; a timeout ends in Fail
    // instead.
    std::mutex mutex;
    std::condition_variable done;
    bool arrived = false;
    uint32_t code = 1;
    std::shared_ptr<const Route> route;
    setup.navigator->StartRouting(
        request,
        [&](Result result, std::unique_ptr<Route> made) {
            const std::lock_guard lock(mutex);
            code = result.Code();
            route = std::move(made);
            arrived = true;
            // Notifying with the mutex still held keeps the waiting function from returning and
            // destroying the condition variable during the call.
            done.notify_all();
        },
        PendingJobs::Keep);
    std::unique_lock lock(mutex);
    // The predicate covers spurious wake-ups and a callback that finished before the wait began.
    // The result can be ignored, because after a timeout the route is still null.
    done.wait_for(lock, std::chrono::minutes(5), [&] { return arrived; });
    if (!route || route->Segments.empty())
        Fail("no route across the map (code " + std::to_string(code) + ")");
    return route;
}

// Builds the setup on the first call and returns the same object afterwards. Both benchmarks call
// it ahead of their timed loops, so routing and checking are not measured.
TNavigatorSetup& Setup() {
    static TNavigatorSetup setup = [] {
        TNavigatorSetup made;
        uint32_t code = 1;
        std::shared_ptr<FrameworkEngine> engine = FrameworkEngine::New(String(), code);
        if (code != Result::Success)
            Fail("no engine");
        auto dataSet =
            std::make_shared<FrameworkMapDataSet>(engine, InputStreamKind::MemoryMapped, String(ZC_SAMPLE_MAP), "");
        made.map = std::make_shared<CMap>(dataSet, 256, 256);
        made.routingMap = std::make_shared<CMap>(dataSet->Copy(CloneMode::Share), 256, 256);
        made.navigator = std::make_unique<CNavigator>(made.map, made.routingMap, RouterType::Default, MakeRouter);
        // Comes after the map and navigator are set, as LongRoute uses both.
        made.route = LongRoute(made);
        CMapDataBase& main = *made.map->MainDataBase();
        PathIterator along(made.route->Path);
        double time = 0;
        // The body runs before the first Advance, so the start of the path is included and there
        // is at least one fix, which the benchmarks' indexing relies on.
        do {
            const Point at = along.Position();
            const Point2<double> degrees = main.MapUnitsToDegrees({double(at.x), double(at.y)});
            NavigationFix fix;
            fix.Validity = NavigationFix::KTime | NavigationFix::KPosition;
            // The first fix gets time 2, the next 4. At 20 m apart this is 10 m/s, or 36 km/h.
            fix.Time = time += 2;
            fix.Longitude = degrees.x;
            fix.Latitude = degrees.y;
            made.fixes.push_back(fix);
            made.positions.push_back(at);
        } while (along.Advance(KFixSpacingMapUnits));
        // Every fix is matched: none leaves the route.
        made.navigator->UseRoute(made.route);
        // Feeds the fixes in route order with the same prediction mode as the timed loop, checking
        // the state after each one.
        for (const NavigationFix& fix : made.fixes) {
            made.navigator->Update(fix, FixPrediction::AlongRoute);
            const NavigationState state = made.navigator->State();
            if (state != NavigationState::Turn && state != NavigationState::Departure &&
                state != NavigationState::Arrival)
                Fail("a fix was not matched: state " + std::to_string(int(state)));
        }
        std::fprintf(stderr, "navigator_update: %.0f m route, %zu segments, %zu fixes\n", made.route->Distance,
                     made.route->Segments.size(), made.fixes.size());
        return made;
    }();
    return setup;
}

void BM_NavigatorUpdate(benchmark::State& state) {
    TNavigatorSetup& setup = Setup();
    size_t next = 0;
    for (auto _ : state) {
        if (next == setup.fixes.size()) {
            // Keeps the reset out of the measured time. It is needed before starting over because
            // the fix times jump back to 2.
            state.PauseTiming();
            setup.navigator->ResetNavigation();
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(setup.navigator->Update(setup.fixes[next++], FixPrediction::AlongRoute));
    }
    state.counters["segments"] = double(setup.route->Segments.size());
}
BENCHMARK(BM_NavigatorUpdate);

void BM_PositionNearPoint(benchmark::State& state) {
    TNavigatorSetup& setup = Setup();
    size_t next = 0;
    double expected = 0;
    for (auto _ : state) {
        if (next == setup.positions.size()) {
            next = 0;
            expected = 0;
        }
        // Each search is given the distance found for the previous position, so the positions must
        // be taken in route order and the value returns to 0 with the index.
        const RoutePosition position = setup.route->PositionNearPoint(setup.positions[next++], 0, expected);
        expected = position.Distance;
        benchmark::DoNotOptimize(position);
    }
    state.counters["segments"] = double(setup.route->Segments.size());
}
BENCHMARK(BM_PositionNearPoint);

} // namespace
