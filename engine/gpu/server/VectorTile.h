#pragma once

#include "gpu/drawdata/TileDrawData.h"
#include "gpu/server/TileKey.h"

#include <memory>

namespace ZandrivelCore {

// One built tile: its key and its draw data. A worker makes it; once handed
// over only the GUI thread touches it.
class CVectorTile {
public:
    CVectorTile(const TileKey& tileKey, std::unique_ptr<CTileDrawData> tileDrawData)
        : key(tileKey), drawData(std::move(tileDrawData)) {}
    CVectorTile(const CVectorTile&) = delete;
    CVectorTile& operator=(const CVectorTile&) = delete;

    // The generation becomes TileKey::KStaleGeneration when the tile's map data changed.
    TileKey key;
    std::unique_ptr<CTileDrawData> drawData;
};

} // namespace ZandrivelCore
