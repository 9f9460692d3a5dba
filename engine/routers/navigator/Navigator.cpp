/*
 * Swaps the current route, its request and the navigation state. Route changes meant for the
 * observer go through SetRoute and state changes through NotifyState, and both stay silent when
 * nothing differs. The constructor makes an empty route current, and later code reads m_route
 * without a null check, so null must never be stored there. DeleteRoute, UseRoute and
 * RouteThroughPoints also reset the navigation, because the match holds distances along the old
 * route.
 */
#include "routers/navigator/Navigator.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/Route.h"
#include "rendering/view/Map.h"
#include "routers/navigator/NavigatorObserver.h"
#include "routers/navigator/StateStore.h"
#include "routing/router/RouteDataSelection.h"

#include <algorithm>

namespace ZandrivelCore {

CNavigator::CNavigator(std::shared_ptr<CMap> map, std::shared_ptr<CMap> routingMap, RouterType requestedType,
                       RouterMaker maker)
    : m_map(std::move(map)), m_routingMap(std::move(routingMap)), m_warnings(std::make_shared<StateStore>()) {
    m_routeManager = std::make_unique<CRouteManager>(m_routingMap, requestedType, std::move(maker));
    // The observer is still null here, so the first empty route is set without a call.
    NewEmptyRoute();
}

CNavigator::~CNavigator() {
    // A background route's callback writes the routing result: the worker is
    // joined before the members it writes go.
    m_routeManager.reset();
}

void CNavigator::SetLocale(const char* locale) {
    // A std::string cannot be assigned a null pointer; null becomes the empty string, which
    // ReportTurns turns back into null.
    m_locale = locale ? locale : "";
    m_routeManager->SetLocale(locale);
}

std::vector<RouteProfile> CNavigator::BuiltInProfiles(const CMap& map, RouterType type) {
    std::vector<RouteProfile> profiles;
    const RouteDataSelection selection = ChooseRouteData(map, type);
    if (selection.DataBases.empty())
        return profiles;
    for (const std::shared_ptr<const RouteProfile>& profile : selection.DataBases.front()->RouteProfiles())
        if (profile)
            profiles.push_back(*profile);
    return profiles;
}

std::shared_ptr<const Route> CNavigator::GetRoute() const { return m_route->Segments.empty() ? nullptr : m_route; }

void CNavigator::NewEmptyRoute() {
    const std::shared_ptr<CMapDataBase> main = m_map->MainDataBase();
    // A new object never equals the current pointer, so the observer is told even when one empty
    // route follows another. Without a main database the route gets a null projection.
    SetRoute(std::make_shared<const Route>(m_request.Profile, main ? main->GetProjection() : nullptr));
}

void CNavigator::SetRoute(std::shared_ptr<const Route> route) {
    // Compares the pointers, not the contents: an equal route in another object counts as a new
    // one.
    if (route == m_route)
        return;
    m_route = std::move(route);
    if (MNavigatorObserver* observer = Observer())
        observer->OnRoute(m_route);
}

void CNavigator::DeleteRoute() {
    m_request.Points.clear();
    // The route must be emptied before the reset, which chooses between None and NoPosition by its
    // segments.
    NewEmptyRoute();
    ResetNavigation();
}

void CNavigator::UseRoute(std::shared_ptr<const Route> route) {
    if (!route || route->Segments.empty())
        throw Result(Result::InvalidArgument);
    std::vector<RoutePoint> points;
    for (const Point& waypoint : route->Waypoints()) {
        RoutePoint point;
        point.Position = waypoint;
        points.push_back(point);
    }
    // Stored before SetRoute, so an observer that asks for the route points during OnRoute gets
    // those of the new route.
    m_request.Points = std::move(points);
    SetRoute(std::move(route));
    ResetNavigation();
}

void CNavigator::RouteThroughPoints() {
    if (m_request.Points.size() < 2)
        throw Result(Result::NoRoute);
    // Happens before the calculation, so a failure keeps the old route but not its match or the
    // stored fix.
    ResetNavigation();
    RouteJob job;
    static_cast<RouteRequest&>(job) = m_request;
    std::unique_ptr<Route> route = m_routeManager->CreateRoute(job, nullptr);
    if (!route)
        throw Result(Result::NoRoute);
    // Made current quietly: the caller shows the reversed route itself.
    m_route = std::move(route);
}

void CNavigator::ReverseRoutePoints() {
    std::reverse(m_request.Points.begin(), m_request.Points.end());
    RouteThroughPoints();
}

void CNavigator::StartRouting(const RouteRequest& request, RouteCallback callback, PendingJobs pending) {
    m_routeManager->QueueRouteJob(request, std::move(callback), pending, JobReplacement::Replaceable);
}

void CNavigator::ResetNavigation() {
    m_section = -1;
    m_lastFix = NavigationFix();
    m_lastFixMapPosition = Point();
    m_fixStored = false;
    m_warnings->Clear();
    m_routeMatch = RoutePosition();
    m_lastOnRouteTime = 0;
    // Comes last, so an observer that queries the navigator from the call finds the cleared
    // values.
    NotifyState(m_route->Segments.empty() ? NavigationState::None : NavigationState::NoPosition);
}

double CNavigator::RemainingDistance() const noexcept {
    return m_route->Segments.empty() ? 0 : m_route->Distance - m_routeMatch.Distance;
}

double CNavigator::RemainingTime() const noexcept {
    return m_route->Segments.empty() ? 0 : m_route->Time - m_routeMatch.Time;
}

void CNavigator::NotifyState(NavigationState state) {
    if (state == m_state)
        return;
    m_state = state;
    if (MNavigatorObserver* observer = Observer())
        observer->OnNavigationState(state);
}

void CNavigator::RangeOutline(Outline& outline, const RouteProfile* profile, const Point& start, double limit,
                              RangeLimit kind) {
    m_routeManager->RangeOutline(outline, profile ? *profile : m_request.Profile, m_request.ProfileIndex, start, limit,
                                 kind);
}

} // namespace ZandrivelCore
