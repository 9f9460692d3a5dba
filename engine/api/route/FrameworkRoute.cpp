#include "api/edit/internal/MapDataEdit.h"
#include "api/framework/Framework.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/instructions/TurnInstruction.h"
#include "mapdata/routes/NearestRoadInfo.h"
#include "mapdata/routes/Route.h"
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

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.minX >= outer.minX && inner.minY >= outer.minY && inner.maxX <= outer.maxX && inner.maxY <= outer.maxY;
}

// Compass degrees from 0 up to below 360.
double NormalizedHeading(double degrees) {
    double heading = std::fmod(degrees, 360.0);
    if (heading < 0)
        heading += 360;
    // A tiny negative remainder rounds up to 360 itself.
    return heading >= 360 ? 0 : heading;
}

} // namespace

void Framework::RetireNavigator() {
    if (!m_navigator)
        return;
    // Nothing the navigator does while it finishes may reach this framework.
    m_navigator->SetObserver(nullptr);
    m_navigator.reset();
}

void Framework::DropNavigator() {
    RetireNavigator();
    m_builtInProfilesLoaded = false;
}

CNavigator& Framework::EnsureNavigator() {
    if (m_navigator)
        return *m_navigator;
    uint32_t code = Result::Success;
    // Routing works on a copy of the maps, never on the set this framework draws from.
    const std::unique_ptr<Framework> copy = Copy(code, CloneMode::Share, FontCopy::Without);
    if (!copy)
        throw Result(code);
    auto navigator = std::make_unique<CNavigator>(m_map, copy->m_map, m_routerType,
                                                  m_routerMaker ? m_routerMaker : RouterMaker(MakeRouter));
    navigator->SetObserver(this);
    navigator->SetSettings(m_navigatorSettings);
    navigator->SetRouteProfile(m_routeProfile);
    navigator->SetLocale(m_locale.empty() ? nullptr : m_locale.c_str());
    navigator->SetMetricUnits(m_metricUnits);
    m_navigator = std::move(navigator);
    return *m_navigator;
}

std::vector<RoutePoint> Framework::MapRoutePoints(const RouteCoordSet& points) {
    LocationMatchParam defaults = m_defaultMatchParam;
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
        point.MatchParam.LocationAccuracy =
            given.LocationAccuracy != 0 ? given.LocationAccuracy : defaults.LocationAccuracy;
        point.MatchParam.HeadingAccuracy =
            given.HeadingAccuracy != 0 ? given.HeadingAccuracy : defaults.HeadingAccuracy;
        point.MatchParam.MaxRoadDistance =
            given.MaxRoadDistance != 0 ? given.MaxRoadDistance : defaults.MaxRoadDistance;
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
    code = ResultOf([&] { result = MapRoutePoints(points); });
    return result;
}

uint32_t Framework::StartRouteJob(RouteCallback callback, const RouteProfile& profile, const RouteCoordSet& points,
                                  const BestOrderOptions* order, PendingJobs pending) {
    return ResultOf([&] {
        CNavigator& navigator = EnsureNavigator();
        RouteRequest request;
        request.ProfileIndex = navigator.ProfileIndex();
        request.Profile = profile;
        request.Points = MapRoutePoints(points);
        if (order) {
            request.BestOrder = true;
            request.StartFixed = order->StartFixed;
            request.EndFixed = order->EndFixed;
            request.Iterations = uint32_t(std::max(order->Iterations, 0));
        }
        navigator.StartRouting(request, std::move(callback), pending);
    });
}

uint32_t Framework::StartRoute(RouteCallback callback, const RouteProfile& profile, const RouteCoordSet& points,
                               PendingJobs pending) {
    return StartRouteJob(std::move(callback), profile, points, nullptr, pending);
}

uint32_t Framework::StartBestRoute(RouteCallback callback, const RouteProfile& profile, const RouteCoordSet& points,
                                   const BestOrderOptions& order, PendingJobs pending) {
    return StartRouteJob(std::move(callback), profile, points, &order, pending);
}

void Framework::SetRouterType(RouterType type) {
    m_routerType = type;
    if (m_navigator && m_navigator->ActualRouterType() == type)
        return;
    if (!m_navigator && type == RouterType::Default)
        return;
    DropNavigator();
}

uint32_t Framework::UseExpandedRouter() {
    return ResultOf([&] { EnsureNavigator().StartExpandedRouting(); });
}

void Framework::SetRouterMaker(RouterMaker maker) { m_routerMaker = std::move(maker); }

void Framework::LoadBuiltInProfiles() {
    if (m_builtInProfilesLoaded)
        return;
    m_builtInProfiles = CNavigator::BuiltInProfiles(*m_map, m_routerType);
    m_builtInProfilesLoaded = true;
}

size_t Framework::BuiltInProfileCount() {
    LoadBuiltInProfiles();
    return m_builtInProfiles.size();
}

std::optional<RouteProfile> Framework::BuiltInProfile(size_t index) {
    LoadBuiltInProfiles();
    if (index >= m_builtInProfiles.size())
        return std::nullopt;
    return m_builtInProfiles[index];
}

uint32_t Framework::SetBuiltInProfile(size_t index) {
    return ResultOf([&] {
        LoadBuiltInProfiles();
        if (index >= m_builtInProfiles.size())
            throw Result(Result::InvalidArgument);
        EnsureNavigator().SetProfileIndex(int32_t(index));
        // The navigator routes by the index; the copy names the profile in the route objects.
        m_routeProfile = m_builtInProfiles[index];
    });
}

uint32_t Framework::SetRouteProfile(const RouteProfile& profile) {
    return ResultOf([&] {
        LoadBuiltInProfiles();
        if (!m_builtInProfiles.empty())
            throw Result(Result::Unimplemented);
        m_routeProfile = profile;
        if (m_navigator)
            m_navigator->SetRouteProfile(profile);
        SetRouteProfileVariable(profile.Name);
    });
}

void Framework::SetRouteProfileVariable(const std::string& name) {
    if (!m_map->SetStyleSheetVariable(String("ROUTE_PROFILE"), String(name)))
        return;
    m_mapImageValid = false;
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnStyleChange(); });
}

uint32_t Framework::CalculateRange(MapGeometry& area, const RouteProfile*, double, double, CoordType, double,
                                   RangeLimit) {
    area = MapGeometry();
    area.coordType = CoordType::MapUnits;
    area.closed = true;
    area.contours.emplace_back();
    return Result::Unimplemented;
}

uint32_t Framework::UseRoute(std::shared_ptr<const Route> route) {
    return ResultOf([&] {
        if (!route)
            throw Result(Result::InvalidArgument);
        const Rect extent = m_mapDataSet->Extent().ToRect();
        if (!Inside(route->Path.BoundingBox(), extent))
            throw Result(Result::RouteOutsideMap);
        for (NavigatorTurn& turn : m_turns)
            turn.Clear();
        EnsureNavigator().UseRoute(route);
        m_routeProfile = route->Profile;
        DisplayRouteSteps(RouteShow::Show);
        m_navigatorSettings.NavigationEnabled = true;
        m_navigator->SetSettings(m_navigatorSettings);
    });
}

uint32_t Framework::ReadRoute(const MString&) {
    for (NavigatorTurn& turn : m_turns)
        turn.Clear();
    return Result::Unimplemented;
}

uint32_t Framework::WriteRoute(const Route& route, const MString& fileName, RouteFileType type) {
    return ResultOf([&] {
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
        if (!m_navigator)
            throw Result(Result::NoRoute);
        m_navigator->ReverseRoutePoints();
        DisplayRouteSteps(RouteShow::Show);
    });
}

uint32_t Framework::DeleteRoute() {
    return ResultOf([&] {
        if (m_navigator)
            m_navigator->DeleteRoute();
        Check(DeleteRouteObjects());
    });
}

std::shared_ptr<const Route> Framework::GetRoute() const { return m_navigator ? m_navigator->GetRoute() : nullptr; }

String Framework::RouteInstructions(const Route& route, uint32_t& code) {
    String text;
    code = ResultOf([&] {
        TurnTextOptions options;
        options.Language = m_locale.empty() ? nullptr : m_locale.c_str();
        options.Units = m_metricUnits ? UnitSystem::Metric : UnitSystem::Imperial;
        text = RouteInstructionText(route, *m_map, options);
    });
    return text;
}

uint32_t Framework::FindNearestRoad(NearestRoadInfo& info, double x, double y, CoordType type, double headingDegrees,
                                    RoadDisplay display) {
    return ResultOf([&] {
        info = NearestRoadInfo();
        GraphicsContext* perspective = m_view->PerspectiveContext();
        const Point2<double> mapPoint = m_map->ConvertPoint({x, y}, type, CoordType::MapUnits, perspective);
        const std::shared_ptr<const CMapDataBaseArray> maps = m_map->MapDataBaseArray();
        ZandrivelCore::FindNearestRoad(*maps, m_locale, info, m_routeProfile, mapPoint, headingDegrees,
                                       m_defaultMatchParam);
        if (display == RoadDisplay::None)
            return;
        const Point2<double> nearest(info.NearestPoint.x, info.NearestPoint.y);
        m_map->SetViewCentre(nearest, CoordType::MapUnits, {m_navigationOffset[0], m_navigationOffset[1]},
                             ExtentClamp::None, perspective);
        const Point vector(CheckedMapUnit(info.TravelVector.x * 1000), CheckedMapUnit(info.TravelVector.y * 1000));
        SetPositionMarkerSteps(info.NearestPoint, vector);
        m_map->SetScale(KNearestRoadScale);
        m_map->SetRotation(info.Heading);
        ViewChangeSteps();
    });
}

void Framework::SetMetricUnits(bool metric) {
    m_metricUnits = metric;
    if (m_navigator)
        m_navigator->SetMetricUnits(metric);
}

void Framework::AppendDistance(String& text, double metres, Wording wording) const {
    TurnTextOptions options;
    options.Language = m_locale.empty() ? nullptr : m_locale.c_str();
    options.Units = m_metricUnits ? UnitSystem::Metric : UnitSystem::Imperial;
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

void Framework::OnRoute(const std::shared_ptr<const Route>& route) {
    DisplayRouteSteps(RouteShow::Show);
    NotifyObservers([&](MFrameworkObserver& observer) { observer.OnRoute(route); });
}

bool Framework::OnRouteReady() { return m_routeChanged.exchange(1) != 0; }

void Framework::OnTurn(const NavigatorTurn& first, const NavigatorTurn* second, const NavigatorTurn* continuation,
                       double remainingDistance, double remainingTime) {
    m_turns[0] = first;
    m_turns[1] = second ? *second : NavigatorTurn();
    m_turns[2] = continuation ? *continuation : NavigatorTurn();
    NotifyObservers([&](MFrameworkObserver& observer) {
        observer.OnTurn(first, second, continuation, remainingDistance, remainingTime);
    });
}

void Framework::OnNavigationState(ZandrivelCore::NavigationState state) {
    m_navigationState = state;
    NotifyObservers([&](MFrameworkObserver& observer) { observer.OnNavigationState(state); });
}

} // namespace ZandrivelCore
