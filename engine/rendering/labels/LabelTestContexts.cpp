/*
 * Lets label drawing code ask whether a place is free by drawing into a context that queries the
 * label bitmap instead. Both contexts borrow one target bitmap and pass each supported call on to
 * it, returning its answer as the drawing result. The depth context can also reserve pixels,
 * depending on its mode. TLabelTestContexts builds the bitmap first and then both contexts over
 * it, so they see the same occupancy.
 */
#include "rendering/labels/LabelTestContexts.h"

#include "foundation/core/Result.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"

namespace ZandrivelCore {

namespace {

// Label candidates are tested at this level: a pixel counts when drawn or reserved at all.
constexpr uint32_t KLabelTestLevel = 1;

} // namespace

TTestLabelGraphicsContext::TTestLabelGraphicsContext(CLabelGraphicsContext& target)
    : GraphicsContext(target.Engine(), target.Bounds(), nullptr), m_target(target) {}

uint32_t TTestLabelGraphicsContext::DrawBitmap(const Bitmap& bitmap, const Point& topLeft) {
    return uint32_t(m_target.TestBitmapOverlap(bitmap, topLeft, false));
}

uint32_t TTestLabelGraphicsContext::FillPath(const MPath& path) {
    return uint32_t(m_target.TestPathOccupied(path, KLabelTestLevel));
}

uint32_t TTestLabelGraphicsContext::DrawTexture(const Texture& texture, const Point2<double>& position,
                                                const AffineTransform& transform) {
    return uint32_t(m_target.TestTextureRect(texture, position, transform, false));
}

// Left empty so that drawing code which clears its context does not wipe the occupancy being
// tested.
void TTestLabelGraphicsContext::Clear() {}

uint32_t TTestLabelGraphicsContext::FillRect(const Rect& rect) {
    return uint32_t(m_target.TestRectOccupied(rect, false, KLabelTestLevel));
}

// Until SetMode and SetLevel are called, fills test at level 0.
TTestZGraphicsContext::TTestZGraphicsContext(CLabelGraphicsContext& target)
    : GraphicsContext(target.Engine(), target.Bounds(), nullptr), m_target(target) {}

uint32_t TTestZGraphicsContext::DrawBitmap(const Bitmap&, const Point&) { return Result::Unimplemented; }

uint32_t TTestZGraphicsContext::FillPath(const MPath& path) {
    // The mode decides what the result means: marking returns the code of MarkPath, testing the
    // collision code.
    if (m_mode == ZTestMode::Mark)
        return m_target.MarkPath(path, m_level);
    return uint32_t(m_target.TestPathOccupied(path, m_level));
}

uint32_t TTestZGraphicsContext::DrawTexture(const Texture&, const Point2<double>&, const AffineTransform&) {
    return Result::Unimplemented;
}

void TTestZGraphicsContext::Clear() {}

uint32_t TTestZGraphicsContext::FillRect(const Rect& rect) {
    if (m_mode == ZTestMode::Mark)
        return m_target.MarkRect(rect, m_level);
    // Passing true admits a rectangle reaching outside the bitmap; the label test passes false.
    return uint32_t(m_target.TestRectOccupied(rect, true, m_level));
}

TLabelTestContexts::TLabelTestContexts(std::shared_ptr<CEngine> engine, int32_t width, int32_t height)
    : bitmap(std::make_unique<C32BitColorBitmapGraphicsContext>(std::move(engine), width, height)) {
    bitmap->SetColor(Color(Color::OpaqueWhite));
    // Labels cover a small part of a frame: the drawer clears and composites only that.
    bitmap->TrackDrawnArea();
    // Both contexts hold a reference to this bitmap object, so it cannot be replaced without
    // making them again.
    labelTest = std::make_unique<TTestLabelGraphicsContext>(*bitmap);
    zTest = std::make_unique<TTestZGraphicsContext>(*bitmap);
}

// Defined here because the header only forward-declares the bitmap type, and unique_ptr needs it
// complete to delete it.
TLabelTestContexts::~TLabelTestContexts() = default;

} // namespace ZandrivelCore
