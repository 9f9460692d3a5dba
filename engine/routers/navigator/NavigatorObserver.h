#pragma once

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class Route;
struct NavigatorTurn;
enum class NavigationState : uint32_t;

// Hears what a navigator decides. Every call but OnRouteReady comes on the
// thread that drives the navigator, from inside its operations.
class MNavigatorObserver {
public:
    virtual ~MNavigatorObserver() = default;

    // Another route became current; an empty route (no segments) counts.
    virtual void OnRoute(const std::shared_ptr<const Route>& route) = 0;
    // A route calculated in the background is ready; comes on the route
    // manager's worker thread. Returns whether one was already waiting.
    virtual bool OnRouteReady() = 0;
    // The next turns, with the metres and seconds left to the end of the route.
    virtual void OnTurn(const NavigatorTurn& first, const NavigatorTurn* second, const NavigatorTurn* continuation,
                        double remainingDistance, double remainingTime) = 0;
    // The navigation state changed.
    virtual void OnNavigationState(NavigationState state) = 0;
};

} // namespace ZandrivelCore
