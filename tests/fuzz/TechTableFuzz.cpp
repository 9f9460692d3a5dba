// Routing on a map whose turn-expanded contraction-hierarchy table is
// damaged or replaced. The first input byte picks the table: 0 table 15 of
// the synthetic town's own roads, 1 table 15 of a generated turn graph with
// search spaces, 2 and 3 table 17 (position width 4 and 5) of the same graph,
// each laid out by the test-only writer as the last table of its map. The
// rest damages the table as Fuzz::DamagedTable reads it. The router is built,
// routes twice between fixed points, building each route, and makes a 2 x 2
// cost table. Every failure is a Result of its own; an intact table gives
// both routes.

#include "fuzz/DamagedRouteTable.h"
#include "routers/tech/TechRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/TechTestSupport.h"
#include "support/zrm1/Zrm1TechWriter.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

using namespace ZandrivelCore;

namespace {

const std::vector<Fuzz::TRouteTableMapKind>& TechMapKinds() {
    static const std::vector<Fuzz::TRouteTableMapKind> kinds = [] {
        std::vector<Fuzz::TRouteTableMapKind> out;
        const RouteProfile car(RouteProfileType::Car);
        {
            Fuzz::TRouteTableMapKind town;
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
            Fuzz::TRouteTableMapKind kind;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return Fuzz::RouteOnDamagedTable<Router::CTECHRouter>(data, size, TechMapKinds(), Fuzz::TCostTableRun::Make);
}
