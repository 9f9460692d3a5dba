/*
 * Measures the directions at both ends of a run of contour points as chords instead of single
 * segments, so a short kink next to a junction does not set the angle.
 */
#include "routers/astar/ArcBearings.h"

#include <cmath>

namespace ZandrivelCore::AStar {

namespace {

double DistanceSquared(const OutlinePoint& a, const OutlinePoint& b) {
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    return dx * dx + dy * dy;
}

float Bearing(const OutlinePoint& from, const OutlinePoint& to) {
    return float(std::atan2(double(to.y) - from.y, double(to.x) - from.x));
}

} // namespace

TEndBearings ArcEndBearings(const MContour& points, size_t first, size_t count, double lookBackSquared) {
    TEndBearings bearings;
    if (count < 2)
        return bearings;
    const size_t last = first + count - 1;
    const OutlinePoint start = points.Point(first);
    size_t ahead = first + 1;
    // With a limit of 102400 and points at x = 0, 100, 400 and 900, the squared distance 10000 is
    // passed over and 160000 stops at the third point.
    while (ahead < last && DistanceSquared(start, points.Point(ahead)) < lookBackSquared)
        ++ahead;
    bearings.Start = Bearing(start, points.Point(ahead));
    const OutlinePoint end = points.Point(last);
    size_t behind = last - 1;
    while (behind > first && DistanceSquared(points.Point(behind), end) < lookBackSquared)
        --behind;
    bearings.End = Bearing(points.Point(behind), end);
    return bearings;
}

float TurnedBearing(float bearing) noexcept {
    constexpr float KPi = 3.1415927f;
    return bearing < 0 ? bearing + KPi : bearing - KPi;
}

} // namespace ZandrivelCore::AStar
