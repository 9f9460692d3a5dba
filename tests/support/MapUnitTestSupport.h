#pragma once

#include <cstdint>

namespace ZandrivelCore::Testing {

// Map units of the projected maps the tests build are 1/32 metre.
inline constexpr int32_t KMetre = 32;

} // namespace ZandrivelCore::Testing
