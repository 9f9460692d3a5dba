#include "rendering/view/MapViewGeometry.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/PointSequence.h"
#include "graphics/context/GraphicsContext.h"

#include <array>
#include <cmath>

namespace ZandrivelCore {

MapViewGeometry MapViewGeometry::Through(GraphicsContext* perspectiveContext) const noexcept {
    MapViewGeometry seen = *this;
    seen.perspective = perspectiveContext;
    return seen;
}

Point2<double> MapViewGeometry::DisplayToMap(Point2<double> pixel) const {
    if (perspective) {
        perspective->InverseTransformPoint(pixel, 0);
        // The viewing ray of a display point above the horizon meets the
        // ground plane behind the eye: the point found there is not what the
        // display shows, and projecting it forward again fails.
        Point2<double> shown = pixel;
        if (!std::isfinite(pixel.x) || !std::isfinite(pixel.y) ||
            perspective->TransformPoint(shown, 0) != Result::Success)
            throw Result(Result::ProjectionOverflow);
    }
    return transform.DisplayToMap(pixel);
}

Point2<double> MapViewGeometry::MapToDisplay(const Point2<double>& mapUnits) const {
    Point2<double> pixel;
    transform.Forward().TransformScaled(mapUnits, pixel);
    if (perspective && perspective->TransformPoint(pixel, 0) != Result::Success)
        throw Result(Result::ProjectionOverflow);
    return pixel;
}

RectFP MapViewGeometry::DisplayBoundsInMapUnits() const {
    const double w = width, h = height;
    std::array<Point2<double>, 4> corners = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    for (Point2<double>& corner : corners)
        corner = DisplayToMap(corner);
    return BoundsOfPoints(corners);
}

} // namespace ZandrivelCore
