#pragma once

#include "foundation/core/Result.h"
#include "geometry/shapes/Point.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/routes/RouteRequest.h"
#include "routers/manager/RouteJobTypes.h"
#include "routing/router/RouteDataSelection.h"
#include "routing/router/RouteStatistics.h"
#include "routing/router/Router.h"
#include "routing/router/RouterType.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ZandrivelCore {

class CMap;
class Outline;
class Route;

// Whether a later job queued with PendingJobs::DropReplaceable removes this one.
enum class JobReplacement {
    Kept,
    Replaceable,
};

// A route request with what to do with its outcome.
struct RouteJob : RouteRequest {
    RouteCallback Callback;
    JobReplacement Replacement = JobReplacement::Kept;
};

// Owns the router of a navigator, made on first need from the route data of
// the shared map's open data bases, and runs route jobs on a worker thread of
// its own. The router mutex covers each whole calculation; the queue mutex
// only the queue; the two are never held together, and callbacks run under
// neither.
class CRouteManager {
public:
    // Starts the worker; a thread that cannot start is a system error. An empty
    // maker makes no router kind at all, and a null map has no route data.
    CRouteManager(std::shared_ptr<CMap> map, RouterType requestedType, RouterMaker maker = {});
    // Waits for the running job and its callback, drops the queued ones without
    // calling them. Must not run on the worker thread (inside a callback).
    ~CRouteManager();
    CRouteManager(const CRouteManager&) = delete;
    CRouteManager& operator=(const CRouteManager&) = delete;

    // Queues a copy of the request with the callback, first dropping the
    // waiting replaceable jobs when asked; returns at once.
    void QueueRouteJob(const RouteRequest& request, RouteCallback callback, PendingJobs pending,
                       JobReplacement replacement);
    // Queues the making of the router with the car profile, unless one exists.
    void QueueCreateRouterJob();
    // The route of the job on the calling thread, or null for a job without
    // points (which only makes the router). Throws the failure's Result.
    std::unique_ptr<Route> CreateRoute(const RouteJob& job, RouteStatistics* statistics);
    // The outline of the area reachable from the start within seconds or
    // metres under a copy of the profile; Result::InvalidArgument for a limit
    // not above 0.
    void RangeOutline(Outline& outline, const RouteProfile& profile, int32_t profileIndex, const Point& start,
                      double limit, RangeLimit kind);
    // Stores the language code for road names (null: none) and hands it to the router.
    void SetLocale(const char* locale);
    // The kind of the router in use; RouterType::Default before there is one.
    RouterType ActualType() const noexcept { return m_actualType.load(); }

private:
    void Work();
    void Run(RouteJob& job);
    void CreateRouter();
    void PrepareRouter(const RouteProfile& profile, int32_t profileIndex);
    std::unique_ptr<Route> RouteThroughPoints(const RouteJob& job, RouteStatistics* statistics);
    std::unique_ptr<Route> OptimizeWaypointOrder(const RouteJob& job, RouteStatistics* statistics);

    std::shared_ptr<CMap> m_map;
    std::string m_locale;
    std::unique_ptr<Router::CRouter> m_router;
    // Read without the router mutex to decide the first wait and whether a
    // create-router job is needed; set under it.
    std::atomic<bool> m_hasRouter{false};
    std::mutex m_routerMutex;
    RouterType m_requestedType;
    std::atomic<RouterType> m_actualType{RouterType::Default};
    RouterMaker m_maker;
    std::deque<RouteJob> m_queue;
    std::mutex m_queueMutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    // Last, so that it starts after every member it uses is ready.
    std::thread m_worker;
};

} // namespace ZandrivelCore
