#pragma once

#include "gpu/labels/LabelSet.h"

namespace ZandrivelCore {

// The request that stops the label thread: the default view with a width of -1.
TileViewKey LabelStopRequest() noexcept;
// Posts a label request: first drops every queued request that is not the same
// request, then queues the key unless it is queued already or its view is
// being computed, whatever the generation. The queue so holds at most one
// view, the newest. True when it was queued.
bool PushLabelRequest(TLabelQueue& queue, const TileViewKey& key);
// Waits for a request and takes the newest one whose view is not being
// computed, marking it in progress.
TileViewKey TakeLabelRequest(TLabelQueue& queue);
// Takes the keys of the key's view out of the in-progress set.
void EndLabelRequest(TLabelQueue& queue, const TileViewKey& key);

} // namespace ZandrivelCore
