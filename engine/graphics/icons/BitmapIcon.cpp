/*
 * Keeps an icon's SVG source and turns it into pixels only when a drawing, test or measurement
 * needs them. Construction copies a byte range out of a stream and closes the svg element;
 * EnsureBitmap renders that text and works out hot spot and label position from the bitmap's size.
 * Drawing, testing and measuring share this one cached rendering. Calls that want the
 * untransformed bitmap replace a turned one, so alternating them with DrawPlaced can render each
 * time.
 */
#include "graphics/icons/BitmapIcon.h"

#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "foundation/io/InputStream.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/icons/IconPlacement.h"
#include "graphics/svg/LengthParam.h"
#include "graphics/svg/SvgXmlHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZandrivelCore {

namespace {

constexpr char KEndTag[] = "</svg>";
constexpr size_t KEndTagLength = sizeof(KEndTag) - 1;

// The source range is read in steps of this size, so that a range larger than
// the stream does not allocate before the data shows it exists.
constexpr size_t KReadStep = 65536;

// The bytes of the range and room for the end tag; Result::EndOfData when the
// stream ends before the range does.
std::vector<uint8_t> ReadSvgText(InputStream& stream, int64_t start, int64_t end) {
    if (start >= end)
        throw Result(Result::InvalidArgument);
    const uint64_t n = uint64_t(end) - uint64_t(start);
    const int64_t kept = stream.Position();
    // The stream came from this position, so it can go back there; a failure
    // here must not replace the one that is leaving.
    const TScopeGuard putBack([&stream, kept]() noexcept { ResultOf([&] { stream.Seek(kept); }); });
    stream.Seek(start);
    // Reading asks for the end tag's room as well, so a range of 100000 bytes makes this 100006
    // and takes two steps, 65536 and 34470. What is read past the range is overwritten by the tag.
    const uint64_t wanted = n + KEndTagLength;
    std::vector<uint8_t> text;
    while (text.size() < wanted) {
        const size_t step = size_t(std::min<uint64_t>(wanted - text.size(), KReadStep));
        const size_t have = text.size();
        text.resize(have + step);
        const size_t got = stream.ReadBytes(text.data() + have, step);
        text.resize(have + got);
        // A short read ends the loop without failing: the stream may stop right after the range,
        // and then just the extra bytes are missing.
        if (got < step)
            break;
    }
    if (text.size() < n)
        throw Result(Result::EndOfData);
    text.resize(size_t(wanted));
    std::memcpy(text.data() + n, KEndTag, KEndTagLength);
    return text;
}

int32_t PixelLength(const MString& text, double base) {
    TLengthParam param;
    param.percentagesAccepted = true;
    param.percentageBase = base;
    return RoundHalfAway(ParseSvgLength(param, text));
}

} // namespace

// Reads the source at once but renders nothing, so a malformed document shows up at the first use.
// The placement texts stay text because a percentage has no value until the bitmap's size is
// known.
CBitmapIcon::CBitmapIcon(std::shared_ptr<CEngine> engine, InputStream& stream, int64_t start, int64_t end,
                         int32_t width, int32_t height, const PlacementText& hotSpotX, const PlacementText& hotSpotY,
                         const PlacementText& labelX, const PlacementText& labelY)
    : m_engine(std::move(engine)), m_svgText(ReadSvgText(stream, start, end)), m_width(width), m_height(height),
      m_hotSpotXText(hotSpotX), m_hotSpotYText(hotSpotY), m_labelXText(labelX), m_labelYText(labelY) {}

void CBitmapIcon::EnsureBitmap(const AffineTransform& transform) {
    if (m_svgText.empty()) {
        if (!m_bitmap)
            throw Result(Result::General);
        return;
    }
    // The null check counts as much as the comparison: a new icon's transform already equals the
    // default one though nothing has been rendered.
    if (m_bitmap && transform == m_renderedTransform)
        return;
    CSvgXmlHandler handler(m_engine, m_width, m_height);
    m_renderedTransform = transform;
    MemoryInputStream stream(m_svgText.data(), m_svgText.size());
    std::unique_ptr<Bitmap> rendered = handler.RenderSvgToBitmap(stream, &transform, nullptr);
    m_renderCount++;
    if (!rendered) {
        m_bitmap.reset();
        throw Result(Result::Corrupt);
    }
    m_bitmap = std::move(rendered);
    const double width = m_bitmap->Width();
    const double height = m_bitmap->Height();
    m_hotSpotX = PixelLength(m_hotSpotXText, width);
    m_hotSpotY = PixelLength(m_hotSpotYText, height);
    m_labelX = PixelLength(m_labelXText, width);
    m_labelY = PixelLength(m_labelYText, height);
}

uint32_t CBitmapIcon::DrawBitmapAt(GraphicsContext& context, const Point& topLeft, Color color) const {
    if (color.Alpha() == 0) {
        // Sets full opacity because the context may still carry the alpha of an earlier drawing.
        context.SetAlpha(255);
        return context.DrawBitmap(*m_bitmap, topLeft);
    }
    context.SetColor(color);
    return context.DrawBitmapBlended(*m_bitmap, topLeft);
}

void CBitmapIcon::Draw(GraphicsContext& context, const Point& point, Color color) {
    EnsureBitmap(AffineTransform());
    static_cast<void>(DrawBitmapAt(context, Point(point.x - m_hotSpotX, point.y - m_hotSpotY), color));
}

int32_t CBitmapIcon::TestOverlap(CLabelGraphicsContext& labelContext, const Point& point, bool clip) {
    EnsureBitmap(AffineTransform());
    return labelContext.TestBitmapOverlap(*m_bitmap, Point(point.x - m_hotSpotX, point.y - m_hotSpotY), clip);
}

Rect CBitmapIcon::Bounds() {
    const bool had = m_bitmap != nullptr;
    EnsureBitmap(AffineTransform());
    const Rect bounds(-m_hotSpotX, -m_hotSpotY, m_bitmap->Width() - m_hotSpotX, m_bitmap->Height() - m_hotSpotY);
    if (!had)
        m_bitmap.reset();
    return bounds;
}

Point CBitmapIcon::LabelPosition() {
    EnsureBitmap(AffineTransform());
    return Point(m_labelX, m_labelY);
}

std::shared_ptr<Bitmap> CBitmapIcon::GetBitmap() {
    EnsureBitmap(AffineTransform());
    return m_bitmap;
}

CBitmapIcon* CBitmapIcon::AsBitmapIcon() { return this; }

double CBitmapIcon::StartOffset() {
    EnsureBitmap(AffineTransform());
    return m_hotSpotX;
}

uint32_t CBitmapIcon::DrawPlaced(const TIconDrawParam& param, const AffineTransform& transform,
                                 const Point2<double>& start, const Point2<double>& end, uint32_t placing) {
    CheckPlacingParam(param);
    // The whole part of the translation goes to position and just the fraction stays in rendering:
    // tx 130.25 gives 130 and 0.25. Placements that differ by whole units can thus share the
    // cached bitmap.
    Point position = FlooredPosition(transform);
    AffineTransform rendering = transform;
    rendering.tx -= std::floor(transform.tx);
    rendering.ty -= std::floor(transform.ty);

    GraphicsContext& context = *param.context;
    // Projects the position and both segment ends, then turns the icon along the projected
    // segment: one from (0, 0) to (64, 64) gives pi / 4. The transform's own scale and rotation
    // are dropped here, and a failed projection returns before anything is rendered.
    if (!param.flat && context.NoClipToBounds()) {
        Point2<double> p1 = start;
        Point2<double> p2 = end;
        if (const uint32_t code = context.TransformPoint(position, 6))
            return code;
        if (const uint32_t code = context.TransformPoint(p1, 6))
            return code;
        if (const uint32_t code = context.TransformPoint(p2, 6))
            return code;
        rendering = AffineTransform();
        rendering.Rotate(std::atan2(p2.y - p1.y, p2.x - p1.x));
    }
    // Has to come before the size and hot spot are read, as a new rendering can change both.
    EnsureBitmap(rendering);

    const int32_t width = m_bitmap->Width();
    const int32_t height = m_bitmap->Height();
    const Point pixel = PixelOfPosition(position);
    const Point q(pixel.x - m_hotSpotX, pixel.y - m_hotSpotY);

    uint32_t r = Result::Success;
    if (placing & IconTest) {
        if (param.label) {
            r = uint32_t(param.labelContext->TestBitmapOverlap(*m_bitmap, q, false));
        } else if (!param.outside) {
            const Rect& clip = param.clip;
            // The subtraction is done in 64 bits so that it cannot overflow. With clip.maxX 100
            // and width 16, q.x 84 still fits and 85 is Outside.
            if (q.x < clip.minX || q.y < clip.minY || int64_t(q.x) > int64_t(clip.maxX) - width ||
                int64_t(q.y) > int64_t(clip.maxY) - height)
                r = CLabelGraphicsContext::Outside;
        }
    }
    if (!(placing & IconDraw) || r != Result::Success)
        return r;

    if (!param.label) {
        // q is already a display pixel, so drawing with perspective on would project it once more;
        // the guard restores the setting on return.
        const TPerspectiveOff flat(context);
        return DrawBitmapAt(context, q, param.color);
    }
    CLabelGraphicsContext& labelContext = *param.labelContext;
    if (MLabelHandler* handler = labelContext.LabelHandler()) {
        // The handler gets the label on a bitmap of its own, with the rectangle it covers. This
        // drawing's code is what the method returns; the code of the one into the label context
        // below is dropped.
        C32BitColorBitmapGraphicsContext own(labelContext.Engine(), width, height);
        r = DrawBitmapAt(own, Point(0, 0), param.color);
        handler->HandleLabel(*own.GetBitmap(), Rect(q.x, q.y, q.x + width, q.y + height));
    }
    static_cast<void>(DrawBitmapAt(labelContext, q, param.color));
    return r;
}

} // namespace ZandrivelCore
