/*
 * Works out which tiles cover the current view. The scale and resolution give a whole view zoom,
 * which selects the templates that apply; each of those turns the view's bounds into a range of
 * columns and rows at its own tile zoom and formats one name per tile. Update runs this chain and
 * hands the complete list to the framework. The grid is chosen once, at construction, so a change
 * of the main map's projection needs a new TileGrid.
 */
#include "api/tiles/TileGrid.h"

#include "api/framework/Framework.h"
#include "geometry/projection/Projection.h"
#include "mapdata/db/MapDataBase.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

// The projection text is compared whole, so an equivalent projection written differently gets the
// engine grid, as does a missing main map or projection.
TileGridCode GridOf(const Framework& framework) {
    const std::shared_ptr<CMapDataBase> main = framework.MapDataSet()->MainMap();
    if (!main || !main->GetProjection())
        return TileGridCode::EngineGrid;
    const String& text = main->GetProjection()->TargetText();
    if (text == Projection::WebMercatorText)
        return TileGridCode::WebMercator;
    if (text == TileGrid::KPlateCarreeText)
        return TileGridCode::PlateCarree;
    return TileGridCode::EngineGrid;
}

} // namespace

TileGrid::TileGrid(Framework& framework, std::vector<TileTemplate> templates)
    : m_framework(framework), m_templates(std::move(templates)), m_grid(GridOf(framework)) {}

int32_t TileGrid::ViewZoom(double zoom) noexcept {
    // A NaN (no scale yet) counts as the widest zoom.
    if (!(zoom >= 0))
        return 0;
    // The cap is applied before the cast, so an infinite zoom becomes 21 instead of overflowing
    // the integer. For example, 3.5 gives 4 and 25.2 gives 21.
    return int32_t(std::min(std::round(zoom), double(KMaxViewZoom)));
}

int32_t TileGrid::CurrentViewZoom() const {
    const double scale = m_framework.MapScale();
    const double pixelPoints = m_framework.Map()->Resolution();
    if (m_grid == TileGridCode::EngineGrid)
        return ViewZoom(TileGridZoomFromScale(scale, pixelPoints));
    // Both outside grids share the web Mercator zoom formula.
    return ViewZoom(WebMercatorZoomFromScale(scale, KTileSize, pixelPoints));
}

void TileGrid::TilesForExtent(const TileTemplate& tileTemplate, TileGridCode grid, const RectFP& extent,
                              std::vector<NeededTile>& tiles) {
    const int32_t zoom = tileTemplate.tileZoom;
    const auto low = TileAtPoint(grid, Point2<double>(extent.minX, extent.minY), zoom);
    const auto high = TileAtPoint(grid, Point2<double>(extent.maxX, extent.maxY), zoom);
    // Rows of the outside grids count down from the top: the minimum corner
    // may give the larger row.
    Rect range(std::min(low.first, high.first), std::min(low.second, high.second), std::max(low.first, high.first),
               std::max(low.second, high.second));
    // Corners at tiles (5, 9) and (7, 8) give columns 5 to 7 and rows 8 to 9, six tiles before
    // this cut.
    range.Intersect(tileTemplate.tileRange);
    // 64-bit counters: a range reaching the top of the 32-bit range still ends.
    for (int64_t x = range.minX; x <= range.maxX; ++x) {
        for (int64_t y = range.minY; y <= range.maxY; ++y) {
            // The template is the caller's text: a bad field throws fmt::format_error.
            tiles.push_back({fmt::format(fmt::runtime(tileTemplate.nameTemplate), zoom, int32_t(x), int32_t(y)),
                             TileCoord(int32_t(x), int32_t(y), zoom)});
        }
    }
}

void TileGrid::TilesForTemplate(const TileTemplate& tileTemplate, int32_t viewZoom,
                                std::vector<NeededTile>& tiles) const {
    // Both ends are inclusive. The view zoom only decides whether the template applies; the tiles
    // are named at its tileZoom.
    if (viewZoom < tileTemplate.minViewZoom || viewZoom > tileTemplate.maxViewZoom)
        return;
    const RectFP extent = m_framework.Map()->DisplayBoundsInMapUnits(m_framework.PerspectiveContext());
    TilesForExtent(tileTemplate, m_grid, extent, tiles);
}

void TileGrid::Update() {
    const int32_t viewZoom = CurrentViewZoom();
    std::vector<NeededTile> tiles;
    for (const TileTemplate& tileTemplate : m_templates)
        TilesForTemplate(tileTemplate, viewZoom, tiles);
    // Called even with an empty list. Only the code returned here is dropped: a formatting error
    // is thrown earlier, before the handover.
    static_cast<void>(m_framework.LoadTiles(viewZoom, m_templates, tiles));
}

} // namespace ZandrivelCore
