// Routing between fixed points on a damaged map that carries router tables:
// the synthetic town of the router tests as the ZRM1 writer lays it out, with
// the road graph in tables 10 and 12 at the end of the file. An input that
// begins as a map file does ("ZRm1") is the whole map; any other input
// damages the town's map: its first byte is the number of bytes cut off the
// end, then every three bytes set one byte, a little-endian 16-bit distance
// from the end (modulo the size) and the byte's new value. The A* router reads
// the stored graph, routes between a point beside Station Road and one beside
// Dock Road, fastest and shortest, with and without a heading, builds the
// routes with their junction analysis and matches the last path as a traffic
// event's route. Every failure is a Result of its own; the intact town gives
// routes whose segments join.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

const std::vector<uint8_t>& TownMap() {
    static const std::vector<uint8_t> bytes = Testing::WriteZrm1WithRoadGraph(Testing::Zrm1TownSpec()).bytes;
    return bytes;
}

// The map the input makes, and whether it is the town as written.
std::vector<uint8_t> MapOf(const uint8_t* data, size_t size, bool& intact) {
    if (size >= 4 && std::memcmp(data, "ZRm1", 4) == 0) {
        intact = false;
        return std::vector<uint8_t>(data, data + size);
    }
    Fuzz::TInput input(data, size);
    std::vector<uint8_t> map = TownMap();
    const size_t cut = input.Byte();
    map.resize(map.size() - std::min(cut, map.size()));
    intact = cut == 0;
    while (input.Left() > 0 && !map.empty()) {
        const size_t back = input.Uint16() % map.size();
        uint8_t& byte = map[map.size() - 1 - back];
        const uint8_t value = input.Byte();
        intact = intact && byte == value;
        byte = value;
    }
    return map;
}

void Check(uint32_t code) { Fuzz::RequireOwnResult(code, "a damaged map gives a Result of its own"); }

RoutePoint PointAt(const Point& position, const Point& heading = Point(0, 0)) {
    RoutePoint point;
    point.Position = position;
    point.HeadingVector = heading;
    return point;
}

struct TLeg {
    RoutePoint from;
    RoutePoint to;
    bool shortest;
    Router::LegAttachment attachment;
};

void CheckRoute(const Route& route, bool intact) {
    Fuzz::Require(route.Distance >= 0 && std::isfinite(route.Distance), "a route's distance is a length");
    Fuzz::Require(route.Time >= 0 && std::isfinite(route.Time), "a route's time is a duration");
    if (!intact)
        return;
    Fuzz::Require(!route.Segments.empty(), "the town's route has segments");
    for (size_t i = 1; i < route.Segments.size(); ++i)
        Fuzz::Require(route.Segments[i]->Path.Points().front() == route.Segments[i - 1]->Path.Points().back(),
                      "the town's route segments join");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    bool intact = false;
    const std::vector<uint8_t> map = MapOf(data, size, intact);
    auto mapData = std::make_shared<CMapDataBaseArray>();
    const uint32_t opened = ResultOf([&] {
        mapData->push_back(
            std::make_shared<CType1MapDataBase>(std::make_unique<MemoryInputStream>(map.data(), map.size())));
    });
    Check(opened);
    if (opened != Result::Success)
        return 0;
    std::unique_ptr<AStar::CRouter> router;
    const uint32_t made = ResultOf([&] {
        router = std::make_unique<AStar::CRouter>(Testing::MapOverDataBases(mapData), mapData, AStar::StoredGraph::Use,
                                                  std::nullopt);
    });
    Check(made);
    if (made != Result::Success)
        return 0;

    using Testing::Town::At;
    const TLeg legs[] = {
        {PointAt(At(203, -120)), PointAt(At(2035, -345)), false, Router::LegAttachment::NearestPoint},
        {PointAt(At(203, -120), Point(0, 1024)), PointAt(At(2035, -345)), true, Router::LegAttachment::NearestPoint},
        {PointAt(At(500, 100)), PointAt(At(800, -200)), false, Router::LegAttachment::Nodes},
    };
    for (const TLeg& leg : legs) {
        const uint32_t routed = ResultOf([&] {
            if (router->Profile().Shortest != leg.shortest) {
                router->Profile().Shortest = leg.shortest;
                router->CompileProfile();
            }
            uint64_t cost = 0;
            router->CreateRoute(leg.from, leg.to, leg.attachment, &cost, nullptr);
            const std::unique_ptr<Route> route = router->CreateRouteObject();
            CheckRoute(*route, intact);
            Contour matched;
            const Router::TrafficRouteCheck check{{7, 3}, 0};
            router->MatchTrafficRoute(matched, nullptr, &check);
        });
        Check(routed);
        Fuzz::Require(!intact || routed == Result::Success || routed == Result::TrafficRouteNotMatched,
                      "the town is routed");
    }
    return 0;
}
