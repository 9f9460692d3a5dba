/*
 * Carries inherited drawing state down a tree of SVG elements and draws shapes and text with it. A
 * child starts as a partial copy of its parent, ApplyAttributes overlays the element's own values,
 * and DrawShape and DrawText use the result. A translucent element redirects its context to a
 * temporary bitmap of the target's size, so children copied from it draw there too, until
 * Composite lays it onto the saved context. States must therefore end innermost first, which the
 * frame's stack sees to. The states share one text position and, where set, one budget for the
 * open bitmaps.
 */
#include "graphics/svg/SvgState.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "geometry/shapes/Path.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/paint/DashArray.h"
#include "graphics/paint/PaintServer.h"
#include "graphics/svg/StyleText.h"
#include "graphics/svg/SvgPaint.h"
#include "graphics/svg/SvgValueLists.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextRun.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ZandrivelCore {

namespace {

// The alpha of a context's paint, put back when the scope ends.
class TAlphaScope {
public:
    TAlphaScope(GraphicsContext& context, uint32_t alpha)
        : m_context(context), m_kept(context.GetPaint().color.Alpha()) {
        m_context.SetAlpha(alpha);
    }
    ~TAlphaScope() { m_context.SetAlpha(m_kept); }
    TAlphaScope(const TAlphaScope&) = delete;
    TAlphaScope& operator=(const TAlphaScope&) = delete;

private:
    GraphicsContext& m_context;
    uint32_t m_kept;
};

// Replaces the top byte and keeps the low 24 bits: the word 0xFF112233 with alpha 128 becomes
// 0x80112233.
Color WithAlpha(Color color, int alpha) noexcept {
    return Color((color.Word() & 0x00FFFFFF) | uint32_t(alpha & 0xFF) << 24);
}

AffineTransform LinearPart(const AffineTransform& transform) noexcept {
    return AffineTransform(transform.a, transform.b, transform.c, transform.d, 0, 0);
}

} // namespace

// Paints and their opacities wait until every attribute is read: the last
// fill wins, and an opacity applies to whatever fill there is in the end.
struct TSvgState::TPendingPaints {
    std::optional<Text> fill;
    std::optional<Text> stroke;
    // -1 means that no opacity was given, so the alpha of the paint stays as it is; 0 is a real
    // value, fully transparent.
    int fillOpacity = -1;
    int strokeOpacity = -1;
};

TSvgState::TSvgState(GraphicsContext& target) : context(&target) {}

// The unused int only tells this constructor from the deleted copy constructor. Members missing
// from the list keep their defaults, so a new inherited member must be added here. The context
// copied is the parent's current one, which may be its temporary context.
TSvgState::TSvgState(const TSvgState& parent, int)
    : frame(parent.frame), context(parent.context), lengthParams(parent.lengthParams),
      viewportWidth(parent.viewportWidth), viewportHeight(parent.viewportHeight), fill(parent.fill),
      stroke(parent.stroke), strokeParam(parent.strokeParam), elementTransform(parent.elementTransform),
      currentTransform(parent.currentTransform), textParam(parent.textParam), centre(parent.centre),
      halfSize(parent.halfSize), temporaryBudget(parent.temporaryBudget) {}

TSvgState::~TSvgState() {
    // A state torn down without its end tag (the interpreter ended half-way
    // through the document) still composites what it drew, as its end would;
    // no caller is left to hear of a failure.
    if (m_savedContext)
        (void)ResultOf([&] { Composite(); });
}

std::unique_ptr<TSvgState> TSvgState::ChildState() const { return std::unique_ptr<TSvgState>(new TSvgState(*this, 0)); }

// Ownership moves whole: this state will composite and give the bytes back to the budget, while
// the other draws to the saved context again and its own Composite does nothing. The other must
// have a temporary context open, since its context is set from the saved pointer, and this state
// must have none.
void TSvgState::TakeTemporaryContext(TSvgState& other) noexcept {
    m_savedContext = other.m_savedContext;
    m_temporaryContext = std::move(other.m_temporaryContext);
    m_temporaryBytes = other.m_temporaryBytes;
    context = other.context;
    opacity = other.opacity;
    other.m_savedContext = nullptr;
    other.m_temporaryBytes = 0;
    other.context = m_savedContext;
}

AffineTransform TSvgState::Transform() const noexcept {
    AffineTransform transform = elementTransform;
    transform.Concat(currentTransform);
    return transform;
}

void TSvgState::ApplyAttributes(const Sax::MAttributes& attributes, double centreX, double centreY, double halfWidth,
                                double halfHeight) {
    // Set before the attributes are read, because a rotate() without a centre in a transform turns
    // about this point.
    centre = Point2<double>(centreX, centreY);
    halfSize = Point2<double>(halfWidth, halfHeight);
    TPendingPaints pending;
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name == "style") {
            const std::vector<Text> pairs = SplitStyleText(value);
            for (size_t k = 0; k + 1 < pairs.size(); k += 2)
                ApplyProperty(pairs[k], pairs[k + 1], pending);
        } else {
            ApplyProperty(name, value, pending);
        }
    }

    // The font comes before the paints because a gradient's server is built with lengthParams,
    // which must already hold this element's em and ex sizes. The copy keeps the percentage base
    // for font sizes out of lengthParams.
    TLengthParam fontParam = lengthParams;
    fontParam.percentagesAccepted = true;
    fontParam.percentageBase = font.size;
    ParseStyleAttribute(font, attributes, fontParam);
    lengthParams.emSize = font.size;
    lengthParams.exSize = font.size / 4;

    if (pending.fill)
        fill = ParsePaint(*pending.fill, nullptr, this);
    if (pending.stroke)
        stroke = ParsePaint(*pending.stroke, nullptr, this);
    // Replaces the alpha of whatever fill is now in force, so an element that gives only an
    // opacity changes the alpha of the fill it inherited.
    if (pending.fillOpacity >= 0)
        fill.color = WithAlpha(fill.color, pending.fillOpacity);
    if (pending.strokeOpacity >= 0)
        stroke.color = WithAlpha(stroke.color, pending.strokeOpacity);
    // A state that already draws into a temporary context does not open a second one, which would
    // overwrite the saved pointer.
    if (opacity < 255 && !m_savedContext && context->GetBitmap())
        OpenTemporaryContext();
}

void TSvgState::ApplyProperty(const MString& name, const MString& value, TPendingPaints& pending) {
    if (name == "fill") {
        pending.fill = Text(value);
    } else if (name == "stroke") {
        pending.stroke = Text(value);
    } else if (name == "stroke-width") {
        // The base for percentages is set on a copy, so other lengths of the element are not
        // measured against the viewport width.
        TLengthParam param = lengthParams;
        param.percentageBase = viewportWidth;
        strokeParam.width = ParseSvgLength(param, value);
    } else if (name == "opacity") {
        opacity = ParseOpacity(value);
    } else if (name == "transform") {
        // The inherited transform is extended, not replaced: under a parent's translate(10), a
        // child's scale(2) takes x = 3 to 6 and then to 16.
        ParseSvgTransform(elementTransform, value, centre.x, centre.y);
    } else if (name == "fill-opacity") {
        pending.fillOpacity = ParseOpacity(value);
    } else if (name == "stroke-opacity") {
        pending.strokeOpacity = ParseOpacity(value);
    } else if (name == "stroke-linecap") {
        if (value == "butt")
            strokeParam.lineCap = LineCap::Butt;
        else if (value == "round")
            strokeParam.lineCap = LineCap::Round;
        else if (value == "square")
            strokeParam.lineCap = LineCap::Square;
    } else if (name == "stroke-linejoin") {
        if (value == "miter")
            strokeParam.lineJoin = LineJoin::Miter;
        else if (value == "round")
            strokeParam.lineJoin = LineJoin::Round;
        else if (value == "bevel")
            strokeParam.lineJoin = LineJoin::Bevel;
    } else if (name == "stroke-miterlimit") {
        // With 1.0 as the first argument, a NaN also gives 1.0, because the comparison inside
        // std::max is false.
        strokeParam.miterLimit = std::max(1.0, value.ToDouble());
    } else if (name == "stroke-dasharray") {
        if (value == "none" || value == "inherit")
            return;
        auto dashes = std::make_shared<const DashArray>(value);
        // A list without lengths clears an inherited dash pattern.
        strokeParam.dashArray = dashes->Size() > 0 ? std::move(dashes) : nullptr;
    }
}

void TSvgState::OpenTemporaryContext() {
    const Bitmap& bitmap = *context->GetBitmap();
    const uint64_t bytes = Bitmap::MinimumRowBytes(BitmapType::Color32, bitmap.Width()) * uint64_t(bitmap.Height());
    if (temporaryBudget) {
        // Comparing with what is left avoids overflow in a sum, and std::min keeps the subtraction
        // from wrapping. With a limit of 100 and 70 in use, 30 bytes pass and 31 are refused.
        if (bytes > Bitmap::MaxRecordPixelBytes - std::min(temporaryBudget->bytesInUse, Bitmap::MaxRecordPixelBytes))
            throw Result(Result::Corrupt);
        temporaryBudget->bytesInUse += bytes;
        m_temporaryBytes = bytes;
    }
    m_temporaryContext =
        std::make_unique<C32BitColorBitmapGraphicsContext>(context->Engine(), bitmap.Width(), bitmap.Height());
    m_savedContext = context;
    context = m_temporaryContext.get();
}

void TSvgState::Composite() {
    if (!m_savedContext)
        return;
    // The state is back on its saved context, with nothing pending, before anything is drawn. If
    // the drawing below throws, the destructor's Composite then returns at once instead of drawing
    // a second time. The local pointer keeps the bitmap alive until it has been drawn.
    const std::unique_ptr<GraphicsContext> temporary = std::move(m_temporaryContext);
    GraphicsContext& saved = *m_savedContext;
    m_savedContext = nullptr;
    context = &saved;
    if (temporaryBudget)
        temporaryBudget->bytesInUse -= m_temporaryBytes;
    m_temporaryBytes = 0;
    const Bitmap* bitmap = temporary->GetBitmap();
    if (!bitmap)
        return;
    const TAlphaScope alpha(saved, uint32_t(opacity));
    if (const uint32_t code = saved.DrawBitmap(*bitmap, Point(0, 0)))
        throw Result(code);
}

void TSvgState::MapViewport(double toX, double toY, double toWidth, double toHeight, double fromX, double fromY,
                            double fromWidth, double fromHeight) {
    viewportWidth = fromWidth;
    viewportHeight = fromHeight;
    if (fromWidth == 0 || fromHeight == 0)
        throw Result(Result::Corrupt);
    // A point x lands at toX + (x - fromX) * sx. Mapping width 100 at x = 10 onto width 200 at 0
    // gives sx = 2 and an offset of -20, so 10 goes to 0 and 110 to 200.
    const double sx = toWidth / fromWidth;
    const double sy = toHeight / fromHeight;
    AffineTransform mapping(sx, 0, 0, sy, toX - fromX * sx, toY - fromY * sy);
    mapping.Concat(currentTransform);
    currentTransform = mapping;
}

Paint TSvgState::GradientPaint(const MString& id) {
    if (frame) {
        // Only this state's own frame is searched, and with duplicate ids the first definition
        // wins.
        for (const std::unique_ptr<GradientDef>& definition : frame->gradients) {
            if (definition->id != id)
                continue;
            std::shared_ptr<PaintServer> server =
                CreatePaintServer(*definition, lengthParams, halfSize.x, halfSize.y, viewportWidth, viewportHeight,
                                  &elementTransform, &currentTransform);
            gradientServers.push_back(server);
            return Paint{Color(Color::OpaqueBlack), std::move(server)};
        }
    }
    return Paint{Color(Color::OpaqueBlack), nullptr};
}

void TSvgState::DrawShape(const MPath& shape) {
    if (shape.ContourCount() == 0)
        return;
    const AffineTransform transform = Transform();
    context->SetStrokeParam(strokeParam);
    uint32_t code = 0;
    // With a visible fill, one call receives both paints, the stroke as an argument. Only a shape
    // without a visible fill needs the stroke set as the context's paint; with neither visible
    // nothing is drawn.
    if (fill.IsVisible()) {
        context->SetPaint(fill);
        code = context->DrawShapeWithShadow(shape, stroke, &transform);
    } else if (stroke.IsVisible()) {
        context->SetPaint(stroke);
        code = context->StrokePath(shape, &transform, false);
    }
    if (code != 0)
        throw Result(code);
}

void TSvgState::DrawText(const MString& text) {
    if (!textParam)
        return;
    CTextParam& place = *textParam;
    const AffineTransform transform = Transform();
    AffineTransform inverse = transform;
    inverse.Invert();

    // Only the linear part of the current transform turns and scales the
    // glyphs: its translation already moved the text position, and a font's
    // own translation would move the run a second time.
    FontSpec spec = font;
    spec.transform.Concat(LinearPart(elementTransform));
    spec.transform.Concat(LinearPart(currentTransform));
    Font base(context->Engine(), spec);
    context->SetPaint(fill);

    // Up to the end of the longest list the text goes out one code unit at a time, and the rest as
    // a single run. For x="10 20" and the text "abcd", a is drawn at 10, b at 20 and "cd" follows
    // b.
    const size_t listed =
        std::max({place.x.size(), place.y.size(), place.dx.size(), place.dy.size(), place.rotate.size()});
    size_t i = 0;
    while (i < text.Length()) {
        // Counted from the start of the element, so a later piece of its text goes on in the lists
        // where the previous one stopped.
        const size_t index = place.placedUnits + i;
        size_t length = text.Length() - i;
        std::optional<Font> rotated;
        if (index < listed) {
            length = 1;
            if (index < place.x.size())
                place.position.x = place.x[index];
            if (index < place.y.size())
                place.position.y = place.y[index];
            if (index < place.dx.size())
                place.position.x += place.dx[index];
            if (index < place.dy.size())
                place.position.y += place.dy[index];
            if (index < place.rotate.size()) {
                const double angle = place.rotate[index] * KRadiansPerDegree;
                FontSpec turned = spec;
                // The rotation acts on the glyph before the font's and the element's transforms,
                // so it turns in user space, ahead of any scaling or skewing.
                turned.transform =
                    AffineTransform(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0);
                turned.transform.Concat(spec.transform);
                rotated.emplace(context->Engine(), turned);
            }
        }
        Point2<double> start = place.position;
        transform.Transform(start);
        TextRunResult result;
        const uint32_t code =
            DrawTextRun(rotated ? *rotated : base, context, text.Mid(i, length),
                        Point2<double>(RoundHalfAway(start.x), RoundHalfAway(start.y)), TextRunParam(), result);
        // A character no typeface has is left out, as in any other text.
        if (code != 0 && code != TextRunNoGlyph)
            throw Result(code);
        // The run's end is added to the unrounded start, so rounding the drawing position does not
        // build up from run to run. The inverse takes the sum back to user units, in which the
        // position and the lists are kept.
        Point2<double> next(start.x + result.end.x, start.y + result.end.y);
        inverse.Transform(next);
        place.position = next;
        i += length;
    }
    place.placedUnits += text.Length();
}

TSvgFrame::~TSvgFrame() {
    // A state's saved context may be the temporary context of the state below it, so the top must
    // go first. The destructor of a vector promises no such order.
    while (!states.empty())
        states.pop_back();
}

void TSvgFrame::End() {
    while (!states.empty()) {
        // Composited here and not left to the destructor, which would swallow the failure. When
        // this throws, the states still on the stack are left for the frame's destructor.
        states.back()->Composite();
        states.pop_back();
    }
}

} // namespace ZandrivelCore
