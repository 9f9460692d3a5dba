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

#include "fuzz/DamagedRouteTable.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "support/HierarchyTestSupport.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace ZandrivelCore;

namespace {

const std::vector<Fuzz::TRouteTableMapKind>& MapKinds() {
    static const std::vector<Fuzz::TRouteTableMapKind> kinds = [] {
        std::vector<Fuzz::TRouteTableMapKind> out;
        const RouteProfile car(RouteProfileType::Car);
        const std::vector<std::string> profiles = {Testing::Zrm1ChProfileXml(car),
                                                   Testing::Zrm1ChProfileXml(Testing::ChShortestProfile())};
        {
            Fuzz::TRouteTableMapKind town;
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
            Fuzz::TRouteTableMapKind kind;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return Fuzz::RouteOnDamagedTable<Router::CContractionHierarchyRouter>(data, size, MapKinds(),
                                                                          Fuzz::TCostTableRun::Skip);
}
