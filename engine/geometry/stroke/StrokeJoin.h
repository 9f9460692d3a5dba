#pragma once

#include "geometry/shapes/Point.h"

namespace ZandrivelCore {

class MWritableContour;

// Appends a circular arc about the centre from start to end (drawing units of
// 1/64 pixel) in the given arc mode; the radius is that of the start point and
// the last point written is the start turned through the whole sweep.
void AddStrokeJoin(MWritableContour& contour, Point centre, Point start, Point end, int arcMode, bool addStartPoint);

// Appends a half circle about the centre from start to the opposite end,
// bulging towards centre + (d.y, -d.x) with d = start - centre.
void AddRoundCap(MWritableContour& contour, Point centre, Point start, Point end, bool addStartPoint);

} // namespace ZandrivelCore
