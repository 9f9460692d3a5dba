// Routing on a map whose contraction-hierarchy table is damaged or replaced.
// The first input byte picks the table: 0 table 11 of the synthetic town's own
// roads, 1 table 14 and 2 and 3 table 16 (position width 4 and 5) of a grid of
// roads, each laid out by the test-only writer as the last table of its map.
// When the second byte is 255 the rest of the input is the whole table;
// otherwise the second byte is the number of bytes cut off the table's end,
// then every three bytes set one byte, a little-endian 16-bit position in the
// table (modulo its size) and the byte's new value. The router is built and
// routes twice between fixed points, building each route. Every failure is a
// Result of its own; an intact table gives both routes.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/routes/Route.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "support/HierarchyTestSupport.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

// A map without its hierarchy table, the table, and two legs on it.
struct TMapKind {
    Testing::Zrm1Spec spec;
    uint16_t table = 0;
    Testing::Bytes tableBytes;
    std::array<std::pair<Point, Point>, 2> legs;
};

const std::vector<TMapKind>& MapKinds() {
    static const std::vector<TMapKind> kinds = [] {
        std::vector<TMapKind> out;
        const RouteProfile car(RouteProfileType::Car);
        const std::vector<std::string> profiles = {Testing::Zrm1ChProfileXml(car),
                                                   Testing::Zrm1ChProfileXml(Testing::ChShortestProfile())};
        {
            TMapKind town;
            town.spec = Testing::Zrm1TownSpec();
            town.table = Testing::KZrm1HierarchyTable;
            town.tableBytes = Testing::WriteZrm1WithHierarchy(town.spec, profiles, {}).table.bytes;
            using Testing::Town::At;
            town.legs = {{{At(203, -120), At(2035, -345)}, {At(800, -150), At(210, 190)}}};
            out.push_back(std::move(town));
        }
        const Testing::Zrm1ChGraph grid = Testing::ChGrid(4, 3, 17);
        const int32_t step = Testing::KChGridUnits;
        const std::pair<uint16_t, uint8_t> layouts[] = {{Testing::KZrm1StandAloneHierarchyTable, 4},
                                                        {Testing::KZrm1TiledHierarchyTable, 4},
                                                        {Testing::KZrm1TiledHierarchyTable, 5}};
        for (const auto& [table, width] : layouts) {
            TMapKind kind;
            kind.spec = Testing::ChEmptyMapSpec(width);
            kind.table = table;
            Testing::Zrm1ChTableSpec spec =
                Testing::ChTableSpec(grid, {car, Testing::ChShortestProfile()}, table, width, {});
            spec.mapNumber = 3;
            kind.tableBytes = Testing::EncodeZrm1HierarchyTable(spec).bytes;
            kind.legs = {{{Point(100, 50), Point(3 * step - 700, 2 * step - 30)},
                          {Point(2 * step, step / 2), Point(0, 2 * step)}}};
            out.push_back(std::move(kind));
        }
        return out;
    }();
    return kinds;
}

void Check(uint32_t code) { Fuzz::RequireOwnResult(code, "a damaged table gives a Result of its own"); }

RoutePoint PointAt(const Point& position) {
    RoutePoint point;
    point.Position = position;
    return point;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput || size < 1)
        return 0;
    Fuzz::TInput input(data, size);
    const std::vector<TMapKind>& kinds = MapKinds();
    const TMapKind& kind = kinds[input.Byte() % kinds.size()];
    bool intact = false;
    const Testing::Bytes table = Fuzz::DamagedTable(input, kind.tableBytes, intact);
    Testing::Zrm1Spec spec = kind.spec;
    spec.extraTables.emplace_back(kind.table, table);
    const Testing::Bytes map = Testing::WriteZrm1(spec).bytes;
    auto mapData = std::make_shared<CMapDataBaseArray>();
    const uint32_t opened = ResultOf([&] {
        mapData->push_back(
            std::make_shared<CType1MapDataBase>(std::make_unique<MemoryInputStream>(map.data(), map.size())));
    });
    Check(opened);
    if (opened != Result::Success)
        return 0;
    std::unique_ptr<Router::CContractionHierarchyRouter> router;
    const uint32_t made = ResultOf([&] {
        router = std::make_unique<Router::CContractionHierarchyRouter>(Testing::MapOverDataBases(mapData), mapData,
                                                                       RouteTableKind(kind.table));
    });
    Check(made);
    Fuzz::Require(!intact || made == Result::Success, "an intact table makes a router");
    if (made != Result::Success)
        return 0;
    for (size_t i = 0; i < kind.legs.size(); ++i) {
        const uint32_t routed = ResultOf([&] {
            router->SetBuiltInProfile(int32_t(i % router->BuiltInProfileCount()));
            uint64_t cost = 0;
            router->CreateRoute(PointAt(kind.legs[i].first), PointAt(kind.legs[i].second),
                                Router::LegAttachment::NearestPoint, &cost, nullptr);
            const std::unique_ptr<Route> route = router->CreateRouteObject();
            Fuzz::Require(!intact || !route->Segments.empty(), "an intact table gives a route");
        });
        Check(routed);
        Fuzz::Require(!intact || routed == Result::Success, "an intact table is routed");
    }
    return 0;
}
