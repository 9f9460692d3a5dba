/*
 * Clips segments to rectangles and joins, intersects and compares integer boxes. The clipping
 * itself is in RectFP::ClipLine, which narrows a range t0..t1 along the segment one edge at a time
 * through ClipEdge. Rect::ClipLine converts to doubles, runs that, and rounds the resulting ends.
 */
#include "geometry/shapes/Rect.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// One edge of the parametric clip: p is the direction towards the outside,
// q the distance inside. False when the segment lies wholly outside.
bool ClipEdge(double p, double q, double& t0, double& t1) noexcept {
    // A segment parallel to the edge never crosses it, so its side alone decides; this also keeps
    // zero out of the division.
    if (p == 0)
        return q >= 0;
    const double r = q / p;
    // Here the segment comes in across the edge, so r can raise t0; in the other branch it goes
    // out and r can lower t1. From x = -10 to 10 against minX = 0, p = -20 and q = -10 give r =
    // 0.5, the new t0.
    if (p < 0) {
        if (r > t1)
            return false;
        if (r > t0)
            t0 = r;
    } else {
        if (r < t0)
            return false;
        if (r < t1)
            t1 = r;
    }
    return true;
}

} // namespace

bool RectFP::ClipLine(const Point2<double>& a, const Point2<double>& b, Point2<double>* clippedA,
                      Point2<double>* clippedB) const noexcept {
    if (IsEmpty())
        return false;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double t0 = 0;
    double t1 = 1;
    if ((a.x < minX && b.x < minX) || !ClipEdge(-dx, a.x - minX, t0, t1))
        return false;
    if ((a.x > maxX && b.x > maxX) || !ClipEdge(dx, maxX - a.x, t0, t1))
        return false;
    if ((a.y < minY && b.y < minY) || !ClipEdge(-dy, a.y - minY, t0, t1))
        return false;
    if ((a.y > maxY && b.y > maxY) || !ClipEdge(dy, maxY - a.y, t0, t1))
        return false;
    if (clippedA && clippedB) {
        *clippedA = a;
        *clippedB = b;
        // An end that was not cut keeps its exact input value. The first end is written last
        // because both formulas start from a, so a and b may themselves be the outputs.
        if (t1 < 1)
            *clippedB = {a.x + t1 * dx, a.y + t1 * dy};
        if (t0 > 0)
            *clippedA = {a.x + t0 * dx, a.y + t0 * dy};
    }
    return true;
}

Rect RectFP::ToRect() const noexcept {
    // Callers keep the values in range; clamping makes anything else harmless.
    return Rect(*this);
}

Rect::Rect(const RectFP& rect) noexcept
    : minX(RoundHalfAway(rect.minX)), minY(RoundHalfAway(rect.minY)), maxX(RoundHalfAway(rect.maxX)),
      maxY(RoundHalfAway(rect.maxY)) {}

void Rect::Combine(const Rect& other) noexcept {
    if (other.IsEmpty())
        return;
    // Without this the default zero rectangle would drag the union to the origin. A box without
    // width or height counts as empty as well and is replaced, not joined.
    if (IsEmpty()) {
        *this = other;
        return;
    }
    minX = std::min(minX, other.minX);
    minY = std::min(minY, other.minY);
    maxX = std::max(maxX, other.maxX);
    maxY = std::max(maxY, other.maxY);
}

void Rect::Combine(const Point& point) noexcept {
    minX = std::min(minX, point.x);
    minY = std::min(minY, point.y);
    maxX = std::max(maxX, point.x);
    maxY = std::max(maxY, point.y);
}

void Rect::Intersect(const Rect& other) noexcept {
    minX = std::max(minX, other.minX);
    minY = std::max(minY, other.minY);
    maxX = std::min(maxX, other.maxX);
    maxY = std::min(maxY, other.maxY);
}

bool Rect::Intersects(const Rect& other) const noexcept {
    return minX < other.maxX && other.minX < maxX && minY < other.maxY && other.minY < maxY;
}

bool Rect::ClipLine(const Point& a, const Point& b, Point* clippedA, Point* clippedB) const noexcept {
    Point2<double> outA;
    Point2<double> outB;
    const bool both = clippedA && clippedB;
    if (!RectFP(*this).ClipLine(Point2<double>(a), Point2<double>(b), both ? &outA : nullptr, both ? &outB : nullptr))
        return false;
    if (both) {
        *clippedA = {RoundHalfAway(outA.x), RoundHalfAway(outA.y)};
        *clippedB = {RoundHalfAway(outB.x), RoundHalfAway(outB.y)};
    }
    return true;
}

} // namespace ZandrivelCore
