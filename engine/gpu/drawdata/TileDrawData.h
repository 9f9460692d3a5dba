#pragma once

#include "geometry/shapes/Rect.h"
#include "geometry/transform/Transform3D.h"
#include "gpu/drawdata/DrawDataBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CDrawGroup;
class CMapStyle;

// One built tile as the frame sees it. The frame writes the per-frame fields
// before it draws; the tile worker writes the rest once.
class CTileDrawData : public CDrawDataBase {
public:
    ~CTileDrawData() override;
    // The draw groups in creation order; the frame merges them with other tiles'.
    virtual const std::vector<std::unique_ptr<CDrawGroup>>& DrawGroups() const noexcept = 0;
    // Whether the layer of the bit may draw: a missing mask lets every layer draw.
    bool LayerEnabled(uint32_t layerIndex) const noexcept;

    // Tile units to clip space, for this frame.
    Transform3D tileMatrix;
    // One bit per style layer of the tile; a clear bit hides the layer this frame.
    std::shared_ptr<std::vector<bool>> layerEnableMask;
    std::shared_ptr<CMapStyle> style;
    int32_t mapDataVersion = 0;
    std::vector<uint64_t> dataSetKeys;
    // The edit counter of each data base of dataSetKeys, in the same order,
    // read before the tile was built: a key alone does not change with an edit.
    std::vector<int32_t> dataSetChangeCounters;
    // In map units.
    Rect tileRect;
    // 1 / 2^(frame zoom - tile zoom): below 1 for a coarser substitute.
    float relativeScale = 1;
};

} // namespace ZandrivelCore
