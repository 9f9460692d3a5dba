#pragma once

#include "geometry/shapes/Rect.h"
#include "gpu/drawdata/VectorObjectGroup.h"
#include "rendering/draw/MapStore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CMapStyle;

// What a tile worker hands to the back end: the tile's store (objects already
// in tile-local units), the style, and the object groups made from them.
// Owned by the worker, which deletes it after the draw data is made.
struct TVectorTileContent {
    TVectorTileContent();
    TVectorTileContent(TVectorTileContent&&) noexcept;
    TVectorTileContent& operator=(TVectorTileContent&&) noexcept;
    ~TVectorTileContent();

    // Appends the groups of the style layers first to end - 1 for every level
    // of the store, each run of one layer group a batch, with the group number.
    // Throws Result::General when a key field would overflow its bits.
    void AddGroupsForLayerRange(size_t firstLayer, size_t endLayer, uint32_t groupNumber);
    // Appends the groups of the store lists first to end - 1 of one level.
    // Throws Result::General when a key field would overflow its bits.
    void AddGroups(const CMapStore::TLevel& level, size_t firstList, size_t endList, uint32_t groupNumber);

    // The tile's request: grid column and row, zoom, kind (1 for the writable
    // data bases' objects), then the style generation.
    struct TKey {
        int32_t x = 0;
        int32_t y = 0;
        int32_t zoom = 0;
        int32_t kind = 0;
        int32_t generation = 0;
    };

    std::unique_ptr<CMapStore> store;
    std::shared_ptr<CMapStyle> style;
    std::vector<TVectorObjectGroup> groups;
    TKey key;
    // Map units: the tile grown by the style's tile margin.
    Rect clipRect;
    double unitsPerPixel = 0;
    double unitsPerMetre = 0;
    // Degrees, of the tile's grid north.
    double northAzimuth = 0;
};

} // namespace ZandrivelCore
