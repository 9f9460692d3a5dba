#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <span>
#include <vector>

namespace ZandrivelCore {

// Queries on runs of double points, the form in which polygons reach the GPU
// renderer.

// Whether the polygon (or line, when not closed) meets the rectangle: a point
// inside it, an edge crossing it, or, for a closed polygon, the rectangle's
// minimum corner inside the polygon.
bool PolygonIntersectsRect(std::span<const Point2<double>> points, bool closed, const RectFP& rect);

// Gathers the bounds of points given one at a time. A coordinate that is not a
// number makes both bounds on its axis not a number, wherever the point comes
// in the order: a box that silently left such a point out would describe
// other points than those given.
class TPointBounds {
public:
    // Widens the bounds to take in the point.
    void Add(const Point2<double>& point) noexcept;
    // The bounds so far; four zeros before the first point.
    const RectFP& Bounds() const noexcept { return m_bounds; }

private:
    RectFP m_bounds;
    bool m_any = false;
};

// The bounds of the points as TPointBounds gathers them; four zeros when there are none.
RectFP BoundsOfPoints(std::span<const Point2<double>> points) noexcept;
// The bounds of all points of all lists, as BoundsOfPoints.
RectFP BoundsOfPointLists(const std::vector<std::vector<Point2<double>>>& lists) noexcept;

// True when (x, y) lies inside the polygon by the even-odd crossing rule, the
// polygon taken as closed; false for fewer than three points.
bool PolygonContains(std::span<const Point2<double>> points, double x, double y);

} // namespace ZandrivelCore
