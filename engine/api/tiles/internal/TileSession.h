#pragma once

#include "api/tiles/TileGrid.h"

#include <memory>
#include <mutex>

namespace ZandrivelCore {

// What a framework keeps for showing tiles: the tile grid, made when the
// templates are set, under a mutex that comes before the map-data set's.
struct TTileSession {
    std::mutex mutex;
    // Under the mutex.
    std::unique_ptr<TileGrid> grid;
};

} // namespace ZandrivelCore
