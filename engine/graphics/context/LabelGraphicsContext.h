#pragma once

#include "graphics/context/GraphicsContext.h"

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

class MLabelHandler;

// A graphics context that also serves as the collision bitmap of label
// placement: drawn pixels are occupied, and free pixels may carry a reserved
// level. Tests give 0 (free), 1 (occupied) or 2 (outside the target, when
// clipping was not allowed).
class CLabelGraphicsContext : public GraphicsContext {
public:
    enum TestResult : int32_t {
        Free = 0,
        Occupied = 1,
        Outside = 2
    };

    using GraphicsContext::GraphicsContext;

    // Tests the pixels a bitmap placed at the point would cover.
    virtual int32_t TestBitmapOverlap(const Bitmap& bitmap, const Point& topLeft, bool clip) = 0;
    // Tests the quadrilateral a texture placed at the position through the transform would cover.
    virtual int32_t TestTextureRect(const Texture& texture, const Point2<double>& position,
                                    const AffineTransform& transform, bool clip) = 0;
    // Tests a pixel rectangle at the level (0-255).
    virtual int32_t TestRectOccupied(const Rect& rect, bool clip, uint32_t level) = 0;
    // Tests every pixel the path (1/64 pixel) touches at the level; 0 or 1.
    virtual int32_t TestPathOccupied(const MPath& path, uint32_t level) = 0;
    // Reserves the free pixels of the rectangle up to the level; Result::Success or a failure's code.
    virtual uint32_t MarkRect(const Rect& rect, uint32_t level) = 0;
    // Reserves the free pixels the path touches up to the level; Result::Success or a failure's code.
    virtual uint32_t MarkPath(const MPath& path, uint32_t level) = 0;

    // With a label handler, first draws the glyphs into a 32-bit colour bitmap
    // of their own, with room for the shadow on every side, and hands it to
    // the handler with the pixel rectangle it covers; then draws them here.
    uint32_t DrawQueuedGlyphs(size_t start, size_t end) override;

    // The handler that path icons and label texts drawn as labels hand their bitmaps to, or null.
    MLabelHandler* LabelHandler() const noexcept { return m_labelHandler; }
    void SetLabelHandler(MLabelHandler* handler) noexcept { m_labelHandler = handler; }

private:
    MLabelHandler* m_labelHandler = nullptr;
};

} // namespace ZandrivelCore
