#pragma once

#include "foundation/core/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include <QEvent>

class MapForm;

namespace ZandrivelCore {
class Route;
}

// Posted to a map view when a routing result waits for it; carries no data.
constexpr QEvent::Type KRouteReadyEvent = QEvent::User;

// Where the routing thread leaves a result for a map view. The routing
// callback holds it by shared pointer, so a result that arrives after the
// view has gone finds the view pointer cleared and stops there: the retired
// navigator of a destroyed framework may still be finishing a route.
struct RouteHandOver {
    // Guards everything below except ready.
    std::mutex mutex;
    // Null once the view is being destroyed.
    MapForm* view = nullptr;
    // A result waits; read without the lock to drop stale events.
    std::atomic<bool> ready{false};
    std::shared_ptr<const ZandrivelCore::Route> route;
    uint32_t error = ZandrivelCore::Result::Success;
};

// The iterations of a best-order search through the route points: their
// number squared, kept between 16 and 256.
int32_t BestOrderIterations(size_t routePointCount);
