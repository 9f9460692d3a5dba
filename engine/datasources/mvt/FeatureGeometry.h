#pragma once

#include "geometry/shapes/Outline.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

struct AffineTransform;

// The contours of a vector-tile feature's drawing commands, in map units: the
// transform takes tile units to map units and each point is rounded half away
// from zero. A point repeating the one before it is left out; a closed ring
// gets its points in reverse order and a ring of length 0 is dropped; each
// move begins a new open contour. Throws Result::Corrupt for a command other
// than move to, line to and close path, for a command announcing more
// parameters than remain, and for a point whose map units do not fit 32 bits.
Outline DecodeFeatureGeometry(const std::vector<uint32_t>& geometry, const AffineTransform& transform);

} // namespace ZandrivelCore
