#include "gpu/labels/LabelRequests.h"

#include <algorithm>
#include <mutex>

namespace ZandrivelCore {

TileViewKey LabelStopRequest() noexcept {
    TileViewKey key;
    key.view.widthPixels = -1;
    return key;
}

bool PushLabelRequest(TLabelQueue& queue, const TileViewKey& key) {
    {
        const TMutexLock lock(queue.mutex);
        // Views the user has left are not worth a label pass.
        std::erase_if(queue.requests, [&](const TileViewKey& queued) { return !queued.SameRequest(key); });
        if (!queue.requests.empty())
            return false;
        // A view being computed is not computed again behind itself; a newer
        // generation of it is asked for again once this one has arrived.
        if (queue.inProgress.contains(key))
            return false;
        queue.requests.push_back(key);
    }
    queue.requestCondition.notify_one();
    return true;
}

TileViewKey TakeLabelRequest(TLabelQueue& queue) { return queue.TakeNewestRequest(); }

void EndLabelRequest(TLabelQueue& queue, const TileViewKey& key) {
    const TMutexLock lock(queue.mutex);
    // The set keeps one key per view, so this removes every key of the view.
    queue.inProgress.erase(key);
}

} // namespace ZandrivelCore
