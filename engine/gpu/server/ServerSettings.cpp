/*
 * Stateless arithmetic behind the tile server's limits: worker count, cache sizes, style
 * generations, and scales turned into zoom and style levels.
 */
#include "gpu/server/ServerSettings.h"

#include "geometry/shapes/Point.h"
#include "mapdata/db/TileCoord.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

int32_t RoundedLevelWithin(double level, int32_t highest) noexcept {
    // std::clamp passes a NaN through, and converting one to an integer is undefined.
    if (std::isnan(level))
        return 0;
    const double rounded = std::round(level);
    return int32_t(std::clamp(rounded, 0.0, double(highest)));
}

} // namespace

size_t AutomaticTileWorkerCount(size_t hardwareThreads) noexcept {
    if (hardwareThreads <= 6)
        return 4;
    return std::min<size_t>(hardwareThreads - 2, 16);
}

size_t TileCacheCapacity(size_t requested) noexcept { return std::max<size_t>(16, requested); }

size_t FrameTileCacheCapacity(size_t keysInView) noexcept {
    // The test before the product keeps it from wrapping: 10 keys give 64, 20 keys give 120.
    return std::max<size_t>(64, keysInView > SIZE_MAX / 6 ? SIZE_MAX : 6 * keysInView);
}

int32_t NextStyleGeneration(int32_t generation) noexcept {
    // Adding as unsigned avoids signed overflow: -1 becomes 0 and is returned as 1.
    const auto next = int32_t(uint32_t(generation) + 1u);
    return next == 0 ? 1 : next;
}

int32_t FrameZoomLevel(double scaleDenominator, double resolutionFactor) noexcept {
    return RoundedLevelWithin(TileGridZoomFromScale(scaleDenominator, resolutionFactor), KMaxFrameZoom);
}

int32_t TileStyleLevel(int32_t zoom, double resolutionFactor, const Point2<double>& projectionScale) noexcept {
    double scale = TileGridScaleFromZoom(zoom, resolutionFactor);
    // Above zoom 3 the style follows the tile's true ground scale, which in a
    // Mercator map grows with the latitude.
    if (zoom > 3) {
        const double mean = (projectionScale.x + projectionScale.y) / 2;
        // A mean of 2 turns a denominator of 100000 into 50000; a zero, negative or non-finite
        // mean leaves it alone.
        if (mean > 0 && std::isfinite(mean))
            scale /= mean;
    }
    return RoundedLevelWithin(TileGridZoomFromScale(scale, resolutionFactor), KTileStyleLevels - 1);
}

} // namespace ZandrivelCore
