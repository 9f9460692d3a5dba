/*
 * Builds the matrices on one running transform that goes from the flat plane to eye space and on
 * through the perspective to display pixels, copying it at each stage, so a step moved across a
 * copy changes what that matrix maps.
 */
#include "graphics/context/PerspectiveView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZandrivelCore {

PerspectiveMatrices SetPerspectiveView(const PerspectiveView& view) {
    constexpr double KRadians = std::numbers::pi / 180;
    // Angles outside the range stop at its ends and do not wrap: 370 degrees becomes 360 and -90
    // becomes 0.
    const double heading = std::clamp(view.headingDegrees, 0.0, 360.0) * KRadians;
    const double declination = std::clamp(view.declinationDegrees, -90.0, 90.0) * KRadians;
    const double rotation = view.rotationDegrees * KRadians;

    PerspectiveMatrices matrices;
    Transform3D& projection = matrices.projection;
    if (view.flip)
        projection.Scale(1, -1, 1);
    projection.Translate(-view.eyeX, -view.eyeY, -view.eyeZ);
    projection.RotateX(-std::numbers::pi / 2);
    projection.RotateY(heading);
    projection.RotateX(-declination);
    if (rotation != 0)
        projection.RotateZ(rotation);

    matrices.view = projection;
    matrices.inverseView = projection;
    matrices.inverseView.Invert();

    const double width = view.viewX1 - view.viewX0;
    const double height = view.viewY1 - view.viewY0;
    projection.Scale(1, 1, -1);
    // A refused perspective (a field of view outside 0..180, or a far plane
    // not beyond the near one) leaves a flat projection, which still inverts.
    static_cast<void>(projection.Perspective(view.fieldOfViewDegrees, 1, 1, 10 * std::max(width, height)));
    // Moves -1..1 onto the view rectangle: with viewX0 100 and viewX1 900, x = 0 becomes 1, then
    // 400, then 500.
    projection.FlipY(0);
    projection.Translate(1, 1, 1);
    projection.Scale(width / 2, height / 2, 0.5);
    projection.Translate(view.viewX0, view.viewY0, 0);

    matrices.inverseProjection = projection;
    matrices.inverseProjection.Invert();
    return matrices;
}

} // namespace ZandrivelCore
