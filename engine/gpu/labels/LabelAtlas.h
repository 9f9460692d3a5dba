#pragma once

#include "geometry/shapes/Rect.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ZandrivelCore {

class GraphicsContext;
struct TPlacedLabel;

// Packs label bitmaps into one bitmap context in shelves and draws them
// there; identical bitmaps share one place.
class TLabelAtlas {
public:
    // Where one label went in the atlas.
    struct TPlacement {
        int32_t x = 0;
        int32_t y = 0;
        // Index of the label in the list given to the constructor.
        size_t label = 0;
    };

    // Packs every label that fits into the context's bounds (all pixels free)
    // and draws it there; the labels must outlive the constructor only.
    TLabelAtlas(GraphicsContext& context, std::span<const TPlacedLabel> labels);

    // The labels that found a place, in label order.
    const std::vector<TPlacement>& Placements() const noexcept { return m_placements; }
    // True when every label found a place.
    bool AllFitted() const noexcept { return m_allFitted; }

private:
    std::vector<TPlacement> m_placements;
    std::vector<Rect> m_freeRects;
    bool m_allFitted = true;
};

} // namespace ZandrivelCore
