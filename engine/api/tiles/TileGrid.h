#pragma once

#include "geometry/shapes/Rect.h"
#include "mapdata/db/TileCoord.h"
#include "rendering/dataset/TileTemplate.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

class Framework;

// Turns a framework's view into the names of the tiles that cover it, for
// each tile-name template, and hands them to the framework's map-data set,
// which shows, hides, loads and drops tiles by them.
class TileGrid {
public:
    // Tile zooms of the view are held to this range.
    static constexpr int32_t KMaxViewZoom = 21;
    // The pixel size of the tiles of the two outside grids.
    static constexpr int32_t KTileSize = 512;
    // The main map's projection text for which tiles are named in the plate
    // carree grid; web Mercator's is Projection::WebMercatorText.
    static constexpr const char* KPlateCarreeText =
        "+proj=eqc +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs";

    // Copies the templates; the grid follows from the main map's projection text.
    TileGrid(Framework& framework, std::vector<TileTemplate> templates);

    const std::vector<TileTemplate>& Templates() const noexcept { return m_templates; }
    TileGridCode Grid() const noexcept { return m_grid; }

    // A computed zoom rounded half away from zero and held to 0 .. 21.
    static int32_t ViewZoom(double zoom) noexcept;
    // The view zoom of the framework's scale and resolution in this grid.
    int32_t CurrentViewZoom() const;
    // Appends the tiles of the template covering the extent (map units),
    // column by column and within a column row by row, both ascending, inside
    // the template's tile range. Throws the formatting library's error for a
    // template that does not format.
    static void TilesForExtent(const TileTemplate& tileTemplate, TileGridCode grid, const RectFP& extent,
                               std::vector<NeededTile>& tiles);
    // Appends the tiles of the template that cover the view, nothing when the
    // view zoom is outside the template's view zooms.
    void TilesForTemplate(const TileTemplate& tileTemplate, int32_t viewZoom, std::vector<NeededTile>& tiles) const;
    // Lists the view's tiles of every template and hands them to the map-data
    // set; its failures are dropped.
    void Update();

private:
    Framework& m_framework;
    std::vector<TileTemplate> m_templates;
    TileGridCode m_grid = TileGridCode::EngineGrid;
};

} // namespace ZandrivelCore
