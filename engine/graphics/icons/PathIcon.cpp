/*
 * Keeps an icon as an outline in 1/64 pixel, scaled and mirrored once in the constructor, and
 * draws or tests moved copies of it. The constructor also derives the border margin, left edge and
 * pixel bounds that the other methods rely on. Draw and TestOverlap shift the outline by whole
 * pixels, while DrawPlaced applies a full transform and then tests, marks and draws in that order.
 * Labels are drawn through DrawOwn, once into a separate bitmap if a label handler is present and
 * then into the label context.
 */
#include "graphics/icons/PathIcon.h"

#include "foundation/core/Result.h"
#include "foundation/core/Saturate.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/GraphicsContextTransformer.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/icons/IconPlacement.h"
#include "graphics/svg/SvgPathData.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// The pixel rectangle of a box in 1/64 pixel widened by the margin: minima
// (v - m - 63) >> 6, maxima (v + m + 63) >> 6.
Rect PixelBox(const Rect& box, int32_t margin) noexcept {
    // The shift rounds down, also below zero. A box from -100 to 100 with margin 32 gives -195 >>
    // 6 = -4 and 195 >> 6 = 3.
    const auto low = [margin](int32_t v) { return ClampToInt32((int64_t(v) - margin - 63) >> 6); };
    const auto high = [margin](int32_t v) { return ClampToInt32((int64_t(v) + margin + 63) >> 6); };
    return Rect(low(box.minX), low(box.minY), high(box.maxX), high(box.maxY));
}

// The rectangle in 1/64 pixel shrunk on every side by the margin.
Rect ShrunkSixtyFourths(const Rect& pixels, int32_t margin) noexcept {
    // Points inside this box leave room for the border: 0 to 100 pixels with margin 64 becomes 64
    // to 6336. A margin over half the size inverts the box, and then no point fits.
    return Rect(ClampToInt32(int64_t(pixels.minX) * 64 + margin), ClampToInt32(int64_t(pixels.minY) * 64 + margin),
                ClampToInt32(int64_t(pixels.maxX) * 64 - margin), ClampToInt32(int64_t(pixels.maxY) * 64 - margin));
}

// Control points count too, so a curve can be refused although its drawn part stays inside, but an
// accepted one cannot leave the box. The edges belong to the box, and an outline without points
// passes.
bool AllPointsWithin(const Outline& outline, const Rect& box) noexcept {
    for (const Contour& contour : outline.Contours()) {
        for (const OutlinePoint& p : contour.Points()) {
            if (p.x < box.minX || p.x > box.maxX || p.y < box.minY || p.y > box.maxY)
                return false;
        }
    }
    return true;
}

void MoveBy(Outline& outline, int64_t dx, int64_t dy) noexcept {
    for (Contour& contour : outline.Contours()) {
        for (OutlinePoint& p : contour.Points()) {
            p.x = ClampToInt32(p.x + dx);
            p.y = ClampToInt32(p.y + dy);
        }
    }
}

} // namespace

CPathIcon::CPathIcon(const MString& pathData, double sizeFactor, const Paint& fill, const Paint& border,
                     double borderWidth, bool flip)
    : m_fill(fill), m_border(border) {
    const double width = sizeFactor * borderWidth;
    // The negated test refuses NaN too.
    if (!(width >= -32768 && width <= 32767))
        throw Result(Result::FixedPointOverflow);
    m_borderWidth = width;
    m_stroked = width > 0 && border.IsVisible();
    // Half the width in 1/64 pixel is width * 32: 1.5 pixels give 48. The range check above keeps
    // the result within int32_t.
    m_borderMargin = m_stroked ? int32_t(std::ceil(width * 32)) : 0;
    // The factor 64 makes the outline's unit 1/64 pixel: with size factor 2, a path coordinate of
    // 10 becomes 1280, or 20 pixels.
    ParseSvgPathData(m_path, pathData, sizeFactor * 64);
    if (flip) {
        for (Contour& contour : m_path.Contours())
            for (OutlinePoint& p : contour.Points())
                p.x = p.x == Rect::Lowest ? Rect::Highest : -p.x;
    }
    // Must follow the mirroring, which swaps the left and right extents.
    const Rect box = m_path.BoundingBox();
    // Keeps the fraction that m_bounds rounds away: a minimum of -320 with margin 48 gives -5.75
    // here but -7 in m_bounds.
    m_leftEdge = (double(box.minX) - m_borderMargin) / 64;
    m_bounds = PixelBox(box, m_borderMargin);
}

StrokeParam CPathIcon::BorderStroke() const {
    StrokeParam stroke;
    stroke.width = m_borderWidth;
    stroke.lineCap = LineCap::Round;
    stroke.lineJoin = LineJoin::Round;
    stroke.miterLimit = 2.0;
    return stroke;
}

void CPathIcon::Draw(GraphicsContext& context, const Point& point, Color color) {
    Outline placed = m_path;
    MoveBy(placed, int64_t(point.x) * 64, int64_t(point.y) * 64);
    const auto paintOf = [color](const ZandrivelCore::Paint& own) {
        return color.Alpha() != 0 ? ZandrivelCore::Paint{color, nullptr} : own;
    };
    if (m_fill.IsVisible()) {
        context.SetPaint(paintOf(m_fill));
        // The result is dropped, so a failed fill does not keep the border from being drawn.
        static_cast<void>(context.FillPath(placed));
    }
    if (m_stroked) {
        context.SetPaint(paintOf(m_border));
        static_cast<void>(context.StrokePath(placed, nullptr, false));
    }
}

int32_t CPathIcon::TestOverlap(CLabelGraphicsContext& labelContext, const Point& point, bool clip) {
    Outline placed = m_path;
    MoveBy(placed, int64_t(point.x) * 64, int64_t(point.y) * 64);
    if (!clip && !AllPointsWithin(placed, ShrunkSixtyFourths(labelContext.Bounds(), m_borderMargin)))
        return CLabelGraphicsContext::Outside;
    // Only asks; unlike DrawPlaced for a label, it does not call MarkPath.
    return labelContext.TestPathOccupied(placed, 1);
}

Rect CPathIcon::Bounds() { return m_bounds; }

// The stroke reaches half its width beyond the path, so adding the full width leaves some slack.
double CPathIcon::Radius() { return double(m_path.RadiusBound()) / 64 + m_borderWidth; }

double CPathIcon::StartOffset() { return m_leftEdge; }

uint32_t CPathIcon::DrawOwn(GraphicsContext& context, const MPath& shape) const {
    uint32_t code = Result::Success;
    context.SetPaint(m_fill);
    if (m_fill.IsVisible()) {
        code = context.FillPath(shape);
        if (code != Result::Success)
            return code;
    }
    if (m_stroked) {
        context.SetStrokeParam(BorderStroke());
        context.SetPaint(m_border);
        code = context.StrokePath(shape, nullptr, false);
        // Puts the fill paint back even when the stroke failed; the stroke's code is still
        // returned.
        context.SetPaint(m_fill);
    }
    return code;
}

uint32_t CPathIcon::DrawPlaced(const TIconDrawParam& param, const AffineTransform& transform, const Point2<double>&,
                               const Point2<double>&, uint32_t placing) {
    // Comes first because it throws on a missing context, which is dereferenced next, and on a
    // label without a label context.
    CheckPlacingParam(param);
    GraphicsContext& context = *param.context;
    context.SetPaint(m_fill);
    if (m_stroked)
        context.SetStrokeParam(BorderStroke());
    const Rect testBox = ShrunkSixtyFourths(param.clip, m_borderMargin);

    Outline placed;
    for (const Contour& source : m_path.Contours()) {
        Contour& contour = placed.AppendContour();
        contour = source;
        for (OutlinePoint& p : contour.Points())
            transform.TransformRounded(p);
    }
    // Projected before the tests, so that testing, marking and drawing all use the same outline.
    // The label flag itself is not required here.
    if (param.labelContext && param.labelContext->LabelHandler() && context.NoClipToBounds()) {
        TGraphicsContextTransformer projection(context);
        uint32_t code = Result::Success;
        placed = placed.TransformedOutline(projection, 6, code);
        if (code != Result::Success)
            return code;
    }

    uint32_t r = Result::Success;
    if (placing & IconTest) {
        if (!param.outside && !AllPointsWithin(placed, testBox))
            return CLabelGraphicsContext::Outside;
        if (param.label) {
            r = uint32_t(param.labelContext->TestPathOccupied(placed, 1));
            // Marks during the test step, so a call with IconTest alone already takes the pixels,
            // and one with IconDraw alone marks nothing. If marking fails, the icon is not drawn.
            if (r == Result::Success)
                r = param.labelContext->MarkPath(placed, 1);
        }
    }
    if (!(placing & IconDraw) || r != Result::Success)
        return r;

    if (!param.label) {
        if (m_fill.IsVisible()) {
            const uint32_t code = context.FillPath(placed);
            if (code != Result::Success)
                return code;
        }
        if (m_stroked) {
            context.SetPaint(m_border);
            r = context.StrokePath(placed, nullptr, false);
            context.SetPaint(m_fill);
        }
        return r;
    }

    CLabelGraphicsContext& labelContext = *param.labelContext;
    if (MLabelHandler* handler = labelContext.LabelHandler()) {
        const Rect area = PixelBox(placed.BoundingBox(), m_borderMargin);
        // Shifts the area's corner to the bitmap's origin: with area.minX = 10, every x moves by
        // -640.
        MoveBy(placed, -int64_t(area.minX) * 64, -int64_t(area.minY) * 64);
        // A width beyond what the context serves is refused by it with a Result.
        C32BitColorBitmapGraphicsContext own(labelContext.Engine(), ClampToInt32(area.Width()),
                                             ClampToInt32(area.Height()));
        if (DrawOwn(own, placed) == Result::Success)
            handler->HandleLabel(*own.GetBitmap(), area);
        // Moves the outline back, since the label context below needs it at its real position.
        MoveBy(placed, int64_t(area.minX) * 64, int64_t(area.minY) * 64);
    }
    // r is Success by now and stays the answer, even if this drawing fails.
    static_cast<void>(DrawOwn(labelContext, placed));
    return r;
}

} // namespace ZandrivelCore
