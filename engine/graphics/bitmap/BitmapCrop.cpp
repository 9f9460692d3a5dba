#include "geometry/shapes/Rect.h"
#include "graphics/bitmap/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ZandrivelCore {

Bitmap Bitmap::Crop(Rect& rect) const {
    rect.Intersect(Rect(0, 0, m_width, m_height));
    if (rect.IsEmpty())
        return Bitmap();
    if (rect == Rect(0, 0, m_width, m_height))
        return Clone();
    return CropBytes(rect.minX, rect.minY, rect.maxX, rect.maxY);
}

Bitmap Bitmap::Trimmed(uint32_t edges, Rect& keptRect) const {
    keptRect = Rect();
    if (Empty())
        return Bitmap();
    uint64_t left = m_rowBytes, right = 0, top = uint64_t(m_height), bottom = 0;
    for (int32_t y = 0; y < m_height; ++y) {
        const uint8_t* row = Row(y);
        for (uint32_t x = 0; x < m_rowBytes; ++x) {
            if (row[x] == 0)
                continue;
            left = std::min<uint64_t>(left, x);
            right = std::max<uint64_t>(right, x + 1);
            top = std::min<uint64_t>(top, uint64_t(y));
            bottom = std::max<uint64_t>(bottom, uint64_t(y) + 1);
        }
    }
    uint64_t firstByte = (edges & TrimLeft) ? left : 0;
    uint64_t endByte = (edges & TrimRight) ? right : m_rowBytes;
    uint64_t firstRow = (edges & TrimTop) ? top : 0;
    uint64_t endRow = (edges & TrimBottom) ? bottom : uint64_t(m_height);
    if (firstByte >= endByte || firstRow >= endRow)
        return Bitmap();

    uint32_t bits = BitsPerPixel();
    uint64_t bytesPerPixel = std::max<uint32_t>(bits / 8, 1);
    firstByte = firstByte / bytesPerPixel * bytesPerPixel;
    endByte = (endByte + bytesPerPixel - 1) / bytesPerPixel * bytesPerPixel;
    // Row padding counts as pixels, so a mono row of 2^28 bytes would reach
    // column 2^31; the columns past the 32-bit range are dropped.
    constexpr uint64_t MaxColumn = uint64_t(std::numeric_limits<int32_t>::max());
    int32_t firstColumn = int32_t(std::min(firstByte * 8 / bits, MaxColumn));
    int32_t endColumn = int32_t(std::min(endByte * 8 / bits, MaxColumn));
    uint64_t keptBytes = endByte - firstByte;

    Bitmap result(m_type, endColumn - firstColumn, int32_t(endRow - firstRow), uint32_t(keptBytes), m_palette);
    for (uint64_t y = firstRow; y < endRow; ++y) {
        // Rounding up to whole pixels may reach past the row bytes when they are
        // not a multiple of the pixel size; those bytes stay cleared.
        size_t available = size_t(std::min<uint64_t>(keptBytes, m_rowBytes - firstByte));
        std::memcpy(result.Row(int32_t(y - firstRow)), Row(int32_t(y)) + firstByte, available);
    }
    keptRect = Rect(firstColumn, int32_t(firstRow), endColumn, int32_t(endRow));
    return result;
}

} // namespace ZandrivelCore
