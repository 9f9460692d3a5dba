#pragma once

#include "support/zrm1/Zrm1Writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// The layer whose array objects hold terrain heights in metres.
inline constexpr const char* KZrm1TerrainLayer = "terrain-height-metres";

// One array object of terrain heights: the grid lies over the box as a map
// reader lays it, sample (c, r) at the box's minimum plus c and r cells of
// the box's size over the counts, row 0 at the minimum y.
struct Zrm1HeightTile {
    std::string layer = KZrm1TerrainLayer;
    Zrm1Box box = {0, 0, 0, 0};
    Zrm1ArraySpec grid;
};

struct Zrm1TerrainMapOptions {
    std::string dataSetName = "Zandrivel test terrain";
    std::string copyright = "Free for tests";
    Zrm1ProjectionSpec projection = Zrm1ProjectionSpec::Utm(32, 1, 0);
    // West, south, east, north in units of 2^-21 degree.
    std::array<int32_t, 4> degreeExtent = {0, 0, 0, 0};
};

// The heights as a grid of 16-bit samples stores them: big-endian, row by row.
Bytes Zrm1HeightSamples(const std::vector<int16_t>& heights);
// A raw 16-bit grid of the heights, row by row.
Zrm1ArraySpec Zrm1HeightGrid(int32_t columns, int32_t rows, const std::vector<int16_t>& heights);

// A map of the tiles, each layer in the order its first tile comes, its
// extent the box of every tile.
Zrm1Spec BuildZrm1TerrainMap(const std::vector<Zrm1HeightTile>& tiles, const Zrm1TerrainMapOptions& options);

} // namespace ZandrivelCore::Testing
