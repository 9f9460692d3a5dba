#pragma once

#include "mapdata/instructions/NavigationState.h"
#include "mapdata/routes/NavigationFix.h"
#include "mapdata/routes/RoutePosition.h"
#include "mapdata/routes/RouteRequest.h"
#include "routers/manager/RouteManager.h"
#include "routing/router/RouterType.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ZandrivelCore {

class CMap;
class CMapDataBase;
class InputStream;
class MNavigatorObserver;
class MString;
class Outline;
class Route;
class StateStore;

// The position of the last stored fix.
struct TFixPosition {
    // Degrees.
    Point2<double> Degrees;
    // Seconds; 0 when the fix had no time.
    double Time = 0;
};

// What one fix did to the navigator.
struct TFixOutcome {
    // The fix was stored as the new position.
    bool PositionChanged = false;
    // Its position was predicted along the route from the last one.
    bool PositionPredicted = false;
    // The nearby objects changed.
    bool WarningsChanged = false;
};

// Whether a fix without a position may be placed along the route.
enum class FixPrediction {
    Off,
    AlongRoute,
};

// How the navigator follows a traveller.
struct NavigatorSettings {
    // Metres a fix must lie from the last stored one to count as a new position.
    int32_t MinimumFixMovement = 4;
    // Metres from the route beyond which the position is off it.
    int32_t OffRouteDistance = 20;
    // Seconds off the route before a new route is calculated.
    int32_t OffRouteTime = 30;
    // When false only fixes are kept and the state stays None.
    bool NavigationEnabled = true;
};

// Holds the current route and its points for one framework, calculates routes
// through its own route manager (on a private copy of the maps) and tells its
// observer about new routes and states. Driven from one thread; only the
// route manager's worker runs beside it.
class CNavigator {
public:
    // State None, default settings, metric units, built-in profile 0, no
    // points and an empty route for the map's main projection. The route
    // manager routes over the routing map's data with routers made by the maker
    // and starts its worker. Throws what making the route manager throws.
    CNavigator(std::shared_ptr<CMap> map, std::shared_ptr<CMap> routingMap, RouterType requestedType,
               RouterMaker maker);
    // Stops the route manager: waits for a running job and its callback.
    ~CNavigator();
    CNavigator(const CNavigator&) = delete;
    CNavigator& operator=(const CNavigator&) = delete;

    // -- Settings --

    // Stores the observer (not owned; null for none).
    void SetObserver(MNavigatorObserver* observer) noexcept { m_observer.store(observer); }
    MNavigatorObserver* Observer() const noexcept { return m_observer.load(); }
    void SetSettings(const NavigatorSettings& settings) noexcept { m_settings = settings; }
    const NavigatorSettings& Settings() const noexcept { return m_settings; }
    int32_t ProfileIndex() const noexcept { return m_request.ProfileIndex; }
    void SetProfileIndex(int32_t index) noexcept { m_request.ProfileIndex = index; }
    // Routes from now on with a copy of the profile.
    void SetRouteProfile(const RouteProfile& profile) { m_request.Profile = profile; }
    const RouteProfile& GetRouteProfile() const noexcept { return m_request.Profile; }
    // Stores the language code (null clears it) and hands it to the route manager.
    void SetLocale(const char* locale);
    const std::string& Locale() const noexcept { return m_locale; }
    void SetMetricUnits(bool metric) noexcept { m_metricUnits = metric; }
    bool MetricUnits() const noexcept { return m_metricUnits; }
    // The kind of router in use; RouterType::Default before there is one.
    RouterType ActualRouterType() const noexcept { return m_routeManager->ActualType(); }
    // Makes the router in the background unless there is one.
    void StartExpandedRouting() { m_routeManager->QueueCreateRouterJob(); }
    // Copies of the route profiles stored with the route data the router type
    // would route on; empty when there is none.
    static std::vector<RouteProfile> BuiltInProfiles(const CMap& map, RouterType type);

    // -- Routes --

    // The current route; null when it has no segments.
    std::shared_ptr<const Route> GetRoute() const;
    // The route points of the current request, map units.
    const std::vector<RoutePoint>& RoutePoints() const noexcept { return m_request.Points; }
    // Makes an empty route of the request's profile current.
    void NewEmptyRoute();
    // Makes the route current, telling the observer when it is another one.
    void SetRoute(std::shared_ptr<const Route> route);
    // Forgets the route points, makes an empty route current and resets the navigation.
    void DeleteRoute();
    // Makes the route current with its waypoints as the route points, then
    // resets the navigation. Result::InvalidArgument for a null route or one
    // without segments, changing nothing.
    void UseRoute(std::shared_ptr<const Route> route);
    // Resets the navigation, then calculates the route through the route points
    // on this thread and makes it current without telling the observer.
    // Result::NoRoute with fewer than two points; a failed calculation throws
    // its code and keeps the route that was current.
    void RouteThroughPoints();
    // Reverses the route points, then RouteThroughPoints.
    void ReverseRoutePoints();
    // The outline of the area reachable from the start (map units) within
    // seconds or metres, with the profile or, when null, the request's, and
    // the request's profile index; Result::InvalidArgument for a limit not
    // above 0. Waits for a calculation running on the route manager.
    void RangeOutline(Outline& outline, const RouteProfile* profile, const Point& start, double limit, RangeLimit kind);
    // Queues a replaceable route job on the route manager; the callback gets
    // the outcome on the worker thread.
    void StartRouting(const RouteRequest& request, RouteCallback callback, PendingJobs pending);
    // The route of a GPX or route XML document, or of the file the text names.
    // A document may follow a byte-order mark and blanks; any other text is a
    // path. Result::InvalidArgument for a blank text and for ":N", which would
    // read an inherited descriptor; the file stream's code for a file that
    // cannot be opened. What is not GPX is read as route XML, unchanged.
    std::unique_ptr<Route> ReadRoute(const RouteProfile& profile, const MString& text);
    // The route along the stream's first GPX route, else its first track
    // (which routes by distance), calculated on this thread and refined until
    // it follows the recorded line; one leg. Result::NoProjection without a
    // projection, Result::Corrupt for a text that is not GPX, Result::NotFound
    // without a route or track of two points.
    std::unique_ptr<Route> ReadGpxRoute(const RouteProfile& profile, InputStream& stream);

    // -- Navigation --

    // Stores the fix (or, without a position, predicts one along the route
    // when allowed), matches it to the route, decides the state and reports
    // the next turns; leaving the route for longer than the off-route time
    // starts a new route in the background, which a later call makes current.
    // A fix without a time is stamped with the seconds since local midnight of
    // 1 January 1970. Result::InvalidArgument, changing nothing, for a fix
    // whose valid time, position, speed or course is not a finite number;
    // throws the code of a failed background route once, the state then
    // OffRoute; Result::NoProjection without a projection.
    TFixOutcome Update(const NavigationFix& fix, FixPrediction prediction);
    // Calculates a new route in the background from the last stored position
    // through the route points not yet passed; the state becomes Routing.
    // Result::NoRoute with fewer than two route points.
    void Reroute();
    // Forgets the fix, the route match, the section, the time on the route and
    // the nearby objects; the state becomes NoPosition with a route, else None.
    void ResetNavigation();
    NavigationState State() const noexcept { return m_state; }
    // Metres and seconds from the last matched position to the end; 0 for an empty route.
    double RemainingDistance() const noexcept;
    double RemainingTime() const noexcept;
    // The last stored position; Result::NotFound without one.
    TFixPosition LastPosition() const;
    // The last stored position in map units with the view angle of its course
    // (degrees), its speed (km/h) and a heading vector of length 1024 map
    // units; angle and vector are 0 unless the fix has a course.
    // Result::NotFound without a stored fix.
    Point PositionAndHeading(double& headingDegrees, double& speed, Point& headingVector) const;
    // A copy of the last stored fix (all 0 without one); headingRadians gets
    // the negated map-grid angle of its course, or 0 without position and course.
    NavigationFix LastFix(double& headingRadians) const;
    // The nearby objects, shared with their reader.
    const std::shared_ptr<StateStore>& WarningObjects() const noexcept { return m_warnings; }
    // The route points of the background route being calculated (or last calculated).
    const std::vector<RoutePoint>& PendingRoutePoints() const noexcept { return m_pendingRequest.Points; }
    // The match of the last stored position.
    const RoutePosition& RouteMatch() const noexcept { return m_routeMatch; }

private:
    // Sets the state, telling the observer when it changes.
    void NotifyState(NavigationState state);
    // Steps of Update.
    void StampAndCheckFix(NavigationFix& fix) const;
    bool PredictAlongRoute(NavigationFix& fix, Point& mapPosition, double elapsed) const;
    double MovementInMetres(const NavigationFix& fix) const;
    // False while a background route is still being calculated.
    bool TakeRoutingResult();
    void FollowRoute();
    void ReportTurns(size_t segmentIndex);
    // Stores the outcome of a background route; comes on the worker thread.
    void SetRoutingResult(uint32_t code, std::shared_ptr<const Route> route);
    CMapDataBase& MainDataBase() const;

    std::shared_ptr<CMap> m_map;
    // Read by the worker thread too.
    std::atomic<MNavigatorObserver*> m_observer{nullptr};
    // Keeps the data the route manager routes on alive.
    std::shared_ptr<CMap> m_routingMap;
    std::unique_ptr<CRouteManager> m_routeManager;
    // Never null: an empty route stands for none.
    std::shared_ptr<const Route> m_route;
    RouteRequest m_request;
    // The section of the segment matched last; -1 before the first match.
    int32_t m_section = -1;
    NavigationState m_state = NavigationState::None;
    RoutePosition m_routeMatch;
    NavigationFix m_lastFix;
    Point m_lastFixMapPosition;
    bool m_fixStored = false;
    // Seconds of the last fix on the route; 0 for none.
    double m_lastOnRouteTime = 0;
    std::shared_ptr<StateStore> m_warnings;
    NavigatorSettings m_settings;
    std::string m_locale;
    bool m_metricUnits = true;
    // The request of the background route being calculated.
    RouteRequest m_pendingRequest;
    // The background route's outcome: written by the worker thread.
    std::mutex m_resultMutex;
    std::shared_ptr<const Route> m_resultRoute;
    uint32_t m_resultCode = 0;
    bool m_resultReady = false;
};

} // namespace ZandrivelCore
