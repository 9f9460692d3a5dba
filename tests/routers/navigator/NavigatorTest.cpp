// The navigator's settings and route operations over the Goteborg sample map.

#include "routers/navigator/Navigator.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouterFactory.h"
#include "routers/navigator/NavigatorObserver.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Records every report, in order.
class TRecordingObserver final : public MNavigatorObserver {
public:
    void OnRoute(const std::shared_ptr<const Route>& route) override {
        routes.push_back(route);
        heard.push_back("route");
    }
    bool OnRouteReady() override { return false; }
    void OnTurn(const NavigatorTurn&, const NavigatorTurn*, const NavigatorTurn*, double, double) override {
        heard.push_back("turn");
    }
    void OnNavigationState(NavigationState state) override { heard.push_back("state " + std::to_string(int(state))); }

    std::vector<std::shared_ptr<const Route>> routes;
    std::vector<std::string> heard;
};

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t code = 1;
        std::shared_ptr<FrameworkEngine> engine = FrameworkEngine::New(String(), code);
        ASSERT_EQ(code, Result::Success);
        dataSet =
            std::make_shared<FrameworkMapDataSet>(engine, InputStreamKind::MemoryMapped, String(ZC_SAMPLE_MAP), "");
        map = std::make_shared<CMap>(dataSet, 256, 256);
        std::shared_ptr<FrameworkMapDataSet> routingSet = dataSet->Copy(CloneMode::Share);
        routingMap = std::make_shared<CMap>(routingSet, 256, 256);
        navigator = std::make_unique<CNavigator>(map, routingMap, RouterType::Default, MakeRouter);
        navigator->SetObserver(&observer);
    }

    RoutePoint At(double longitude, double latitude) const {
        const Point2<double> units = map->DegreesToMapPoint({longitude, latitude});
        RoutePoint point;
        point.Position = Point(int32_t(std::lround(units.x)), int32_t(std::lround(units.y)));
        return point;
    }

    // A route between two street corners, calculated on the navigator's worker.
    std::shared_ptr<const Route> CalculatedRoute() {
        RouteRequest request;
        request.Points = {At(11.9707326, 57.6990142), At(11.9777622, 57.7072234)};
        std::mutex mutex;
        std::condition_variable done;
        bool arrived = false;
        std::shared_ptr<const Route> route;
        navigator->StartRouting(
            request,
            [&](Result, std::unique_ptr<Route> made) {
                const std::lock_guard lock(mutex);
                route = std::move(made);
                arrived = true;
                done.notify_all();
            },
            PendingJobs::Keep);
        std::unique_lock lock(mutex);
        done.wait_for(lock, std::chrono::minutes(2), [&] { return arrived; });
        return route;
    }

    std::shared_ptr<FrameworkMapDataSet> dataSet;
    std::shared_ptr<CMap> map;
    std::shared_ptr<CMap> routingMap;
    TRecordingObserver observer;
    std::unique_ptr<CNavigator> navigator;
};

TEST_F(NavigatorTest, StartsWithoutARouteAndWithTheDefaultSettings) {
    EXPECT_EQ(navigator->State(), NavigationState::None);
    EXPECT_EQ(navigator->GetRoute(), nullptr);
    EXPECT_TRUE(navigator->RoutePoints().empty());
    EXPECT_EQ(navigator->Settings().MinimumFixMovement, 4);
    EXPECT_EQ(navigator->Settings().OffRouteDistance, 20);
    EXPECT_EQ(navigator->Settings().OffRouteTime, 30);
    EXPECT_TRUE(navigator->Settings().NavigationEnabled);
    EXPECT_TRUE(navigator->MetricUnits());
    EXPECT_EQ(navigator->ProfileIndex(), 0);
    EXPECT_EQ(navigator->GetRouteProfile(), RouteProfile(RouteProfileType::Car));
    EXPECT_EQ(navigator->RemainingDistance(), 0);
    EXPECT_EQ(navigator->RemainingTime(), 0);
    EXPECT_EQ(navigator->ActualRouterType(), RouterType::Default);
    EXPECT_TRUE(observer.heard.empty());

    navigator->SetLocale("sv");
    EXPECT_EQ(navigator->Locale(), "sv");
    navigator->SetLocale(nullptr);
    EXPECT_EQ(navigator->Locale(), "");
}

TEST_F(NavigatorTest, RefusedRoutesChangeNothing) {
    EXPECT_THROW(navigator->UseRoute(nullptr), Result);
    const auto empty = std::make_shared<const Route>(RouteProfile(RouteProfileType::Car), nullptr);
    try {
        navigator->UseRoute(empty);
        ADD_FAILURE() << "an empty route was taken";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
    try {
        navigator->RouteThroughPoints();
        ADD_FAILURE() << "a route through no points";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::NoRoute);
    }
    EXPECT_EQ(navigator->State(), NavigationState::None);
    EXPECT_TRUE(observer.heard.empty());
}

TEST_F(NavigatorTest, UseReverseAndDeleteARoute) {
    const std::shared_ptr<const Route> route = CalculatedRoute();
    ASSERT_TRUE(route);
    ASSERT_FALSE(route->Segments.empty());
    EXPECT_EQ(navigator->ActualRouterType(), RouterType::StandardAStar);

    navigator->UseRoute(route);
    EXPECT_EQ(navigator->GetRoute(), route);
    EXPECT_EQ(observer.heard, (std::vector<std::string>{"route", "state 1"}));
    ASSERT_EQ(navigator->RoutePoints().size(), 2u);
    EXPECT_EQ(navigator->RoutePoints()[0].Position, route->Waypoints().front());
    EXPECT_EQ(navigator->RemainingDistance(), route->Distance);
    EXPECT_EQ(navigator->RemainingTime(), route->Time);
    navigator->SetRoute(route);
    EXPECT_EQ(observer.heard.size(), 2u) << "the same route is not told again";

    // Reversed on this thread and made current quietly.
    observer.heard.clear();
    navigator->ReverseRoutePoints();
    const std::shared_ptr<const Route> reversed = navigator->GetRoute();
    ASSERT_TRUE(reversed);
    EXPECT_NE(reversed, route);
    EXPECT_TRUE(observer.heard.empty());
    EXPECT_EQ(navigator->RoutePoints()[0].Position, route->Waypoints().back());

    navigator->DeleteRoute();
    EXPECT_EQ(navigator->GetRoute(), nullptr);
    EXPECT_TRUE(navigator->RoutePoints().empty());
    EXPECT_EQ(observer.heard, (std::vector<std::string>{"route", "state 0"}));
    ASSERT_FALSE(observer.routes.empty());
    ASSERT_TRUE(observer.routes.back());
    EXPECT_TRUE(observer.routes.back()->Segments.empty()) << "the empty route is told";
}

TEST_F(NavigatorTest, BuiltInProfilesComeFromTheChosenRouteData) {
    EXPECT_TRUE(CNavigator::BuiltInProfiles(*map, RouterType::Default).empty());
    RouteProfile walk(RouteProfileType::Walk);
    walk.Name = "stored walk";
    dataSet->MainMap()->SetRouteProfiles({std::make_shared<const RouteProfile>(walk)});
    const std::vector<RouteProfile> profiles = CNavigator::BuiltInProfiles(*map, RouterType::TECH);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0], walk);
}

} // namespace
