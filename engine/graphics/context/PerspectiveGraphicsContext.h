#pragma once

#include "graphics/context/GraphicsContext.h"
#include "graphics/context/PerspectiveView.h"

#include <cstdint>

namespace ZandrivelCore {

// Draws the map as a tilted plane: every point drawn in flat display
// coordinates is projected through the perspective matrices and the projected
// shapes go to the wrapped context, which rasterises them. It also answers the
// view's coordinate questions: display point to plane point and back, and the
// part of the plane that is visible. Points that cannot be projected (behind
// the eye or nearer than the near plane) give Result::NotFound.
class CPerspectiveGraphicsContext final : public GraphicsContext {
public:
    // Wraps the context (not owned; it outlives this one) with the matrices and
    // works out the visible bounds.
    CPerspectiveGraphicsContext(GraphicsContext& wrapped, const PerspectiveMatrices& matrices);

    // Draws the bitmap unscaled at the projection of its top-left point.
    uint32_t DrawBitmap(const Bitmap& bitmap, const Point& topLeft) override;
    uint32_t DrawBitmapParts(const Bitmap& bitmap, const Point& topLeft, std::span<const Rect> parts) override;
    // Fills the projected path; a path reaching behind the eye is first cut to
    // the visible bounds, and what still cannot be projected is not drawn (0).
    uint32_t FillPath(const MPath& path) override;
    // Draws nothing: returns Result::Success.
    uint32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                         const AffineTransform& transform) override;
    // Clears the wrapped context.
    void Clear() override;
    // Fills the projected rectangle; Result::NotFound when a corner cannot be projected.
    uint32_t FillRect(const Rect& rect) override;
    // True: clips are in display coordinates of the wrapped context.
    bool NoClipToBounds() const override;
    // Projects a point of the flat plane (6 fractional bits: 1/64 pixel, any
    // other value whole pixels); unchanged and Result::Success with perspective off.
    uint32_t TransformPoint(Point2<double>& point, int fractionalBits) override;
    // Projects a point of the plane or above it, whether or not perspective is on.
    uint32_t TransformPoint3D(Point3& point) override;
    // Maps a display point to the point of the flat plane seen there; nothing with perspective off.
    void InverseTransformPoint(Point2<double>& point, int fractionalBits) override;
    bool EnablePerspective(bool enable) override;
    // Limits the wrapped context's rows too.
    void LimitRows(int32_t top, int32_t bottom) override;
    // Takes the box's corners through the perspective: a box wholly before
    // the eye shows inside their hull. Yes when a corner cannot be shown.
    bool MayReach(const Rect& box) override;
    // The visible part of the flat plane in pixels.
    Rect Bounds() const override;
    // Ignores shadows.
    void SetShadow(Color color, double radius, const Point2<double>& offset) override;
    // Draws the bitmap blended, unscaled at the projection of its top-left point.
    uint32_t DrawBitmapBlended(const Bitmap& bitmap, const Point& topLeft) override;

    using GraphicsContext::TransformPoint;

    // The visible part of the flat plane in 1/64 pixel.
    const Rect& VisibleBounds64() const noexcept { return m_visibleBounds64; }
    const PerspectiveMatrices& Matrices() const noexcept { return m_matrices; }
    // The context drawn into.
    GraphicsContext& Wrapped() const noexcept { return m_wrapped; }

private:
    // Hands a changed drawing state to the wrapped context.
    void Sync();
    void ComputeVisibleBounds();
    // Projects the path into the outline and fills that through the wrapped
    // context; the projection's failure code when a point fails.
    uint32_t FillProjected(const MPath& path);

    GraphicsContext& m_wrapped;
    PerspectiveMatrices m_matrices;
    bool m_enabled = true;
    Rect m_visibleBounds;
    Rect m_visibleBounds64;
};

} // namespace ZandrivelCore
