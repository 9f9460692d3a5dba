/*
 * Gives the upload one view of vectors with different element types, as runs of bytes picked by
 * index.
 */
#include "gpu/drawdata/TileVertexArrays.h"

namespace ZandrivelCore {

// The span points into the vector itself, so it holds only until that vector changes or is freed.
// Its size is in bytes: three x, y pairs of int16_t give 12.
std::span<const std::byte> TTileVertexArrays::Bytes(ArrayIndex index) const noexcept {
    switch (index) {
        case FillPositions:
            return std::as_bytes(std::span(fillPositions));
        case LinePositions:
            return std::as_bytes(std::span(linePositions));
        case LineCornerCodes:
            return std::as_bytes(std::span(lineCornerCodes));
        case DashedLinePositions:
            return std::as_bytes(std::span(dashedLinePositions));
        case DashedLineDistances:
            return std::as_bytes(std::span(dashedLineDistances));
        case BuildingPositions:
            return std::as_bytes(std::span(buildingPositions));
        case BuildingColors:
            return std::as_bytes(std::span(buildingColors));
        case HachurePositions:
            return std::as_bytes(std::span(hachurePositions));
        case TextureQuadPositions:
            return std::as_bytes(std::span(textureQuadPositions));
        case TextureCornerCodes:
            return std::as_bytes(std::span(textureCornerCodes));
        case PatternFillPositions:
            return std::as_bytes(std::span(patternFillPositions));
        // The count is no array, so it gives an empty span.
        case KArrayCount:
            break;
    }
    return {};
}

bool TTileVertexArrays::Empty() const noexcept {
    for (size_t i = 0; i < KArrayCount; i++)
        if (!Bytes(ArrayIndex(i)).empty())
            return false;
    // Bitmaps count too, since a tile with nothing else still needs its textures made.
    return bitmaps.empty();
}

} // namespace ZandrivelCore
