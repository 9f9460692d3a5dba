#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <span>

namespace ZandrivelCore {

// Which part of a Bezier piece a split keeps.
enum class KeepPart {
    Before,
    After
};

// Cuts a cubic piece (start, control, control, end) to the box. The piece must
// be monotonic in x and y; decisions use its end points. False when it lies
// outside (a cut made on x stays applied when y rejects it).
bool ClipSegmentToBox(std::span<Point, 4> cubic, const Rect& box) noexcept;
// The same for a quadratic piece (start, control, end).
bool ClipQuadSegmentToBox(std::span<Point, 3> quadratic, const Rect& box) noexcept;

// Splits a monotonic cubic piece where its x (or y) equals the value, keeping
// one part; nothing happens unless the value lies strictly between the ends.
void SplitCubicSegmentAtX(std::span<Point, 4> cubic, double x, KeepPart keep) noexcept;
void SplitCubicSegmentAtY(std::span<Point, 4> cubic, double y, KeepPart keep) noexcept;
// Splits a cubic piece at the parameter t, keeping one part, rounded to integers.
void SplitCubicSegmentAt(std::span<Point, 4> cubic, double t, KeepPart keep) noexcept;
// The same three for quadratic pieces.
void SplitQuadSegmentAtX(std::span<Point, 3> quadratic, double x, KeepPart keep) noexcept;
void SplitQuadSegmentAtY(std::span<Point, 3> quadratic, double y, KeepPart keep) noexcept;
void SplitQuadSegmentAt(std::span<Point, 3> quadratic, double t, KeepPart keep) noexcept;

} // namespace ZandrivelCore
