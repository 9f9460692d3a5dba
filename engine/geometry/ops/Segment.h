#pragma once

#include "geometry/shapes/Point.h"

#include <cstdint>

namespace ZandrivelCore {

// A straight segment of doubles with its length, worked out on first use.
struct LineSegmentFP {
    double startX = 0;
    double startY = 0;
    double endX = 0;
    double endY = 0;
    // Negative until first asked for.
    double length = -1;

    // The length, computed once and stored.
    double Length() noexcept;
};

// Where an intersection parameter u lies along a segment.
enum class SegmentPosition : int32_t {
    Parallel = 0,    // the lines do not meet
    BeforeStart = 1, // u < 0
    OnSegment = 2,   // 0 <= u <= 1
    BeyondEnd = 3,   // u > 1
};

// The positions of an intersection along the first and the second segment.
struct SegmentPositions {
    SegmentPosition first = SegmentPosition::Parallel;
    SegmentPosition second = SegmentPosition::Parallel;

    friend constexpr bool operator==(const SegmentPositions&, const SegmentPositions&) noexcept = default;
};

// The squared distance from (px, py) to the segment; gives the nearest point
// on it when nearestX is given.
double DistanceSquaredToSegment(double startX, double startY, double endX, double endY, double px, double py,
                                double* nearestX = nullptr, double* nearestY = nullptr) noexcept;

// The squared distance between segments p0-p1 and q0-q1, with the nearest
// points on each and the positions of the lines' intersection when asked.
double DistanceSquaredBetweenSegments(const Point2<double>& p0, const Point2<double>& p1, const Point2<double>& q0,
                                      const Point2<double>& q1, Point2<double>* nearest1 = nullptr,
                                      Point2<double>* nearest2 = nullptr,
                                      SegmentPositions* positions = nullptr) noexcept;

// The intersection of the lines through a0-a1 and b0-b1, also outside the
// segments (the positions tell). Returns Result::Success, or Result::ParallelLines for parallel or degenerate
// lines with the intersection set to a0.
uint32_t IntersectSegments(const Point& a0, const Point& a1, const Point& b0, const Point& b1, Point& intersection,
                           SegmentPositions* positions = nullptr) noexcept;

// The point at the distance from the start along the segment, extrapolating
// beyond its ends; a segment of equal ends leads along x.
Point2<double> PointAtDistanceOnLine(LineSegmentFP& segment, double distance) noexcept;

// The same on loose coordinates.
void PointAtDistanceOnSegment(double startX, double startY, double endX, double endY, double distance, double& x,
                              double& y) noexcept;

} // namespace ZandrivelCore
