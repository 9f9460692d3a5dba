#pragma once

#include "mapdata/routes/RouteProfile.h"
#include "routing/router/Router.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace ZandrivelCore {

class Route;

// The router that hands each leg to the outside directions service (version
// 5 replies) and builds the route from its reply, with the service's four
// profiles and road names in the router's locale. Routes only with a main
// data base, whose projection and settings it uses.
class MapboxRouter final : public Router::CRouter {
public:
    // The setting holding the service's base address, and its default.
    static constexpr const char* KAddressSetting = "mapbox/directions/address";
    static constexpr const char* KDefaultAddress = "https://api.mapbox.com/";

    // Routes for the shared map (null for none) over its data bases. The
    // access token goes with every request and nowhere else.
    MapboxRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData, std::string accessToken);
    ~MapboxRouter() override;

    // DirectionsService.
    RouterType Type() const override;
    // Asks the service for the leg and keeps its route; the attachment is not
    // used. Result::General without a main data base, Result::InvalidArgument
    // for a base address that is neither https nor loopback (nothing is
    // sent), Result::InternetIoError for a failed exchange or a status other
    // than 2xx, and the reply's codes (ParseDirectionsReply).
    void CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment, uint64_t* cost,
                     RouteStatistics* statistics) override;
    // Appends the last route as the next section.
    void MakeRoute(Route& route) override;
    // Result::Unimplemented.
    void MatchTrafficRoute(MWritableContour& contour, std::vector<Router::TArcKey>* arcs,
                           const Router::TrafficRouteCheck* check) override;
    // Empties the last route.
    void ResetSearch() override;
    // False: profiles are chosen by index.
    bool AcceptsAnyProfile() const override;
    // False.
    bool HasArcRegionTest() const override;
    // True.
    bool UsesCrossTrafficTurnTime() const override;
    // 4.
    size_t BuiltInProfileCount() const override;
    // The profile named for the service's profile, or null past the end.
    const RouteProfile* BuiltInProfile(size_t index) const override;
    // Makes the profile current and compiles it; the index in use changes
    // nothing, Result::NotFound outside 0 to 3 keeps the one in use.
    void SetBuiltInProfile(int32_t index) override;
    int32_t BuiltInProfileIndex() const override;

private:
    // The request target of a leg: base address, profile, positions in
    // degrees, locale, road distances, headings and the token, each encoded.
    std::string RequestAddress(const std::string& base, const RoutePoint& start, const RoutePoint& end) const;
    std::string BaseAddress() const;
    std::unique_ptr<Route> EmptyRoute() const;

    std::string m_accessToken;
    int32_t m_profileIndex = 0;
    std::array<RouteProfile, 4> m_profiles;
    std::unique_ptr<Route> m_route;
};

} // namespace ZandrivelCore
