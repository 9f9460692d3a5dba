/*
 * Turns the gradient elements of an SVG document into definitions, and a definition into the paint
 * server of one element that uses it. ReadGradientAttributes must come first, since it makes the
 * object to which ReadStopElement and ReadRangeElement append their colours in reading order.
 * CreatePaintServer then resolves the kept geometry texts against a box or viewport, carries the
 * result through the transforms and hands over the stops and ranges. It leaves the definition
 * unchanged, so one definition can serve elements of different sizes.
 */
#include "graphics/svg/GradientDef.h"

#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "graphics/svg/StyleText.h"
#include "graphics/svg/SvgValueLists.h"

#include <cmath>

namespace ZandrivelCore {

namespace {

// Heights below this many feet get one ramp entry per 100 feet, higher ones one per 200.
constexpr int32_t KFineHeightLimitFeet = 18100;
constexpr int32_t KLastRampIndex = 255;

// The colour with its alpha replaced by an opacity that was read (-1: none).
Color WithOpacity(Color color, int opacity) noexcept {
    // The test is for below 0 because 0 is a real opacity, fully transparent, and must replace the
    // alpha.
    if (opacity < 0)
        return color;
    // Alpha is the top byte of the word: opacity 128 on 0xFF102030 gives 0x80102030.
    return Color((color.Word() & 0x00FFFFFF) | uint32_t(opacity) << 24);
}

// Finds the geometry field an attribute name stands for through a table of member pointers, so a
// further attribute needs just a field and a table entry. Null means the name is not geometry, and
// the caller then ignores the attribute.
GradientDef::AttributeText* GeometryText(GradientDef& definition, const MString& name) noexcept {
    struct Entry {
        const char* name;
        GradientDef::AttributeText GradientDef::*text;
    };
    static constexpr Entry KEntries[] = {
        {"x1", &GradientDef::x1}, {"x2", &GradientDef::x2}, {"y1", &GradientDef::y1},
        {"y2", &GradientDef::y2}, {"cx", &GradientDef::cx}, {"cy", &GradientDef::cy},
        {"r", &GradientDef::r},   {"fx", &GradientDef::fx}, {"fy", &GradientDef::fy},
    };
    for (const Entry& entry : KEntries) {
        if (name == entry.name)
            return &(definition.*entry.text);
    }
    return nullptr;
}

// One stop or range being read; appended only once every attribute is read.
struct TStopReading {
    // These defaults stand when an attribute is missing: a stop at offset 0, opaque black, keeping
    // the alpha of its colour.
    double offset = 0;
    Color color = Color(Color::OpaqueBlack);
    int opacity = -1;

    // Reads the colour and opacity properties shared by stops and ranges.
    bool ApplyPaint(const MString& name, const MString& value, const char* colorName, const char* opacityName) {
        // The opacity is stored apart from the colour because assigning the colour replaces its
        // alpha too; with both kept until the end, the attributes may come in either order.
        if (name == "color" || name == colorName)
            color = Color(value);
        else if (name == "opacity" || name == opacityName)
            opacity = ParseOpacity(value);
        else
            return false;
        return true;
    }
};

// The length of an attribute text, or the default when the text is empty.
double LengthOr(const TLengthParam& param, const MString& text, double fallback) {
    // The fallback is already in user units, so it bypasses the unit conversion and the range
    // limits of the parameters.
    return text.Empty() ? fallback : ParseSvgLength(param, text);
}

// Rounds after transforming, so that fractions survive scaling: 0.4 under a scale of 10 ends at 4,
// where rounding first would give 0.
Point Rounded(const AffineTransform& transform, double x, double y) noexcept {
    Point2<double> point(x, y);
    transform.Transform(point);
    return Point(RoundHalfAway(point.x), RoundHalfAway(point.y));
}

} // namespace

void TRampFeetUnitConverter::Convert(const MString& unit, double& value) {
    if (unit != "ft-height")
        throw Result(Result::Corrupt);
    const int32_t feet = RoundHalfAway(value);
    // The two scales meet without a jump: 18,099 feet gives 180 + 15 = 195 and 18,100 feet gives
    // 90 + 105 = 195. The division truncates toward zero, so -99 to 99 feet all share entry 15.
    int32_t index = feet < KFineHeightLimitFeet ? feet / 100 + 15 : feet / 200 + 105;
    if (index < 1)
        index = 1;
    // The top entry is reached at 30,000 feet (150 + 105 = 255) and everything higher stays there;
    // at the other end, -1,400 feet and below stay at entry 1.
    if (index > KLastRampIndex)
        index = KLastRampIndex;
    value = index;
}

std::unique_ptr<GradientDef> ReadGradientAttributes(const Sax::MAttributes& attributes, GradientKind kind) {
    auto definition = std::make_unique<GradientDef>();
    definition->kind = kind;
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name == "id") {
            definition->id = value;
        } else if (name == "gradientUnits") {
            // An unknown keyword leaves the setting as it was instead of failing; spreadMethod
            // below does the same.
            if (value == "userSpaceOnUse")
                definition->userSpace = true;
            else if (value == "objectBoundingBox")
                definition->userSpace = false;
        } else if (name == "gradientTransform") {
            ParseSvgTransform(definition->transform, value, 0, 0);
        } else if (name == "spreadMethod") {
            if (value == "pad")
                definition->spread = SpreadMethod::Pad;
            else if (value == "reflect")
                definition->spread = SpreadMethod::Reflect;
            else if (value == "repeat")
                definition->spread = SpreadMethod::Repeat;
        } else if (GradientDef::AttributeText* text = GeometryText(*definition, name)) {
            text->Set(value);
        }
    }
    return definition;
}

void ReadStopElement(GradientDef& definition, const Sax::MAttributes& attributes, const TLengthParam& param) {
    TLengthParam offsetParam = param;
    offsetParam.percentagesAccepted = true;
    // With 100% worth 1, "50%" and "0.5" both give an offset of 0.5. The copy keeps this base away
    // from the caller's parameters.
    offsetParam.percentageBase = 1;
    TStopReading stop;
    // Plain attributes and style properties go through the same function in the order the
    // attributes are listed, so where both set a property the later one wins.
    auto apply = [&](const MString& name, const MString& value) {
        if (name == "offset")
            stop.offset = ParseSvgLength(offsetParam, value);
        else
            stop.ApplyPaint(name, value, "stop-color", "stop-opacity");
    };
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name == "style") {
            const std::vector<Text> pairs = SplitStyleText(value);
            for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
                // A bare "color" or "opacity" is an attribute name, not a style property of stops.
                if (pairs[k] == "offset" || pairs[k] == "stop-color" || pairs[k] == "stop-opacity")
                    apply(pairs[k], pairs[k + 1]);
            }
        } else {
            apply(name, value);
        }
    }
    // The opacity is merged in here, after the last attribute, when the final colour is known.
    definition.stops.push_back(GradientStop{stop.offset, WithOpacity(stop.color, stop.opacity)});
}

// A bare number is taken as a table index as it stands, while "5000ft-height" goes through the
// converter and becomes 5000 / 100 + 15 = 65. Percentages are refused, because the parameters
// leave them off. Attributes that are neither a bound nor a paint property are skipped, a style
// attribute among them.
void ReadRangeElement(GradientDef& definition, const Sax::MAttributes& attributes) {
    TRampFeetUnitConverter feet;
    TLengthParam param;
    // The parameters hold a plain pointer, so the converter has to live as long as they are used.
    param.unitConverter = &feet;
    TStopReading range;
    int32_t start = 0;
    int32_t end = 0;
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name == "start")
            start = RoundHalfAway(ParseSvgLength(param, value));
        else if (name == "end")
            end = RoundHalfAway(ParseSvgLength(param, value));
        else
            range.ApplyPaint(name, value, "range-color", "range-opacity");
    }
    definition.ranges.push_back(GradientRange{start, end, WithOpacity(range.color, range.opacity)});
}

std::shared_ptr<PaintServer> CreatePaintServer(const GradientDef& definition, const TLengthParam& param,
                                               double halfWidth, double halfHeight, double viewportWidth,
                                               double viewportHeight, const AffineTransform* elementTransform,
                                               const AffineTransform* currentTransform) {
    TLengthParam horizontal = param;
    horizontal.percentagesAccepted = true;
    // Percentages of x lengths and of the radius refer to the width, those of y lengths to the
    // height. For a box with a half width of 50, "25%" gives 25 * (100 / 100) = 25.
    horizontal.percentageBase = definition.userSpace ? viewportWidth : 2 * halfWidth;
    TLengthParam vertical = horizontal;
    vertical.percentageBase = definition.userSpace ? viewportHeight : 2 * halfHeight;
    const double bx = horizontal.percentageBase;
    const double by = vertical.percentageBase;

    // Without attributes the line runs along the top edge from 0 to the full width, which makes a
    // left-to-right gradient, and the circle has its centre in the middle and half the width as
    // radius.
    const double x1 = LengthOr(horizontal, definition.x1, 0);
    const double x2 = LengthOr(horizontal, definition.x2, bx);
    const double cx = LengthOr(horizontal, definition.cx, bx / 2);
    const double r = LengthOr(horizontal, definition.r, bx / 2);
    const double y1 = LengthOr(vertical, definition.y1, 0);
    const double y2 = LengthOr(vertical, definition.y2, 0);
    const double cy = LengthOr(vertical, definition.cy, by / 2);

    AffineTransform transform;
    if (!definition.userSpace)
        transform.Translate(cx - halfWidth, cy - halfHeight);
    if (elementTransform)
        transform.Concat(*elementTransform);
    transform.Concat(definition.transform);
    if (currentTransform)
        transform.Concat(*currentTransform);

    std::shared_ptr<CLinearOrRadialGradient> server;
    if (definition.kind == GradientKind::Radial) {
        const Point centre = Rounded(transform, cx, cy);
        // The radius is measured after the transform, as the distance between the centre and a
        // point on the rim, so rotation does not change it and a scale of 2 turns 10 into 20. Both
        // points stay unrounded until the end to keep rounding errors out of the distance. The rim
        // point lies in the x direction, so under unequal scales the x scale decides.
        Point2<double> middle(cx, cy);
        Point2<double> rim(cx + r, cy);
        transform.Transform(middle);
        transform.Transform(rim);
        const int32_t radius = RoundHalfAway(std::hypot(rim.x - middle.x, rim.y - middle.y));
        server = std::make_shared<CRadialGradient>(centre, radius);
    } else if (definition.kind == GradientKind::Linear) {
        server = std::make_shared<CLinearGradient>(Rounded(transform, x1, y1), Rounded(transform, x2, y2));
    } else {
        // A ramp takes no points, so the geometry worked out above does not reach it.
        server = std::make_shared<CRampGradient>();
    }
    server->SetSpread(definition.spread);
    server->SetStops(definition.stops);
    server->SetRanges(definition.ranges);
    server->SetName(definition.id);
    return server;
}

} // namespace ZandrivelCore
