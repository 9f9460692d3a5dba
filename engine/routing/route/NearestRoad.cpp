/*
 * Finds the road nearest to a map point and tests a road's limits against a vehicle.
 * FindNearestRoad collects candidates from a square around the point, lets a RoutePoint score them
 * and overwrites the match fields of the result whenever a score beats the best so far; name, ref,
 * distance and path are read once, from the winner. CheckVehicleRestrictions is independent of
 * that search and runs a table of dimensions through CheckDimension before it looks at the
 * hazardous-goods ban. Both clear their output first, so values of an earlier call do not survive
 * a throw or an early return.
 */
#include "routing/route/NearestRoad.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/CoordType.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/NearestRoadInfo.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/VehicleType.h"
#include "routing/junctions/JunctionDiscovery.h"
#include "routing/profiles/CompiledRouteProfile.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace ZandrivelCore {

namespace {

// A metre counts as 32 map units here, so a distance of 50 m reaches 1600 units to each side of
// the point. The square only preselects roads; the ranking is left to the scores.
Rect SearchRect(const Point2<double>& point, double maxRoadDistanceMetres) {
    const double reach = maxRoadDistanceMetres * 32;
    return Rect(RoundHalfAway(point.x - reach), RoundHalfAway(point.y - reach), RoundHalfAway(point.x + reach),
                RoundHalfAway(point.y + reach));
}

// Both ends of the vector are converted to degrees first, because the azimuth is worked on the
// WGS84 ellipsoid and not in the projected plane.
double AzimuthAlong(const Projection& projection, const Point2<double>& from, const Point& vector) {
    const Point2<double> a = projection.MapUnitsToDegrees(from);
    const Point2<double> b = projection.MapUnitsToDegrees(Point2<double>(from.x + vector.x, from.y + vector.y));
    return Wgs84Azimuth(a.x, a.y, b.x, b.y);
}

void Reverse(Contour& path) { std::reverse(path.Points().begin(), path.Points().end()); }

// A forbidding limit: one above 0 and below the vehicle's value.
bool Forbids(double limit, double value) noexcept { return limit > 0 && limit < value; }

// Checks one dimension against its attributes, recording the smallest
// forbidding limit in the block; true when one forbids.
// The attributes that give one limit; a second name may be null.
using TLimitNames = std::array<const char*, 2>;

template <typename TRead>
bool CheckDimension(double value, const TLimitNames& names, TRead read, double* recorded) {
    // Written as a negation so that NaN, like zero and negative values, counts as a dimension that
    // is not given and forbids nothing.
    if (!(value > 0))
        return false;
    bool forbidden = false;
    for (const char* name : names) {
        if (!name)
            continue;
        const double limit = read(name);
        if (!Forbids(limit, value))
            continue;
        // The first forbidding limit replaces what the block holds, since a zero already there
        // would win the minimum; only a second one is compared.
        if (recorded)
            *recorded = forbidden ? std::min(*recorded, limit) : limit;
        forbidden = true;
    }
    return forbidden;
}

} // namespace

void FindNearestRoad(const CMapDataBaseArray& maps, const std::string& language, NearestRoadInfo& result,
                     const RouteProfile& profile, const Point2<double>& mapPoint, double headingDegrees,
                     const LocationMatchParam& matchParam) {
    result = NearestRoadInfo();
    LocationMatchParam param = matchParam;
    param.Normalize();
    if (maps.empty())
        throw Result(Result::NotFound);
    const std::shared_ptr<const Projection>& projection = maps.front()->GetProjection();
    if (!projection)
        throw Result(Result::NoProjection);
    const CompiledRouteProfile compiled = CompileRouteProfile(profile, nullptr, nullptr);
    TFoundRoadList candidates;
    ForEachMapObjectInDataBases(maps, candidates, SearchRect(mapPoint, param.MaxRoadDistance), &compiled,
                                RoadFilterOptions{RestrictedRoads::Reject, Ferries::Keep}, nullptr);
    RoutePoint point;
    point.Position = Point(RoundHalfAway(mapPoint.x), RoundHalfAway(mapPoint.y));
    const bool hasHeading = headingDegrees >= 0;
    if (hasHeading)
        point.HeadingVector = projection->HeadingVector(mapPoint.x, mapPoint.y, CoordType::MapUnits, headingDegrees);
    point.MatchParam = param;

    double best = std::numeric_limits<double>::max();
    // Not owning: the entry in candidates holds the road, so the list has to live until the last
    // read of bestRoad.
    const MapObject* bestRoad = nullptr;
    double bestAdjustment = 0;
    for (const TFoundRoad& candidate : candidates) {
        RoadMatch match;
        const double score = point.DistanceToRoad(*candidate.road, candidate.road.get(), nullptr, &match);
        // The strict comparison keeps the earlier candidate on equal scores and also rejects a NaN
        // score.
        if (!(score < best))
            continue;
        best = score;
        bestRoad = candidate.road.get();
        bestAdjustment = match.Adjustment;
        result.NearestPoint = Point(RoundHalfAway(match.NearestPoint.x), RoundHalfAway(match.NearestPoint.y));
        result.Heading = AzimuthAlong(*projection, match.NearestPoint, match.TravelVector);
        result.TravelVector = Point2<double>(match.TravelVector.x, match.TravelVector.y);
        if (hasHeading) {
            const double toRoadX = match.NearestPoint.x - mapPoint.x;
            const double toRoadY = match.NearestPoint.y - mapPoint.y;
            // The sign of the cross product tells the side: with a heading vector of (0, 1) and
            // the road 10 units away in positive x it is 10, hence right. Zero, as for a point
            // lying exactly on the road, counts as left.
            const double cross = toRoadX * point.HeadingVector.y - toRoadY * point.HeadingVector.x;
            result.Side = cross > 0 ? RoadSide::Right : RoadSide::Left;
        }
    }
    if (!bestRoad)
        throw Result(Result::NotFound);
    const char* code = language.empty() ? nullptr : language.c_str();
    result.FeatureInfo = bestRoad->GetFeatureInfo().Word();
    result.Name = String(bestRoad->StringAttributeForLanguage(String(), code));
    result.Ref = String(bestRoad->StringAttributeForLanguage(String("ref"), code));
    // Candidates compete with the adjustment included, but the distance is reported without it: a
    // score of 14 with an adjustment of 4 gives 10. A road that lost can therefore have a smaller
    // plain distance than the winner.
    result.Distance = best - bestAdjustment;
    result.Path = Contour(bestRoad->Contour(0));
    // The whole mask has to be set, one bit of it is not enough. Reversing the path and clearing
    // the backward bit belong together: either one alone would make the word contradict the order
    // of the points. Heading and travel vector come from the match and stay as they are.
    if (bestRoad->GetFeatureInfo().IsRoute() &&
        (result.FeatureInfo & FeatureInfo::KOneWayDirectionBits) == FeatureInfo::KOneWayDirectionBits) {
        Reverse(result.Path);
        result.FeatureInfo &= ~FeatureInfo::KOneWayBackward;
    }
}

bool CheckVehicleRestrictions(const MapObject& road, const VehicleType& vehicle, VehicleType* limits) {
    if (limits)
        *limits = VehicleType();
    const FeatureInfo info = road.GetFeatureInfo();
    if (!info.IsRoute() || !(info.Word() & FeatureInfo::KOtherAccessRules))
        return false;
    const auto number = [&](const char* name) { return road.StringAttribute(String(name)).ToDouble(); };
    const auto distance = [&](const char* name) { return road.NumericAttribute(String(name)); };
    struct TDimension {
        double value;
        bool byDistance;
        TLimitNames names;
        double* recorded;
    };
    // Each row pairs a vehicle value with its attribute names, its reader and the place in the
    // caller's block; without a block that place is null and CheckDimension only answers.
    const TDimension dimensions[] = {
        {vehicle.Weight, false, {"_maxweight", nullptr}, limits ? &limits->Weight : nullptr},
        {vehicle.AxleLoad, false, {"_maxaxleload", nullptr}, limits ? &limits->AxleLoad : nullptr},
        {vehicle.DoubleAxleLoad, false, {"_maxdoubleaxleload", nullptr}, limits ? &limits->DoubleAxleLoad : nullptr},
        {vehicle.TripleAxleLoad, false, {"_maxtripleaxleload", nullptr}, limits ? &limits->TripleAxleLoad : nullptr},
        {vehicle.Height, true, {"_maxheight", "_maxheight:physical"}, limits ? &limits->Height : nullptr},
        {vehicle.Width, true, {"_w", "_maxwidth"}, limits ? &limits->Width : nullptr},
        {vehicle.Length, true, {"_maxlength", nullptr}, limits ? &limits->Length : nullptr},
    };
    bool forbidden = false;
    for (const TDimension& dimension : dimensions) {
        const bool forbids = dimension.byDistance
                                 ? CheckDimension(dimension.value, dimension.names, distance, dimension.recorded)
                                 : CheckDimension(dimension.value, dimension.names, number, dimension.recorded);
        // Without a block the first forbidding dimension settles the answer. With one the loop
        // goes on, so that the remaining limits are recorded too.
        if (forbids && !limits)
            return true;
        forbidden = forbidden || forbids;
    }
    if (vehicle.HazMat && road.StringAttribute(String("_hazmat")) == "no") {
        if (limits)
            limits->HazMat = true;
        return true;
    }
    return forbidden;
}

} // namespace ZandrivelCore
