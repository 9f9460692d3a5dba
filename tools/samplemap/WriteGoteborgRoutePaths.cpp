// Writes the paths of A* routes on the Göteborg sample map, for
// tools/make_route_gpx_fixtures.py: one line a route, its name, a tab and its
// path points as "longitude latitude" in degrees, separated by commas. Each
// route runs through street corners of the sample map in the order given.
//
// Usage: write_goteborg_route_paths SAMPLE_MAP > paths.txt

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace ZandrivelCore;

namespace {

struct TCorner {
    double longitude;
    double latitude;
};

struct TRouteSpec {
    const char* name;
    std::vector<TCorner> corners;
};

// Street corners of the fixture's ways: Vasaplatsen, Nya Allén, Södra Vägen,
// Burggrevegatan and Viktoriagatan.
const TRouteSpec KRoutes[] = {
    {"direct", {{11.9707326, 57.6990142}, {11.9777622, 57.7072234}}},
    // Through Viktoriagatan, well west of the shortest way between its ends.
    {"detour", {{11.9738215, 57.7024548}, {11.9640586, 57.7008126}, {11.9744668, 57.7085935}}},
};

void WriteRoute(CRouteManager& manager, const CMapDataBase& map, const TRouteSpec& spec) {
    RouteJob job;
    for (const TCorner& corner : spec.corners) {
        const Point2<double> units = map.DegreesToMapUnits({corner.longitude, corner.latitude});
        RoutePoint point;
        point.Position = Point(int32_t(std::lround(units.x)), int32_t(std::lround(units.y)));
        job.Points.push_back(point);
    }
    const std::unique_ptr<Route> route = manager.CreateRoute(job, nullptr);
    if (!route)
        throw Result(Result::NoRoute);
    std::printf("%s\t", spec.name);
    for (size_t i = 0; i < route->Path.PointCount(); ++i) {
        const Point point = route->Path.Point(i);
        const Point2<double> degrees = map.MapUnitsToDegrees({double(point.x), double(point.y)});
        std::printf("%s%.8f %.8f", i ? "," : "", degrees.x, degrees.y);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SAMPLE_MAP\n", argv[0]);
        return 2;
    }
    const uint32_t code = ResultOf([&] {
        auto maps = std::make_shared<CMapDataBaseArray>();
        maps->push_back(std::make_shared<CType1MapDataBase>(
            InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(argv[1]), nullptr)));
        // The route manager reads its maps through a shared map view.
        auto view = std::make_shared<CMap>(std::make_shared<FrameworkMapDataSet>(nullptr, maps), 0, 0);
        CRouteManager manager(view, RouterType::Default, MakeRouter);
        for (const TRouteSpec& spec : KRoutes)
            WriteRoute(manager, *maps->front(), spec);
    });
    if (code != Result::Success)
        std::fprintf(stderr, "failed: Result %u\n", code);
    return code == Result::Success ? 0 : 1;
}
