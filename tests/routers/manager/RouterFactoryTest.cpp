// Routes through the route manager on a map file that carries the road graph
// in its router tables.

#include "routers/manager/RouterFactory.h"

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/Route.h"
#include "routers/astar/AStarRouter.h"
#include "routers/manager/RouteManager.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <memory>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

std::shared_ptr<CMapDataBaseArray> TownWithTables(const Testing::Zrm1File& file) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::OpenZrm1(file.bytes));
    return mapData;
}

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
    CRouteManager manager(TownWithTables(file), RouterType::Default, MakeRouter);
    struct Case {
        const char* name;
        bool bestOrder;
    };
    const Case cases[] = {{"points in order", false}, {"best order", true}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RouteJob job = JobThrough({Testing::Town::KStationSouthEnd, Testing::Town::KParkSouthEnd,
                                   Testing::Town::KMillNorth, Testing::Town::KRoundaboutEast});
        job.BestOrder = row.bestOrder;
        std::unique_ptr<Route> route = manager.CreateRoute(job, nullptr);
        ASSERT_TRUE(route);
        EXPECT_EQ(manager.ActualType(), RouterType::StandardAStar);
        EXPECT_FALSE(route->Segments.empty());
        EXPECT_GT(route->Distance, 1500);
        EXPECT_GT(route->Time, 0);
    }
}

TEST(RouterFactory, ATableKindNotBuiltMakesNoRouter) {
    RouteDataSelection selection;
    selection.TableId = int32_t(RouteTableKind::TurnExpanded);
    try {
        MakeRouter(selection, std::make_shared<CMapDataBaseArray>());
        ADD_FAILURE() << "made";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::Unimplemented);
    }
}

} // namespace
} // namespace ZandrivelCore
