#pragma once

#include <cstdint>

namespace ZandrivelCore {

// The unit of coordinates handed across the view interface.
enum class CoordType : int32_t {
    Degrees = 0, // x longitude, y latitude
    DisplayPixels = 1,
    MapUnits = 2, // 1/32 of a projected unit
    MapMetres = 3,
};

} // namespace ZandrivelCore
