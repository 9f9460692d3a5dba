#include "mapdata/db/TileCoord.h"

#include "foundation/core/Result.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// Half the side of the Web Mercator square in map units.
constexpr double KWebMercatorHalfSide = 641200266.9692551;
// 72 / 0.0254: pixels per metre of a 72-dpi display.
constexpr double KPixelsPerMetre = 2834.6456692913384;
// The equator's length in metres.
constexpr double KEquatorMetres = 40075016.69;
// The side of the engine's grid in projected units at zoom 0.
constexpr double KGridProjectedSide = 62914560;
// 512 / KPixelsPerMetre: a 512-pixel tile in metres.
constexpr double KGridTileMetres = 0.18062222222222224;
// The rounded ln 2 these conversions have always divided by; a zoom turned
// into a scale and back comes out a few parts in a billion high because of it.
constexpr double KLn2 = 0.69314718;
// The top edge of the plate carree grid: half the Web Mercator half-side.
constexpr double KPlateCarreeTop = 320600133.48462754;
constexpr int32_t KMaxOutsideZoom = 30;

// floor(value) as a tile number, held to the 32-bit range (NaN gives 0), so
// that a point far outside the grid at a deep zoom cannot overflow.
int32_t TileNumber(double value) noexcept {
    const double floored = std::floor(value);
    if (!(floored == floored))
        return 0;
    return int32_t(std::clamp(floored, -2147483648.0, 2147483647.0));
}

double PowerOfTwo(int32_t zoom) {
    if (zoom < 0 || zoom > KMaxOutsideZoom)
        throw Result(Result::InvalidArgument);
    return double(int32_t(1) << zoom);
}

} // namespace

double TileCoord::TileSide(int32_t tileZoom) noexcept { return std::ldexp(KGridSide, -tileZoom); }

int32_t TileCoord::SetFromPoint(const Point2<double>& mapPoint, int32_t tileZoom) noexcept {
    const double side = TileSide(tileZoom);
    x = TileNumber((mapPoint.x + KGridHalfSide) / side);
    y = TileNumber((mapPoint.y + KGridHalfSide) / side);
    zoom = tileZoom;
    return y;
}

RectFP TileCoord::MapRect() const noexcept {
    const double side = TileSide(zoom);
    const double minX = x * side - KGridHalfSide;
    const double minY = y * side - KGridHalfSide;
    return RectFP(minX, minY, minX + side, minY + side);
}

std::pair<int32_t, int32_t> TileAtPoint(TileGridCode code, const Point2<double>& mapPoint, int32_t zoom) {
    switch (code) {
        case TileGridCode::WebMercator: {
            const double side = 2 * KWebMercatorHalfSide / PowerOfTwo(zoom);
            return {TileNumber((mapPoint.x + KWebMercatorHalfSide) / side),
                    TileNumber((KWebMercatorHalfSide - mapPoint.y) / side)};
        }
        case TileGridCode::PlateCarree: {
            const double side = KWebMercatorHalfSide / PowerOfTwo(zoom);
            return {TileNumber((mapPoint.x + KWebMercatorHalfSide) / side),
                    TileNumber((KPlateCarreeTop - mapPoint.y) / side)};
        }
        default: {
            const TileCoord tile(mapPoint, zoom);
            return {tile.x, tile.y};
        }
    }
}

double WebMercatorScaleFromZoom(double zoom, int32_t tileSize, double resolution) {
    return KEquatorMetres / std::pow(2.0, std::max(0.0, zoom)) / (tileSize * resolution / KPixelsPerMetre);
}

double WebMercatorZoomFromScale(double scale, int32_t tileSize, double resolution) {
    return std::log(KEquatorMetres / (tileSize / KPixelsPerMetre * resolution * std::max(1.0, scale))) / KLn2;
}

double TileGridScaleFromZoom(double zoom, double resolution) {
    return KGridProjectedSide / std::pow(2.0, zoom) / (resolution * 512 / KPixelsPerMetre);
}

double TileGridZoomFromScale(double scale, double resolution) {
    return std::log(KGridProjectedSide / (resolution * KGridTileMetres * std::max(1.0, scale))) / KLn2;
}

} // namespace ZandrivelCore
