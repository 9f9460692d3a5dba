#include "geometry/projection/WebMapTiles.h"

#include "foundation/core/Result.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZandrivelCore {

namespace {
constexpr uint32_t MaxZoom = 21;
// atan(sinh(pi)) in degrees: where the square web-Mercator world ends.
constexpr double MaxLatitude = 85.0511287798;
// Half the web-Mercator world's width in metres, and the whole width.
constexpr double HalfWorld = 20037508.34278922;
constexpr double World = 40075016.68557844;
} // namespace

void TileFromLatLong(double longitude, double latitude, uint32_t zoom, int32_t& tileX, int32_t& tileY) {
    // Written so that NaN is refused too.
    if (!(longitude >= -180 && longitude <= 180) || !(latitude >= -90 && latitude <= 90) || zoom > MaxZoom)
        throw Result(Result::InvalidArgument);
    const double n = double(uint32_t(1) << zoom);
    const double phi = std::clamp(latitude, -MaxLatitude, MaxLatitude) * (std::numbers::pi / 180);
    tileX = int32_t(std::floor((longitude + 180) / 360 * n));
    tileY = int32_t(std::floor((1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2 * n));
}

RectFP TileToMapRect(uint32_t zoom, int32_t tileX, int32_t tileY) {
    if (zoom > MaxZoom)
        throw Result(Result::InvalidArgument);
    const int32_t n = int32_t(1) << zoom;
    if (tileX < 0 || tileX >= n || tileY < 0 || tileY >= n)
        throw Result(Result::InvalidArgument);
    const double size = World / n;
    RectFP rect;
    rect.minX = (size * tileX - HalfWorld) * 32;
    rect.maxY = (HalfWorld - size * tileY) * 32;
    rect.maxX = rect.minX + 32 * size;
    rect.minY = rect.maxY - 32 * size;
    return rect;
}

} // namespace ZandrivelCore
