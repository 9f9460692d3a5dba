#pragma once

#include "geometry/shapes/Point.h"

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

// The number of compiled tile styles: style levels 0 to 21.
inline constexpr int32_t KTileStyleLevels = 22;
// The highest zoom level a frame draws tiles of.
inline constexpr int32_t KMaxFrameZoom = 19;

// The tile workers for a machine with the hardware threads (0 when unknown):
// 4 up to 6 threads, two fewer than the threads above that, at most 16.
size_t AutomaticTileWorkerCount(size_t hardwareThreads) noexcept;
// The tile cache capacity for a requested size: at least 16.
size_t TileCacheCapacity(size_t requested) noexcept;
// The capacity a frame leaves the cache: 6 tiles for each key in view, at least 64.
size_t FrameTileCacheCapacity(size_t keysInView) noexcept;
// The style generation after a style change: one more, wrapping past the
// largest value, and 1 in place of 0, which marks stale tiles.
int32_t NextStyleGeneration(int32_t generation) noexcept;
// The zoom level a frame of the scale denominator draws tiles of, rounded
// half away from zero and held to 0 .. 19; 0 for a scale that is no number.
int32_t FrameZoomLevel(double scaleDenominator, double resolutionFactor) noexcept;
// The style level a tile of the zoom is drawn with: the level of the tile
// grid's scale, above zoom 3 corrected by the projection's mean scale at the
// tile (projected units per metre in x and y), held to 0 .. 21.
int32_t TileStyleLevel(int32_t zoom, double resolutionFactor, const Point2<double>& projectionScale) noexcept;

} // namespace ZandrivelCore
