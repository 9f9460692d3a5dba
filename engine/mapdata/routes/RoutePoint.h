#pragma once

#include "geometry/shapes/Point.h"

#include <cstdint>

namespace ZandrivelCore {

class MPath;
class MString;
class MapObject;

// How closely a route point must be matched to a road; 0 in a field stands for
// its default (8 m, 22.5 degrees, 100 m), which the matching puts in.
struct LocationMatchParam {
    // Metres.
    double LocationAccuracy = 0;
    // Degrees.
    double HeadingAccuracy = 0;
    // Metres.
    double MaxRoadDistance = 0;

    // Brings the values into range: 0 stands for the default (8 m, 22.5
    // degrees, 100 m), the rest is held to 1 to 1000 m, 0.1 to 90 degrees and
    // 5 to 10000 m.
    void Normalize() noexcept;
};

// How one road fits a route point, as RoutePoint::DistanceToRoad found it.
struct RoadMatch {
    // The nearest point on the road, map units; both the largest double when
    // no line of the road qualified.
    Point2<double> NearestPoint;
    // The road line's vector in the direction of travel there, map units.
    Point TravelVector;
    // Metres added to the distance to give the score.
    double Adjustment = 0;
    // The point lies left of the road line in its stored direction.
    uint8_t PointOnLeft = 0;

    // No match.
    RoadMatch() noexcept;
};

// A point a route must pass.
struct RoutePoint {
    // Map units.
    Point Position;
    // Compass degrees of the desired direction of travel.
    double Heading = 0;
    // The heading as a direction vector in map units; (0, 0) for no heading.
    Point HeadingVector;
    LocationMatchParam MatchParam;

    // How well the first contour of the road's path fits the point, in metres
    // (the largest double when no line lies within the maximum road distance):
    // the distance, made smaller where the road runs along the heading within
    // the accuracy, and beyond it half again or half as much where the road's
    // label is not, or is, the preferred name (when one is given). The road
    // object, when given, tells one-way direction and side of driving; the
    // match, when given, receives the best line's nearest point, travel
    // vector and adjustment.
    double DistanceToRoad(const MPath& path, const MapObject* road, const MString* preferredName,
                          RoadMatch* match = nullptr) const;
};

} // namespace ZandrivelCore
