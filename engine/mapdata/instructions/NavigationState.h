#pragma once

#include <cstdint>

namespace ZandrivelCore {

// What the navigator tells its observer about the traveller; also the kind of
// instruction a turn text is built for.
enum class NavigationState : uint32_t {
    // No route, or navigation is not enabled.
    None = 0,
    // A route but no position yet.
    NoPosition = 1,
    // On the route with turn information.
    Turn = 2,
    OffRoute = 3,
    // A new route is being calculated.
    Routing = 4,
    // A new route has been calculated.
    NewRoute = 5,
    // On the route but moving against it.
    TurnRound = 6,
    // On the route and less than 25 m from the destination or the end of the section.
    Arrival = 7,
    // The first position on a newly set route has been matched.
    Departure = 8,
};

} // namespace ZandrivelCore
