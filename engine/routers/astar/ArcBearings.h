#pragma once

#include "geometry/shapes/Path.h"

#include <cstddef>

namespace ZandrivelCore::AStar {

// The directions (radians in map coordinates) in which travel leaves the
// first point of the run and arrives at its last, each measured to the first
// point at least the look-back distance away (the far end when none is).
struct TEndBearings {
    float Start = 0;
    float End = 0;
};

// The end bearings of points first .. first + count - 1 of the contour.
TEndBearings ArcEndBearings(const MContour& points, size_t first, size_t count, double lookBackSquared);

// The bearing turned by half a turn, in single precision as stored bearings are.
float TurnedBearing(float bearing) noexcept;

} // namespace ZandrivelCore::AStar
