/*
 * Scores how well a road fits a point that a route must pass, as a distance in metres bent by
 * heading and road name. DistanceToRoad completes a copy of the match parameters, takes the
 * one-way and side-of-driving bits from the road object, then walks the lines of the path's first
 * contour and keeps the one with the lowest score. The helpers do the geometry and share no state.
 * A caller's match is reset before the walk and filled after it.
 */
#include "mapdata/routes/RoutePoint.h"

#include "foundation/core/Angles.h"
#include "foundation/core/String.h"
#include "foundation/text/StringMatchFlags.h"
#include "geometry/shapes/Path.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ZandrivelCore {

namespace {

constexpr double KLargest = std::numeric_limits<double>::max();

double Held(double value, double zeroMeans, double lowest, double highest) noexcept {
    if (value == 0)
        return zeroMeans;
    return value < lowest ? lowest : value > highest ? highest : value;
}

// The size of an angle difference brought into [-pi, pi].
double AngleApart(double angle) noexcept { return std::fabs(std::remainder(angle, 2 * KPi)); }

struct TRoadDirection {
    bool oneWay = false;
    bool againstStored = false;
    bool drivesLeft = false;
};

TRoadDirection DirectionOf(const MapObject* road) noexcept {
    // A missing road, or an object that is not a route, counts as a two-way road with driving on
    // the right.
    if (!road || !road->GetFeatureInfo().IsRoute())
        return {};
    const uint32_t word = road->GetFeatureInfo().Word();
    return {(word & FeatureInfo::KOneWay) != 0, (word & FeatureInfo::KOneWayBackward) != 0,
            (word & FeatureInfo::KDriveOnLeft) != 0};
}

// The nearest point of the line from a to b to p.
Point2<double> NearestOnLine(const Point2<double>& p, const Point2<double>& a, const Point2<double>& b) noexcept {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // The ends must differ, or this divides zero by zero; DistanceToRoad skips such lines. Holding
    // t to 0 to 1 keeps the result between the ends, so a t of 1.4 gives b.
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return {a.x + t * dx, a.y + t * dy};
}

// The vector of travel along a segment, scaled down to fit a Point when the
// segment spans more of the map than a Point holds: only its direction counts.
Point TravelVectorOf(double dx, double dy) noexcept {
    constexpr double KLargestUnit = std::numeric_limits<int32_t>::max();
    const double largest = std::max(std::fabs(dx), std::fabs(dy));
    if (largest > KLargestUnit) {
        // One factor for both parts keeps the direction: (4294967294, 100) becomes (2147483647,
        // 50). Without it the casts below could overflow.
        dx *= KLargestUnit / largest;
        dy *= KLargestUnit / largest;
    }
    return Point(int32_t(dx), int32_t(dy));
}

} // namespace

// Zero is tested before the limits: an accuracy of 0 becomes 8, while 0.5 is raised to 1 and 5000
// lowered to 1000.
void LocationMatchParam::Normalize() noexcept {
    LocationAccuracy = Held(LocationAccuracy, 8, 1, 1000);
    HeadingAccuracy = Held(HeadingAccuracy, 22.5, 0.1, 90);
    MaxRoadDistance = Held(MaxRoadDistance, 100, 5, 10000);
}

RoadMatch::RoadMatch() noexcept : NearestPoint(KLargest, KLargest) {}

double RoutePoint::DistanceToRoad(const MPath& path, const MapObject* road, const MString* preferredName,
                                  RoadMatch* match) const {
    if (match)
        *match = RoadMatch();
    const bool hasHeading = HeadingVector.x != 0 || HeadingVector.y != 0;
    const double heading = hasHeading ? std::atan2(double(HeadingVector.y), double(HeadingVector.x)) : 0;
    const bool hasPreferredName = preferredName && !preferredName->Empty();
    LocationMatchParam param = MatchParam;
    param.Normalize();
    const double tolerance = param.HeadingAccuracy * KPi / 180;
    const TRoadDirection direction = DirectionOf(road);
    if (path.ContourCount() == 0)
        return KLargest;
    const ContourView contour = path.Contour(0);
    const Point2<double> here(Position.x, Position.y);
    double best = KLargest;
    RoadMatch bestMatch;
    for (size_t i = 1; i < contour.PointCount(); ++i) {
        const OutlinePoint from = contour.Point(i - 1);
        const OutlinePoint to = contour.Point(i);
        if (from.x == to.x && from.y == to.y)
            continue;
        const Point2<double> a(from.x, from.y);
        const Point2<double> b(to.x, to.y);
        const Point2<double> nearest = NearestOnLine(here, a, b);
        const double dist = std::hypot(here.x - nearest.x, here.y - nearest.y) / 32;
        // The limit applies to the plain distance, before any adjustment, so a matching name
        // cannot bring in a road that lies too far away.
        if (dist > param.MaxRoadDistance)
            continue;
        const double lineAngle = std::atan2(b.y - a.y, b.x - a.x);
        bool headingMatch = false;
        if (hasHeading && dist <= param.LocationAccuracy) {
            // The difference is wrapped first: angles of 3.1 and -3.1 differ by 6.2 but lie only
            // about 0.08 apart.
            const double along = AngleApart(lineAngle - heading);
            const double against = AngleApart(lineAngle + KPi - heading);
            if (direction.oneWay)
                headingMatch = tolerance >= (direction.againstStored ? against : along);
            else
                headingMatch = tolerance >= along || tolerance >= against;
        }
        double adjustment = 0;
        if (dist <= param.LocationAccuracy) {
            adjustment = headingMatch ? -0.95 * dist : 0;
        } else if (hasPreferredName && road && !road->Label().Empty()) {
            // At 40 m the preferred name gives a score of 20 and another name 60; an unlabelled
            // road stays at 40.
            const bool sameName = road->Label().Compare(*preferredName, StringMatchFlags::FoldCase) == 0;
            adjustment = sameName ? -0.5 * dist : 0.5 * dist;
        }
        const double score = dist + adjustment;
        // On equal scores the earlier line stays.
        if (!(score < best))
            continue;
        best = score;
        bestMatch.NearestPoint = nearest;
        bestMatch.Adjustment = adjustment;
        // With y to the north a positive cross product means left: for a line from (0, 0) to (10,
        // 0) and a point at (5, 3) it is 30. A point exactly on the line counts as right.
        const double cross = (b.x - a.x) * (here.y - a.y) - (b.y - a.y) * (here.x - a.x);
        bestMatch.PointOnLeft = cross > 0 ? 1 : 0;
        // Travel keeps the vehicle on its proper side of a two-way road.
        const bool reversed =
            direction.oneWay ? direction.againstStored : (bestMatch.PointOnLeft != 0) != direction.drivesLeft;
        // With driving on the right, a point left of an eastbound two-way line reverses it to
        // westbound, which puts the point on the driver's right.
        const double sign = reversed ? -1 : 1;
        bestMatch.TravelVector = TravelVectorOf(sign * (b.x - a.x), sign * (b.y - a.y));
    }
    if (best == KLargest)
        return KLargest;
    if (match)
        *match = bestMatch;
    // This is the score; subtracting the match's Adjustment gives the plain distance again.
    return best;
}

} // namespace ZandrivelCore
