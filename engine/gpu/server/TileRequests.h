#pragma once

#include "gpu/server/RequestQueue.h"
#include "gpu/server/TileKey.h"

namespace ZandrivelCore {

class CVectorTile;

using TTileQueue = TRequestQueue<TileKey, CVectorTile, TTileKeyOrder>;

// Posts a build request: first drops every queued request of another zoom or
// of an older generation, then queues the key unless it is queued or being
// built already. True when it was queued.
bool PushTileRequest(TTileQueue& queue, const TileKey& key);
// Waits for a request and takes the newest one that no worker is building,
// marking it in progress.
TileKey TakeTileRequest(TTileQueue& queue);
// Takes the key out of the in-progress set; true when it was there.
bool EndTileRequest(TTileQueue& queue, const TileKey& key);

} // namespace ZandrivelCore
