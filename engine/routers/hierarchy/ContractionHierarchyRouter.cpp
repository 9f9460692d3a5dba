/*
 * Supplies what the contraction-hierarchy table needs on top of the shared stored-hierarchy base
 * class. The base class gets ReadChEntry, wrapped in a lambda with the table kind, to fill an
 * entry for a data base from its stream. NewForProfile then builds a router for one profile over
 * those entries, with the cache options kept here. Cost tables and connectivity checks end in
 * Result::Unimplemented.
 */
#include "routers/hierarchy/ContractionHierarchyRouter.h"

#include "foundation/core/Result.h"
#include "mapdata/db/MapMetaData.h"

namespace ZandrivelCore::Router {

namespace {

// Reads a table's header, where it has one, and profile records into the
// entry; the tiled header names the group.
uint32_t ReadChEntry(ChDataBaseEntry& entry, RouteTableKind table) {
    InputStream& stream = *entry.Stream;
    // A table without a header has its first profile record at its very start, and its group stays
    // 0. In a tiled table the header comes first and says where the records begin.
    int64_t first = entry.Table.start;
    uint32_t group = 0;
    if (table == RouteTableKind::TiledContractionHierarchy) {
        const ChTiledHeader header = ReadChTiledHeader(stream, entry.Table);
        group = header.Group;
        // Locate in the per-profile router compares this number with the top bits of an identifier
        // to find the data base.
        entry.MapNumber = header.MapNumber;
        entry.HeaderBytes[0] = header.HeaderBytes[0];
        entry.HeaderBytes[1] = header.HeaderBytes[1];
        first = header.FirstRecord;
    }
    entry.Profiles = ReadChProfileRecords(stream, first, entry.Table);
    return group;
}

} // namespace

CContractionHierarchyRouter::CContractionHierarchyRouter(std::shared_ptr<CMap> map,
                                                         std::shared_ptr<const CMapDataBaseArray> mapData,
                                                         RouteTableKind table, const ChCacheOptions& cache)
    : TStoredHierarchyRouter(std::move(map), std::move(mapData), table, RouteTableKind::TiledContractionHierarchy,
                             [table](ChDataBaseEntry& entry) { return ReadChEntry(entry, table); }),
      m_cache(cache) {
    // This has to wait for the constructor body: the override of NewForProfile is in force only
    // once the base class is built, and it uses m_cache, which is set after the base class.
    MakeForProfile(0);
}

CContractionHierarchyRouter::~CContractionHierarchyRouter() = default;

std::unique_ptr<CContractionHierarchyRouterForProfile> CContractionHierarchyRouter::NewForProfile(size_t index,
                                                                                                  uint32_t bitCount) {
    return std::make_unique<CContractionHierarchyRouterForProfile>(Map(), MapData(), Entries(), index, TableKind(),
                                                                   bitCount, m_cache);
}

std::vector<RouteCostCell> CContractionHierarchyRouter::RouteCostTable(const std::vector<Point>&,
                                                                       const std::vector<Point>&,
                                                                       const LocationMatchParam&) {
    throw Result(Result::Unimplemented);
}

bool CContractionHierarchyRouter::RoutePointsConnected(const std::vector<RoutePoint>&, std::vector<int32_t>*) {
    throw Result(Result::Unimplemented);
}

} // namespace ZandrivelCore::Router
