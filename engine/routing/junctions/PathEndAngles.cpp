/*
 * Measures the directions in which a run of points is left and reached, passing over points nearer
 * than the look-back so that short kinks at the ends do not decide the angle. One inward vector is
 * taken per end; the travel direction decides which gives the start and which is negated for the
 * arrival.
 */
#include "routing/junctions/PathEndAngles.h"

#include <cmath>

namespace ZandrivelCore {

namespace {

double SquaredDistance(const Point& a, const Point& b) noexcept {
    const double dx = double(b.x) - double(a.x);
    const double dy = double(b.y) - double(a.y);
    return dx * dx + dy * dy;
}

// The difference from the end point to the first point, walking inwards from
// that end, at least the look-back away; the far end when none is.
template <typename TPoint>
Point2<double> ReachFromEnd(std::span<const TPoint> points, bool fromFirst, double minSquaredDistance) noexcept {
    // Needs a non-empty run, or the subtraction wraps; EndAngles turns away runs of fewer than two
    // points first.
    const size_t last = points.size() - 1;
    const Point& origin = fromFirst ? points[0] : points[last];
    Point reached = fromFirst ? points[last] : points[0];
    for (size_t step = 1; step <= last; ++step) {
        const Point& candidate = fromFirst ? points[step] : points[last - step];
        if (SquaredDistance(origin, candidate) >= minSquaredDistance) {
            reached = candidate;
            break;
        }
    }
    return {double(reached.x) - double(origin.x), double(reached.y) - double(origin.y)};
}

// The zero test is needed because negated vectors can hold -0.0, for which atan2 may give pi or
// -pi.
float AngleOf(double y, double x) noexcept { return x == 0 && y == 0 ? 0.0f : float(std::atan2(y, x)); }

template <typename TPoint>
TEndAngles EndAngles(std::span<const TPoint> points, RunDirection direction, double minSquaredDistance) noexcept {
    if (points.size() < 2)
        return {};
    const Point2<double> d = ReachFromEnd(points, true, minSquaredDistance);
    const Point2<double> e = ReachFromEnd(points, false, minSquaredDistance);
    // With (0,0), (400,0), (400,400) and a look-back of 320 units, d is (400,0) and e is (0,-400):
    // forward travel starts at 0 and ends at pi/2, backward travel starts at -pi/2.
    if (direction == RunDirection::Forward)
        return {AngleOf(d.y, d.x), AngleOf(-e.y, -e.x)};
    return {AngleOf(e.y, e.x), AngleOf(-d.y, -d.x)};
}

} // namespace

TEndAngles GetOutlinePointEndAngles(std::span<const OutlinePoint> points, RunDirection direction,
                                    double minSquaredDistance) noexcept {
    return EndAngles(points, direction, minSquaredDistance);
}

TEndAngles GetPointEndAngles(std::span<const Point> points, RunDirection direction,
                             double minSquaredDistance) noexcept {
    return EndAngles(points, direction, minSquaredDistance);
}

} // namespace ZandrivelCore
