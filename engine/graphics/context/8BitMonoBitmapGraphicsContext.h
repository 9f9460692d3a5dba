#pragma once

#include "graphics/context/GraphicsContext.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class MRaster;

// The graphics context over an owned 8-bit grey bitmap (type 8), for masks:
// every drawing moves the bytes toward the grey level of the drawing colour by
// coverage and opacity. It draws no shadows and has no label tests.
class C8BitMonoBitmapGraphicsContext final : public GraphicsContext {
public:
    // A cleared bitmap of the size, each side at least 1, with row bytes equal to the width.
    C8BitMonoBitmapGraphicsContext(std::shared_ptr<CEngine> engine, int32_t width, int32_t height);

    // Draws a 1-bit or 8-bit bitmap as coverage; throws Result::Unimplemented for other types.
    uint32_t DrawBitmap(const Bitmap& bitmap, const Point& topLeft) override;
    uint32_t FillPath(const MPath& path) override;
    // Throws Result::Unimplemented: masks take no textures.
    uint32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                         const AffineTransform& transform) override;
    // Sets every byte to 0, whatever the clip.
    void Clear() override;
    // Moves the whole pixels of the rectangle inside the clip toward the grey level.
    uint32_t FillRect(const Rect& rect) override;
    // Ignores shadows.
    void SetShadow(Color color, double radius, const Point2<double>& offset) override;

    // Takes the grey level and alpha from the colour when the paint changed.
    void UpdateDrawState();
    // The grey level and alpha drawn with, as of the last UpdateDrawState.
    uint8_t DrawGrey() const noexcept { return m_grey; }
    uint8_t DrawAlpha() const noexcept { return m_alpha; }

private:
    // Runs the scan converter into the raster; its overflow leaves as Result::General.
    void Render(const MPath& path, MRaster& raster);
    // Moves one pixel toward the drawing colour (or the paint server's) at the
    // strength, scaled by the alpha of what it moves toward.
    void Blend(uint8_t* pixel, int32_t x, int32_t y, uint32_t strength) const;
    // The clip cut to the bitmap placed at the point; empty when they miss.
    Rect BitmapArea(const Bitmap& bitmap, const Point& topLeft) const;
    uint32_t DrawMonoBitmap(const Bitmap& bitmap, const Point& topLeft);
    uint32_t DrawAlphaBitmap(const Bitmap& bitmap, const Point& topLeft);

    uint8_t m_grey = 0;
    uint8_t m_alpha = 0;
};

} // namespace ZandrivelCore
