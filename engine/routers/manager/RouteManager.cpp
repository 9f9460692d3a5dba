/*
 * Turns route requests into routes on one worker thread or on the caller's own, through a single
 * router made on first use. Queued jobs go from Work through Run into CreateRoute, which direct
 * callers enter too. There the router is made if needed, given the job's profile and asked for one
 * leg per pair of neighbouring points. The private steps below CreateRoute use m_router without
 * locking, so their caller must hold m_routerMutex. Failures travel as thrown Result values, which
 * Run turns into callback codes for queued jobs.
 */
#include "routers/manager/RouteManager.h"

#include "geometry/shapes/Outline.h"
#include "mapdata/routes/Route.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouterFactory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <utility>

namespace ZandrivelCore {

namespace {

// The wait before the first route, so that a map opened a moment ago can finish loading.
constexpr std::chrono::milliseconds KFirstRouteWait{100};
// The arrival direction is measured over at least 10 m of the route path.
constexpr int64_t KArrivalLookBackSquared = 320 * 320;

// Replaces an empty maker, whose call would throw std::bad_function_call and be reported by Run as
// General instead of Unimplemented.
std::unique_ptr<Router::CRouter> MakeNoRouter(const RouteDataSelection&, const std::shared_ptr<CMap>&) {
    throw Result(Result::Unimplemented);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The direction in which the route path arrives at its last point, over at
// least the look-back distance when the path is that long.
Point ArrivalHeading(const OnCurveContour& path) {
    // The path must have a point, or count - 1 wraps around; RouteThroughPoints asks only for
    // paths with at least two.
    const size_t count = path.PointCount();
    const Point last = path.Point(count - 1);
    size_t index = count - 1;
    // Walks back from the end to the first point far enough away. An offset of 192 by 256 gives
    // 36864 + 65536 = 102400, exactly the limit, and stops the walk. On a shorter path the index
    // reaches 0 and the first point serves.
    while (index > 0) {
        --index;
        const Point point = path.Point(index);
        // Widened before the arithmetic because the square of a difference above 46340 no longer
        // fits in a signed 32-bit integer.
        const int64_t dx = int64_t(last.x) - point.x;
        const int64_t dy = int64_t(last.y) - point.y;
        if (dx * dx + dy * dy >= KArrivalLookBackSquared)
            break;
    }
    const Point from = path.Point(index);
    return Point{last.x - from.x, last.y - from.y};
}

// A counter added to RouteStatistics must be added here too, or a route's total keeps its initial
// value.
void AddCounters(RouteStatistics& total, const RouteStatistics& leg) {
    total.SearchSeconds += leg.SearchSeconds;
    total.RouteBuildingSeconds += leg.RouteBuildingSeconds;
    total.NodeRequests += leg.NodeRequests;
    total.NodeReads += leg.NodeReads;
    total.ArcRequests += leg.ArcRequests;
    total.ArcReads += leg.ArcReads;
}

} // namespace

CRouteManager::CRouteManager(std::shared_ptr<CMap> map, RouterType requestedType, RouterMaker maker)
    : m_map(std::move(map)), m_requestedType(requestedType),
      m_maker(maker ? std::move(maker) : RouterMaker(MakeNoRouter)), m_worker([this] { Work(); }) {}

CRouteManager::~CRouteManager() {
    {
        // Set under the mutex because the worker tests the flag under it: otherwise the
        // notification could fall between its test and its wait, and join would never return.
        std::lock_guard lock(m_queueMutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void CRouteManager::QueueRouteJob(const RouteRequest& request, RouteCallback callback, PendingJobs pending,
                                  JobReplacement replacement) {
    RouteJob job;
    // Assigns only the request part of the job; the callback and replacement rule are set
    // separately.
    static_cast<RouteRequest&>(job) = request;
    job.Callback = std::move(callback);
    job.Replacement = replacement;
    {
        std::lock_guard lock(m_queueMutex);
        // Runs before the new job is added, so a replaceable job does not remove itself. The
        // running job has already left the queue and is unaffected; dropped jobs get no callback.
        if (pending == PendingJobs::DropReplaceable)
            std::erase_if(m_queue,
                          [](const RouteJob& queued) { return queued.Replacement == JobReplacement::Replaceable; });
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CRouteManager::QueueCreateRouterJob() {
    if (m_hasRouter.load())
        return;
    {
        std::lock_guard lock(m_queueMutex);
        // A default job has no points, which CreateRoute takes as a wish for the router alone. It
        // is Kept, so later route jobs do not drop it, and a second one queued meanwhile finds the
        // router made and does nothing.
        m_queue.emplace_back();
    }
    m_wake.notify_one();
}

void CRouteManager::Work() {
    std::unique_lock lock(m_queueMutex);
    for (;;) {
        if (m_stop)
            return;
        if (m_queue.empty()) {
            // Going round the loop again tests both the stop flag and the queue, which also covers
            // spurious wake-ups.
            m_wake.wait(lock);
            continue;
        }
        RouteJob job = std::move(m_queue.front());
        m_queue.pop_front();
        // Released while the job runs, so that other threads, and the job's own callback, can
        // queue more work without blocking on this mutex.
        lock.unlock();
        Run(job);
        lock.lock();
    }
}

void CRouteManager::Run(RouteJob& job) {
    Result code(Result::Success);
    std::unique_ptr<Route> route;
    try {
        route = CreateRoute(job, nullptr);
    } catch (const Result& failure) {
        code = failure;
    } catch (const std::bad_alloc&) {
        code = Result(Result::NoMemory);
    } catch (...) {
        code = Result(Result::General);
    }
    // A job without points reports only failures. The call is outside the try block, so an
    // exception from the callback would leave the thread and end the process.
    if (job.Callback && (code.Code() != Result::Success || !job.Points.empty()))
        job.Callback(code, std::move(route));
}

std::unique_ptr<Route> CRouteManager::CreateRoute(const RouteJob& job, RouteStatistics* statistics) {
    // Sleeps before taking the router mutex, so that the wait holds up no other caller. Each call
    // waits until some attempt has made a router.
    if (!m_hasRouter.load())
        std::this_thread::sleep_for(KFirstRouteWait);
    std::lock_guard lock(m_routerMutex);
    if (job.Points.empty()) {
        CreateRouter();
        return nullptr;
    }
    PrepareRouter(job.Profile, job.ProfileIndex);
    if (statistics)
        *statistics = RouteStatistics{};
    // The order search routes its trial legs without statistics, so the counters cover only the
    // final pass over the best order.
    if (job.BestOrder)
        return OptimizeWaypointOrder(job, statistics);
    return RouteThroughPoints(job, statistics);
}

void CRouteManager::CreateRouter() {
    // A failed attempt leaves m_router empty, so the next job tries again.
    if (m_router)
        return;
    // The map's array is read once: the selection keeps it, so that the router
    // is made from the data bases chosen even when a map is added meanwhile.
    const RouteDataSelection selection = m_map ? ChooseRouteData(*m_map, m_requestedType) : RouteDataSelection{};
    if (selection.DataBases.empty())
        throw Result(Result::NoRouteData);
    std::unique_ptr<Router::CRouter> router = m_maker(selection, m_map);
    if (!router)
        throw Result(Result::Unimplemented);
    router->SetLocale(m_locale);
    router->SetRangeRouterMaker(MakeRangeRouter);
    m_actualType.store(router->Type());
    m_router = std::move(router);
    // Set last, so that a thread that sees true also finds the actual type stored.
    m_hasRouter.store(true);
}

void CRouteManager::PrepareRouter(const RouteProfile& profile, int32_t profileIndex) {
    CreateRouter();
    // Such a router ignores the profile passed in; the index alone selects among its stored ones.
    if (!m_router->AcceptsAnyProfile()) {
        m_router->SetBuiltInProfile(profileIndex);
        return;
    }
    // Skips compiling when consecutive jobs share a profile; a changed profile must be compiled
    // before routing.
    if (profile == m_router->Profile())
        return;
    m_router->Profile() = profile;
    m_router->CompileProfile();
}

std::unique_ptr<Route> CRouteManager::RouteThroughPoints(const RouteJob& job, RouteStatistics* statistics) {
    if (job.Points.size() < 2)
        throw Result(Result::InvalidArgument);
    const Router::LegAttachment attachment =
        job.RouterOption ? Router::LegAttachment::Nodes : Router::LegAttachment::NearestPoint;
    RouteStatistics total;
    std::unique_ptr<Route> route;
    RoutePoint start = job.Points.front();
    for (size_t i = 1; i < job.Points.size(); ++i) {
        const RoutePoint& end = job.Points[i];
        RouteStatistics leg;
        auto clock = std::chrono::steady_clock::now();
        m_router->CreateRoute(start, end, attachment, nullptr, &leg);
        leg.SearchSeconds = SecondsSince(clock);
        clock = std::chrono::steady_clock::now();
        // For points A, B and C, leg A-B creates the route object and leg B-C is passed the same
        // object through MakeRoute.
        if (!route)
            route = m_router->CreateRouteObject();
        else
            m_router->MakeRoute(*route);
        leg.RouteBuildingSeconds = SecondsSince(clock);
        AddCounters(total, leg);
        start = end;
        const bool last = i + 1 == job.Points.size();
        // Carries the arrival direction into the next leg unless the request gives that point a
        // heading. A path ending in (1000, 0), (1400, 0) gives the next start the heading (400,
        // 0).
        if (job.KeepArrivalDirection && end.HeadingVector == Point{0, 0} && route->Path.PointCount() > 1 && !last)
            start.HeadingVector = ArrivalHeading(route->Path);
    }
    m_router->ResetSearch();
    if (statistics)
        *statistics = total;
    return route;
}

void CRouteManager::RangeOutline(Outline& outline, const RouteProfile& profile, int32_t profileIndex,
                                 const Point& start, double limit, RangeLimit kind) {
    // Written as a negation so that NaN is rejected as well.
    if (!(limit > 0))
        throw Result(Result::InvalidArgument);
    std::lock_guard lock(m_routerMutex);
    // A reachable area is what can be reached in the time, whatever the
    // roads' appeal, or within the distance.
    const auto applyRangeRules = [kind](RouteProfile& rules) {
        if (kind == RangeLimit::Time) {
            rules.Bonus.fill(0);
            rules.GradientBonus.fill(0);
            rules.Shortest = false;
        } else {
            rules.Shortest = true;
        }
    };
    RouteProfile copy = profile;
    applyRangeRules(copy);
    // The altered copy stays in a router that accepts any profile; the next job's comparison in
    // PrepareRouter notices the difference and recompiles.
    PrepareRouter(copy, profileIndex);
    if (kind == RangeLimit::Time)
        limit = std::floor(limit * KCostUnitsPerSecond + 0.5);
    // A router that takes only stored profiles has dropped the copy for its
    // stored one; the base's range router must read the limit under that
    // one with the same rules, or metres would be read as cost units.
    RouteProfile inUse = copy;
    if (!m_router->AcceptsAnyProfile()) {
        // The clamp keeps a negative index from becoming a huge size_t.
        const RouteProfile* stored = m_router->BuiltInProfile(size_t(std::max(m_router->BuiltInProfileIndex(), 0)));
        inUse = stored ? *stored : m_router->Profile();
        applyRangeRules(inUse);
    }
    m_router->SetRangeProfile(inUse);
    // Converting a double beyond the uint32_t range is undefined, so 5e9 becomes 4294967295. The
    // cast drops fractions: 250.9 metres become 250.
    const double capped = limit < 4294967295.0 ? limit : 4294967295.0;
    m_router->RangeOutline(outline, start, uint32_t(capped));
}

void CRouteManager::SetLocale(const char* locale) {
    // Waits for a calculation in progress, so the language never changes within a route.
    std::lock_guard lock(m_routerMutex);
    m_locale = locale ? locale : "";
    if (m_router)
        m_router->SetLocale(m_locale);
}

} // namespace ZandrivelCore
