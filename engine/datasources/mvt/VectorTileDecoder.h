#pragma once

#include "datasources/mvt/DecodedLayer.h"

#include <string_view>
#include <vector>

namespace ZandrivelCore {

class InputStream;

// The layers of a tile in the Mapbox Vector Tile format, version 2, in tile
// order. Throws Result::Corrupt for a tile that is not well formed (a known
// field of the wrong wire type, a layer version other than 2, a Value field
// outside 1 to 7, a length running past its parent, a truncated field); no
// partly decoded tile is returned. Fields of other numbers are skipped.
std::vector<Mvt::DecodedLayer> DecodeVectorTile(std::string_view bytes);
// The same for the whole rest of a stream; the stream's own failures pass out.
std::vector<Mvt::DecodedLayer> DecodeVectorTile(InputStream& stream);

} // namespace ZandrivelCore
