#include "foundation/core/Result.h"
#include "geometry/shapes/Path.h"
#include "geometry/shapes/Rect.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/internal/ScanLineRasterizer.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ZandrivelCore {

namespace {

// The smallest cell block of a mono fill; larger bitmaps get one byte a pixel,
// which lets the scan converter sweep whole bands as a grid.
constexpr uint64_t KMinimumFillBlockBytes = 10000;

// Fills below this level count as outside the mask: at least half covered.
constexpr uint8_t KMaskThreshold = 128;

uint8_t GreyLevel(Color color) noexcept {
    return uint8_t((77 * color.Red() + 150 * color.Green() + 29 * color.Blue()) >> 8);
}

// Moves the bytes of a type-8 bitmap toward one grey level by coverage.
class TMonoFillRaster final : public MRaster {
public:
    TMonoFillRaster(Bitmap& bitmap, uint8_t level) noexcept
        : m_bitmap(bitmap), m_level(level), m_clip(0, 0, bitmap.Width(), bitmap.Height()) {}

    void DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) override {
        uint8_t* row = m_bitmap.Row(y);
        for (int32_t i = 0; i < n; ++i) {
            const RasterSpan& span = spans[i];
            uint8_t* pixel = row + span.x;
            if (span.coverage == 255) {
                std::memset(pixel, m_level, size_t(span.length));
                continue;
            }
            for (int32_t k = 0; k < span.length; ++k) {
                const int32_t d = pixel[k];
                pixel[k] = uint8_t(d + (((int32_t(m_level) - d) * span.coverage + 255) >> 8));
            }
        }
    }
    const Rect& ClipRect() const override { return m_clip; }

private:
    Bitmap& m_bitmap;
    uint8_t m_level;
    Rect m_clip;
};

// A bounding-box coordinate in 1/64 pixel rounded outward by 63/64 pixel,
// kept in the 32-bit range.
int32_t OutwardPixel(int64_t sixtyFourths) noexcept {
    return int32_t(std::clamp<int64_t>(sixtyFourths >> 6, Rect::Lowest, Rect::Highest));
}

} // namespace

void Bitmap::FillPathMono(const MPath& path, Color color) {
    if (m_type != BitmapType::Alpha8)
        throw Result(Result::InvalidArgument);
    const uint64_t blockBytes = std::max(KMinimumFillBlockBytes, uint64_t(m_width) * uint64_t(m_height));
    // The scan converter wants its block aligned for 32-bit cells.
    std::unique_ptr<uint64_t[]> block(new uint64_t[(blockBytes + 7) / 8]());
    CScanLineRasterizer rasterizer(block.get(), size_t(blockBytes));
    TMonoFillRaster raster(*this, GreyLevel(color));
    try {
        rasterizer.Render(path, raster);
    } catch (uint32_t) {
        throw Result(Result::General);
    }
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
