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

// The bounds of the points; four zeros when there are none.
RectFP BoundsOfPoints(std::span<const Point2<double>> points);
// The bounds of all points of all lists; four zeros when there are none.
RectFP BoundsOfPointLists(const std::vector<std::vector<Point2<double>>>& lists);

// True when (x, y) lies inside the polygon by the even-odd crossing rule, the
// polygon taken as closed; false for fewer than three points.
bool PolygonContains(std::span<const Point2<double>> points, double x, double y);

} // namespace ZandrivelCore
