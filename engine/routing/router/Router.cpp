/*
 * Holds what routers have in common: neutral answers or an Unimplemented result for abilities this
 * class lacks, compilation of the profile, and creation of the route object that MakeRoute fills.
 * RangeOutline does not search itself but hands the work to a second router, which it keeps
 * together with its area for later requests. The free functions at the end check a calculated path
 * against a traffic message's road class and length, and help with boxes and azimuths.
 */
#include "routing/router/Router.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Path.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "routing/profiles/ExtendedRoadType.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace ZandrivelCore::Router {

TJunctionCache::TJunctionCache() = default;
TJunctionCache::~TJunctionCache() = default;

// The dynamic info receives the router's address while the router is still under construction, so
// its constructor cannot count on a finished object.
CRouter::CRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData)
    : m_map(std::move(map)), m_mapData(std::move(mapData)), m_dynamicInfo(std::make_shared<CDynamicRoutingInfo>(this)) {
}

CRouter::~CRouter() = default;

std::vector<TArcKey> CRouter::NearestArcs(const Point&) { return {}; }

size_t CRouter::BuiltInProfileCount() const { return 0; }

const RouteProfile* CRouter::BuiltInProfile(size_t) const { return nullptr; }

// Throws, in line with the count of 0 above: no index would be valid.
void CRouter::SetBuiltInProfile(int32_t) { throw Result(Result::Unimplemented); }

int32_t CRouter::BuiltInProfileIndex() const { return 0; }

std::shared_ptr<const std::vector<TExtendedRoadType>> CRouter::RoadTypes() const { return nullptr; }

bool CRouter::ArcInRegion(const void*, const SpeedRestriction&) const { return false; }

namespace {

// A range router is made for 1.5 times the radius needed, so that nearby and
// smaller requests reuse it.
constexpr double KRangeAreaMargin = 1.5;

// Clamped before the cast, because converting a double outside the range of int32_t is undefined.
int32_t ClampedMapUnits(double value) noexcept {
    return int32_t(
        std::clamp(value, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

} // namespace

void CRouter::RangeOutline(Outline& outline, const Point& start, uint32_t limit) {
    if (!m_rangeRouterMaker)
        throw Result(Result::Unimplemented);
    const RouteProfile& profile = m_rangeProfile ? *m_rangeProfile : m_profile;
    // Metres under a shortest profile; otherwise the limit is a cost, and the
    // radius is what the fastest speed the profile allows covers in its time.
    double radiusMetres = limit;
    if (!profile.Shortest) {
        const CompiledRouteProfile compiled = CompileRouteProfile(profile, nullptr, nullptr);
        // The lowest compiled cost belongs to the highest speed: a MinCost of 16 gives 128 km/h,
        // or about 35.6 m/s, so a limit worth 600 seconds yields a radius of roughly 21.3 km.
        const double fastestKmh = 2048.0 / double(uint32_t(compiled.MinCost));
        radiusMetres = fastestKmh / 3.6 * (double(limit) / KCostUnitsPerSecond);
    }
    // In 64 bits: a limit near 2^32 reaches far beyond the map units' range.
    const auto reach = int64_t(radiusMetres * 32);
    // The kept area has to contain the plain reach around the new start, without the margin. With
    // a reach of 20 km the area extends 30 km to each side, so the start may move 10 km along an
    // axis before a new router is made.
    const bool fits = m_rangeRouter && m_rangeArea.minX <= int64_t(start.x) - reach &&
                      m_rangeArea.minY <= int64_t(start.y) - reach && m_rangeArea.maxX >= int64_t(start.x) + reach &&
                      m_rangeArea.maxY >= int64_t(start.y) + reach;
    if (!fits) {
        const double half = std::trunc(radiusMetres * 32 * KRangeAreaMargin);
        const Rect area(ClampedMapUnits(start.x - half), ClampedMapUnits(start.y - half),
                        ClampedMapUnits(start.x + half), ClampedMapUnits(start.y + half));
        // The old graph goes first: two graphs of a large area need not fit at once.
        m_rangeRouter.reset();
        m_rangeRouter = m_rangeRouterMaker(m_map, m_mapData, area);
        if (!m_rangeRouter)
            throw Result(Result::Unimplemented);
        // Set only after the router exists. If making it fails, the old area stays behind, but the
        // test above looks at the empty router pointer first.
        m_rangeArea = area;
    }
    // Compiling only on a difference lets a kept router reuse its tables.
    if (!(m_rangeRouter->Profile() == profile)) {
        m_rangeRouter->Profile() = profile;
        m_rangeRouter->CompileProfile();
    }
    m_rangeRouter->RangeOutline(outline, start, limit);
}

std::vector<RouteCostCell> CRouter::RouteCostTable(const std::vector<Point>&, const std::vector<Point>&,
                                                   const LocationMatchParam&) {
    throw Result(Result::Unimplemented);
}

bool CRouter::RoutePointsConnected(const std::vector<RoutePoint>&, std::vector<int32_t>*) {
    throw Result(Result::Unimplemented);
}

Rect CRouter::GraphExtent() const { return Rect{0, 0, 0, 0}; }

void CRouter::CompileProfile() {
    // A router that does not tell cross-traffic turns apart gets the ordinary turn time for both.
    // This changes the stored profile itself, not just the compiled tables.
    if (!UsesCrossTrafficTurnTime())
        m_profile.CrossTrafficTurnTime = m_profile.TurnTime;
    // Compiled first and moved in after, so that a failure keeps the old tables.
    CompiledRouteProfile compiled =
        CompileRouteProfile(m_profile, m_useDynamicInfo ? m_dynamicInfo : nullptr, RoadTypes());
    m_compiled = std::move(compiled);
}

// The first data base of the array supplies the projection for new routes. The pointer does not
// own it.
CMapDataBase* CRouter::MainDataBase() const noexcept {
    if (!m_mapData || m_mapData->empty())
        return nullptr;
    return m_mapData->front().get();
}

std::unique_ptr<Route> CRouter::CreateRouteObject() {
    const CMapDataBase* main = MainDataBase();
    auto route = std::make_unique<Route>(m_profile, main ? main->GetProjection() : nullptr);
    MakeRoute(*route);
    return route;
}

double CRouter::PathLengthInMetres(const CMapDataBase& dataBase, const MContour* contour) {
    if (!contour || contour->PointCount() < 2)
        return 0;
    size_t next = 0;
    Point2<double> degrees;
    // The source hands out one point per call and null at the end. It returns the address of the
    // same variable each time, so a point is valid only until the next call, and both captured
    // variables must outlive the calculation.
    Wgs84PointSource source = [&]() -> const Point2<double>* {
        if (next >= contour->PointCount())
            return nullptr;
        const OutlinePoint point = contour->Point(next++);
        degrees = dataBase.MapUnitsToDegrees(Point2<double>{double(point.x), double(point.y)});
        return &degrees;
    };
    double perimeter = 0;
    Wgs84AreaAndPerimeter(std::move(source), Wgs84Shape::Polyline, nullptr, &perimeter);
    return perimeter;
}

LocationReference LocationReferenceClass(uint32_t featureInfo) noexcept {
    // Functional road class and form of way by road type 0 to 10.
    static constexpr std::array<LocationReference, 11> KByType = {{
        {0, 1},
        {0, 6},
        {1, 2},
        {1, 6},
        {2, 3},
        {2, 6},
        {3, 3},
        {3, 6},
        {4, 3},
        {5, 3},
        {6, 3},
    }};
    const FeatureInfo info = FeatureInfo::FromWord(featureInfo);
    const uint32_t type = info.GetFeatureType();
    // Types beyond the table get a default reference. The roundabout flag replaces only the form
    // of way: type 4 gives class 2 and form 3, and on a roundabout class 2 and form 4.
    LocationReference result = type < KByType.size() ? KByType[type] : LocationReference{};
    if (info.IsRoute() && (featureInfo & FeatureInfo::KRoundabout))
        result.FormOfWay = 4;
    return result;
}

void CheckTrafficRoadClass(const TrafficRouteCheck& check, uint32_t featureInfo) {
    // Higher numbers are lesser roads, and only those fail: with class 2 expected, a road of class
    // 3 throws while one of class 1 passes.
    if (LocationReferenceClass(featureInfo).RoadClass > check.roadClass.RoadClass)
        throw Result(Result::TrafficRouteNotMatched);
}

void CheckTrafficRouteLength(const TrafficRouteCheck& check, double lengthMetres, double noiseMetres) {
    if (check.lengthMetres == 0)
        return;
    const double expected = check.lengthMetres;
    // The tolerance is a tenth of the expected length but at least 50 m, plus the noise. For 300 m
    // and a noise of 20 m it is 70 m, so 230 to 370 m pass; for 2000 m without noise it is 200 m.
    if (std::fabs(lengthMetres - expected) > std::max(0.1 * expected, 50.0) + noiseMetres)
        throw Result(Result::TrafficRouteNotMatched);
}

void WidenBoxToReach(Rect& box, int64_t reach) noexcept {
    const auto widen = [reach](int32_t& low, int32_t& high) {
        // A side shorter than the reach is stretched from its opposite ends: 100 to 140 with a
        // reach of 100 becomes 40 to 200. The old low is saved because the new high is measured
        // from it, and 64-bit sums allow clamping at the int32_t limits.
        if (int64_t(low) + reach > high) {
            const int64_t oldLow = low;
            low = int32_t(std::max<int64_t>(int64_t(high) - reach, INT32_MIN));
            high = int32_t(std::min<int64_t>(oldLow + reach, INT32_MAX));
        }
    };
    widen(box.minX, box.maxX);
    widen(box.minY, box.maxY);
}

double GeodesicAzimuth(const Projection& projection, double x1, double y1, double x2, double y2, CoordType type) {
    Point2<double> first{x1, y1};
    Point2<double> second{x2, y2};
    if (type == CoordType::MapUnits) {
        first = projection.MapUnitsToDegrees(first);
        second = projection.MapUnitsToDegrees(second);
    } else if (type != CoordType::Degrees) {
        // For other coordinate types the answer is 0, the same value as due north.
        return 0;
    }
    return Wgs84Azimuth(first.x, first.y, second.x, second.y);
}

} // namespace ZandrivelCore::Router
