// Routing through Framework::StartRoute on a map that carries a turn-expanded
// contraction hierarchy (table 15): the default router type and the TECH
// type route through the TECH router, also with a contraction-hierarchy map
// beside it, which the hierarchy type takes.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/route/RouteCoordSet.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/routes/Route.h"
#include "routers/manager/RouterFactory.h"
#include "support/FileTestSupport.h"
#include "support/HierarchyTestSupport.h"
#include "support/SampleMapParam.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"
#include "support/zrm1/Zrm1TechWriter.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

struct TTechRouteReceiver {
    std::mutex mutex;
    std::condition_variable arrivedSignal;
    bool arrived = false;
    uint32_t code = 1;
    std::unique_ptr<Route> route;

    RouteCallback Callback() {
        return [this](Result result, std::unique_ptr<Route> made) {
            const std::lock_guard lock(mutex);
            code = result.Code();
            route = std::move(made);
            arrived = true;
            arrivedSignal.notify_all();
        };
    }
    bool Wait() {
        std::unique_lock lock(mutex);
        return arrivedSignal.wait_for(lock, std::chrono::minutes(2), [&] { return arrived; });
    }
};

class FrameworkTechRouteTest : public FileTest {};

TEST_F(FrameworkTechRouteTest, DefaultAndTechTypesRouteThroughTheTechRouter) {
    const RouteProfile car(RouteProfileType::Car);
    const std::string tech =
        Put("town-tech.zrm1",
            Testing::WriteZrm1WithTech(Testing::Zrm1TownSpec(), {Testing::Zrm1ChProfileXml(car)}).file.bytes);
    const std::string hierarchy =
        Put("town-ch.zrm1",
            Testing::WriteZrm1WithHierarchy(Testing::Zrm1TownSpec(), {Testing::Zrm1ChProfileXml(car)}, {}).file.bytes);
    FrameworkParam param = Testing::SampleMapParam(400, 300);
    param.mapFileName = String(tech.c_str());
    uint32_t code = 1;
    const auto framework = Framework::New(param, code);
    ASSERT_EQ(code, Result::Success);
    auto made = std::make_shared<std::vector<RouterType>>();
    framework->SetRouterMaker([made](const RouteDataSelection& selection, const std::shared_ptr<CMap>& map) {
        std::unique_ptr<Router::CRouter> router = MakeRouter(selection, map);
        made->push_back(router->Type());
        return router;
    });
    RouteCoordSet points;
    points.coordType = CoordType::MapUnits;
    for (const Point& at : {Testing::Town::At(203, -120), Testing::Town::At(2035, -345)}) {
        RouteCoord coord;
        coord.x = at.x;
        coord.y = at.y;
        points.coords.push_back(coord);
    }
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
    ASSERT_EQ(framework->LoadMap(String(hierarchy.c_str()), nullptr, InputStreamKind::MemoryMapped), Result::Success);
    framework->SetRouterType(RouterType::StandardAStar);
    routeWith(RouterType::Default);
    routeWith(RouterType::StandardContractionHierarchy);
    EXPECT_EQ(*made,
              (std::vector<RouterType>{RouterType::TECH, RouterType::TECH, RouterType::StandardContractionHierarchy}));
}

} // namespace
} // namespace ZandrivelCore
