/*
 * Tells whether a style layer of a tile may draw this frame.
 */
#include "gpu/drawdata/TileDrawData.h"

#include "gpu/drawdata/DrawGroup.h"
#include "rendering/style/MapStyle.h"

namespace ZandrivelCore {

CTileDrawData::~CTileDrawData() = default;

bool CTileDrawData::LayerEnabled(uint32_t layerIndex) const noexcept {
    if (!layerEnableMask)
        return true;
    // An index past the mask's end counts as hidden; testing it first keeps the read in bounds.
    return layerIndex < layerEnableMask->size() && (*layerEnableMask)[layerIndex];
}

} // namespace ZandrivelCore
