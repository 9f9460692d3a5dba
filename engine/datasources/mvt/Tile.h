#pragma once

#include "foundation/core/String.h"
#include "mapdata/objects/BasicMapObject.h"

#include <memory>
#include <vector>

namespace ZandrivelCore::Mvt {

// The objects of one engine layer in one tile, in the order they were made.
struct TileLayer {
    String name;
    std::vector<std::unique_ptr<CBasicMapObject>> objects;
};

// A built vector tile: layer entries in the order their layers first received
// an object, "outline" first. Immutable once built and shared read-only.
class Tile {
public:
    // The layer entries in order.
    const std::vector<TileLayer>& Layers() const noexcept { return m_layers; }
    // The entry with exactly this name, or null.
    const TileLayer* FindLayer(const MString& name) const noexcept;
    // The entry with exactly this name, appended at the end when there is none.
    TileLayer& LayerEntry(const MString& name);

private:
    std::vector<TileLayer> m_layers;
};

} // namespace ZandrivelCore::Mvt
