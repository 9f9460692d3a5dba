#pragma once

#include "geometry/shapes/Outline.h"

namespace ZandrivelCore {

// The intersection of the subject and the clip shape under the even-odd rule:
// open contours of the subject give their pieces inside, holes follow their
// outer contours. Empty when the coordinates are beyond what the polygon
// library takes.
Outline ClipPathsWithClipper(const MPath& subject, const MPath& clip);

// True when the shapes overlap: boxes first, then rectangles, single points,
// the polygon intersection and finally crossing open lines. Collinear lines
// that only overlap count as not intersecting. The box of a, when known, saves
// measuring it again.
bool PathsIntersect(const MPath& a, const MPath& b, const Rect* boxOfA = nullptr);

} // namespace ZandrivelCore
