/*
 * Installs tile templates as a new TileGrid and forwards tile lists to the map-data set, with
 * thrown failures returned as codes through ResultOf.
 */
#include "api/framework/Framework.h"
#include "api/tiles/TileGrid.h"
#include "api/tiles/internal/TileSession.h"
#include "foundation/core/Result.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"

namespace ZandrivelCore {

uint32_t Framework::SetTileTemplates(const std::vector<TileTemplate>& templates) {
    return ResultOf([&] {
        const std::lock_guard tileLock(m_tiles->mutex);
        // From now on the set holds its built-in maps and tiles only.
        if (m_mapDataSet->MapCount() > 2)
            m_mapDataSet->UnloadTiles();
        // Comes after the unloading; the constructor picks the grid from the main map's
        // projection, and the previous grid is destroyed here.
        m_tiles->grid = std::make_unique<TileGrid>(*this, templates);
    });
}

uint32_t Framework::LoadTiles(int32_t viewZoom, const std::vector<TileTemplate>& templates,
                              const std::vector<NeededTile>& tiles) {
    return ResultOf([&] { m_mapDataSet->LoadTiles(viewZoom, templates, tiles); });
}

// Null while no grid has been made.
const TileGrid* Framework::Tiles() const noexcept { return m_tiles->grid.get(); }

double Framework::MapScale() const { return m_map->ScaleDenominator(); }

} // namespace ZandrivelCore
