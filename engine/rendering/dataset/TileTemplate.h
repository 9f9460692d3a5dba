#pragma once

#include "geometry/shapes/Rect.h"
#include "mapdata/db/TileCoord.h"

#include <cstdint>
#include <string>

namespace ZandrivelCore {

// A tile-name template as a caller gives it: which file names the tiles of
// one zoom level have, where tiles exist and at which view zooms they are used.
struct TileTemplate {
    // A format text whose arguments are the tile zoom, column x and row y, in
    // this order ("{}/{}/{}.zrm1", or "{0}/{1}/{2}.zrm1"). The filled-in
    // name is a plain path.
    std::string nameTemplate;
    // Columns and rows (all inclusive) outside which no tiles exist.
    Rect tileRange;
    // The zoom level of the tiles this template names.
    int32_t tileZoom = 0;
    // The view zooms (inclusive) at which these tiles are used.
    int32_t minViewZoom = 0;
    int32_t maxViewZoom = 0;
};

// A tile the current view needs: its file name (UTF-8, the template filled
// in) and where it lies.
struct NeededTile {
    std::string name;
    TileCoord tile;
};

} // namespace ZandrivelCore
