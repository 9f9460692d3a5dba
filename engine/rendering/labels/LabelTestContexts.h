#pragma once

#include "graphics/context/GraphicsContext.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class C32BitColorBitmapGraphicsContext;
class CLabelGraphicsContext;

// A context whose drawing tests shapes against the occupied pixels of a label
// bitmap instead of drawing: the result of a drawing call is the collision
// code (0 free, 1 occupied, 2 outside the bitmap), so one piece of label
// drawing code both draws and tests. Bitmaps, textures and rectangles must lie
// wholly inside the bitmap; paths are tested at level 1. Every other drawing
// call does nothing.
class TTestLabelGraphicsContext final : public GraphicsContext {
public:
    // Tests against the bitmap context (not owned; it outlives this one), with its engine and bounds.
    explicit TTestLabelGraphicsContext(CLabelGraphicsContext& target);

    // Tests the bitmap's pixels at the position.
    uint32_t DrawBitmap(const Bitmap& bitmap, const Point& topLeft) override;
    // Tests the path's pixels at level 1.
    uint32_t FillPath(const MPath& path) override;
    // Tests the texture's quadrilateral.
    uint32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                         const AffineTransform& transform) override;
    // Does nothing.
    void Clear() override;
    // Tests the pixel rectangle at level 1.
    uint32_t FillRect(const Rect& rect) override;

private:
    CLabelGraphicsContext& m_target;
};

// What filling into a TTestZGraphicsContext does.
enum class ZTestMode : uint32_t {
    // Tests the pixels at the level.
    Test = 0,
    // Reserves the free pixels up to the level.
    Mark = 1,
};

// A context whose fills test or mark depth occupancy of a label bitmap at a
// level: marking raises the alpha of covered free pixels to the level,
// testing finds pixels drawn or reserved at the level or above. Bitmap and
// texture drawing is refused with Result::Unimplemented; every other drawing
// call does nothing.
class TTestZGraphicsContext final : public GraphicsContext {
public:
    // Tests or marks the bitmap context (not owned; it outlives this one), with its engine and bounds.
    explicit TTestZGraphicsContext(CLabelGraphicsContext& target);

    // Result::Unimplemented.
    uint32_t DrawBitmap(const Bitmap& bitmap, const Point& topLeft) override;
    // Marks the path at the level, or tests it there.
    uint32_t FillPath(const MPath& path) override;
    // Result::Unimplemented.
    uint32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                         const AffineTransform& transform) override;
    // Does nothing.
    void Clear() override;
    // Marks the pixel rectangle at the level, or tests it there (parts outside the bitmap allowed).
    uint32_t FillRect(const Rect& rect) override;

    ZTestMode Mode() const noexcept { return m_mode; }
    void SetMode(ZTestMode mode) noexcept { m_mode = mode; }
    // The level 0-255 tests and marks are made at.
    uint32_t Level() const noexcept { return m_level; }
    void SetLevel(uint32_t level) noexcept { m_level = level; }

private:
    CLabelGraphicsContext& m_target;
    ZTestMode m_mode = ZTestMode::Test;
    uint32_t m_level = 0;
};

// The label bitmap of a map view's display size and the two test contexts
// over it, owned together by the view and made again when its size changes.
struct TLabelTestContexts {
    // A cleared bitmap of the size (at least 1 x 1) whose drawing colour is
    // opaque white, made on the engine, and the test contexts over it.
    TLabelTestContexts(std::shared_ptr<CEngine> engine, int32_t width, int32_t height);
    TLabelTestContexts(const TLabelTestContexts&) = delete;
    TLabelTestContexts& operator=(const TLabelTestContexts&) = delete;
    ~TLabelTestContexts();

    // Declared first, so that the test contexts over it go before it.
    std::unique_ptr<C32BitColorBitmapGraphicsContext> bitmap;
    std::unique_ptr<TTestLabelGraphicsContext> labelTest;
    std::unique_ptr<TTestZGraphicsContext> zTest;
};

} // namespace ZandrivelCore
