/*
 * Runs the framework's routing calls over one session record: it makes the navigator on first
 * need, hands it requests converted to map units, and stores and passes on its reports. Calls that
 * return a code wrap their work in ResultOf, so the steps inside signal failure by throwing a
 * Result. Settings are written to the session and forwarded to a navigator that exists; one made
 * later picks them up in EnsureNavigator. Routes that arrive, are taken over or are reversed get
 * redrawn by DisplayRouteSteps, which reads the navigator, so the navigator must have the route
 * first.
 */
#include "api/edit/internal/MapDataEdit.h"
#include "api/framework/Framework.h"
#include "api/route/internal/RouteSession.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Outline.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/instructions/TurnInstruction.h"
#include "mapdata/routes/NearestRoadInfo.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouterFactory.h"
#include "routing/instructions/RouteInstructionText.h"
#include "routing/route/NearestRoad.h"

#include <cmath>

namespace ZandrivelCore {

namespace {

// The scale FindNearestRoad shows a road at: streets and their names readable.
constexpr double KNearestRoadScale = 10000;

void Check(uint32_t code) {
    if (code != Result::Success)
        throw Result(code);
}

// Shared edges count as inside, so a route that touches the border of the map extent is still
// accepted.
bool Inside(const Rect& inner, const Rect& outer) {
    return inner.minX >= outer.minX && inner.minY >= outer.minY && inner.maxX <= outer.maxX && inner.maxY <= outer.maxY;
}

// Compass degrees from 0 up to below 360.
double NormalizedHeading(double degrees) {
    // The remainder keeps the sign of its input: 725 gives 5, while -90 stays -90 and becomes 270
    // below.
    double heading = std::fmod(degrees, 360.0);
    if (heading < 0)
        heading += 360;
    // A tiny negative remainder rounds up to 360 itself.
    return heading >= 360 ? 0 : heading;
}

} // namespace

void TRouteSession::ClearTurns() noexcept {
    for (NavigatorTurn& turn : turns)
        turn.Clear();
}

RouterType Framework::GetRouterType() const noexcept { return m_route->routerType; }

const RouteProfile& Framework::GetRouteProfile() const noexcept { return m_route->routeProfile; }

const RouteObjectIds& Framework::RouteObjects() const noexcept { return m_route->routeObjects; }

// The three turn getters return references into the session's array, so the next OnTurn or
// ClearTurns changes what a caller holds.
const NavigatorTurn& Framework::FirstTurn() const noexcept { return m_route->turns[0]; }

const NavigatorTurn& Framework::SecondTurn() const noexcept { return m_route->turns[1]; }

const NavigatorTurn& Framework::ContinuationTurn() const noexcept { return m_route->turns[2]; }

ZandrivelCore::NavigationState Framework::NavigationState() const noexcept { return m_route->navigationState; }

const NavigatorSettings& Framework::NavigatorParameters() const noexcept { return m_route->navigatorSettings; }

// Null until a call has needed routing, and again after a change of router type has dropped the
// navigator.
const CNavigator* Framework::Navigator() const noexcept { return m_route->navigator.get(); }

bool Framework::MetricUnits() const noexcept { return m_route->metricUnits; }

int32_t Framework::FollowMode() const noexcept { return m_route->followMode; }

// The observer is detached before the reset, because the reset waits for the routing thread, which
// may still have something to report.
void Framework::RetireNavigator() {
    if (!m_route->navigator)
        return;
    // Nothing the navigator does while it finishes may reach this framework.
    m_route->navigator->SetObserver(nullptr);
    m_route->navigator.reset();
}

void Framework::DropNavigator() {
    RetireNavigator();
    // The profiles were read for the router type in force then, so they are read again on the next
    // request.
    m_route->builtInProfilesLoaded = false;
}

// Returns the session's navigator, building it on the first call. It is set up completely in a
// local variable and stored last, so an exception on the way leaves the session without a
// half-configured navigator and the next call starts afresh.
CNavigator& Framework::EnsureNavigator() {
    if (m_route->navigator)
        return *m_route->navigator;
    // Routing works on a copy of the maps, never on the set this framework draws from.
    const std::unique_ptr<Framework> copy = CopySteps(CloneMode::Share, FontCopy::Without);
    // A maker given through SetRouterMaker takes precedence; with none set, MakeRouter is used.
    auto navigator = std::make_unique<CNavigator>(
        m_map, copy->m_map, m_route->routerType, m_route->routerMaker ? m_route->routerMaker : RouterMaker(MakeRouter));
    navigator->SetObserver(this);
    navigator->SetSettings(m_route->navigatorSettings);
    navigator->SetRouteProfile(m_route->routeProfile);
    navigator->SetLocale(m_locale.empty() ? nullptr : m_locale.c_str());
    navigator->SetMetricUnits(m_route->metricUnits);
    m_route->navigator = std::move(navigator);
    return *m_route->navigator;
}

// Converts the caller's points to map units in their given order, filling in match parameters and
// headings. The first point that fails throws, so a caller gets either the complete list or none.
std::vector<RoutePoint> Framework::MapRoutePoints(const RouteCoordSet& points) {
    LocationMatchParam defaults = m_route->defaultMatchParam;
    defaults.Normalize();
    GraphicsContext* perspective = m_view->PerspectiveContext();
    std::vector<RoutePoint> result;
    result.reserve(points.coords.size());
    for (const RouteCoord& coord : points.coords) {
        const Point2<double> mapPoint =
            m_map->ConvertPoint({coord.x, coord.y}, points.coordType, CoordType::MapUnits, perspective);
        RoutePoint point;
        point.Position = CheckedMapPoint(mapPoint);
        const LocationMatchParam& given = coord.MatchParam;
        // Each field falls back on its own: a point that gives only a heading accuracy still takes
        // the default location accuracy and road distance.
        point.MatchParam.LocationAccuracy =
            given.LocationAccuracy != 0 ? given.LocationAccuracy : defaults.LocationAccuracy;
        point.MatchParam.HeadingAccuracy =
            given.HeadingAccuracy != 0 ? given.HeadingAccuracy : defaults.HeadingAccuracy;
        point.MatchParam.MaxRoadDistance =
            given.MaxRoadDistance != 0 ? given.MaxRoadDistance : defaults.MaxRoadDistance;
        // Turning compass degrees into a direction on the map depends on the projection at that
        // place. One point with a heading is therefore enough to make the request fail with
        // NoProjection when the main map is absent or has no projection; points without headings
        // don't need it.
        if (coord.HeadingGiven) {
            point.Heading = NormalizedHeading(coord.Heading);
            const std::shared_ptr<CMapDataBase> main = m_map->MainDataBase();
            if (!main || !main->GetProjection())
                throw Result(Result::NoProjection);
            point.HeadingVector =
                main->GetProjection()->HeadingVector(mapPoint.x, mapPoint.y, CoordType::MapUnits, point.Heading);
        }
        result.push_back(point);
    }
    return result;
}

std::vector<RoutePoint> Framework::RoutePointsToMap(const RouteCoordSet& points, uint32_t& code) {
    std::vector<RoutePoint> result;
    // The list is assigned only once all points are converted, so on failure it stays empty and
    // the code tells why.
    code = ResultOf([&] { result = MapRoutePoints(points); });
    return result;
}

// Common path of plain and best-order routing; a null order means the points are visited as given.
// Failures are thrown to the ResultOf of the two callers, and if the points can't be converted
// nothing has been handed to the navigator and the callback isn't called.
void Framework::StartRouteJob(RouteCallback callback, const RouteProfile& profile, const RouteCoordSet& points,
                              const BestOrderOptions* order, PendingJobs pending) {
    CNavigator& navigator = EnsureNavigator();
    RouteRequest request;
    request.ProfileIndex = navigator.ProfileIndex();
    request.Profile = profile;
    request.Points = MapRoutePoints(points);
    if (order) {
        request.BestOrder = true;
        request.StartFixed = order->StartFixed;
        request.EndFixed = order->EndFixed;
        // A negative number becomes 0 first, since converting -1 straight to unsigned would ask
        // for 4294967295 iterations.
        request.Iterations = uint32_t(std::max(order->Iterations, 0));
    }
    navigator.StartRouting(request, std::move(callback), pending);
}

uint32_t Framework::StartRoute(RouteCallback callback, const RouteProfile& profile, const RouteCoordSet& points,
                               PendingJobs pending) {
    return ResultOf([&] { StartRouteJob(std::move(callback), profile, points, nullptr, pending); });
}

uint32_t Framework::StartBestRoute(RouteCallback callback, const RouteProfile& profile, const RouteCoordSet& points,
                                   const BestOrderOptions& order, PendingJobs pending) {
    return ResultOf([&] { StartRouteJob(std::move(callback), profile, points, &order, pending); });
}

// The type is stored before anything else because both EnsureNavigator and LoadBuiltInProfiles
// read it from the session. A navigator that already runs this type is kept together with its
// route; one of another type is dropped, and the next call that needs routing builds its
// successor.
void Framework::SetRouterType(RouterType type) {
    m_route->routerType = type;
    if (m_route->navigator && m_route->navigator->ActualRouterType() == type)
        return;
    if (!m_route->navigator && type == RouterType::Default)
        return;
    DropNavigator();
}

uint32_t Framework::UseExpandedRouter() {
    return ResultOf([&] { EnsureNavigator().StartExpandedRouting(); });
}

// Takes effect when a navigator is next built; an existing one keeps the maker it was made with.
void Framework::SetRouterMaker(RouterMaker maker) { m_route->routerMaker = std::move(maker); }

// A separate flag marks the list as loaded, because an empty list is a valid answer that
// SetRouteProfile relies on. It is set after the assignment, so a load that throws is tried again
// next time.
void Framework::LoadBuiltInProfiles() {
    if (m_route->builtInProfilesLoaded)
        return;
    m_route->builtInProfiles = CNavigator::BuiltInProfiles(*m_map, m_route->routerType);
    m_route->builtInProfilesLoaded = true;
}

size_t Framework::BuiltInProfileCount() {
    LoadBuiltInProfiles();
    return m_route->builtInProfiles.size();
}

std::optional<RouteProfile> Framework::BuiltInProfile(size_t index) {
    LoadBuiltInProfiles();
    if (index >= m_route->builtInProfiles.size())
        return std::nullopt;
    return m_route->builtInProfiles[index];
}

uint32_t Framework::SetBuiltInProfile(size_t index) {
    return ResultOf([&] {
        LoadBuiltInProfiles();
        // Checked before EnsureNavigator, so a bad index neither builds a navigator nor changes
        // the profile.
        if (index >= m_route->builtInProfiles.size())
            throw Result(Result::InvalidArgument);
        EnsureNavigator().SetProfileIndex(int32_t(index));
        // The navigator routes by the index; the copy names the profile in the route objects.
        m_route->routeProfile = m_route->builtInProfiles[index];
    });
}

// Accepts a free profile only where the router type has no built-in ones; otherwise profiles are
// chosen by index through SetBuiltInProfile and this call returns Unimplemented.
uint32_t Framework::SetRouteProfile(const RouteProfile& profile) {
    return ResultOf([&] {
        LoadBuiltInProfiles();
        if (!m_route->builtInProfiles.empty())
            throw Result(Result::Unimplemented);
        m_route->routeProfile = profile;
        if (m_route->navigator)
            m_route->navigator->SetRouteProfile(profile);
        SetRouteProfileVariable(profile.Name);
    });
}

// Lets the style sheet depend on the profile. Only if the variable call returns true is the drawn
// image marked as outdated and the style change announced to observers.
void Framework::SetRouteProfileVariable(const std::string& name) {
    if (!m_map->SetStyleSheetVariable(String("ROUTE_PROFILE"), String(name)))
        return;
    m_mapImageValid = false;
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnStyleChange(); });
}

// The area gets its type and one empty contour before the work starts, so even after a failure the
// caller receives a well-formed, empty result and not the contents of an earlier call.
uint32_t Framework::CalculateRange(MapGeometry& area, const RouteProfile* profile, double x, double y, CoordType type,
                                   double limit, RangeLimit kind) {
    area = MapGeometry();
    area.coordType = CoordType::MapUnits;
    area.closed = true;
    area.contours.emplace_back();
    return ResultOf([&] {
        CNavigator& navigator = EnsureNavigator();
        const Point2<double> mapPoint =
            m_map->ConvertPoint({x, y}, type, CoordType::MapUnits, m_view->PerspectiveContext());
        const Point start = CheckedMapPoint(mapPoint);
        Outline outline;
        navigator.RangeOutline(outline, profile, start, limit, kind);
        for (const Contour& contour : outline.Contours()) {
            if (contour.Points().empty())
                continue;
            // The contour in hand is filled if still empty, and a new one is begun only after a
            // filled one. Outline contours of 5, 0 and 4 points thus give two contours, of 5 and
            // 4.
            if (!area.contours.back().empty())
                area.contours.emplace_back();
            for (const OutlinePoint& point : contour.Points())
                area.contours.back().push_back({double(point.x), double(point.y), 0});
        }
    });
}

uint32_t Framework::UseRoute(std::shared_ptr<const Route> route) {
    return ResultOf([&] { UseRouteSteps(std::move(route)); });
}

// Takes over a finished route. A null route or one reaching beyond the map extent is refused
// before anything changes. The navigator then gets the route and the session its profile before
// the display step, which reads both; guidance is switched on last, when the route is already in
// place.
void Framework::UseRouteSteps(std::shared_ptr<const Route> route) {
    if (!route)
        throw Result(Result::InvalidArgument);
    const Rect extent = m_mapDataSet->Extent().ToRect();
    if (!Inside(route->Path.BoundingBox(), extent))
        throw Result(Result::RouteOutsideMap);
    m_route->ClearTurns();
    EnsureNavigator().UseRoute(route);
    m_route->routeProfile = route->Profile;
    DisplayRouteSteps(RouteShow::Show);
    m_route->navigatorSettings.NavigationEnabled = true;
    m_route->navigator->SetSettings(m_route->navigatorSettings);
}

uint32_t Framework::ReadRoute(const MString& textOrFileName) {
    return ResultOf([&] {
        // Cleared before reading, so the old turns are gone even when the text or file can't be
        // read.
        m_route->ClearTurns();
        UseRouteSteps(EnsureNavigator().ReadRoute(m_route->routeProfile, textOrFileName));
    });
}

uint32_t Framework::WriteRoute(const Route& route, const MString& fileName, RouteFileType type) {
    return ResultOf([&] {
        // Tested before the stream is opened, so an unsupported type doesn't touch the file
        // system.
        if (type != RouteFileType::RouteXml && type != RouteFileType::Gpx)
            throw Result(Result::Unimplemented);
        FileOutputStream stream(fileName.ToUtf8());
        // Thrown, so that the stream drops its temporary file and the old file stays.
        Check(type == RouteFileType::RouteXml ? route.WriteXml(stream) : route.WriteGpx(stream));
        stream.Finish();
    });
}

uint32_t Framework::ReverseRoute() {
    return ResultOf([&] {
        if (!m_route->navigator)
            throw Result(Result::NoRoute);
        m_route->navigator->ReverseRoutePoints();
        DisplayRouteSteps(RouteShow::Show);
    });
}

// The route objects are removed even when there is no navigator.
uint32_t Framework::DeleteRoute() {
    return ResultOf([&] {
        if (m_route->navigator)
            m_route->navigator->DeleteRoute();
        DeleteRouteObjectsSteps();
    });
}

std::shared_ptr<const Route> Framework::GetRoute() const {
    return m_route->navigator ? m_route->navigator->GetRoute() : nullptr;
}

// The text stays empty on failure. An empty locale is passed on as a null language, as in the
// distance and time texts below.
String Framework::RouteInstructions(const Route& route, uint32_t& code) {
    String text;
    code = ResultOf([&] {
        TurnTextOptions options;
        options.Language = m_locale.empty() ? nullptr : m_locale.c_str();
        options.Units = m_route->metricUnits ? UnitSystem::Metric : UnitSystem::Imperial;
        text = RouteInstructionText(route, *m_map, options);
    });
    return text;
}

uint32_t Framework::FindNearestRoad(NearestRoadInfo& info, double x, double y, CoordType type, double headingDegrees,
                                    RoadDisplay display) {
    return ResultOf([&] {
        // Reset first, so that a failed call doesn't leave the road of an earlier search in the
        // caller's record.
        info = NearestRoadInfo();
        GraphicsContext* perspective = m_view->PerspectiveContext();
        const Point2<double> mapPoint = m_map->ConvertPoint({x, y}, type, CoordType::MapUnits, perspective);
        const std::shared_ptr<const CMapDataBaseArray> maps = m_map->MapDataBaseArray();
        // The qualified name reaches the free function; unqualified, it would find this member
        // instead.
        ZandrivelCore::FindNearestRoad(*maps, m_locale, info, m_route->routeProfile, mapPoint, headingDegrees,
                                       m_route->defaultMatchParam);
        if (display == RoadDisplay::None)
            return;
        const Point2<double> nearest(info.NearestPoint.x, info.NearestPoint.y);
        m_map->SetViewCentre(nearest, CoordType::MapUnits, {m_route->navigationOffset[0], m_route->navigationOffset[1]},
                             ExtentClamp::None, perspective);
        // The direction is stretched by 1000 so that the marker's line has a visible length in map
        // units: (0.6, 0.8) becomes a line ending 600 and 800 units from the point found.
        const Point vector(CheckedMapUnit(info.TravelVector.x * 1000), CheckedMapUnit(info.TravelVector.y * 1000));
        SetPositionMarkerSteps(info.NearestPoint, vector);
        m_map->SetScale(KNearestRoadScale);
        m_map->SetRotation(info.Heading);
        // Runs after centre, scale and rotation are all set, so the view change is handled once
        // for the final view.
        ViewChangeSteps();
    });
}

void Framework::SetMetricUnits(bool metric) {
    m_route->metricUnits = metric;
    if (m_route->navigator)
        m_route->navigator->SetMetricUnits(metric);
}

void Framework::AppendDistance(String& text, double metres, Wording wording) const {
    TurnTextOptions options;
    options.Language = m_locale.empty() ? nullptr : m_locale.c_str();
    options.Units = m_route->metricUnits ? UnitSystem::Metric : UnitSystem::Imperial;
    options.Wording = wording;
    TurnInstruction instruction(options);
    instruction.AppendDistanceText(metres);
    text.Append(std::string_view(instruction.Text()));
}

void Framework::AppendTime(String& text, double seconds) const {
    TurnTextOptions options;
    options.Language = m_locale.empty() ? nullptr : m_locale.c_str();
    TurnInstruction instruction(options);
    instruction.AppendTimeText(seconds);
    text.Append(std::string_view(instruction.Text()));
}

// The route is drawn before the observers hear of it, so they find its objects already in the map.
void Framework::OnRoute(const std::shared_ptr<const Route>& route) {
    DisplayRouteSteps(RouteShow::Show);
    NotifyObservers([&](MFrameworkObserver& observer) { observer.OnRoute(route); });
}

// Sets the flag and returns whether it was already set. The first route gives false; a second one
// arriving before DisplayRouteSteps has cleared the flag gives true, meaning a display is still
// outstanding.
bool Framework::OnRouteReady() { return m_route->routeChanged.exchange(1) != 0; }

void Framework::OnTurn(const NavigatorTurn& first, const NavigatorTurn* second, const NavigatorTurn* continuation,
                       double remainingDistance, double remainingTime) {
    m_route->turns[0] = first;
    // A missing turn is stored as an empty record, so the getters don't go on showing the one from
    // the previous report. The observers get the pointers as they came and must expect null.
    m_route->turns[1] = second ? *second : NavigatorTurn();
    m_route->turns[2] = continuation ? *continuation : NavigatorTurn();
    NotifyObservers([&](MFrameworkObserver& observer) {
        observer.OnTurn(first, second, continuation, remainingDistance, remainingTime);
    });
}

void Framework::OnNavigationState(ZandrivelCore::NavigationState state) {
    // Stored before the notification, so an observer that asks NavigationState() gets the new
    // state.
    m_route->navigationState = state;
    NotifyObservers([&](MFrameworkObserver& observer) { observer.OnNavigationState(state); });
}

} // namespace ZandrivelCore
