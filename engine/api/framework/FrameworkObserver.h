#pragma once

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class Route;
struct NavigatorTurn;
enum class NavigationState : uint32_t;

// Hears what changes in a framework: views, legends and the GPU renderer keep
// themselves in step with it. A framework holds its observers weakly, so an
// observer may go at any time without unregistering. Every call comes on the
// framework's own thread; an observer must not wait for that thread.
class MFrameworkObserver {
public:
    virtual ~MFrameworkObserver() = default;

    // The view moved, zoomed, rotated, tilted or was resized.
    virtual void OnViewChange() {}
    // The loaded maps or their contents changed.
    virtual void OnMapDataChange() {}
    // Style sheets, style variables, blend style, fonts, locale or route profile changed.
    virtual void OnStyleChange() {}
    // Layers were enabled or disabled, or three-dimensional buildings switched.
    virtual void OnLayerChange() {}
    // The notices (legend, turn instructions) changed.
    virtual void OnNoticeChange() {}
    // Another route became current (one without segments when it was deleted).
    virtual void OnRoute(const std::shared_ptr<const Route>&) {}
    // The navigator reported the next turns and what is left of the route.
    virtual void OnTurn(const NavigatorTurn&, const NavigatorTurn*, const NavigatorTurn*, double, double) {}
    // The navigator's state changed.
    virtual void OnNavigationState(NavigationState) {}
    // The framework is being destroyed; nothing of it has been released yet.
    virtual void OnFrameworkDestruction() {}
};

} // namespace ZandrivelCore
