#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/transform/Transform3D.h"

namespace ZandrivelCore {

// Where the tilted view looks from: the parameters the engine API fills from
// the user's perspective settings. Positions are flat display pixels.
struct PerspectiveView {
    double eyeX = 0;
    double eyeY = 0;
    // Height of the eye above the plane.
    double eyeZ = 0;
    // Held to 0..360.
    double headingDegrees = 0;
    // The tilt, held to -90..90; 90 looks straight down.
    double declinationDegrees = 0;
    // About the viewing direction; 0 for none.
    double rotationDegrees = 0;
    double fieldOfViewDegrees = 0;
    // The display rectangle the view fills.
    double viewX0 = 0;
    double viewY0 = 0;
    double viewX1 = 0;
    double viewY1 = 0;
    // Mirrors y before everything else.
    bool flip = false;
};

// The four matrices of a perspective view.
struct PerspectiveMatrices {
    // Flat display plane to perspective display, with division by w.
    Transform3D projection;
    Transform3D inverseProjection;
    // Flat plane to eye space: the eye at the origin looking along +z, the
    // near plane at z = 1.
    Transform3D view;
    Transform3D inverseView;

    // Replaces a display point by the point of the flat plane seen there.
    void UnprojectToGround(Point2<double>& point) const noexcept { inverseProjection.UnprojectToGround(point); }
};

// Builds the matrices of the view: normalised device coordinates -1..1 fill
// the view rectangle with y pointing down, and depth runs from 0 at the near
// plane to 1 at the far plane, ten times the larger side of the view rectangle
// away. A field of view outside 0..180 or a view rectangle of at most 0.1
// pixel leaves the perspective step out. Throws Result::NoInverse when a
// matrix cannot be inverted.
PerspectiveMatrices SetPerspectiveView(const PerspectiveView& view);

} // namespace ZandrivelCore
