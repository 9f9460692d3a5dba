#pragma once

#include "geometry/shapes/Outline.h"

#include <cstdint>

namespace ZandrivelCore {

class MPath;

// The cells a reachable area is rasterised into: square cells of cellSize
// map units, at most 1024 each way.
struct TRangeGrid {
    int64_t cellSize = 0;
    int32_t columns = 0;
    int32_t rows = 0;
};

// The grid for paths spanning the width and height in map units: 1024-unit
// cells (32 m in metric maps), doubled until neither side exceeds 1024 cells.
// Computed in 64 bits, so that spans up to the whole 32-bit range fit.
TRangeGrid RangeGridSize(int64_t width, int64_t height) noexcept;

// The outline, in map units, of the area around the reached road paths: the
// cells the paths cross and their edge neighbours, traced and smoothed, with
// holes of at least a hundredth of the grid. Empty when the paths span less
// than one map unit in x or in y. Corners beyond the 32-bit range are clamped.
Outline BuildRangeOutline(const MPath& paths);

} // namespace ZandrivelCore
