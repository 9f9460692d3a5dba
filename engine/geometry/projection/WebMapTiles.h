#pragma once

#include "geometry/shapes/Rect.h"

#include <cstdint>

namespace ZandrivelCore {

// Web-map tile pyramids over the spherical Mercator: 2^zoom tiles a side, rows
// counted from the north.

// The tile holding a position; x and y are not clamped (longitude 180 gives x =
// 2^zoom). Latitudes are held to the web-Mercator limit of 85.0511287798
// degrees, beyond which the row formula runs off to infinity. Throws Result::InvalidArgument
// for a longitude outside -180..180, a latitude outside -90..90 or a zoom above 21.
void TileFromLatLong(double longitude, double latitude, uint32_t zoom, int32_t& tileX, int32_t& tileY);
// The tile's rectangle in map units of the built-in web Mercator; throws Result
// 15 unless zoom <= 21 and both tile numbers are within 0..2^zoom - 1.
RectFP TileToMapRect(uint32_t zoom, int32_t tileX, int32_t tileY);

} // namespace ZandrivelCore
