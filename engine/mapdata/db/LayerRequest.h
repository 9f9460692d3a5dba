#pragma once

#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ZandrivelCore {

class MapDataConditionList;

// What a query does with objects that cross its region.
enum class ClipMode : int32_t {
    // Objects come whole.
    Whole = 0,
    // Each object is clipped to the region.
    Clip = 1,
    // As Clip, but a line that leaves the region and comes back stays whole.
    ClipKeepingSplitLines = 2,
};

// What a query is for; sources that know the purpose read less.
enum class RequestSelector : int32_t {
    Normal = 0,
    // Drawing tiles: only layers whose flags have any of bits 1 to 3 are asked.
    Tile = 1,
    LabelsOnly = 2,
    // Finds by layer; every layer is asked.
    FindByLayer = 3,
};

// One per-layer query. Given to CMapDataBase::LoadObjects the layer name is a
// layer pattern; inside a CMapDataContext it is always one exact layer name.
struct TLayerRequest {
    String layerName;
    // An empty rectangle stands for the whole plane.
    ClipRegion region;
    ClipMode clipMode = ClipMode::Whole;
    // The scale the objects are wanted for; sources with levels of detail
    // choose by it.
    int32_t scaleDenominator = 0;
    RequestSelector selector = RequestSelector::Normal;
    // When present, only objects meeting it come, each carrying the result
    // index of the record that selected it.
    std::shared_ptr<const MapDataConditionList> condition;
    // When present, only route lines of the route types whose bits are set
    // (bit n for type n) are wanted. Sources that can tell a record from its
    // fields may leave others unread; the caller still tests what comes.
    std::optional<uint32_t> routeLineTypes;

    // No name, the zero rectangle with an empty outline, no condition.
    TLayerRequest();
};

} // namespace ZandrivelCore
