/*
 * Holds the drawing state shared by the targets and builds strokes, dashes, bordered shapes and
 * glyph replay on top of the virtual FillPath and DrawBitmap. Setters compare before storing and
 * note paint, clip and draw-mode changes in the change mask. The stroke clip is derived from plane
 * clip and line width, so a change to either must end in UpdateStrokeClip. StrokePath turns a path
 * into an outline in the engine's buffer and fills it, or hands it to the dash traverser. Once
 * rows are limited, strokes that cannot touch them are dropped before outlining.
 */
#include "graphics/context/GraphicsContext.h"

#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "geometry/shapes/Envelope.h"
#include "geometry/shapes/FixedSizeContour.h"
#include "geometry/shapes/Outline.h"
#include "geometry/stroke/StrokeOutline.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/DashedStrokeTraverser.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/DashArray.h"
#include "graphics/text/GlyphImage.h"
#include "graphics/text/TypefaceStore.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

int32_t ClampToInt32(int64_t value) { return int32_t(std::clamp<int64_t>(value, Rect::Lowest, Rect::Highest)); }

// The transform's translation is in pixels while paths are in 1/64 pixel.
OutlinePoint TransformSixtyFourths(const AffineTransform& t, const OutlinePoint& p) {
    // Only the translation is scaled, since the point goes in and comes out in 1/64 pixel: a tx of
    // 2 pixels adds 128 units.
    const double x = t.a * p.x + t.c * p.y + 64 * t.tx;
    const double y = t.b * p.x + t.d * p.y + 64 * t.ty;
    return OutlinePoint(RoundHalfAway(x), RoundHalfAway(y), p.type);
}

// The clip widened by w pixels on each side where that cannot overflow, in
// 1/64 pixel where the scaled value fits.
Rect DashClip(const Rect& clip, int64_t w) {
    // With w = 3 a clip from 0 to 100 becomes -3 to 103, then -192 to 6592 in 1/64 pixel.
    const auto lower = [w](int64_t v) { return v > Rect::Lowest + w ? v - w : v; };
    const auto raise = [w](int64_t v) { return v < Rect::Highest - w ? v + w : v; };
    const auto scaled = [](int64_t v) { return ClampToInt32(v >= -33554431 && v <= 33554430 ? v * 64 : v); };
    return Rect(scaled(lower(clip.minX)), scaled(lower(clip.minY)), scaled(raise(clip.maxX)), scaled(raise(clip.maxY)));
}

// The box widened by how far a stroke reaches beyond its path (1/64
// pixel): half the width stretched by a miter or a square cap, and a pixel.
Rect StrokeReach(const Rect& box, const StrokeParam& stroke) {
    // A path without points has its box inverted; a straight line's is flat but not empty.
    if (box.minX > box.maxX || box.minY > box.maxY)
        return box;
    // The floor of 1.5 covers the corner of a square cap, which lies about 1.414 half widths from
    // the line's end.
    const double stretch = std::max(stroke.miterLimit, 1.5);
    // Half the width in 1/64 pixel is width * 32. A width of 2 with stretch 1.5 gives 96, plus 64
    // for the extra pixel: 160 units, or 2.5 pixels.
    const double reach = std::ceil(std::abs(stroke.width) * 32 * stretch) + 64;
    // Written as a negated test so that NaN also ends up unbounded; past it the cast to int64_t is
    // in range.
    if (!(reach < 1e9))
        return Rect::Unbounded();
    const auto widened = [&](int64_t v, int64_t by) { return ClampToInt32(v + by); };
    const int64_t by = int64_t(reach);
    return Rect(widened(box.minX, -by), widened(box.minY, -by), widened(box.maxX, by), widened(box.maxY, by));
}

// Turning an identity into null lets callers treat it as no transform, which keeps the row test
// and the stroke clip usable in StrokePath.
const AffineTransform* UnlessIdentity(const AffineTransform* transform) {
    return transform && transform->IsIdentity() ? nullptr : transform;
}

} // namespace

GraphicsContext::GraphicsContext(std::shared_ptr<CEngine> engine, const Rect& bounds, std::unique_ptr<Bitmap> bitmap)
    : m_engine(std::move(engine)), m_clip(bounds), m_bounds(bounds), m_bitmap(std::move(bitmap)) {
    // Virtual calls made from here reach the base versions, so a derived class with its own Bounds
    // or NoClipToBounds has to call this again once it is set up.
    UpdateStrokeClip();
}

GraphicsContext::~GraphicsContext() = default;

Bitmap* GraphicsContext::GetBitmap() { return m_bitmap.get(); }

uint32_t GraphicsContext::FillRect(const Rect& rect) {
    const auto scaled = [](int32_t v) { return ClampToInt32(int64_t(v) * 64); };
    const FixedSizeContour<4> contour(
        Point(scaled(rect.minX), scaled(rect.minY)), Point(scaled(rect.maxX), scaled(rect.minY)),
        Point(scaled(rect.maxX), scaled(rect.maxY)), Point(scaled(rect.minX), scaled(rect.maxY)));
    return FillPath(contour);
}

bool GraphicsContext::NoClipToBounds() const { return false; }

// A plain target maps every point onto itself: the point stays as it is and 0 reports success.
uint32_t GraphicsContext::TransformPoint(Point2<double>&, int) { return 0; }

uint32_t GraphicsContext::TransformPoint3D(Point3&) { return 0; }

void GraphicsContext::InverseTransformPoint(Point2<double>&, int) {}

bool GraphicsContext::EnablePerspective(bool) { return false; }

Rect GraphicsContext::Bounds() const { return m_bounds; }

void GraphicsContext::SetShadow(Color, double, const Point2<double>&) {}

// Without a shadow the colour has alpha 0 and radius and offset are 0, so a caller that makes room
// for a shadow adds none.
void GraphicsContext::GetShadow(Color& color, double& radius, Point2<double>& offset) const {
    color = Color(0);
    radius = 0;
    offset = Point2<double>(0, 0);
}

uint32_t GraphicsContext::DrawBitmapBlended(const Bitmap& bitmap, const Point& topLeft) {
    return DrawBitmap(bitmap, topLeft);
}

uint32_t GraphicsContext::DrawBitmapParts(const Bitmap& bitmap, const Point& topLeft, std::span<const Rect>) {
    return DrawBitmap(bitmap, topLeft);
}

void GraphicsContext::SetColor(Color color) {
    // An equal colour is not enough to return: a paint server still set would go on supplying the
    // pixels.
    if (color == m_paint.color && !m_paint.server)
        return;
    m_paint.color = color;
    m_paint.server.reset();
    m_changeMask |= PaintChanged;
}

void GraphicsContext::SetPaint(const Paint& paint) {
    // Servers are compared by pointer, so two distinct servers count as a change even when they
    // paint alike.
    if (paint.color == m_paint.color && paint.server == m_paint.server)
        return;
    m_paint = paint;
    m_changeMask |= PaintChanged;
}

void GraphicsContext::SetAlpha(uint32_t alpha) {
    alpha &= 0xFF;
    if (alpha == m_paint.color.Alpha())
        return;
    // Alpha is the top byte of the word: 0x80 on 0xFF112233 gives 0x80112233. A paint server stays
    // set.
    m_paint.color = Color((m_paint.color.Word() & 0x00FFFFFF) | alpha << 24);
    m_changeMask |= PaintChanged;
}

void GraphicsContext::SetClip(const Rect& clip) {
    Rect r = clip;
    if (!NoClipToBounds())
        r.Intersect(m_bounds);
    if (!(r == m_clip)) {
        m_clip = r;
        m_changeMask |= ClipChanged;
    }
    // Runs even when the clip is unchanged, because CopyDrawState replaces the stroke parameters
    // first and relies on this call to bring the stroke clip up to date.
    UpdateStrokeClip();
}

void GraphicsContext::SetStrokeParam(const StrokeParam& param) {
    m_stroke = param;
    UpdateStrokeClip();
}

// A perspective target's clip is in the display coordinates of the target it
// wraps, while paths are stroked in its flat plane: cutting strokes to that
// clip kept the lines of a tilted map within the flat view's footprint.
Rect GraphicsContext::PlaneClip() const {
    // Bounds is virtual, so a perspective context answers with the ground rectangle it can show.
    if (NoClipToBounds() || m_clip.IsUnbounded())
        return Bounds();
    return m_clip;
}

void GraphicsContext::UpdateStrokeClip() {
    const Rect clip = PlaneClip();
    if (clip.IsUnbounded()) {
        m_strokeClip = clip;
        return;
    }
    // The sums are done in 64 bits and clamped afterwards. A clip from 10 to 100 with width 3
    // becomes 448 to 6592.
    const int64_t w = RoundHalfAway(m_stroke.width);
    m_strokeClip = Rect(ClampToInt32((clip.minX - w) * 64), ClampToInt32((clip.minY - w) * 64),
                        ClampToInt32((clip.maxX + w) * 64), ClampToInt32((clip.maxY + w) * 64));
}

void GraphicsContext::SetDrawMode(uint32_t mode) {
    if (mode == m_drawMode)
        return;
    m_drawMode = mode;
    m_changeMask |= DrawModeChanged;
}

void GraphicsContext::CopyDrawState(const GraphicsContext& other) {
    SetPaint(other.m_paint);
    // Must come before SetClip, which ends by computing the stroke clip from this width.
    m_stroke = other.m_stroke;
    SetClip(other.m_clip);
}

uint32_t GraphicsContext::TransformPoint(Point& point, int fractionalBits) {
    Point2<double> p(point);
    // The Point2 argument selects the virtual overload, so a derived class's mapping applies to
    // integer points too.
    const uint32_t code = TransformPoint(p, fractionalBits);
    point = Point(RoundHalfAway(p.x), RoundHalfAway(p.y));
    return code;
}

void GraphicsContext::LimitRows(int32_t top, int32_t bottom) {
    m_rowsLimited = true;
    m_rowTop = top;
    m_rowBottom = bottom;
}

bool GraphicsContext::MayReach(const Rect& box) {
    if (!m_rowsLimited || box.minY > box.maxY)
        return true;
    // Whole rows touched by the box, a row more each way for anti-aliasing.
    const int64_t top = (int64_t(box.minY) >> 6) - 1;
    // The shift rounds down for negative values as well. A box from 130 to 200 lies in rows 2 and
    // 3, so top is 1 and bottom, which is excluded, is 5.
    const int64_t bottom = (int64_t(box.maxY) >> 6) + 2;
    return bottom > m_rowTop && top < m_rowBottom;
}

bool GraphicsContext::StrokeMayReach(const MPath& path) {
    return !m_rowsLimited || MayReach(StrokeReach(path.BoundingBox(), m_stroke));
}

uint32_t GraphicsContext::StrokePath(const MPath& path, const AffineTransform* transform, bool clip) {
    transform = UnlessIdentity(transform);
    // The path's box is in coordinates before the transform, so it can be compared with the
    // target's rows only when there is none.
    if (!transform && !StrokeMayReach(path))
        return Result::Success;
    if (m_stroke.dashArray)
        return StrokeDashed(path, transform);
    // Opened before the engine's shared outline is borrowed and held until FillPath has read it.
    CEngine::TDrawingScope drawing(*m_engine);
    CEnvelope& outline = m_engine->StrokeOutline();
    // The stroke clip applies to untransformed coordinates; cutting to it before a transform would
    // remove the wrong parts.
    StrokePathToOutline(outline, path, m_stroke, !transform && clip ? &m_strokeClip : nullptr);
    if (transform) {
        // The buffer is ours alone during the call, so its points are edited in place.
        for (size_t i = 0; i < outline.ContourCount(); i++) {
            const ContourView view = outline.Contour(i);
            auto* points = const_cast<OutlinePoint*>(static_cast<const OutlinePoint*>(view.Data()));
            for (size_t j = 0; j < view.PointCount(); j++)
                points[j] = TransformSixtyFourths(*transform, points[j]);
        }
    }
    return FillPath(outline);
}

uint32_t GraphicsContext::StrokeDashed(const MPath& path, const AffineTransform* transform) {
    // An empty dash list draws nothing, unlike a null one, for which StrokePath draws a solid
    // line.
    if (!m_stroke.dashArray || m_stroke.dashArray->Size() == 0)
        return 0;
    // With a transform no rectangle of the path maps onto the clip; the
    // traverser then skips what lands outside it by itself.
    const Rect clip = transform ? Rect::Unbounded() : DashClip(PlaneClip(), RoundHalfAway(m_stroke.width));
    CDashedStrokeTraverser traverser(*this, transform);
    traverser.Stroke(path, clip.IsUnbounded() ? nullptr : &clip);
    return 0;
}

uint32_t GraphicsContext::DrawShapeWithShadow(const MPath& shape, const Paint& border,
                                              const AffineTransform* transform) {
    transform = UnlessIdentity(transform);
    // An invisible paint skips only the fill; the border may still be drawn. A failed fill returns
    // before the border.
    if (m_paint.IsVisible()) {
        uint32_t code;
        if (!transform) {
            code = FillPath(shape);
        } else {
            Outline mapped;
            for (size_t i = 0; i < shape.ContourCount(); i++) {
                const ContourView view = shape.Contour(i);
                Contour& contour = mapped.AppendContour();
                contour.SetClosed(view.IsClosed());
                for (size_t j = 0; j < view.PointCount(); j++)
                    contour.Points().push_back(TransformSixtyFourths(*transform, view.At(j)));
            }
            code = FillPath(mapped);
        }
        if (code != 0)
            return code;
    }
    if (!border.IsVisible())
        return 0;
    const Paint kept = m_paint;
    SetPaint(border);
    // Declared after the copy it refers to, so it is destroyed first and restores the paint while
    // the copy still exists, after StrokePath has returned.
    const TScopeGuard restore([this, &kept]() noexcept { SetPaint(kept); });
    return StrokePath(shape, transform, false);
}

uint32_t GraphicsContext::DrawGlyphImage(CGlyphImage& image, const Point& topLeft) {
    if (!image.Coverage())
        return Result::Success;
    return DrawBitmap(*image.Coverage(), topLeft);
}

uint32_t GraphicsContext::DrawQueuedGlyphs(size_t start, size_t end) {
    return ReplayQueuedGlyphs(start, end, Point(0, 0));
}

uint32_t GraphicsContext::ReplayQueuedGlyphs(size_t start, size_t end, const Point& offset) {
    if (!m_engine)
        return Result::Success;
    // Puts the caller's paint back on every way out, since the loop below overwrites it glyph by
    // glyph.
    struct TPaintScope {
        GraphicsContext& context;
        const Paint kept;
        ~TPaintScope() { context.SetPaint(kept); }
    } scope{*this, m_paint};
    uint32_t code = Result::Success;
    m_engine->Typefaces().VisitDrawn(start, end, [&](const CTypefaceStore::DrawnGlyph& record) {
        // The visitor cannot stop the walk, so after the first failure the remaining records are
        // passed over and that code is kept.
        if (!record.image || code != Result::Success)
            return;
        // A record with alpha 0 takes the caller's paint, which must be set again because the
        // glyph before it may have left its own colour.
        if (record.color.Alpha() != 0)
            SetColor(record.color);
        else
            SetPaint(scope.kept);
        const Point at(record.left + offset.x, record.top + offset.y);
        code = record.source ? DrawGlyphImage(*record.source, at) : DrawBitmap(*record.image, at);
    });
    return code;
}

} // namespace ZandrivelCore
