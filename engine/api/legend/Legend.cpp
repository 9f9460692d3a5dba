/*
 * Builds a legend and keeps its content: a list of lines, the panel's look, and the navigation
 * state used for drawing. The constructor first makes a private framework, takes the pixel factors
 * from its resolution, and only then can size anything or add default content. Each added line
 * copies the font, text colour and alignment in force at that moment, so setters must be called
 * before the lines they are meant for. Navigator reports go into a shared navigation state object,
 * and the bitmap methods turn exceptions from drawing into result codes.
 */
#include "api/legend/Legend.h"

#include "api/framework/Framework.h"
#include "foundation/core/Angles.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/notices/ThreadSafeNavigationState.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// One default sample: the label becomes the line's text, while layer, object type, feature code
// and attributes describe the object drawn beside it.
struct TLegendSample {
    const char* label;
    const char* layer;
    int32_t objectType;
    uint16_t featureCode;
    const char* attributes;
};

constexpr int32_t KLegendPointSample = 0;
constexpr int32_t KLegendLineSample = 1;
constexpr int32_t KLegendPolygonSample = 2;

// Rows are appended in this order, so it is also the order in the panel.
constexpr TLegendSample KLegendDefaultSamples[] = {
    {"motorway", "road/major", KLegendLineSample, 0, "ref=M1"},
    {"trunk road", "road/major", KLegendLineSample, 2, "ref=A1"},
    {"primary road", "road/major", KLegendLineSample, 4, "ref=A123"},
    {"secondary road", "road/mid", KLegendLineSample, 6, "ref=B1234"},
    {"tertiary road", "road/mid", KLegendLineSample, 8, ""},
    {"cycleway", "path", KLegendLineSample, 17, ""},
    {"bridle path", "path", KLegendLineSample, 20, ""},
    {"footpath", "path", KLegendLineSample, 18, ""},
    {"forest", "land/major", KLegendPolygonSample, 6642, ""},
    {"park", "land/minor", KLegendPolygonSample, 16434, ""},
    {"grassland", "land/minor", KLegendPolygonSample, 7745, ""},
    {"orchard, vineyard", "land/minor", KLegendPolygonSample, 15939, ""},
    {"commercial, industrial", "land/minor", KLegendPolygonSample, 3506, ""},
    {"construction, quarry", "land/minor", KLegendPolygonSample, 3539, ""},
    {"station", "amenity/minor", KLegendPointSample, 20110, ""},
};

int32_t LegendNonNegative(int32_t pixels) { return std::max(pixels, 0); }

} // namespace

// The constructor throws when it cannot finish; this turns the exception into a code and a null
// pointer for callers that work with codes.
std::unique_ptr<Legend> Legend::Create(const Framework& main, int32_t styleFlags, uint32_t& code) {
    std::unique_ptr<Legend> legend;
    code = ResultOf([&] { legend = std::make_unique<Legend>(main, styleFlags); });
    if (code != Result::Success)
        legend.reset();
    return legend;
}

Legend::Legend(const Framework& main, int32_t styleFlags)
    : m_navigationState(std::make_shared<ThreadSafeNavigationState>()) {
    uint32_t code = Result::Success;
    m_framework = Framework::CreateLegendFramework(main, code);
    if (code != Result::Success)
        throw Result(code);
    if (!m_framework)
        throw Result(Result::General);
    // Held weakly, so a legend does not keep the main map alive.
    m_mainMap = main.Map();
    m_framework->SetDrawBackground(false);

    m_dotsPerInch = m_framework->ResolutionDpi();
    // At 96 dots per inch this gives about 3780 pixels per metre and 1.33 per point. ToPixels
    // multiplies by these factors, so they must be set before the calls below, which would
    // otherwise yield 0.
    m_pixelsPerMetre = m_dotsPerInch / 2.54 * 100;
    m_pixelsPerPoint = m_dotsPerInch / 72;
    m_cornerRadius = ToPixels(4, "pt");
    m_borderWidth = 0;
    m_margin = ToPixels(8, "pt");
    m_minLineHeight = ToPixels(14, "pt");
    // Set directly, without the limits of SetFontSize: at 96 dots per inch 7 pt is 9.33, rounded
    // to 9 pixels.
    m_font.size = ToPixels(7, "pt");

    if (styleFlags != 0)
        DefaultContent(styleFlags, main.MainDataSetName());
}

Legend::~Legend() = default;

// The order of the steps matters, since every line keeps the font, colour and alignment set before
// it was added. Title and samples come first, then the panel's look is chosen, then the height
// profile and the scale bar follow with the text colour of that look.
void Legend::DefaultContent(int32_t styleFlags, const MString& dataSetName) {
    m_textColor = 0xFF5A5A5A;
    m_alignment = 0;

    String title;
    if (styleFlags & KTitleFlag)
        title = String(dataSetName);
    // Title and scale share one line, such as "name {scale}"; the space goes in only when a title
    // precedes it.
    if (styleFlags & KScaleTextFlag) {
        if (title.Length() != 0)
            title.Append(std::string_view(" "));
        title.Append(std::string_view("{scale}"));
    }
    if (title.Length() != 0) {
        SetFontSize(10, "pt");
        AddTextLine(title);
    }
    // At 96 dots per inch 6 pt is 8 pixels, which the lower limit of SetFontSize raises to 10.
    SetFontSize(6, "pt");

    if (styleFlags & KSamplesFlag) {
        m_alignment = 4;
        for (const TLegendSample& sample : KLegendDefaultSamples) {
            // An attribute block starts with the label, empty here, before the key=value pairs.
            String attributes;
            if (*sample.attributes) {
                attributes.AppendChar(u'\0');
                attributes.Append(std::string_view(sample.attributes));
            }
            AddMapObjectLine(sample.objectType, String(sample.layer), FeatureInfo(sample.featureCode).Word(),
                             attributes, String(sample.label));
        }
    }

    // Exactly one look applies: the turn instruction flag wins over the bare flag, and the last
    // branch serves everything else. Samples added above keep their earlier text colour.
    if (styleFlags & KTurnInstructionFlag) {
        m_borderWidth = ToPixels(1, "pt");
        m_cornerRadius = ToPixels(3, "pt");
        m_textColor = 0xFF555555;
        m_backgroundColor = 0xFFFFFFFF;
        SetFontSize(7, "pt");
        m_margin = ToPixels(3, "pt");
    } else if (styleFlags & KBareFlag) {
        m_borderColor = 0;
        m_borderWidth = 0;
        m_cornerRadius = 0;
        m_textColor = 0xFF555555;
        m_sampleColor = 0xFF555555;
        m_backgroundColor = 0;
    } else {
        m_borderColor = 0xFFAAAAAA;
        m_borderWidth = ToPixels(1, "pt");
        m_cornerRadius = ToPixels(4, "pt");
        m_backgroundColor = 0xE0FFFFFF;
    }

    if (styleFlags & KHeightProfileFlag) {
        // Four font heights, or the least line height if that is larger: with a 10 pixel font and
        // a least height of 19 the line is 40 pixels high.
        LegendLine line = NewLine(std::max(m_minLineHeight, 4 * FontHeightPixels()));
        line.kind = LegendLineKind::HeightProfile;
        line.metric = m_framework->MetricUnits();
        m_lines.push_back(std::move(line));
        m_hasHeightProfile = true;
    }
    if (styleFlags & KScaleBarFlag) {
        // Undoes the alignment of 4 that the samples may have set.
        m_alignment = 0;
        LegendLine line = NewLine(std::max(m_minLineHeight, 3 * FontHeightPixels()));
        line.kind = LegendLineKind::ScaleBar;
        line.metric = m_framework->MetricUnits();
        m_lines.push_back(std::move(line));
        m_hasScale = true;
    }
}

void Legend::Clear() {
    m_lines.clear();
    m_hasScale = false;
}

// The copies make a line independent of later setter calls. The kind stays at the default of
// LegendLine unless the caller changes it.
LegendLine Legend::NewLine(int32_t height) const {
    LegendLine line;
    line.height = height;
    line.font = m_font;
    line.textColor = m_textColor;
    line.alignment = m_alignment;
    return line;
}

// Rounded up because the limits of the font size can be fractions of a pixel; a line must not come
// out lower than its font.
int32_t Legend::FontHeightPixels() const { return int32_t(std::ceil(m_font.size)); }

void Legend::AddMapObjectLine(int32_t objectType, const MString& layer, uint32_t featureInfo, const MString& attributes,
                              const MString& label) {
    LegendLine line = NewLine(m_minLineHeight);
    line.objectType = objectType;
    line.layer = String(layer);
    line.featureInfo = featureInfo;
    line.attributes = String(attributes);
    line.text = String(label);
    m_lines.push_back(std::move(line));
}

void Legend::AddTextLine(const MString& text) {
    const int32_t fontHeight = FontHeightPixels();
    // One and a half font heights in whole pixels: 13 gives 13 + 6 = 19.
    LegendLine line = NewLine(std::max(m_minLineHeight, fontHeight + fontHeight / 2));
    line.text = String(text);
    // The flag is only ever raised here, so a later line without the placeholder does not clear
    // it; Clear does.
    if (line.text.ToUtf8().find("{scale}") != std::string::npos)
        m_hasScale = true;
    m_lines.push_back(std::move(line));
}

void Legend::AddTurnLine(TurnAbbreviation abbreviation) {
    LegendLine line = NewLine(std::max(m_minLineHeight, FontHeightPixels()));
    line.kind = LegendLineKind::TurnInstruction;
    // The units are those of the private framework at this moment and stay with the line.
    line.metric = m_framework->MetricUnits();
    line.abbreviated = abbreviation == TurnAbbreviation::Abbreviated;
    m_lines.push_back(std::move(line));
    m_hasTurnLines = true;
}

int32_t Legend::ToPixels(double value, std::string_view unit) const {
    double factor = 1;
    if (unit == "pt")
        factor = m_pixelsPerPoint;
    else if (unit == "pc")
        factor = m_pixelsPerPoint * 12;
    else if (unit == "cm")
        factor = m_pixelsPerMetre / 100;
    else if (unit == "mm")
        factor = m_pixelsPerMetre / 1000;
    else if (unit == "in")
        factor = m_dotsPerInch;
    // At 96 dots per inch 12 pt and 1 pc both give 16. The limits are tested while the value is
    // still a double, because converting NaN or an out-of-range double to int32_t is undefined.
    // The first test is negated so that NaN, which fails every comparison, lands in it too.
    const double pixels = std::round(value * factor);
    // Whatever a caller passes stays a length the drawing can use.
    if (!(pixels >= -2147483648.0))
        return std::isnan(pixels) ? 0 : INT32_MIN;
    if (pixels > 2147483647.0)
        return INT32_MAX;
    return int32_t(pixels);
}

void Legend::SetBackgroundColor(Color color) { m_backgroundColor = color; }

void Legend::SetBorder(Color color, double width, double cornerRadius, std::string_view unit) {
    m_borderColor = color;
    m_borderWidth = LegendNonNegative(ToPixels(width, unit));
    m_cornerRadius = LegendNonNegative(ToPixels(cornerRadius, unit));
}

void Legend::SetSampleColor(Color color) { m_sampleColor = color; }

void Legend::SetTextColor(Color color) { m_textColor = color; }

// The size is rounded to whole pixels first and then limited. At 96 dots per inch the range is 10
// to 96 pixels, so 5 pt (7 pixels) becomes 10 and 100 pt (133 pixels) becomes 96.
double Legend::LimitedFontSize(double size, std::string_view unit) const {
    const double pixels = ToPixels(size, unit);
    const double least = std::max(10.0, 4 * m_pixelsPerPoint);
    return std::min(std::max(pixels, least), 72 * m_pixelsPerPoint);
}

void Legend::SetFontSize(double size, std::string_view unit) { m_font.size = LimitedFontSize(size, unit); }

void Legend::SetMarginWidth(double width, std::string_view unit) {
    m_margin = LegendNonNegative(ToPixels(width, unit));
}

void Legend::SetMinLineHeight(double height, std::string_view unit) {
    m_minLineHeight = LegendNonNegative(ToPixels(height, unit));
}

// Kept in radians: 90 degrees is stored as half of pi.
void Legend::SetSampleRotation(double degrees) { m_sampleRotation = degrees * KPi / 180; }

uint32_t Legend::SetStyleSheetText(const std::string& text) {
    return m_framework->SetStyleSheetText(text.data(), text.size(), 0);
}

std::shared_ptr<ThreadSafeNavigationState> Legend::NavigationState() const { return m_navigationState; }

// A null state is ignored, which keeps m_navigationState non-null from the constructor on; the
// methods below use it without a check.
void Legend::SetNavigationState(std::shared_ptr<ThreadSafeNavigationState> state) {
    if (state)
        m_navigationState = std::move(state);
}

int32_t Legend::NavigationChangeCount() const { return m_navigationState->ChangeCount(); }

void Legend::OnRoute(const std::shared_ptr<const Route>& route) { m_navigationState->SetRoute(route); }

void Legend::OnTurn(const NavigatorTurn& first, const NavigatorTurn* second, const NavigatorTurn* continuation,
                    double distance, double time) {
    m_navigationState->SetTurns(first, second, continuation, distance, time);
}

void Legend::OnNavigationState(ZandrivelCore::NavigationState state) { m_navigationState->SetState(state); }

// An exception from Draw ends up as the code in result, and the caller then gets an empty bitmap.
Bitmap Legend::CreateBitmap(double width, std::string_view widthUnit, const Point& position, double scaleDenominator,
                            Result& result) {
    Bitmap bitmap;
    result = Result(ResultOf([&] { bitmap = Draw(width, widthUnit, position, scaleDenominator); }));
    return result.Code() == Result::Success ? std::move(bitmap) : Bitmap();
}

Bitmap Legend::CreateNoticeBitmap(CMap& map, double width, std::string_view widthUnit, const Point& position,
                                  Result& result) {
    Bitmap bitmap;
    // The scale of 0 makes the drawing take the scale of the map passed in.
    result = Result(ResultOf([&] { bitmap = DrawOver(map, width, widthUnit, position, 0); }));
    return result.Code() == Result::Success ? std::move(bitmap) : Bitmap();
}

} // namespace ZandrivelCore
