#pragma once

#include "geometry/shapes/Point.h"

#include <cstddef>

namespace ZandrivelCore {

// Drops points of little area in place and gives the number kept, moved to the
// front in their order. An open contour keeps its ends and drops a point while
// the area it adds stays below the threshold; a closed contour drops every
// point whose area does not exceed it and may shrink to nothing. Arrays of
// fewer than three points are left as they are.
size_t SimplifyOutlinePointArray(OutlinePoint* points, size_t count, double threshold, bool closed);
// The same over plain points.
size_t SimplifyPointArray(Point* points, size_t count, double threshold, bool closed);

} // namespace ZandrivelCore
