#pragma once

#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/paint/PaintServer.h"

#include <memory>

namespace ZandrivelCore {

// Fills with a bitmap repeated endlessly from an origin.
class Pattern final : public PaintServer {
public:
    // The bitmap (may be null: then every pixel is transparent) and the pixel
    // of the bitmap that lands on column 0, row 0.
    Pattern(std::shared_ptr<const Bitmap> bitmap, Point origin) noexcept;

    Color ColorAt(int32_t column, int32_t row) const override;
    std::shared_ptr<const Bitmap> PatternBitmap() const override { return m_bitmap; }
    // A pattern over a 32-bit copy of the bitmap with every pixel blended with the colour.
    std::shared_ptr<PaintServer> CopyBlended(Color color) const override;
    const Point& Origin() const noexcept { return m_origin; }

private:
    std::shared_ptr<const Bitmap> m_bitmap;
    PixelReadFunction m_reader;
    Point m_origin;
};

} // namespace ZandrivelCore
