// Routing on a map whose turn-expanded contraction-hierarchy table is
// damaged or replaced. The first input byte picks the table: 0 table 15 of
// the synthetic town's own roads, 1 table 15 of a generated turn graph with
// search spaces, 2 and 3 table 17 (position width 4 and 5) of the same graph,
// each laid out by the test-only writer as the last table of its map. The
// rest damages the table as Fuzz::DamagedTable reads it. The router is built,
// routes twice between fixed points, building each route, and makes a 2 x 2
// cost table. Every failure is a Result of its own; an intact table gives
// both routes.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/routes/Route.h"
#include "routers/tech/TechRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/TechTestSupport.h"
#include "support/zrm1/Zrm1TechWriter.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace ZandrivelCore;

namespace {

constexpr size_t KTechMaxInput = 64 * 1024;

// A map without its table, the table, and two legs on it.
struct TTechMapKind {
    Testing::Zrm1Spec spec;
    uint16_t table = 0;
    Testing::Bytes tableBytes;
    std::array<std::pair<Point, Point>, 2> legs;
};

const std::vector<TTechMapKind>& TechMapKinds() {
    static const std::vector<TTechMapKind> kinds = [] {
        std::vector<TTechMapKind> out;
        const RouteProfile car(RouteProfileType::Car);
        {
            TTechMapKind town;
            town.spec = Testing::Zrm1TownSpec();
            town.table = Testing::KZrm1TechTable;
            town.tableBytes =
                Testing::WriteZrm1WithTech(town.spec, {Testing::Zrm1ChProfileXml(car),
                                                       Testing::Zrm1ChProfileXml(Testing::ChShortestProfile())})
                    .table.bytes;
            using Testing::Town::At;
            town.legs = {{{At(203, -120), At(2035, -345)}, {At(800, -150), At(210, 190)}}};
            out.push_back(std::move(town));
        }
        const Testing::Zrm1TechGraph grid = Testing::TechGrid(4, 3, 17);
        const int32_t step = Testing::KChGridUnits;
        const std::pair<uint16_t, uint8_t> layouts[] = {
            {Testing::KZrm1TechTable, 4}, {Testing::KZrm1TiledTechTable, 4}, {Testing::KZrm1TiledTechTable, 5}};
        for (const auto& [table, width] : layouts) {
            TTechMapKind kind;
            kind.spec = Testing::ChEmptyMapSpec(width);
            kind.table = table;
            Testing::Zrm1TechTableSpec spec = Testing::TechTableSpec(grid, table, width);
            spec.mapNumber = 3;
            kind.tableBytes = Testing::EncodeZrm1TechTable(spec).bytes;
            kind.legs = {{{Point(step / 2, 50), Point(3 * step - 30, step + step / 3)},
                          {Point(2 * step, step / 2), Point(step / 2, 2 * step)}}};
            out.push_back(std::move(kind));
        }
        return out;
    }();
    return kinds;
}

void CheckTech(uint32_t code) { Fuzz::RequireOwnResult(code, "a damaged table gives a Result of its own"); }

RoutePoint TechFuzzPoint(const Point& position) {
    RoutePoint point;
    point.Position = position;
    return point;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KTechMaxInput || size < 1)
        return 0;
    Fuzz::TInput input(data, size);
    const std::vector<TTechMapKind>& kinds = TechMapKinds();
    const TTechMapKind& kind = kinds[input.Byte() % kinds.size()];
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
    CheckTech(opened);
    if (opened != Result::Success)
        return 0;
    std::unique_ptr<Router::CTECHRouter> router;
    const uint32_t made = ResultOf([&] {
        router = std::make_unique<Router::CTECHRouter>(Testing::MapOverDataBases(mapData), mapData,
                                                       RouteTableKind(kind.table));
    });
    CheckTech(made);
    Fuzz::Require(!intact || made == Result::Success, "an intact table makes a router");
    if (made != Result::Success)
        return 0;
    for (size_t i = 0; i < kind.legs.size(); ++i) {
        const uint32_t routed = ResultOf([&] {
            router->SetBuiltInProfile(int32_t(i % router->BuiltInProfileCount()));
            uint64_t cost = 0;
            router->CreateRoute(TechFuzzPoint(kind.legs[i].first), TechFuzzPoint(kind.legs[i].second),
                                Router::LegAttachment::NearestPoint, &cost, nullptr);
            const std::unique_ptr<Route> route = router->CreateRouteObject();
            Fuzz::Require(!intact || !route->Segments.empty(), "an intact table gives a route");
        });
        CheckTech(routed);
        Fuzz::Require(!intact || routed == Result::Success, "an intact table is routed");
    }
    const uint32_t tabled = ResultOf([&] {
        const std::vector<Point> points = {kind.legs[0].first, kind.legs[1].second};
        router->RouteCostTable(points, points, LocationMatchParam());
    });
    CheckTech(tabled);
    return 0;
}
