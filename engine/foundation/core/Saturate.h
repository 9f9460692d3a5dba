#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ZandrivelCore {

// The nearest 32-bit value: sums and products of 32-bit coordinates are
// formed in 64 bits and brought back here, where a plain cast would wrap.
constexpr int32_t ClampToInt32(int64_t value) noexcept {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace ZandrivelCore
