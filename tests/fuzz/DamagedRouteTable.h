#pragma once

// Routing on a map whose route table is damaged or replaced, for the routers
// that read a table of their own.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routing/router/Router.h"
#include "support/RoutingMapSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ZandrivelCore::Fuzz {

inline constexpr size_t KDamagedRouteTableMaxInput = 64 * 1024;

// A map without its route table, the table, and two legs on it.
struct TRouteTableMapKind {
    Testing::Zrm1Spec spec;
    uint16_t table = 0;
    Testing::Bytes tableBytes;
    std::array<std::pair<Point, Point>, 2> legs;
};

// Whether a run also makes a 2 x 2 cost table between the legs' ends.
enum class TCostTableRun {
    Skip,
    Make
};

inline RoutePoint DamagedRouteTablePoint(const Point& position) {
    RoutePoint point;
    point.Position = position;
    return point;
}

// The first input byte picks the kind; the rest damages its table as
// DamagedTable reads it. The map is opened, the router built over it, and it
// routes each leg under the built-in profiles in turn, building each route.
// Every failure must be a Result of its own; an intact table must give both
// routes.
template <class TRouterKind>
int RouteOnDamagedTable(const uint8_t* data, size_t size, const std::vector<TRouteTableMapKind>& kinds,
                        TCostTableRun costTable) {
    if (size > KDamagedRouteTableMaxInput || size < 1)
        return 0;
    TInput input(data, size);
    const TRouteTableMapKind& kind = kinds[input.Byte() % kinds.size()];
    bool intact = false;
    const Testing::Bytes table = DamagedTable(input, kind.tableBytes, intact);
    Testing::Zrm1Spec spec = kind.spec;
    spec.extraTables.emplace_back(kind.table, table);
    const Testing::Bytes map = Testing::WriteZrm1(spec).bytes;
    auto mapData = std::make_shared<CMapDataBaseArray>();
    const uint32_t opened = ResultOf([&] {
        mapData->push_back(
            std::make_shared<CType1MapDataBase>(std::make_unique<MemoryInputStream>(map.data(), map.size())));
    });
    RequireOwnResult(opened, "a damaged table gives a Result of its own");
    if (opened != Result::Success)
        return 0;
    std::unique_ptr<TRouterKind> router;
    const uint32_t made = ResultOf([&] {
        router = std::make_unique<TRouterKind>(Testing::MapOverDataBases(mapData), mapData, RouteTableKind(kind.table));
    });
    RequireOwnResult(made, "a damaged table gives a Result of its own");
    Require(!intact || made == Result::Success, "an intact table makes a router");
    if (made != Result::Success)
        return 0;
    for (size_t i = 0; i < kind.legs.size(); ++i) {
        const uint32_t routed = ResultOf([&] {
            router->SetBuiltInProfile(int32_t(i % router->BuiltInProfileCount()));
            uint64_t cost = 0;
            router->CreateRoute(DamagedRouteTablePoint(kind.legs[i].first), DamagedRouteTablePoint(kind.legs[i].second),
                                Router::LegAttachment::NearestPoint, &cost, nullptr);
            const std::unique_ptr<Route> route = router->CreateRouteObject();
            Require(!intact || !route->Segments.empty(), "an intact table gives a route");
        });
        RequireOwnResult(routed, "a damaged table gives a Result of its own");
        Require(!intact || routed == Result::Success, "an intact table is routed");
    }
    if (costTable == TCostTableRun::Skip)
        return 0;
    const uint32_t tabled = ResultOf([&] {
        const std::vector<Point> points = {kind.legs[0].first, kind.legs[1].second};
        router->RouteCostTable(points, points, LocationMatchParam());
    });
    RequireOwnResult(tabled, "a damaged table gives a Result of its own");
    return 0;
}

} // namespace ZandrivelCore::Fuzz
