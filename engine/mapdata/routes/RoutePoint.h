#pragma once

#include "geometry/shapes/Point.h"

namespace ZandrivelCore {

// How closely a route point must be matched to a road; 0 in a field stands for
// its default (8 m, 22.5 degrees, 100 m), which the matching puts in.
struct LocationMatchParam {
    // Metres.
    double LocationAccuracy = 0;
    // Degrees.
    double HeadingAccuracy = 0;
    // Metres.
    double MaxRoadDistance = 0;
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
};

} // namespace ZandrivelCore
