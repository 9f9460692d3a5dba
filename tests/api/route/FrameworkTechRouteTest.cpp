// Routing through Framework::StartRoute on a map that carries a turn-expanded
// contraction hierarchy (table 15), the town's and the Göteborg TECH map the
// build makes: the default router type and the TECH type route through the
// TECH router, also with a contraction-hierarchy map beside it, which the
// hierarchy type takes.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/route/RouteCoordSet.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/routes/Route.h"
#include "routers/manager/RouterFactory.h"
#include "support/FileTestSupport.h"
#include "support/HierarchyTestSupport.h"
#include "support/RoutePairsFile.h"
#include "support/SampleMapParam.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"
#include "support/zrm1/Zrm1TechWriter.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Carries one route result from the callback to the waiting test. The mutex guards the other
// fields, and the callback may run on a different thread from the test. The callback keeps a plain
// pointer to the receiver, so the receiver must stay in place until the callback has run.
struct TTechRouteReceiver {
    std::mutex mutex;
    std::condition_variable arrivedSignal;
    bool arrived = false;
    uint32_t code = 1;
    std::unique_ptr<Route> route;

    // Stores code and route before it sets the flag, all under one lock, so a waiter that sees the
    // flag also sees both values. Notifying while the lock is held keeps the waiter from
    // returning, and the receiver from going away, before notify_all is done.
    RouteCallback Callback() {
        return [this](Result result, std::unique_ptr<Route> made) {
            const std::lock_guard lock(mutex);
            code = result.Code();
            route = std::move(made);
            arrived = true;
            arrivedSignal.notify_all();
        };
    }
    // The predicate covers a route that arrives before the wait begins, as well as spurious
    // wake-ups. False means that two minutes passed without a result.
    bool Wait() {
        std::unique_lock lock(mutex);
        return arrivedSignal.wait_for(lock, std::chrono::minutes(2), [&] { return arrived; });
    }
};

class FrameworkTechRouteTest : public FileTest {};

// Routes between the points with router types 0 and 4 on the TECH map, then
// with the hierarchy map beside it with types 0 and 3, and gives the types of
// the routers the framework made.
std::vector<RouterType> TechRouteTypesThroughFramework(const std::string& tech, const std::string& hierarchy,
                                                       const std::vector<Point>& at) {
    FrameworkParam param = Testing::SampleMapParam(400, 300);
    param.mapFileName = String(tech.c_str());
    uint32_t code = 1;
    const auto framework = Framework::New(param, code);
    EXPECT_EQ(code, Result::Success);
    if (!framework)
        return {};
    // Shared between this function and the router maker that the framework keeps, so the list
    // lives as long as either of them needs it.
    auto made = std::make_shared<std::vector<RouterType>>();
    // Notes the type of the router that was built, not the type that was asked for. That is how a
    // request for the default type can show up as TECH in the list.
    framework->SetRouterMaker([made](const RouteDataSelection& selection, const std::shared_ptr<CMap>& map) {
        std::unique_ptr<Router::CRouter> router = MakeRouter(selection, map);
        made->push_back(router->Type());
        return router;
    });
    RouteCoordSet points;
    points.coordType = CoordType::MapUnits;
    for (const Point& point : at) {
        RouteCoord coord;
        coord.x = point.x;
        coord.y = point.y;
        points.coords.push_back(coord);
    }
    // An ASSERT in this lambda leaves the lambda alone, so after a failed route the later ones
    // still run and add their own failures.
    const auto routeWith = [&](RouterType type) {
        SCOPED_TRACE(::testing::Message() << "router type " << int(type));
        framework->SetRouterType(type);
        TTechRouteReceiver receiver;
        ASSERT_EQ(framework->StartRoute(receiver.Callback(), framework->GetRouteProfile(), points,
                                        PendingJobs::DropReplaceable),
                  Result::Success);
        ASSERT_TRUE(receiver.Wait());
        EXPECT_EQ(receiver.code, Result::Success);
        ASSERT_TRUE(receiver.route);
        EXPECT_GT(receiver.route->Distance, 100);
    };
    routeWith(RouterType::Default);
    routeWith(RouterType::TECH);
    // Up to here the framework has the TECH map alone. The two routes below run with both maps
    // loaded.
    EXPECT_EQ(framework->LoadMap(String(hierarchy.c_str()), nullptr, InputStreamKind::MemoryMapped), Result::Success);
    // No route starts with this type, and the expected list has no entry for it: setting a type
    // must not by itself call the router maker.
    framework->SetRouterType(RouterType::StandardAStar);
    routeWith(RouterType::Default);
    routeWith(RouterType::StandardContractionHierarchy);
    return *made;
}

// The maps the build makes, and a pair of the committed route pairs.
std::vector<Point> TechGoteborgRoutePoints() {
    const auto map = std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_TECH_MAP), nullptr));
    const std::vector<Testing::TRoutePairFromFile> pairs = Testing::SeededRoutePairSubset(
        std::string(ZC_SOURCE_DIR) + "/bench/data/goteborg-route-pairs.txt", *map, 1, 66);
    // An empty result is not passed over quietly: the test asserts that there are two points.
    if (pairs.empty())
        return {};
    return {pairs[0].from.Position, pairs[0].to.Position};
}

// Compares the router types in order and in number. Four routes are run but three routers are
// expected, so one route has to be served without a new call of the maker.
TEST_F(FrameworkTechRouteTest, DefaultAndTechTypesRouteThroughTheTechRouter) {
    const RouteProfile car(RouteProfileType::Car);
    // The initializers all run before the loop, so both town maps are written and the Göteborg
    // pair is read before the first route.
    const struct {
        const char* name;
        std::string tech;
        std::string hierarchy;
        std::vector<Point> points;
    } cases[] = {
        {"the town",
         Put("town-tech.zrm1",
             Testing::WriteZrm1WithTech(Testing::Zrm1TownSpec(), {Testing::Zrm1ChProfileXml(car)}).file.bytes),
         Put("town-ch.zrm1",
             Testing::WriteZrm1WithHierarchy(Testing::Zrm1TownSpec(), {Testing::Zrm1ChProfileXml(car)}, {}).file.bytes),
         {Testing::Town::At(203, -120), Testing::Town::At(2035, -345)}},
        {"Göteborg", ZC_TECH_MAP, ZC_HIERARCHY_MAP, TechGoteborgRoutePoints()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.points.size(), 2u);
        EXPECT_EQ(
            TechRouteTypesThroughFramework(c.tech, c.hierarchy, c.points),
            (std::vector<RouterType>{RouterType::TECH, RouterType::TECH, RouterType::StandardContractionHierarchy}));
    }
}

} // namespace
} // namespace ZandrivelCore
