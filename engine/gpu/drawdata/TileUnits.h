#pragma once

#include <cmath>
#include <cstdint>

namespace ZandrivelCore {

// Tile-local units: 1/64 pixel of a 512-pixel tile centred on the origin, so
// the tile itself spans -16384 to +16384. Positions go to the GPU as 16-bit
// integers.
inline constexpr double KTileHalfWidthUnits = 16384;

// A tile-unit coordinate as the 16-bit integer the vertex arrays hold: cut
// toward zero and held to -32767..32767, so that wide lines and symbols far
// beyond a tile's edge stay on their side instead of wrapping round; NaN gives 0.
// Every position written to a 16-bit array goes through here.
constexpr int16_t TileUnitsToShort(double units) noexcept {
    if (!(units == units))
        return 0;
    if (units >= 32767)
        return 32767;
    if (units <= -32767)
        return -32767;
    return int16_t(units);
}

} // namespace ZandrivelCore
