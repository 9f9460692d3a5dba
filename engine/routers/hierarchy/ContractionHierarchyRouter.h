#pragma once

#include "routers/hierarchy/ContractionHierarchyRouterForProfile.h"
#include "routers/hierarchy/HierarchyTables.h"
#include "routers/hierarchy/StoredHierarchyRouter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore::Router {

// The router over the contraction-hierarchy table (11, 14 or 16) of its map
// data bases, with the stored profiles as its only profiles: it reads the
// tables' headers and profile records once and passes routing on to a
// router for the profile in use, replaced whenever another is chosen.
class CContractionHierarchyRouter final
    : public TStoredHierarchyRouter<ChDataBaseEntry, CContractionHierarchyRouterForProfile> {
public:
    // The data bases of the map chosen for the table, the first the main one.
    // Result::InvalidArgument without any, Result::Unimplemented for one
    // without the table or with whole-unit points, Result::UnknownDataFormat
    // for a record of a later version, Result::NotFound without a stored profile.
    CContractionHierarchyRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                                RouteTableKind table, const ChCacheOptions& cache = {});
    ~CContractionHierarchyRouter() override;

    RouterType Type() const override { return RouterType::StandardContractionHierarchy; }
    // Result::Unimplemented.
    std::vector<RouteCostCell> RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                              const LocationMatchParam& toMatch) override;
    // Result::Unimplemented.
    bool RoutePointsConnected(const std::vector<RoutePoint>& points, std::vector<int32_t>* groups) override;

private:
    std::unique_ptr<CContractionHierarchyRouterForProfile> NewForProfile(size_t index, uint32_t bitCount) override;

    ChCacheOptions m_cache;
};

} // namespace ZandrivelCore::Router
