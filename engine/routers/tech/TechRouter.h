#pragma once

#include "routers/tech/TechRouterForProfile.h"
#include "routers/tech/TechTables.h"
#include "routing/router/Router.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore::Router {

// The router over the turn-expanded contraction hierarchy (table 15 or 17)
// of its map data bases, with the stored profiles as its only profiles: it
// reads the tables' headers and profile records once and passes routing on
// to a router for the profile in use, replaced whenever another is chosen.
class CTECHRouter final : public CRouter {
public:
    // The data bases that carry the table, the first the main one.
    // Result::InvalidArgument without any, Result::Unimplemented for one
    // without the table or with whole-unit points, Result::UnsupportedVersion
    // for a table of a later version, Result::Corrupt for a broken record
    // chain, Result::NotFound without a stored profile.
    CTECHRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData, RouteTableKind table);
    ~CTECHRouter() override;

    RouterType Type() const override { return RouterType::TECH; }
    void CreateRoute(const RoutePoint& start, const RoutePoint& end, LegAttachment attachment, uint64_t* cost,
                     RouteStatistics* statistics) override;
    void MakeRoute(Route& route) override;
    void MatchTrafficRoute(MWritableContour& contour, std::vector<TArcKey>* arcs,
                           const TrafficRouteCheck* check) override;
    void ResetSearch() override;
    bool AcceptsAnyProfile() const override { return false; }
    bool HasArcRegionTest() const override { return false; }
    bool UsesCrossTrafficTurnTime() const override;
    // The first map's stored profiles.
    size_t BuiltInProfileCount() const override;
    const RouteProfile* BuiltInProfile(size_t index) const override;
    // Keeps everything for the current index; Result::NotFound past the last
    // profile, the current one then staying.
    void SetBuiltInProfile(int32_t index) override;
    int32_t BuiltInProfileIndex() const override { return int32_t(m_profileIndex); }
    std::vector<RouteCostCell> RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                              const LocationMatchParam& toMatch) override;

    // The used maps' entries, in the order of the data bases.
    const std::vector<TechDataBaseEntry>& Entries() const noexcept { return m_entries; }
    // The group value of a joined set; 0 for table 15.
    uint32_t Group() const noexcept { return m_group; }
    // The router doing the work for the current profile.
    CTECHRouterForProfile& ForProfile() noexcept { return *m_forProfile; }

private:
    void MakeForProfile(size_t index);

    std::vector<TechDataBaseEntry> m_entries;
    std::unique_ptr<CTECHRouterForProfile> m_forProfile;
    size_t m_profileIndex = 0;
    RouteTableKind m_table;
    uint32_t m_version = 0;
    uint32_t m_group = 0;
};

} // namespace ZandrivelCore::Router
