#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <vector>

namespace ZandrivelCore {

class MContour;
class Outline;

// Clipping contours to rectangles. A closed contour is clipped as an area: one
// closed contour that runs along the rectangle's edges where it was cut. An
// open contour is clipped as a line: each visible piece an open contour of its
// own. Quadratic and cubic pieces stay curves, cut at the rectangle's edges.

// The contour clipped to the rectangle, as a new outline.
Outline ClipPath(const MContour& contour, const Rect& rect);
// Appends the contour clipped to the rectangle to the outline.
void ClipContourToRect(const MContour& contour, const Rect& rect, Outline& outline);
// A polygon of doubles clipped to the rectangle: no polygon or one.
std::vector<std::vector<Point2<double>>> ClipPolygonToRect(const std::vector<Point2<double>>& polygon,
                                                           const RectFP& rect);
// Splits the cubic in points[0..3] at its middle with integer midpoints (rounded
// down) into points[0..6]: the first half is 0..3, the second 3..6.
void SplitCubicAtMiddle(Point points[7]) noexcept;

} // namespace ZandrivelCore
