/*
 * Fits the stored-hierarchy base class to this table format: it supplies the header reader run on
 * the data base entries, and builds each profile's router over those same entries with the same
 * cache limits.
 */
#include "routers/tech/TechRouter.h"

#include "mapdata/db/MapMetaData.h"

namespace ZandrivelCore::Router {

CTECHRouter::CTECHRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                         RouteTableKind table, const TechCacheOptions& cache)
    : TStoredHierarchyRouter(std::move(map), std::move(mapData), table,
                             RouteTableKind::TiledTurnExpandedContractionHierarchy,
                             [table](TechDataBaseEntry& entry) {
                                 ReadTechHeader(*entry.Stream, table, entry);
                                 return entry.Group;
                             }),
      m_cache(cache) {
    // This has to wait for the constructor body: inside the base constructor NewForProfile would
    // not yet dispatch to this class, and m_cache would still be unset.
    MakeForProfile(0);
}

CTECHRouter::~CTECHRouter() = default;

std::unique_ptr<CTECHRouterForProfile> CTECHRouter::NewForProfile(size_t index, uint32_t bitCount) {
    return std::make_unique<CTECHRouterForProfile>(Map(), MapData(), Entries(), index, bitCount, m_cache);
}

std::vector<RouteCostCell> CTECHRouter::RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                                       const LocationMatchParam& toMatch) {
    return ForProfile().RouteCostTable(from, to, toMatch);
}

} // namespace ZandrivelCore::Router
