#pragma once

#include "geometry/shapes/Point.h"

namespace ZandrivelCore {

// The centre and angles of an SVG endpoint arc, all in pixels.
struct SvgArcCenter {
    // True when the chord is more than 64 pixels longer than the diameter.
    bool failed = false;
    Point2<double> centre;
    double startAngle = 0;
    double endAngle = 0;
};

// Converts an SVG endpoint arc (start, end, radii, rotation in radians, and
// whether the large-arc flag differs from the sweep flag) to its centre form.
// A radius too small by less than 64 pixels puts the centre on the chord's
// middle. Needs positive radii.
SvgArcCenter SvgArcToCenter(Point2<double> start, Point2<double> end, double rx, double ry, double rotation,
                            bool largeArcDiffersFromSweep) noexcept;

} // namespace ZandrivelCore
