#pragma once

#include "api/framework/Framework.h"
#include "api/framework/TravelledTrack.h"
#include "api/route/RouteCoordSet.h"
#include "mapdata/instructions/NavigationState.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/manager/RouteJobTypes.h"
#include "routers/navigator/Navigator.h"
#include "routing/router/RouterType.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

// What a framework keeps for routing, the route it shows and navigation: the
// navigator made on first need, the built-in profiles of its router type, the
// ids of the route objects in the built-in writable map, the navigator's last
// reports and the settings of following a position. The framework owns one
// and runs its routing calls over it.
struct TRouteSession {
    RouterType routerType = RouterType::Default;
    RouterMaker routerMaker;
    // Its routing thread is joined when it is destroyed.
    std::unique_ptr<CNavigator> navigator;
    std::vector<RouteProfile> builtInProfiles;
    bool builtInProfilesLoaded = false;
    RouteObjectIds routeObjects;
    // Written by the routing thread without a lock.
    std::atomic<uint8_t> routeChanged{0};
    // First, second and continuation turn.
    NavigatorTurn turns[3];
    ZandrivelCore::NavigationState navigationState = ZandrivelCore::NavigationState::None;
    NavigatorSettings navigatorSettings;
    LocationMatchParam defaultMatchParam;
    RouteProfile routeProfile{RouteProfileType::Car};
    bool metricUnits = true;
    // Bits: 1 centre, 2 heading, 4 scale from speed.
    int32_t followMode = Framework::KDefaultFollowMode;
    // The smallest scale, the scales at 20 and 80 km/h and the largest scale.
    double speedScales[4] = {2000, 2000, 8000, 1000000};
    // Where a followed position is shown, as fractions of the display from its centre.
    double navigationOffset[2] = {0, 0};
    // The objects in layer "nearby".
    std::vector<uint64_t> warningIds;
    Framework::TrackRecording trackRecording = Framework::TrackRecording::Off;
    Framework::TrackDisplay trackDisplay = Framework::TrackDisplay::Hidden;
    // The object in layer "track"; 0 for none.
    uint64_t trackId = 0;
    TravelledTrack track;

    // Empties the three turn records.
    void ClearTurns() noexcept;
};

} // namespace ZandrivelCore
