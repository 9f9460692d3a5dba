#pragma once

#include "geometry/shapes/Point.h"

#include <cstdint>

namespace ZandrivelCore {

// Where a distance, a time or a point lies on a route.
struct RoutePosition {
    // The segment holding the position; -1 when none was found.
    int32_t SegmentIndex = -1;
    // The line of that segment's path, from point LineIndex to the next.
    int32_t LineIndex = 0;
    // Map units.
    Point2<double> Location{0, 0};
    // Metres from the queried point to the route; 0 for distances and times.
    double DistanceFromRoute = 0;
    // Metres along the route and within the segment.
    double Distance = 0;
    double SegmentDistance = 0;
    // Seconds along the route and within the segment.
    double Time = 0;
    double SegmentTime = 0;
    // Radians (x east, y north) of the line holding the position; 0 when it has no length.
    double Angle = 0;
};

} // namespace ZandrivelCore
