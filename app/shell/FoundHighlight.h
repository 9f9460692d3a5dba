#pragma once

#include <cstdint>

// Where a map view marks what was found or gone to: a layer of the framework's
// own writable map, whose content is never saved.
inline constexpr int32_t KHighlightMapHandle = 0;
inline constexpr char KFoundLayer[] = "found";
