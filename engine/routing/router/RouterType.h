#pragma once

#include <cstdint>

namespace ZandrivelCore {

// The router kinds, as a router reports itself and as a route manager is asked
// for one.
enum class RouterType : int32_t {
    // No preference: turn-expanded contraction-hierarchy data first.
    Default = 0,
    StandardAStar = 1,
    TurnExpandedAStar = 2,
    StandardContractionHierarchy = 3,
    TECH = 4,
    DirectionsService = 5,
};

} // namespace ZandrivelCore
