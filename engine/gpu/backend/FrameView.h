#pragma once

#include "api/view/ViewState.h"
#include "geometry/shapes/Point.h"
#include "geometry/transform/Transform3D.h"
#include "geometry/transform/ViewTransform.h"

#include <array>
#include <cstdint>

namespace ZandrivelCore {

// Bits of FrameView::flags.
enum FrameViewFlags : uint8_t {
    KFrameMarkerPositionValid = 1,
    KFrameMarkerHeadingValid = 2,
    // The layer "route/vector" is enabled: the navigation marker shows.
    KFrameMarkerShown = 4,
};

// The view of one GPU frame.
struct FrameView {
    ViewState state;
    // Map units.
    Point2<double> centre;
    // The display corners (0, 0), (width, 0), (width, height), (0, height) on
    // the ground, in map units.
    std::array<Point2<double>, 4> corners{};
    // Map units to display pixels, perspective included when it is on.
    Transform3D mapToPixel;
    ViewTransform viewTransform;
    Transform3D perspective;
    // Map units.
    Point2<double> markerPosition;
    // Radians, clockwise from grid north.
    double markerHeading = 0;
    uint8_t flags = 0;
};

} // namespace ZandrivelCore
