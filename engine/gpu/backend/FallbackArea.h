#pragma once

#include "geometry/shapes/Rect.h"

#include <cstdint>

namespace ZandrivelCore {

// Where a substitute tile of another zoom level may draw for a missing one.
struct FallbackArea {
    // Map units.
    RectFP rect;
    // The zoom level of the substitute tile.
    int32_t zoomLevel = 0;
};

} // namespace ZandrivelCore
