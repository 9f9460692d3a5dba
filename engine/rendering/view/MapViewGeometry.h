#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/ViewTransform.h"

#include <cstdint>

namespace ZandrivelCore {

class GraphicsContext;

// Where a map view shows the map: the transform between map units and the
// flat display, the display size in pixels and the perspective context
// through which the flat display is seen tilted (not owned; null for a flat
// view). A value: a map keeps its own without a perspective and lends it one
// for the call that asks.
struct MapViewGeometry {
    ViewTransform transform;
    int32_t width = 0;
    int32_t height = 0;
    GraphicsContext* perspective = nullptr;

    // The same view seen through the perspective context (null for flat).
    MapViewGeometry Through(GraphicsContext* perspectiveContext) const noexcept;
    // The map point shown at a display pixel; Result::ProjectionOverflow for
    // a pixel above the perspective's horizon.
    Point2<double> DisplayToMap(Point2<double> pixel) const;
    // The display pixel that shows a map point; Result::ProjectionOverflow
    // where the perspective cannot show it.
    Point2<double> MapToDisplay(const Point2<double>& mapUnits) const;
    // The map-unit box around the four display corners, as BoundsOfPoints
    // makes it; Result::ProjectionOverflow as DisplayToMap.
    RectFP DisplayBoundsInMapUnits() const;
};

} // namespace ZandrivelCore
