// Routing on the synthetic town whose compact turn-expanded table (table 18)
// is damaged or replaced. The table is laid out by the test-only writer from
// the turn-expanded graph of the town's roads, with its "_route" objects in
// the header's skipped bytes. When the first input byte is 255 the rest of
// the input is the whole table; otherwise the first byte is the number of
// bytes cut off the table's end, then every three bytes set one byte, a
// little-endian 16-bit position in the table (modulo its size) and the byte's
// new value. The router is built from the table, routes between two fixed
// points, builds the route and draws a reachable area. Every failure is a
// Result of its own; an intact table gives the route.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/turnexpanded/CompactTurnExpandedRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1CompactWriter.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxCompactInput = 64 * 1024;
constexpr uint16_t KCompactTable = 18;
// Cost units of about four minutes by car.
constexpr uint32_t KCompactRangeLimit = 150000;

struct TCompactTableTown {
    Testing::Zrm1Spec spec;
    Testing::Bytes table;
};

const TCompactTableTown& CompactTown() {
    static const TCompactTableTown town = [] {
        TCompactTableTown made;
        made.spec = Testing::Zrm1TownSpec();
        const Testing::Zrm1File file = Testing::WriteZrm1WithCompactTable(made.spec);
        const size_t start = file.tableStarts.at(KCompactTable);
        made.table.assign(file.bytes.begin() + std::ptrdiff_t(start), file.bytes.end());
        return made;
    }();
    return town;
}

void CheckCompactCode(uint32_t code) { Fuzz::RequireOwnResult(code, "a damaged table gives a Result of its own"); }

RoutePoint CompactFuzzPointAt(const Point& position) {
    RoutePoint point;
    point.Position = position;
    return point;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxCompactInput || size < 1)
        return 0;
    Fuzz::TInput input(data, size);
    const TCompactTableTown& town = CompactTown();
    bool intact = false;
    const Testing::Bytes table = Fuzz::DamagedTable(input, town.table, intact);
    Testing::Zrm1Spec spec = town.spec;
    spec.extraTables.emplace_back(KCompactTable, table);
    const Testing::Bytes map = Testing::WriteZrm1(spec).bytes;
    auto mapData = std::make_shared<CMapDataBaseArray>();
    const uint32_t opened = ResultOf([&] {
        mapData->push_back(
            std::make_shared<CType1MapDataBase>(std::make_unique<MemoryInputStream>(map.data(), map.size())));
    });
    CheckCompactCode(opened);
    if (opened != Result::Success)
        return 0;
    std::unique_ptr<TurnExpanded::CTurnExpandedCompactRouter> router;
    const uint32_t made = ResultOf([&] {
        router =
            std::make_unique<TurnExpanded::CTurnExpandedCompactRouter>(Testing::MapOverDataBases(mapData), mapData);
    });
    CheckCompactCode(made);
    Fuzz::Require(!intact || made == Result::Success, "an intact table makes a router");
    if (made != Result::Success)
        return 0;
    using Testing::Town::At;
    const uint32_t routed = ResultOf([&] {
        uint64_t cost = 0;
        router->CreateRoute(CompactFuzzPointAt(At(203, -120)), CompactFuzzPointAt(At(2035, -345)),
                            Router::LegAttachment::NearestPoint, &cost, nullptr);
        const std::unique_ptr<Route> route = router->CreateRouteObject();
        Fuzz::Require(!intact || !route->Segments.empty(), "an intact table gives a route");
    });
    CheckCompactCode(routed);
    Fuzz::Require(!intact || routed == Result::Success, "an intact table is routed");
    const uint32_t ranged = ResultOf([&] {
        Outline outline;
        router->RangeOutline(outline, At(800, -150), KCompactRangeLimit);
        Fuzz::Require(!intact || !outline.Contours().empty(), "an intact table gives an area");
    });
    CheckCompactCode(ranged);
    Fuzz::Require(!intact || ranged == Result::Success, "an intact table gives a range");
    return 0;
}
