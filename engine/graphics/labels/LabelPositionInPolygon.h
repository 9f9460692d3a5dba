#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <array>
#include <cstdint>

namespace ZandrivelCore {

class GraphicsContext;
class MPath;

// A straight label baseline from its left to its right end; both ends equal
// (the zero baseline) stand for no candidate.
struct BaselineSegment {
    Point left;
    Point right;

    friend constexpr bool operator==(const BaselineSegment&, const BaselineSegment&) noexcept = default;
    bool IsZero() const noexcept { return left == right; }
};

// What a label placed on a baseline needs.
struct LabelExtent {
    // Length of the label along the baseline, in the polygon's units.
    int32_t length = 0;
    // Pixels the label reaches above and below the baseline: its box at y
    // spans y - 64 above to y + 64 below.
    int32_t abovePixels = 0;
    int32_t belowPixels = 0;
};

// Up to three baselines inside the polygon (1/64 pixel), best first: wide
// spans near the middle of the polygon whose label boxes do not overlap, one
// scan line per pixel. The text rotation is given as (sine, cosine); with any
// rotation but none, or with a perspective context, the polygon is searched
// turned so that the baselines come out horizontal on the display. The
// bounding box (when known) saves measuring the polygon; a clip limits the
// search. Places without a candidate hold zero baselines.
std::array<BaselineSegment, 3> LabelPositionInPolygon(const MPath& polygon, GraphicsContext* context,
                                                      const LabelExtent& extent, const Point2<double>& rotation,
                                                      const Rect* boundingBox = nullptr, const Rect* clip = nullptr);

} // namespace ZandrivelCore
