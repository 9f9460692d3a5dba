/*
 * Finds the layer entries of a tile by a linear search over exact names.
 */
#include "datasources/mvt/Tile.h"

namespace ZandrivelCore::Mvt {

const TileLayer* Tile::FindLayer(const MString& name) const noexcept {
    for (const TileLayer& layer : m_layers)
        if (layer.name.Equals(name))
            return &layer;
    return nullptr;
}

TileLayer& Tile::LayerEntry(const MString& name) {
    for (TileLayer& layer : m_layers)
        if (layer.name.Equals(name))
            return layer;
    // Growing the vector may move the entries, so a reference or pointer from an earlier call must
    // not be used after this.
    TileLayer& layer = m_layers.emplace_back();
    layer.name.Set(name);
    return layer;
}

} // namespace ZandrivelCore::Mvt
