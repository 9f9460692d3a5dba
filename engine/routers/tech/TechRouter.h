#pragma once

#include "routers/hierarchy/StoredHierarchyRouter.h"
#include "routers/tech/TechRouterForProfile.h"
#include "routers/tech/TechTables.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore::Router {

// The router over the turn-expanded contraction hierarchy (table 15 or 17)
// of its map data bases, with the stored profiles as its only profiles: it
// reads the tables' headers and profile records once and passes routing on
// to a router for the profile in use, replaced whenever another is chosen.
class CTECHRouter final : public TStoredHierarchyRouter<TechDataBaseEntry, CTECHRouterForProfile> {
public:
    // The data bases that carry the table, the first the main one; the cache
    // options bound the node and arc records each profile's router keeps read.
    // Result::InvalidArgument without any, Result::Unimplemented for one
    // without the table or with whole-unit points, Result::UnsupportedVersion
    // for a table of a later version, Result::Corrupt for a broken record
    // chain, Result::NotFound without a stored profile.
    CTECHRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData, RouteTableKind table,
                const TechCacheOptions& cache = {});
    ~CTECHRouter() override;

    RouterType Type() const override { return RouterType::TECH; }
    std::vector<RouteCostCell> RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                              const LocationMatchParam& toMatch) override;

private:
    std::unique_ptr<CTECHRouterForProfile> NewForProfile(size_t index, uint32_t bitCount) override;

    TechCacheOptions m_cache;
};

} // namespace ZandrivelCore::Router
