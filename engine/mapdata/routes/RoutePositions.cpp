/*
 * Finds places on a route from a point, a distance or a time, and lists the points where its legs
 * begin and end. Position does the searching: it walks the segments in order, carrying the
 * distance and time that lie before each, and PointAtDistance and PositionNearPoint merely choose
 * which query it gets. A distance or time stops at the first segment that reaches it, while a
 * point is scored against the segments and the best one wins. The line's angle is worked out last,
 * from the segment and line found.
 */
#include "foundation/core/Result.h"
#include "mapdata/routes/Route.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ZandrivelCore {

namespace {

// Route geometry is in 1/32 metre.
constexpr double KMapUnitsPerMetre = 32;

// The point and line at a fraction of the segment's path.
void PlaceAlongPath(const RouteSegment& segment, double fraction, RoutePosition& result) {
    int64_t line = 0;
    result.Location = segment.Path.OffsetPointAtDistance(fraction * segment.Path.Length(), 0, &line);
    result.LineIndex = line > 0 ? int32_t(line) : 0;
}

// A segment of no length or no duration gives 0, its start, instead of a division by zero.
double Fraction(double part, double whole) noexcept { return whole > 0 ? part / whole : 0; }

} // namespace

// If several queries are given, the point goes before the distance and the distance before the
// time. SegmentIndex stays -1 when no segment qualifies.
RoutePosition Route::Position(std::optional<Point> point, std::optional<double> distance, std::optional<double> time,
                              int32_t lowestSection, double expectedDistance) const noexcept {
    RoutePosition result;
    if (distance)
        distance = std::clamp(*distance, 0.0, Distance);
    if (time)
        time = std::clamp(*time, 0.0, Time);
    double before = 0;
    double timeBefore = 0;
    double bestScore = DBL_MAX;
    for (size_t i = 0; i < Segments.size(); ++i) {
        const RouteSegment& segment = *Segments[i];
        const bool last = i + 1 == Segments.size();
        // The last segment's end is set past the query, so that rounding in the summed lengths
        // cannot leave a distance at the very end of the route without a segment.
        const double end = last && distance ? *distance + 1 : before + segment.Distance;
        const double timeEnd = last && time ? *time + 1 : timeBefore + segment.Time;
        if (segment.Section >= lowestSection) {
            if (point) {
                PointToContour nearest;
                const Point2<double> target(point->x, point->y);
                const double mapUnits = segment.Path.DistanceFromPoint(target, &nearest, ClosedContourAs::Line);
                // A segment without points cannot hold the point, but its
                // distance and time still lie before every later segment.
                if (segment.Path.PointCount() > 0) {
                    // The share of the drawn path is carried over to the segment's stated
                    // distance, which may differ from the path's length: a quarter along the path
                    // of a 400 m segment counts as 100 m.
                    const double f = Fraction(nearest.along, segment.Path.Length());
                    const double along = before + f * segment.Distance;
                    // Where a route passes the same place twice, the expected distance decides.
                    // Each 1000 m away from it costs as much as 1 m from the route, and twice that
                    // when the place lies before it: with 5000 expected, 3000 adds 4 and 7000 adds
                    // 2.
                    double score = std::fabs(along - expectedDistance) / 1000;
                    if (expectedDistance > along)
                        score *= 2;
                    score += mapUnits / KMapUnitsPerMetre;
                    // Equal scores go to the later segment, so a point on a shared end can resolve
                    // to the start of the next segment.
                    if (score <= bestScore) {
                        bestScore = score;
                        result.SegmentIndex = int32_t(i);
                        result.LineIndex = nearest.segment > 0 ? int32_t(nearest.segment) : 0;
                        result.Location = nearest.nearest;
                        result.DistanceFromRoute = mapUnits / KMapUnitsPerMetre;
                        result.Distance = along;
                        result.SegmentDistance = f * segment.Distance;
                        result.SegmentTime = f * segment.Time;
                        result.Time = timeBefore + result.SegmentTime;
                    }
                }
            } else if (distance && end >= *distance) {
                // A distance that falls exactly on a boundary belongs to the segment that ends
                // there, as the first to reach it.
                result.SegmentIndex = int32_t(i);
                result.Distance = *distance;
                result.SegmentDistance = *distance - before;
                const double f = Fraction(result.SegmentDistance, segment.Distance);
                result.SegmentTime = f * segment.Time;
                result.Time = timeBefore + result.SegmentTime;
                PlaceAlongPath(segment, f, result);
                break;
            } else if (!distance && time && timeEnd >= *time) {
                result.SegmentIndex = int32_t(i);
                result.Time = *time;
                result.SegmentTime = *time - timeBefore;
                const double f = Fraction(result.SegmentTime, segment.Time);
                result.SegmentDistance = f * segment.Distance;
                result.Distance = before + result.SegmentDistance;
                PlaceAlongPath(segment, f, result);
                break;
            }
        }
        // Segments below the lowest section are not searched but still count here, so results are
        // measured from the start of the route.
        before += segment.Distance;
        timeBefore += segment.Time;
    }
    if (result.SegmentIndex >= 0) {
        const auto& points = Segments[size_t(result.SegmentIndex)]->Path.Points();
        const auto line = size_t(result.LineIndex);
        // A line index at the last point has no following point, and the angle then stays 0.
        if (line + 1 < points.size()) {
            const double dx = double(points[line + 1].x) - double(points[line].x);
            const double dy = double(points[line + 1].y) - double(points[line].y);
            if (dx != 0 || dy != 0)
                result.Angle = std::atan2(dy, dx);
        }
    }
    return result;
}

RoutePosition Route::PointAtDistance(double distance) const noexcept {
    return Position(std::nullopt, distance, std::nullopt);
}

RoutePosition Route::PositionNearPoint(Point point, int32_t lowestSection, double expectedDistance) const noexcept {
    return Position(point, std::nullopt, std::nullopt, lowestSection, expectedDistance);
}

// Gives the first point of each run of segments with the same section, then the last point of the
// route: sections 0, 0, 1 give three points. Any segment without points throws Result::Corrupt.
std::vector<Point> Route::Waypoints() const {
    std::vector<Point> result;
    if (Segments.empty())
        return result;
    // One below the first section, so that the first segment starts a leg.
    int64_t section = int64_t(Segments.front()->Section) - 1;
    for (const auto& segment : Segments) {
        if (segment->Path.Points().empty())
            throw Result(Result::Corrupt);
        // The comparison is made in 64 bits, so that one below the lowest 32-bit section number is
        // still a distinct value.
        if (segment->Section != section) {
            section = segment->Section;
            result.push_back(segment->Path.Points().front());
        }
    }
    // The loop has already thrown if this path were empty, so back() has a point to return.
    result.push_back(Segments.back()->Path.Points().back());
    return result;
}

} // namespace ZandrivelCore
