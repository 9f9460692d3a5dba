#pragma once

#include <cstdint>

namespace ZandrivelCore {

// Whether turn instructions write their units in full or abbreviated.
enum class TurnAbbreviation : int32_t {
    Full = 0,
    Abbreviated = 1,
};

} // namespace ZandrivelCore
