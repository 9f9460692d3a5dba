#pragma once

#include "graphics/bitmap/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ZandrivelCore {

// The vertex data of one tile as its draw groups make it on a worker thread;
// each group keeps where its vertices begin and how many it added. All groups
// of a tile share one buffer per array once uploaded.
struct TTileVertexArrays {
    // The arrays in buffer order, so that the upload and the groups agree on it.
    enum ArrayIndex : size_t {
        FillPositions,
        LinePositions,
        LineCornerCodes,
        DashedLinePositions,
        DashedLineDistances,
        BuildingPositions,
        BuildingColors,
        HachurePositions,
        TextureQuadPositions,
        TextureCornerCodes,
        PatternFillPositions,
        KArrayCount
    };

    // x, y pairs in tile units (TileUnitsToShort).
    std::vector<int16_t> fillPositions;
    std::vector<int16_t> linePositions;
    std::vector<int8_t> lineCornerCodes;
    std::vector<int16_t> dashedLinePositions;
    std::vector<float> dashedLineDistances;
    // x, y, z.
    std::vector<float> buildingPositions;
    // r, g, b.
    std::vector<uint8_t> buildingColors;
    std::vector<int16_t> hachurePositions;
    std::vector<int16_t> textureQuadPositions;
    std::vector<int8_t> textureCornerCodes;
    std::vector<int16_t> patternFillPositions;
    // One texture each, in list order.
    std::vector<Bitmap> bitmaps;

    // The bytes of one array.
    std::span<const std::byte> Bytes(ArrayIndex index) const noexcept;
    // Whether every array and the bitmap list are empty.
    bool Empty() const noexcept;
};

} // namespace ZandrivelCore
