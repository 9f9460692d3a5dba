#include "foundation/core/Result.h"
#include "geometry/shapes/Path.h"
#include "geometry/shapes/Rect.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/internal/ScanLineRasterizer.h"
#include "graphics/raster/8BitRaster.h"

#include <algorithm>
#include <memory>

namespace ZandrivelCore {

namespace {

// The smallest cell block of a mono fill; larger bitmaps get one byte a pixel,
// which lets the scan converter sweep whole bands as a grid.
constexpr uint64_t KMinimumFillBlockBytes = 10000;

// Fills below this level count as outside the mask: at least half covered.
constexpr uint8_t KMaskThreshold = 128;

// A bounding-box coordinate in 1/64 pixel rounded outward by 63/64 pixel,
// kept in the 32-bit range.
int32_t OutwardPixel(int64_t sixtyFourths) noexcept {
    return int32_t(std::clamp<int64_t>(sixtyFourths >> 6, Rect::Lowest, Rect::Highest));
}

} // namespace

uint32_t Bitmap::FillPathMono(const MPath& path, Color color) {
    if (m_type != BitmapType::Alpha8)
        throw Result(Result::InvalidArgument);
    const uint64_t blockBytes = std::max(KMinimumFillBlockBytes, uint64_t(m_width) * uint64_t(m_height));
    // The scan converter wants its block aligned for 32-bit cells.
    std::unique_ptr<uint64_t[]> block(new uint64_t[(blockBytes + 7) / 8]());
    CScanLineRasterizer rasterizer(block.get(), size_t(blockBytes));
    const Rect clip(0, 0, m_width, m_height);
    T8BitRaster raster(Pixels(), m_rowBytes, &clip, GreyLevel(color), 255, nullptr);
    try {
        rasterizer.Render(path, raster);
    } catch (const CScanLineRasterizer::TCellOverflow&) {
        // A single row of edges more than the block holds: a path far more
        // detailed than the bitmap can show.
        throw Result(Result::General);
    }
    return Result::Success;
}

Bitmap Bitmap::MaskFromPath(const MPath& path, Rect& pixelRect) const {
    const Rect box = path.BoundingBox();
    Bitmap masked;
    const bool masks = m_type == BitmapType::Alpha8;
    if (masks) {
        Rect inside = box;
        inside.Intersect(Rect(0, 0, int32_t(std::min<int64_t>(int64_t(m_width) * 64, Rect::Highest)),
                              int32_t(std::min<int64_t>(int64_t(m_height) * 64, Rect::Highest))));
        if (inside.IsEmpty()) {
            pixelRect = Rect();
            return Bitmap();
        }
        masked = Bitmap(m_type, m_width, m_height, m_rowBytes, m_palette);
        masked.FillPathMono(path, Color(Color::OpaqueWhite));
        uint8_t* target = masked.m_storage.data();
        const uint8_t* source = m_storage.data();
        for (size_t i = 0; i < m_storage.size(); ++i)
            target[i] = target[i] >= KMaskThreshold ? source[i] : 0;
    }
    pixelRect = Rect(OutwardPixel(int64_t(box.minX) - 63), OutwardPixel(int64_t(box.minY) - 63),
                     OutwardPixel(int64_t(box.maxX) + 63), OutwardPixel(int64_t(box.maxY) + 63));
    return masks ? masked.Crop(pixelRect) : Crop(pixelRect);
}

} // namespace ZandrivelCore
