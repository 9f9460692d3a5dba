#pragma once

#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <memory>
#include <utility>

namespace ZandrivelCore {

class CEngine;
class MContour;

// Which chords the centre line may start from.
enum class ChordDirection {
    // Along the polygon's main axis or across it.
    Principal,
    // Only horizontal.
    Horizontal,
};

// The line through the middle of a closed polygon (1/64 pixel), clipped to the
// rectangle, as an open contour in 1/64 pixel; empty when there is none.
// First the longest chord through the centroid along the main axis or across
// it; when that is shorter than a third of the polygon's larger side, the line
// traced through the skeleton of a mask of at most 200 x 150 pixels drawn on
// the engine. The chord receives the longest chord measured, (0, 0) to (0, 0)
// when none was. Must not run beside other drawing on the same engine.
Contour TraceMaskToContour(const MContour& polygon, const std::shared_ptr<CEngine>& engine, const Rect& clip,
                           std::pair<Point, Point>& chord, ChordDirection direction = ChordDirection::Principal);

} // namespace ZandrivelCore
