/*
 * Turns the start, end and character events of an XML reader into drawing on a graphics context.
 * The root element picks or makes that context and opens the first frame; a nested svg opens a
 * further frame, and groups and texts push states onto the top frame. A shape is built as an
 * outline in 1/64 user unit, drawn through a short-lived child of the top state and composited at
 * once. Ends must undo starts in reverse order, since new elements take their transform, sizes and
 * styles from the top frame and its top state.
 */
#include "graphics/svg/SvgInterpreter.h"

#include "foundation/core/Result.h"
#include "foundation/xml/XmlReader.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/svg/GradientDef.h"
#include "graphics/svg/SvgPathData.h"
#include "graphics/svg/SvgState.h"
#include "graphics/svg/SvgValueLists.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// The width and height of an svg element without attributes or a requested size.
constexpr double KDefaultViewportSize = 64;

// A length attribute of the element, 0 when it is absent.
double LengthAttribute(const Sax::MAttributes& attributes, const char* name, const TLengthParam& param) {
    // The first attribute with the name wins, and the caller cannot tell an absent one from a
    // written 0.
    for (int i = 0; i < attributes.Count(); ++i) {
        if (attributes.QName(i) == name)
            return ParseSvgLength(param, attributes.Value(i));
    }
    return 0;
}

// User units as 1/64 user unit, rounded half away from zero.
int32_t SixtyFourths(double value) noexcept { return RoundHalfAway(value * 64); }

// Needs at least one point in an open contour, because front() is read. The path walker meets
// this: it hands over a contour only when it has two or more points.
void CloseEveryContour(Outline& outline) {
    for (Contour& contour : outline.Contours()) {
        if (contour.IsClosed())
            continue;
        contour.AppendUniquePoint(contour.Points().front());
        contour.SetClosed(true);
    }
}

// The target size from the element's size and the requested one.
void TargetSize(const TSvgRenderTarget& target, bool outermost, double width, double height, double& targetWidth,
                double& targetHeight) {
    // Requested sizes and the scale count for the root alone; a nested viewport keeps its width
    // and height unchanged. With one side requested the other follows the proportions: a 200 by
    // 100 document with a requested width of 50 becomes 50 by 50 / 200 * 100 = 25.
    const bool widthGiven = outermost && target.requestedWidth >= 1;
    const bool heightGiven = outermost && target.requestedHeight >= 1;
    targetWidth = width;
    targetHeight = height;
    if (widthGiven && heightGiven) {
        targetWidth = target.requestedWidth;
        targetHeight = target.requestedHeight;
    } else if (widthGiven) {
        // The width is the divisor below, so a document of zero width has no proportions to scale
        // by.
        if (width == 0)
            throw Result(Result::Corrupt);
        targetWidth = target.requestedWidth;
        targetHeight = target.requestedWidth / width * height;
    } else if (heightGiven) {
        // The same for the height, which divides here.
        if (height == 0)
            throw Result(Result::Corrupt);
        targetWidth = target.requestedHeight / height * width;
        targetHeight = target.requestedHeight;
    } else if (outermost) {
        targetWidth = width * target.scale;
        targetHeight = height * target.scale;
    }
}

} // namespace

// The reader is kept by reference and used again in the destructor, so it has to outlive the
// interpreter. The extra transform is read while the root viewport opens and not afterwards, so
// its pointer needs to be valid during this constructor only.
CSvgInterpreter::CSvgInterpreter(std::shared_ptr<CEngine> engine, Sax::CXmlReader& reader,
                                 const Sax::MAttributes& attributes, const TSvgRenderTarget& target)
    : m_engine(std::move(engine)), m_reader(reader), m_target(target), m_context(target.context),
      m_temporaryBudget(std::make_unique<TTemporaryBitmapBudget>()) {
    // Comes before the handler is exchanged: if the root is malformed this throws, the destructor
    // does not run, and the reader must still have its former handler.
    OpenViewport(attributes, true);
    m_previousHandler = m_reader.ContentHandler();
    m_reader.SetContentHandler(this);
}

CSvgInterpreter::~CSvgInterpreter() {
    // After a normal root end the handler has been given back already, and someone else may have
    // set another since; that one is left alone.
    if (m_reader.ContentHandler() == this)
        m_reader.SetContentHandler(m_previousHandler);
    // Innermost first, as the end tags would have done it. The vector's own destructor promises no
    // such order, and inner states have to end before the outer ones they draw into.
    while (!m_frames.empty())
        m_frames.pop_back();
}

// The bitmap is moved out, which leaves the context with a moved-from one, so call this once and
// after the drawing is finished.
std::unique_ptr<Bitmap> CSvgInterpreter::TakeBitmap() {
    Bitmap* bitmap = m_ownedContext ? m_ownedContext->GetBitmap() : nullptr;
    if (!bitmap)
        return nullptr;
    return std::make_unique<Bitmap>(std::move(*bitmap));
}

// Needs an open frame; the event handlers test m_frames before they get here.
TSvgFrame& CSvgInterpreter::TopFrame() const { return *m_frames.back(); }
// A frame has at least one state: OpenViewport puts in the bottom one and PopGroup refuses to
// remove it.
TSvgState& CSvgInterpreter::TopState() const { return *m_frames.back()->states.back(); }

void CSvgInterpreter::MakeContext(double width, double height) {
    // At least one pixel each way, so that a size of 0 or 0.3 still gives a bitmap and the
    // division below has no zero divisor. Dividing the limit by the height, instead of multiplying
    // row bytes by height, keeps the test free of overflow.
    const int32_t pixelsWide = std::max(RoundHalfAway(width), 1);
    const int32_t pixelsHigh = std::max(RoundHalfAway(height), 1);
    // The size comes from the document: without this bound a few bytes of SVG
    // could ask for gigabytes of bitmap. Stored bitmap records have the same limit.
    if (Bitmap::MinimumRowBytes(BitmapType::Color32, pixelsWide) > Bitmap::MaxRecordPixelBytes / uint64_t(pixelsHigh))
        throw Result(Result::Corrupt);
    m_ownedContext = std::make_unique<C32BitColorBitmapGraphicsContext>(m_engine, pixelsWide, pixelsHigh);
    m_context = m_ownedContext.get();
}

// Works on a prepared state and puts the finished frame on the stack as its last step, so a throw
// on the way leaves m_frames as it was. The enclosing state is borrowed from the top frame, which
// stays open meanwhile.
void CSvgInterpreter::OpenViewport(const Sax::MAttributes& attributes, bool outermost) {
    const TSvgState* enclosing = outermost ? nullptr : &TopState();
    TLengthParam param = outermost ? TLengthParam() : enclosing->lengthParams;
    param.percentagesAccepted = !outermost;
    // Without size attributes a nested viewport is as large as the frame around it, and the root
    // falls back to the default size.
    double width = outermost ? KDefaultViewportSize : TopFrame().width;
    double height = outermost ? KDefaultViewportSize : TopFrame().height;
    double x = 0;
    double y = 0;
    std::vector<double> viewBox;
    auto length = [&](const MString& value, double base) {
        // A copy, so that the percentage base of one length does not leak into the next or into
        // the state's own parameters.
        TLengthParam p = param;
        p.percentageBase = base;
        return ParseSvgLength(p, value);
    };
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name == "x") {
            x = length(value, width);
        } else if (name == "y") {
            y = length(value, height);
        } else if (name == "width" || name == "height") {
            const bool horizontal = name == "width";
            const double size = length(value, horizontal ? width : height);
            // Zero passes here, a negative size does not.
            if (size < 0)
                throw Result(Result::Corrupt);
            (horizontal ? width : height) = size;
        } else if (name == "viewBox") {
            // Exactly four numbers are needed: left, top, width and height, as the mapping below
            // takes them.
            viewBox.clear();
            ParseNumberList(value, viewBox);
            if (viewBox.size() != 4)
                throw Result(Result::Corrupt);
        }
    }

    double targetWidth;
    double targetHeight;
    TargetSize(m_target, outermost, width, height, targetWidth, targetHeight);
    // A context given by the caller is drawn into as it is; the target size then serves the
    // mapping alone and makes no bitmap.
    if (outermost && !m_context)
        MakeContext(targetWidth, targetHeight);

    std::unique_ptr<TSvgState> prepared;
    if (outermost) {
        prepared = std::make_unique<TSvgState>(*m_context);
        prepared->lengthParams = param;
        prepared->temporaryBudget = m_temporaryBudget.get();
    } else {
        // Everything of the enclosing state but its opacity, which its own
        // temporary context applies already; taken again, a group's opacity
        // would darken a nested viewport twice.
        prepared = enclosing->ChildState();
        prepared->font = enclosing->font;
    }
    // The four numbers are the centre and half extents of a shape, which a viewport does not have;
    // groups pass zeros too.
    prepared->ApplyAttributes(attributes, 0, 0, 0, 0);
    if (targetWidth != width || targetHeight != height || x != 0 || y != 0)
        prepared->MapViewport(0, 0, targetWidth, targetHeight, x, y, width, height);
    // From here on the frame is measured in viewBox units, so percentages inside it refer to the
    // viewBox. With width 200 and viewBox "0 0 100 50", a rect of width 50% is 50 units wide, not
    // 100.
    if (!viewBox.empty()) {
        prepared->MapViewport(x, y, width, height, viewBox[0], viewBox[1], viewBox[2], viewBox[3]);
        width = viewBox[2];
        height = viewBox[3];
    }
    if (outermost && m_target.extraTransform) {
        // Moves the centre of the target to the origin, applies the extra transform and moves
        // back, so the centre stays put under a turn or scale. For a 100 by 60 target the offsets
        // are -50, -30 and then 50, 30.
        AffineTransform aboutCentre(1, 0, 0, 1, -targetWidth / 2, -targetHeight / 2);
        aboutCentre.Concat(*m_target.extraTransform);
        aboutCentre.Concat(AffineTransform(1, 0, 0, 1, targetWidth / 2, targetHeight / 2));
        prepared->currentTransform.Concat(aboutCentre);
    }

    // The prepared state ends with this function while the bottom state lives as long as the
    // frame, so the temporary context has to change hands before that. The raw frame pointer stays
    // good when m_frames grows, because the vector moves the owning pointers and not the frames.
    auto frame = std::make_unique<TSvgFrame>(width, height);
    std::unique_ptr<TSvgState> bottom = prepared->ChildState();
    bottom->TakeTemporaryContext(*prepared);
    bottom->frame = frame.get();
    frame->states.push_back(std::move(bottom));
    m_frames.push_back(std::move(frame));
}

void CSvgInterpreter::PushGroup(const Sax::MAttributes& attributes) {
    std::unique_ptr<TSvgState> state = TopState().ChildState();
    // Applied before the push: attributes that throw leave the stack of states unchanged.
    state->ApplyAttributes(attributes, 0, 0, 0, 0);
    TopFrame().states.push_back(std::move(state));
}

// A text is a group with positions: PushGroup reads the presentation attributes, then the loop
// reads the same list again for the placing ones. The end of the text therefore pops one state, as
// for a group.
void CSvgInterpreter::PushText(const Sax::MAttributes& attributes) {
    PushGroup(attributes);
    TSvgState& state = TopState();
    auto place = std::make_shared<CTextParam>();
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name == "x") {
            ParseNumberList(value, place->x);
        } else if (name == "y") {
            ParseNumberList(value, place->y);
        } else if (name == "dx") {
            ParseNumberList(value, place->dx);
        } else if (name == "dy") {
            ParseNumberList(value, place->dy);
        } else if (name == "rotate") {
            ParseNumberList(value, place->rotate);
        } else if (name == "textLength") {
            TLengthParam param = state.lengthParams;
            param.percentagesAccepted = true;
            // A percentage in textLength refers to the viewport width held by the state.
            param.percentageBase = state.viewportWidth;
            place->textLength = ParseSvgLength(param, value);
        } else if (name == "lengthAdjust") {
            place->lengthAdjust = value == "spacingAndGlyphs";
        }
    }
    state.textParam = std::move(place);
    // Makes Characters draw. Unknown child elements push no state, so character data inside them
    // is drawn with the state of the text.
    TopFrame().inText = true;
}

void CSvgInterpreter::PopGroup() {
    TSvgFrame& frame = TopFrame();
    // The bottom state belongs to the viewport and ends with its frame, so an end tag without a
    // matching start is refused here.
    if (frame.states.size() < 2)
        throw Result(Result::General);
    // Must come before the pop, while the state and those below it still exist.
    frame.states.back()->Composite();
    frame.states.pop_back();
}

void CSvgInterpreter::DrawShapeElement(const Text& name, const Sax::MAttributes& attributes) {
    const TSvgState& top = TopState();
    // Horizontal lengths take percentages of the frame's width, vertical ones of its height: in a
    // 200 by 100 frame, cx and cy of 50% are 100 and 50.
    TLengthParam horizontal = top.lengthParams;
    horizontal.percentagesAccepted = true;
    horizontal.percentageBase = TopFrame().width;
    TLengthParam vertical = horizontal;
    vertical.percentageBase = TopFrame().height;
    auto across = [&](const char* attribute) { return LengthAttribute(attributes, attribute, horizontal); };
    auto down = [&](const char* attribute) { return LengthAttribute(attributes, attribute, vertical); };

    std::unique_ptr<TSvgState> state = top.ChildState();
    Outline outline;
    if (name == "rect") {
        const double x = across("x"), width = across("width");
        const double y = down("y"), height = down("height");
        double rx = across("rx"), ry = down("ry");
        // Written as a negation so that a NaN size, too, draws nothing.
        if (!(width > 0) || !(height > 0))
            return;
        if (rx < 0 || ry < 0)
            throw Result(Result::Corrupt);
        // A radius given alone serves both directions. The caps then apply separately: a 10 by 30
        // rect with rx 8 gets ry 8 and ends with radii 5 and 8.
        if (rx == 0)
            rx = ry;
        else if (ry == 0)
            ry = rx;
        rx = std::min(rx, width / 2);
        ry = std::min(ry, height / 2);
        // Centre and half extents of the shape go along with the attributes.
        state->ApplyAttributes(attributes, x + width / 2, y + height / 2, width / 2, height / 2);
        // The corner lies on a whole user unit.
        const Point corner(SixtyFourths(RoundHalfAway(x)), SixtyFourths(RoundHalfAway(y)));
        outline.Contours().push_back(Contour::MakeRoundedRect(corner, width, height, rx, ry));
    } else if (name == "circle") {
        const double cx = across("cx"), r = across("r");
        const double cy = down("cy");
        if (r < 0)
            throw Result(Result::Corrupt);
        // The centre becomes a point in 1/64 unit, while the radius is passed on in user units;
        // the rect and the ellipse mix them the same way.
        state->ApplyAttributes(attributes, cx, cy, r, r);
        outline.Contours().push_back(Contour::MakeCircle(Point(SixtyFourths(cx), SixtyFourths(cy)), r));
    } else if (name == "ellipse") {
        const double cx = across("cx"), rx = across("rx");
        const double cy = down("cy"), ry = down("ry");
        // Tested before the sign, so a zero radius draws nothing even when the other one is
        // negative.
        if (rx == 0 || ry == 0)
            return;
        if (rx < 0 || ry < 0)
            throw Result(Result::Corrupt);
        state->ApplyAttributes(attributes, cx, cy, rx, ry);
        outline.Contours().push_back(Contour::MakeEllipse(Point(SixtyFourths(cx), SixtyFourths(cy)), rx, ry, 0));
    } else if (name == "line") {
        const double x1 = across("x1"), x2 = across("x2");
        const double y1 = down("y1"), y2 = down("y2");
        state->ApplyAttributes(attributes, 0, 0, 0, 0);
        Contour& line = outline.AppendContour();
        line.AppendUniquePoint(OutlinePoint(SixtyFourths(x1), SixtyFourths(y1)));
        line.AppendUniquePoint(OutlinePoint(SixtyFourths(x2), SixtyFourths(y2)));
    } else if (name == "polyline" || name == "polygon") {
        Contour& points = outline.AppendContour();
        for (int i = 0; i < attributes.Count(); ++i) {
            if (attributes.QName(i) == "points")
                ParseSvgPoints(points, attributes.Value(i));
        }
        points.SetClosed(name == "polygon");
        state->ApplyAttributes(attributes, 0, 0, 0, 0);
    } else {
        // The fill decides whether the path is closed, so it is read first.
        state->ApplyAttributes(attributes, 0, 0, 0, 0);
        for (int i = 0; i < attributes.Count(); ++i) {
            const Text data = attributes.Value(i);
            if (attributes.QName(i) != "d" || data.Empty())
                continue;
            // The scale 64 gives path points the unit of the other shapes: 1.5 becomes 96.
            ParseSvgPathData(outline, data, 64);
        }
        // A filled path is closed, every subpath of it as a z would close it:
        // the scan converter fills an open contour without its closing edge,
        // so that an open subpath before the next moveto ran on to the right.
        if (state->fill.IsVisible())
            CloseEveryContour(outline);
    }
    state->DrawShape(outline);
    // Composited after drawing, before the state ends with this function.
    state->Composite();
}

void CSvgInterpreter::StartElement(const Text&, const Text&, const Text& qName, const Sax::MAttributes& attributes) {
    // No frame is open once the root has ended, so later elements are refused.
    if (m_frames.empty())
        throw Result(Result::Corrupt);
    if (qName == "svg") {
        OpenViewport(attributes, false);
    } else if (qName == "g") {
        PushGroup(attributes);
    } else if (qName == "rect" || qName == "circle" || qName == "ellipse" || qName == "line" || qName == "polyline" ||
               qName == "polygon" || qName == "path") {
        DrawShapeElement(qName, attributes);
    } else if (qName == "text") {
        PushText(attributes);
    } else if (qName == "linearGradient" || qName == "radialGradient") {
        TSvgFrame& frame = TopFrame();
        // One gradient at a time, because stops and ranges go to the last one in the list; the
        // flag also guarantees that the list is not empty for them.
        if (frame.inGradient)
            throw Result(Result::Corrupt);
        frame.gradients.push_back(ReadGradientAttributes(attributes, qName == "linearGradient" ? GradientKind::Linear
                                                                                               : GradientKind::Radial));
        frame.inGradient = true;
    } else if (qName == "stop" || qName == "range") {
        TSvgFrame& frame = TopFrame();
        if (!frame.inGradient)
            throw Result(Result::Corrupt);
        if (qName == "stop")
            ReadStopElement(*frame.gradients.back(), attributes, TopState().lengthParams);
        else
            ReadRangeElement(*frame.gradients.back(), attributes);
    }
}

void CSvgInterpreter::EndElement(const Text& uri, const Text& localName, const Text& qName) {
    if (m_frames.empty())
        throw Result(Result::Corrupt);
    if (qName == "svg") {
        m_frames.back()->End();
        m_frames.pop_back();
        // The end of a nested viewport stops here and drawing goes on in the frame around it.
        if (!m_frames.empty())
            return;
        // Restored before the call below, so that the former handler finds itself in charge and
        // the destructor leaves the reader alone.
        m_reader.SetContentHandler(m_previousHandler);
        // Last: the handler given back may end this interpreter's life.
        if (m_previousHandler)
            m_previousHandler->EndElement(uri, localName, qName);
    } else if (qName == "g") {
        PopGroup();
    } else if (qName == "text") {
        TopFrame().inText = false;
        PopGroup();
    } else if (qName == "linearGradient" || qName == "radialGradient") {
        TopFrame().inGradient = false;
    }
}

// A reader may report one text in several pieces; each is drawn by its own call on the same state.
void CSvgInterpreter::Characters(const Text& text) {
    if (!m_frames.empty() && TopFrame().inText)
        TopState().DrawText(text);
}

} // namespace ZandrivelCore
