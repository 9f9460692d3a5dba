// Routes through the route manager on a map file that carries the road graph
// in its router tables.

#include "routers/manager/RouterFactory.h"

#include "datasources/http/HttpTestSupport.h"
#include "datasources/mvt/VectorTileClient.h"
#include "datasources/mvt/VectorTileDataBase.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/astar/AStarRouter.h"
#include "routers/manager/RouteManager.h"
#include "routers/online/MapboxRouter.h"
#include "routers/online/OnlineRouter.h"
#include "support/HttpTestServer.h"
#include "support/RouterTestSupport.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <memory>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Wraps the opened file as the single entry of the array, the form in which a map takes its data
// bases. The file's bytes are passed on from the caller's object, which stays alive in the caller
// while the test runs.
std::shared_ptr<CMapDataBaseArray> TownWithTables(const Testing::Zrm1File& file) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::OpenZrm1(file.bytes));
    return mapData;
}

// Sets nothing but the positions, so heading, profile and the other settings of the job keep their
// defaults until a test changes them.
RouteJob JobThrough(std::initializer_list<Point> points) {
    RouteJob job;
    for (const Point& position : points) {
        RoutePoint point;
        point.Position = position;
        job.Points.push_back(point);
    }
    return job;
}

TEST(RouterFactory, TheStoredGraphRoutesThroughTheManager) {
    const Testing::Zrm1File file = Testing::WriteZrm1WithRoadGraph(Testing::Zrm1TownSpec());
    // One manager serves both cases. It gets the real MakeRouter, so the choice of the route data,
    // the making of the router and the search are all exercised together.
    CRouteManager manager(Testing::MapOverDataBases(TownWithTables(file)), RouterType::Default, MakeRouter);
    struct Case {
        const char* name;
        bool bestOrder;
    };
    const Case cases[] = {{"points in order", false}, {"best order", true}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RouteJob job = JobThrough({Testing::Town::KStationSouthEnd, Testing::Town::KParkSouthEnd,
                                   Testing::Town::KMillNorth, Testing::Town::KRoundaboutEast});
        // The two points in the middle may change places when this is set, so the checks below are
        // kept loose enough to hold for either order.
        job.BestOrder = row.bestOrder;
        std::unique_ptr<Route> route = manager.CreateRoute(job, nullptr);
        ASSERT_TRUE(route);
        // The manager was asked for Default. The type it reports after a route is the one that the
        // tables of the file led to.
        EXPECT_EQ(manager.ActualType(), RouterType::StandardAStar);
        EXPECT_FALSE(route->Segments.empty());
        EXPECT_GT(route->Distance, 1500);
        EXPECT_GT(route->Time, 0);
    }
}

// A framework's map carries its writable map beside the opened one: the
// router routes on the data base chosen for its table alone, over the array
// the choice was made from, and holds the shared map.
TEST(RouterFactory, TheRouterOfAMapRoutesOnTheChosenDataBasesOnly) {
    const Testing::Zrm1File file = Testing::WriteZrm1WithRoadGraph(Testing::Zrm1TownSpec());
    // The data set is made without an engine, from an opened data base alone, and the map has no
    // size, because routing needs no drawing.
    auto map =
        std::make_shared<CMap>(std::make_shared<FrameworkMapDataSet>(nullptr, Testing::OpenZrm1(file.bytes)), 0, 0);
    const std::shared_ptr<const CMapDataBaseArray> array = map->MapDataBaseArray();
    ASSERT_EQ(array->size(), 2u) << "the opened map and the writable map";

    const RouteDataSelection selection = ChooseRouteData(*map, RouterType::Default);
    EXPECT_EQ(selection.MapData, array);
    // The selection names its data bases by plain pointers into the array, so the array has to
    // stay alive as long as they are used.
    ASSERT_EQ(selection.DataBases, std::vector<CMapDataBase*>{array->front().get()});
    const std::unique_ptr<Router::CRouter> router = MakeRouter(selection, map);
    ASSERT_TRUE(router);
    EXPECT_EQ(router->Type(), RouterType::StandardAStar);
    EXPECT_EQ(router->Map(), map);
    // The array of the map has two entries but the router sees one, so the writable map beside the
    // opened one takes no part in the search.
    ASSERT_EQ(router->MapData()->size(), 1u);
    EXPECT_EQ(router->MapData()->front(), array->front());
}

TEST(RouterFactory, ATableKindNotBuiltMakesNoRouter) {
    // The selection is filled by hand because no map is needed: the table kind alone decides that
    // no router can be made, and the map passed below is null.
    RouteDataSelection selection;
    selection.TableId = int32_t(RouteTableKind::CompactTurnExpanded);
    selection.MapData = std::make_shared<CMapDataBaseArray>();
    // Caught by hand rather than with EXPECT_THROW, so that the code inside the result can be
    // compared as well.
    try {
        MakeRouter(selection, nullptr);
        ADD_FAILURE() << "made";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::Unimplemented);
    }
}

// Online data: the directions service for kind 5, the online router for the
// servers that take any profile, and nothing for those that take only their
// stored profiles.
TEST(RouterFactory, OnlineDataMakesTheRouterOfItsKind) {
    const struct {
        OnlineRouterKind kind;
        // Default stands here for "no router is made", since a router that was made reports its
        // actual type.
        RouterType type;
    } kinds[] = {
        {OnlineRouterKind::AStar, RouterType::StandardAStar},
        {OnlineRouterKind::TurnExpanded, RouterType::TurnExpandedAStar},
        {OnlineRouterKind::ContractionHierarchy, RouterType::Default},
        {OnlineRouterKind::TurnExpandedContractionHierarchy, RouterType::Default},
        {OnlineRouterKind::DirectionsService, RouterType::DirectionsService},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(int32_t(k.kind));
        auto mapData = std::make_shared<CMapDataBaseArray>(
            CMapDataBaseArray{std::make_shared<Testing::TRouteTableDataBase>(std::vector<RouteTableKind>{}, k.kind)});
        const std::shared_ptr<CMap> map = Testing::MapOverDataBases(mapData);
        const RouteDataSelection selection = ChooseRouteData(*map, RouterType::Default);
        ASSERT_EQ(selection.DataBases.size(), 1u);
        std::unique_ptr<Router::CRouter> router;
        // The router is assigned inside the lambda, so it stays null when MakeRouter throws and
        // the code tells why.
        const uint32_t code = ResultOf([&] { router = MakeRouter(selection, map); });
        if (k.type == RouterType::Default) {
            EXPECT_EQ(code, Result::Unimplemented);
            continue;
        }
        ASSERT_TRUE(router);
        EXPECT_EQ(router->Type(), k.type);
        // For AStar and TurnExpanded the cast has to succeed. For the directions service it has to
        // give null, as its router is of another class.
        EXPECT_EQ(dynamic_cast<OnlineRouter*>(router.get()) != nullptr, k.type != RouterType::DirectionsService);
        EXPECT_EQ(router->Map(), map) << "every router has the shared map";
        EXPECT_EQ(router->MapData(), mapData) << "every router has the map's data";
    }
}

// A vector-tile map without router tables routes through the directions
// service with the key of its tiles.
TEST(RouterFactory, AVectorTileMapMakesTheDirectionsRouterWithItsKey) {
    ZandrivelCore::Test::THttpTestServer server;
    // The key is sent percent-encoded: ö is the two UTF-8 bytes C3 B6, so "töken" becomes
    // t%C3%B6ken. This tile request has its own answer, and any other path falls to the directions
    // answer below.
    server.Route("/tiles/9/259/169.mvt?access_token=t%C3%B6ken", R"({"status": 200})");
    server.Route("*", R"({"status": 200, "body": "{\"code\":\"Ok\",\"routes\":[{\"weight\":1,)"
                      R"(\"legs\":[{\"steps\":[]}]}]}"})");
    auto tiles = std::make_shared<Mvt::DataBase>(server.Url("/tiles"), "töken", Mvt::TileRequestOptions());
    // The address setting turns the directions request to the local test server, so the test needs
    // no outside service.
    auto settings = std::make_shared<SettingDictionary>();
    (*settings)[MapboxRouter::KAddressSetting] = server.Url("/");
    tiles->SetSettings(settings);
    auto mapData = std::make_shared<CMapDataBaseArray>(CMapDataBaseArray{tiles});

    CRouteManager manager(Testing::MapOverDataBases(mapData), RouterType::Default, MakeRouter);
    RouteJob job = JobThrough({Point(0, 0), Point(3200, 0)});
    job.ProfileIndex = 1;
    ASSERT_TRUE(manager.CreateRoute(job, nullptr));
    EXPECT_EQ(manager.ActualType(), RouterType::DirectionsService);
    // The last request is taken because requests for tiles may come before the one for directions.
    const std::string line = ZandrivelCore::Test::RequestLineOf(server.Requests().back());
    // The first point is the origin of the map units and appears as 0,0 in the path. The profile
    // index 1 of the job appears as "driving".
    EXPECT_TRUE(line.starts_with("GET /directions/v5/mapbox/driving/0,0;")) << line;
    EXPECT_TRUE(line.ends_with("&access_token=t%C3%B6ken HTTP/1.1")) << line;
}

} // namespace
} // namespace ZandrivelCore
