#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <cstdint>
#include <utility>

namespace ZandrivelCore {

// The tile grids that tile sources name by their EPSG codes; any other code
// means the engine's own grid.
enum class TileGridCode : int32_t {
    EngineGrid = 0,
    // Web Mercator: rows count down from the top edge.
    WebMercator = 3857,
    // Plate carree in two columns of tiles at zoom 0.
    PlateCarree = 4326,
};

// A tile of the engine's grid: the square from -1006632960 to +1006632960 map
// units on both axes, 2^zoom tiles a side, tile (0, 0) at the minimum corner
// and y growing with map y.
struct TileCoord {
    // Half the side of the grid in map units.
    static constexpr double KGridHalfSide = 1006632960;
    // The side of the grid in map units: a tile at zoom 0.
    static constexpr double KGridSide = 2013265920;

    int32_t x = 0;
    int32_t y = 0;
    int32_t zoom = 0;

    TileCoord() noexcept = default;
    constexpr TileCoord(int32_t tileX, int32_t tileY, int32_t tileZoom) noexcept : x(tileX), y(tileY), zoom(tileZoom) {}
    // The tile holding a point in map units at the zoom level.
    TileCoord(const Point2<double>& mapPoint, int32_t tileZoom) noexcept { SetFromPoint(mapPoint, tileZoom); }

    friend constexpr bool operator==(const TileCoord&, const TileCoord&) noexcept = default;

    // The side of a tile at a zoom level in map units: 15 at zoom 27, 7.5 at 28.
    static double TileSide(int32_t tileZoom) noexcept;
    // Makes this the tile holding the point at the zoom; returns the new y.
    // Tile numbers beyond the 32-bit range are held at its ends.
    int32_t SetFromPoint(const Point2<double>& mapPoint, int32_t tileZoom) noexcept;
    // The tile's rectangle in map units.
    RectFP MapRect() const noexcept;
};

// The column and row of the tile holding a point in map units at the zoom, in
// the grid of the code. Web Mercator and plate carree take zooms 0 to 30 and
// throw Result::InvalidArgument for others.
std::pair<int32_t, int32_t> TileAtPoint(TileGridCode code, const Point2<double>& mapPoint, int32_t zoom);

// The scale denominator of a Web Mercator zoom level (negative zooms count as
// 0) for tiles of the size in pixels, the resolution a factor on 72 dpi.
double WebMercatorScaleFromZoom(double zoom, int32_t tileSize, double resolution);
// The Web Mercator zoom of a scale denominator (below 1 counts as 1).
double WebMercatorZoomFromScale(double scale, int32_t tileSize, double resolution);
// The scale denominator of a zoom of the engine's grid of 512-pixel tiles.
double TileGridScaleFromZoom(double zoom, double resolution);
// The zoom of the engine's grid for a scale denominator (below 1 counts as 1).
double TileGridZoomFromScale(double scale, double resolution);

} // namespace ZandrivelCore
