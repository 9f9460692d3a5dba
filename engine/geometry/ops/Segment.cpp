/*
 * Measures straight segments in the plane: nearest points, crossings and points at a given
 * distance. DistanceSquaredToSegment is the base, and DistanceSquaredBetweenSegments reduces the
 * cases without a crossing to point-to-segment measurements. It and IntersectSegments get the
 * parameters u and v from cross products, 0 at a segment's start and 1 at its end, and classify
 * them with PositionOf. Distances stay squared, so they can be compared without a square root.
 */
#include "geometry/ops/Segment.h"

#include "foundation/core/Result.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// Both ends count as on the segment. Parallel is never returned here; the callers set it
// themselves when the denominator is 0.
SegmentPosition PositionOf(double u) noexcept {
    if (u < 0)
        return SegmentPosition::BeforeStart;
    if (u > 1)
        return SegmentPosition::BeyondEnd;
    return SegmentPosition::OnSegment;
}

double PointToSegment(const Point2<double>& point, const Point2<double>& start, const Point2<double>& end,
                      Point2<double>& nearest) noexcept {
    return DistanceSquaredToSegment(start.x, start.y, end.x, end.y, point.x, point.y, &nearest.x, &nearest.y);
}

// Adds in 64 bits and then clamps, so a sum out of range stops at the limit instead of wrapping:
// 2147483000 plus 1000 gives 2147483647.
int32_t OffsetSum(int32_t origin, double offset) noexcept {
    const int64_t sum = int64_t(origin) + RoundHalfAway(offset);
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

} // namespace

// Changing the ends after the first call leaves the old length in use until length is set negative
// again.
double LineSegmentFP::Length() noexcept {
    if (length < 0)
        length = std::hypot(endX - startX, endY - startY);
    return length;
}

double DistanceSquaredToSegment(double startX, double startY, double endX, double endY, double px, double py,
                                double* nearestX, double* nearestY) noexcept {
    const double dx = endX - startX;
    const double dy = endY - startY;
    auto nearest = [&](double x, double y) {
        // Only nearestX is tested, so the two pointers must be given together.
        if (nearestX) {
            *nearestX = x;
            *nearestY = y;
        }
    };
    // A segment of equal ends gives 0 here and returns its start, which keeps it from the division
    // by lengthSquared below.
    if ((px - startX) * dx + (py - startY) * dy <= 0) {
        nearest(startX, startY);
        return (px - startX) * (px - startX) + (py - startY) * (py - startY);
    }
    const double h = (endX - px) * dx + (endY - py) * dy;
    const double toEnd = (endX - px) * (endX - px) + (endY - py) * (endY - py);
    if (h <= 0) {
        nearest(endX, endY);
        return toEnd;
    }
    // The foot is found back from the end. For (0, 0)-(10, 0) and the point (7, 3), h is 30 and
    // toEnd 18: the nearest point is (7, 0) and the result 18 - 900 / 100 = 9.
    const double lengthSquared = dx * dx + dy * dy;
    nearest(endX - h / lengthSquared * dx, endY - h / lengthSquared * dy);
    return toEnd - h * h / lengthSquared;
}

double DistanceSquaredBetweenSegments(const Point2<double>& p0, const Point2<double>& p1, const Point2<double>& q0,
                                      const Point2<double>& q1, Point2<double>* nearest1, Point2<double>* nearest2,
                                      SegmentPositions* positions) noexcept {
    const double den = (q1.y - q0.y) * (p1.x - p0.x) - (p1.y - p0.y) * (q1.x - q0.x);
    Point2<double> near1, near2;
    double result;
    // A segment of equal ends also gives 0 and is measured as a point by the same four tests. On a
    // tie the earlier candidate stays.
    if (den == 0) {
        if (positions)
            *positions = {};
        // Parallel: the nearest of the four end points to the other segment.
        Point2<double> candidate;
        result = PointToSegment(q0, p0, p1, near1);
        near2 = q0;
        double d = PointToSegment(q1, p0, p1, candidate);
        if (d < result) {
            result = d;
            near1 = candidate;
            near2 = q1;
        }
        d = PointToSegment(p0, q0, q1, candidate);
        if (d < result) {
            result = d;
            near1 = p0;
            near2 = candidate;
        }
        d = PointToSegment(p1, q0, q1, candidate);
        if (d < result) {
            result = d;
            near1 = p1;
            near2 = candidate;
        }
    } else {
        // For (0, 0)-(10, 0) and (4, -2)-(4, 6), den is 80, u is 32 / 80 = 0.4 and v is 20 / 80 =
        // 0.25, so they cross at (4, 0).
        const double u = ((p0.y - q0.y) * (q1.x - q0.x) - (p0.x - q0.x) * (q1.y - q0.y)) / den;
        const double v = ((p0.y - q0.y) * (p1.x - p0.x) - (p0.x - q0.x) * (p1.y - p0.y)) / den;
        const SegmentPositions codes{PositionOf(u), PositionOf(v)};
        if (positions)
            *positions = codes;
        // The end of the second segment that faces the meeting point. It is q1 as well when v is
        // on the segment, but then no branch below uses it.
        const Point2<double>& b = codes.second == SegmentPosition::BeforeStart ? q0 : q1;
        if (codes.first == SegmentPosition::OnSegment && codes.second == SegmentPosition::OnSegment) {
            // Both points come from the first segment alone, so they are identical and match the
            // result of exactly 0.
            near1 = near2 = {p0.x + u * (p1.x - p0.x), p0.y + u * (p1.y - p0.y)};
            result = 0;
        } else if (codes.first == SegmentPosition::OnSegment) {
            result = PointToSegment(b, p0, p1, near1);
            near2 = b;
        } else {
            const Point2<double>& a = codes.first == SegmentPosition::BeforeStart ? p0 : p1;
            near1 = a;
            result = PointToSegment(a, q0, q1, near2);
            if (codes.second != SegmentPosition::OnSegment) {
                // The lines meet beyond both segments: the nearest pair lies on
                // the end of one facing that meeting point, but not necessarily
                // on both such ends (nearly parallel segments pass closer).
                Point2<double> onFirst;
                const double fromB = PointToSegment(b, p0, p1, onFirst);
                if (fromB < result) {
                    result = fromB;
                    near1 = onFirst;
                    near2 = b;
                }
            }
        }
    }
    if (nearest1)
        *nearest1 = near1;
    if (nearest2)
        *nearest2 = near2;
    return result;
}

uint32_t IntersectSegments(const Point& a0, const Point& a1, const Point& b0, const Point& b1, Point& intersection,
                           SegmentPositions* positions) noexcept {
    // Widened before subtracting, since the difference of two 32-bit coordinates may not fit in 32
    // bits.
    const double ax = double(a1.x) - a0.x, ay = double(a1.y) - a0.y;
    const double bx = double(b1.x) - b0.x, by = double(b1.y) - b0.y;
    const double den = by * ax - ay * bx;
    if (den == 0) {
        intersection = a0;
        if (positions)
            *positions = {};
        return Result::ParallelLines;
    }
    const double ox = double(a0.x) - b0.x, oy = double(a0.y) - b0.y;
    const double u = (oy * bx - ox * by) / den;
    const double v = (oy * ax - ox * ay) / den;
    // Taken from the unclamped parameters, so the positions hold even where the point is clamped.
    if (positions)
        *positions = {PositionOf(u), PositionOf(v)};
    // Nearly parallel lines meet far away; the sum is kept within 32 bits.
    intersection = {OffsetSum(a0.x, u * ax), OffsetSum(a0.y, u * ay)};
    return Result::Success;
}

Point2<double> PointAtDistanceOnLine(LineSegmentFP& segment, double distance) noexcept {
    const double length = segment.Length();
    // Without this the division would turn both coordinates into NaN.
    if (length == 0)
        return {segment.startX + distance, segment.startY};
    // For (0, 0)-(3, 4) and distance 10, f is 2 and the point (6, 8); a negative distance leads
    // back before the start.
    const double f = distance / length;
    return {segment.startX + (segment.endX - segment.startX) * f, segment.startY + (segment.endY - segment.startY) * f};
}

void PointAtDistanceOnSegment(double startX, double startY, double endX, double endY, double distance, double& x,
                              double& y) noexcept {
    LineSegmentFP segment{startX, startY, endX, endY};
    const Point2<double> p = PointAtDistanceOnLine(segment, distance);
    x = p.x;
    y = p.y;
}

} // namespace ZandrivelCore
