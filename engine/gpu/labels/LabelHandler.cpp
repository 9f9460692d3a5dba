#include "gpu/labels/LabelHandler.h"

#include "geometry/shapes/Rect.h"

#include <utility>

namespace ZandrivelCore {

void CLabelHandler::HandleLabel(const Bitmap& bitmap, const Rect& rect) {
    // The pass lends the bitmap for this call only.
    m_labels.push_back(TPlacedLabel{bitmap.Clone(), rect.minX, rect.minY});
}

std::vector<TPlacedLabel> CLabelHandler::TakeLabels() noexcept { return std::exchange(m_labels, {}); }

} // namespace ZandrivelCore
