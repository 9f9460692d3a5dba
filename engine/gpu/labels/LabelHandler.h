#pragma once

#include "gpu/labels/LabelSet.h"
#include "graphics/context/LabelHandler.h"

#include <vector>

namespace ZandrivelCore {

// Collects the labels a label pass places, each with its own copy of its image.
class CLabelHandler final : public MLabelHandler {
public:
    // Appends a copy of the bitmap placed with its top left corner at the rectangle's minimum corner.
    void HandleLabel(const Bitmap& bitmap, const Rect& rect) override;
    // The labels collected so far, handed over; the handler is empty afterwards.
    std::vector<TPlacedLabel> TakeLabels() noexcept;

private:
    std::vector<TPlacedLabel> m_labels;
};

} // namespace ZandrivelCore
