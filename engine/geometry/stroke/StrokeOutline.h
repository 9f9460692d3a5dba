#pragma once

#include "geometry/stroke/StrokeParam.h"

namespace ZandrivelCore {

class CEnvelope;
class ContourView;
class MPath;
struct Rect;

// Empties the envelope and fills its first side with the outline of the area
// covered by every contour of the path (1/64 pixel) stroked with the width,
// caps, joins and miter limit of the parameters (the dash list is not looked
// at), clipped to the rectangle unless it is null or unbounded. A closed
// contour of fewer than three points and an open one of fewer than two add
// nothing. Curves stay curves.
void StrokePathToOutline(CEnvelope& envelope, const MPath& path, const StrokeParam& param, const Rect* clip);

// Empties the envelope and fills its first side with the two side lines of one
// contour stroked with round caps and joins at the width (half width 32 x width
// path units): contour 0 the line on the left of the direction of travel (y up),
// contour 1 the line on the right in reverse order, both with the contour's
// closed flag.
void StrokeContourToOutline(CEnvelope& envelope, const ContourView& contour, double width, const Rect* clip);

} // namespace ZandrivelCore
