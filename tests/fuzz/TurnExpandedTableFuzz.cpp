// Routing on the synthetic town whose turn-expanded table (table 13) is
// damaged or replaced. The table is laid out by the test-only writer from the
// graph the router builds from the town's roads. When the first input byte
// is 255 the rest of the input is the whole table; otherwise the first byte
// is the number of bytes cut off the table's end, then every three bytes set
// one byte, a little-endian 16-bit position in the table (modulo its size)
// and the byte's new value. The router is built from the table and routes
// twice between fixed points, building each route. Every failure is a Result
// of its own; an intact table gives both routes.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1TownMap.h"
#include "support/zrm1/Zrm1TurnExpandedWriter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;
constexpr uint16_t KTurnTable = 13;

struct TTurnTableTown {
    Testing::Zrm1Spec spec;
    Testing::Bytes table;
};

const TTurnTableTown& Town() {
    static const TTurnTableTown town = [] {
        TTurnTableTown made;
        made.spec = Testing::Zrm1TownSpec();
        Testing::Zrm1Spec first = made.spec;
        first.extraTables.emplace_back(KTurnTable, Testing::Bytes());
        const Testing::Bytes file = Testing::WriteZrm1(first).bytes;
        auto mapData = std::make_shared<CMapDataBaseArray>();
        mapData->push_back(
            std::make_shared<CType1MapDataBase>(std::make_unique<MemoryInputStream>(file.data(), file.size())));
        const TurnExpanded::CTurnExpandedRouter router(Testing::MapOverDataBases(mapData), mapData, nullptr,
                                                       TurnExpanded::StoredTable::Ignore, {});
        made.table = Testing::EncodeZrm1TurnExpandedTable(router, made.spec.major, made.spec.minor);
        return made;
    }();
    return town;
}

void CheckTurnTableCode(uint32_t code) { Fuzz::RequireOwnResult(code, "a damaged table gives a Result of its own"); }

RoutePoint TurnTablePointAt(const Point& position) {
    RoutePoint point;
    point.Position = position;
    return point;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput || size < 1)
        return 0;
    Fuzz::TInput input(data, size);
    const TTurnTableTown& town = Town();
    bool intact = false;
    const Testing::Bytes table = Fuzz::DamagedTable(input, town.table, intact);
    Testing::Zrm1Spec spec = town.spec;
    spec.extraTables.emplace_back(KTurnTable, table);
    const Testing::Bytes map = Testing::WriteZrm1(spec).bytes;
    auto mapData = std::make_shared<CMapDataBaseArray>();
    const uint32_t opened = ResultOf([&] {
        mapData->push_back(
            std::make_shared<CType1MapDataBase>(std::make_unique<MemoryInputStream>(map.data(), map.size())));
    });
    CheckTurnTableCode(opened);
    if (opened != Result::Success)
        return 0;
    std::unique_ptr<TurnExpanded::CTurnExpandedRouter> router;
    const uint32_t made = ResultOf([&] {
        router = std::make_unique<TurnExpanded::CTurnExpandedRouter>(Testing::MapOverDataBases(mapData), mapData,
                                                                     nullptr, TurnExpanded::StoredTable::Use,
                                                                     TurnExpanded::TRouterLog());
    });
    CheckTurnTableCode(made);
    Fuzz::Require(!intact || made == Result::Success, "an intact table makes a router");
    if (made != Result::Success)
        return 0;
    using Testing::Town::At;
    const std::array<std::pair<Point, Point>, 2> legs = {
        {{At(203, -120), At(2035, -345)}, {At(800, -150), At(210, 190)}}};
    for (const std::pair<Point, Point>& leg : legs) {
        const uint32_t routed = ResultOf([&] {
            uint64_t cost = 0;
            router->CreateRoute(TurnTablePointAt(leg.first), TurnTablePointAt(leg.second),
                                Router::LegAttachment::NearestPoint, &cost, nullptr);
            const std::unique_ptr<Route> route = router->CreateRouteObject();
            Fuzz::Require(!intact || !route->Segments.empty(), "an intact table gives a route");
        });
        CheckTurnTableCode(routed);
        Fuzz::Require(!intact || routed == Result::Success, "an intact table is routed");
    }
    return 0;
}
