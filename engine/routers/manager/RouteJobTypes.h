#pragma once

#include "mapdata/db/MapDataBaseArray.h"

#include <functional>
#include <memory>

namespace ZandrivelCore {

class CMap;
class Result;
class Route;
struct RouteDataSelection;
namespace Router {
class CRouter;
}

// Receives the outcome of a queued job on the worker thread: Result::Success
// with the route, or the failure code without one. Must not throw.
using RouteCallback = std::function<void(Result, std::unique_ptr<Route>)>;

// Makes the router for route data chosen from the shared map's data bases;
// throws Result::Unimplemented for a kind it cannot make.
using RouterMaker = std::function<std::unique_ptr<Router::CRouter>(const RouteDataSelection& selection,
                                                                   const std::shared_ptr<CMap>& map)>;

// What queuing a job does with the jobs still waiting.
enum class PendingJobs {
    Keep,
    DropReplaceable,
};

// Whether a reachable area's limit is seconds or metres.
enum class RangeLimit {
    Time,
    Distance,
};

} // namespace ZandrivelCore
