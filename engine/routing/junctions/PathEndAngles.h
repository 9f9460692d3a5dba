#pragma once

#include "geometry/shapes/Point.h"

#include <span>

namespace ZandrivelCore {

// Which way a run of points is travelled.
enum class RunDirection {
    Forward,
    Backward,
};

// The directions of travel at the ends of a run of points, radians of atan2
// (counter-clockwise from +x, y north).
struct TEndAngles {
    // Leaving the first point of travel.
    float start = 0;
    // Arriving at the last point of travel.
    float end = 0;
};

// The look-back of 10 m (320 map units) with which routes measure directions,
// squared, in squared map units.
inline constexpr double KEndAngleLookBack = 102400;

// The directions at the ends of the run, each measured to the first point at
// least the look-back away from the end (the far end when none is): both 0
// for fewer than two points, and 0 for a zero vector.
TEndAngles GetOutlinePointEndAngles(std::span<const OutlinePoint> points, RunDirection direction,
                                    double minSquaredDistance) noexcept;
// GetOutlinePointEndAngles for plain points.
TEndAngles GetPointEndAngles(std::span<const Point> points, RunDirection direction, double minSquaredDistance) noexcept;

} // namespace ZandrivelCore
