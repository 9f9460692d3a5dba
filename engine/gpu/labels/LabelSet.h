#pragma once

#include "api/view/ViewState.h"
#include "gpu/server/RequestQueue.h"
#include "graphics/bitmap/Bitmap.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class CLabelDrawData;

// The key of a label request and of a label set: a view and the server's
// label generation when the key was made.
struct TileViewKey {
    ViewState view;
    int32_t labelGeneration = 0;

    // The view parts alone: a field that is not a number is never equal.
    friend bool operator==(const TileViewKey& a, const TileViewKey& b) { return a.view == b.view; }
    // Field by field over the view alone, so that a set keeps one key per view.
    static bool Less(const TileViewKey& a, const TileViewKey& b) { return a.view < b.view; }
    // The same request: equal views made at the same label generation.
    bool SameRequest(const TileViewKey& other) const {
        return *this == other && labelGeneration == other.labelGeneration;
    }
    // The server posts a view of negative width to stop the label thread.
    bool IsStop() const noexcept { return view.widthPixels < 0; }
};

struct TTileViewKeyOrder {
    bool operator()(const TileViewKey& a, const TileViewKey& b) const { return TileViewKey::Less(a, b); }
};

// A label the engine placed: its own copy of the label's image and the
// display pixel of the image's top left corner in the view it was placed in.
struct TPlacedLabel {
    Bitmap bitmap;
    int32_t x = 0;
    int32_t y = 0;
};

// The labels of one view as the back end draws them; shared between the
// label queue and the frames that draw it.
class CLabelSet {
public:
    TileViewKey key;
    std::unique_ptr<CLabelDrawData> drawData;
};

using TLabelQueue = TRequestQueue<TileViewKey, CLabelSet, TTileViewKeyOrder>;

} // namespace ZandrivelCore
