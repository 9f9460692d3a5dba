#pragma once

#include "mapdata/routes/RouteProfile.h"
#include "routing/router/Router.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class Route;

// The router of an online map: each leg goes to the map's server as a route
// request, and the server's route becomes the router's last route. It
// reports the server's router kind as its own.
class OnlineRouter final : public Router::CRouter {
public:
    // Routes through the online data base, which must be one of the map
    // data's (they keep it alive), for the shared map (null for none); the map data's main data base gives the
    // projection of new routes. Result::InvalidArgument for a data base
    // that is not among them.
    OnlineRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                 const CMapDataBase& online);
    ~OnlineRouter() override;

    // The online data base's router kind.
    RouterType Type() const override;
    // Sends the leg with the profile in use and keeps the server's route;
    // the cost is always 0. The request's failures pass out and keep the
    // last route.
    void CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment, uint64_t* cost,
                     RouteStatistics* statistics) override;
    // Appends the last route as the next section; nothing without one.
    void MakeRoute(Route& route) override;
    // Result::Unimplemented.
    void MatchTrafficRoute(MWritableContour& contour, std::vector<Router::TArcKey>* arcs,
                           const Router::TrafficRouteCheck* check) override;
    // Drops the last route.
    void ResetSearch() override;
    // True for servers that route on road graphs (kinds 1 and 2).
    bool AcceptsAnyProfile() const override;
    // False.
    bool HasArcRegionTest() const override;
    // The online data base's route-data flag.
    bool UsesCrossTrafficTurnTime() const override;
    // The server's stored profiles, of which none are known here.
    size_t BuiltInProfileCount() const override;
    const RouteProfile* BuiltInProfile(size_t index) const override;
    // Result::NotFound for an index past the stored profiles.
    void SetBuiltInProfile(int32_t index) override;
    int32_t BuiltInProfileIndex() const override;
    // Result::Unimplemented: the roads reachable are the server's.
    void RangeOutline(Outline& outline, const Point& start, uint32_t limit) override;

private:
    std::shared_ptr<CMapDataBase> m_online;
    std::vector<RouteProfile> m_builtInProfiles;
    int32_t m_builtInProfileIndex = 0;
    std::unique_ptr<Route> m_lastRoute;
};

} // namespace ZandrivelCore
