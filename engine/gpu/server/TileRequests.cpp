/*
 * A key moves from the queued requests to the in-progress set when a worker takes it, and can be
 * queued again only after EndTileRequest.
 */
#include "gpu/server/TileRequests.h"

#include <algorithm>
#include <mutex>

namespace ZandrivelCore {

bool PushTileRequest(TTileQueue& queue, const TileKey& key) {
    {
        // The stop request has a zoom of its own, so posting it also drops the builds still
        // queued.
        const TMutexLock lock(queue.mutex);
        // A request for another zoom level or a newer style makes the others outdated.
        std::erase_if(queue.requests, [&](const TileKey& queued) {
            return queued.zoom != key.zoom || GenerationLess(queued.generation, key.generation);
        });
        if (std::find(queue.requests.begin(), queue.requests.end(), key) != queue.requests.end())
            return false;
        if (queue.inProgress.contains(key))
            return false;
        queue.requests.push_back(key);
    }
    queue.requestCondition.notify_one();
    return true;
}

TileKey TakeTileRequest(TTileQueue& queue) { return queue.TakeNewestRequest(); }

bool EndTileRequest(TTileQueue& queue, const TileKey& key) {
    const TMutexLock lock(queue.mutex);
    return queue.inProgress.erase(key) > 0;
}

} // namespace ZandrivelCore
