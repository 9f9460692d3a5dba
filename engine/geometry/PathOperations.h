#pragma once

#include "geometry/Outline.h"

namespace ZandrivelCore {

// The intersection of the subject and the clip shape under the even-odd rule:
// open contours of the subject give their pieces inside, holes follow their
// outer contours. Empty when the coordinates are beyond what the polygon
// library takes.
Outline ClipPathsWithClipper(const MPath& subject, const MPath& clip);

} // namespace ZandrivelCore
