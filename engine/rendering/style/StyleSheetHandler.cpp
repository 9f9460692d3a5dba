/*
 * Compiles the XML text of a style sheet into a CMapStyle while the reader runs. Parse feeds the
 * sheet to StartElement and EndElement, which dispatch tags by name to methods that write into the
 * style or the layer being built. Layers and conditions form a nested context: m_currentIndex
 * names the entry that shapes, lines, labels and icons write to, and a condition starts as a copy
 * of the entry around it. Macros are recorded as source text and replayed through the same two
 * methods. Fonts, box styles and label expressions are shared between sheets through the compile
 * state.
 */
#include "rendering/style/StyleSheetHandler.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/xml/XmlReader.h"
#include "geometry/shapes/Point.h"
#include "graphics/icons/BitmapIcon.h"
#include "graphics/icons/PathIcon.h"
#include "graphics/icons/TextIcon.h"
#include "graphics/paint/DashArray.h"
#include "graphics/paint/Hachure.h"
#include "graphics/paint/Pattern.h"
#include "graphics/svg/GradientDef.h"
#include "graphics/svg/LengthParam.h"
#include "graphics/svg/StyleText.h"
#include "graphics/svg/SvgPaint.h"
#include "graphics/text/Font.h"
#include "mapdata/db/TileCoord.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/LabelStyleContext.h"
#include "mapdata/expressions/RpnExpression.h"
#include "mapdata/expressions/TextExpressionParser.h"
#include "rendering/style/BlendStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleCompileState.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/VariableDictionary.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// Limits of condition lengths and of scale-interpolated dimensions.
constexpr double KConditionLengthLimit = 1e8;
constexpr double KInterpolatedLimit = 32767;

// Largest dimension of a style element, in pixels.
constexpr double KMaximumDimension = 32767;
// Path units per line width of bridge ends and tunnel mouths.
constexpr double KPathUnitsPerLineWidth = 1024;
// These two are passed as the limits of font sizes; a size below KMinimumLabelFontSize is still
// read but turns the label off.
constexpr double KMinimumFontSize = 5;
constexpr double KMaximumFontSize = 512;
// Labels in smaller fonts are not drawn.
constexpr double KMinimumLabelFontSize = 6;
// The copy fit of copy-fit="yes".
constexpr double KCopyFitYes = 4.0;
// Gradients of style sheets are laid out over a box of this size.
constexpr double KGradientReferenceLength = 128;
constexpr double KGradientReferenceBox = 256;

// The position of a name is cast to SymbolKind in StartElement, so the order must be that of the
// enumeration.
constexpr const char* KSymbolElements[] = {"oneWayArrow", "repeatedSymbol", "startSymbol", "endSymbol"};

// Raised for an element that is unknown, stands in the wrong place or lacks a required attribute.
[[noreturn]] void SemanticError() { throw Result(Result::Corrupt); }

// Reads dash text into the slot ("none" leaves it; no lengths remove it);
// true when the slot was given a dash array.
bool ReadDashArray(const MString& text, std::shared_ptr<DashArray>& slot) {
    // The callers scale the dashes by the line width only when this returns true. With "none" the
    // inherited dashes stay, which were scaled when their own element was read, and scaling them
    // again would stretch them.
    if (text.Equals("none"))
        return false;
    auto dashes = std::make_shared<DashArray>(text);
    if (dashes->Size() == 0) {
        slot = nullptr;
        return false;
    }
    slot = std::move(dashes);
    return true;
}

// True when the element from start to end is a start tag closed by "/>":
// the reader reports its end after the tag, though it holds no drawing.
bool IsEmptyElement(std::string_view source, int64_t start, int64_t end) {
    // A range outside the source or too short for a tag counts as not empty.
    if (start < 0 || end > int64_t(source.size()) || end - start < 2)
        return false;
    // Tracks quotes so that a '>' inside an attribute value does not end the tag. In a tag with
    // a="x>y" the quoted '>' is passed over and the one that ends the tag decides: with '/' before
    // it and nothing after it, the element is empty.
    char quote = 0;
    for (auto i = size_t(start); i < size_t(end); ++i) {
        const char c = source[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1 == size_t(end) && source[i - 1] == '/';
        }
    }
    return false;
}

// Dashes are given in widths of the line they dash.
void ScaleDashes(std::shared_ptr<DashArray>& dashes, double width) {
    if (!dashes)
        return;
    std::vector<double> lengths = dashes->Lengths();
    for (double& length : lengths)
        length *= width;
    dashes = std::make_shared<DashArray>(std::move(lengths));
}

bool IsYes(const MString& value) { return value.Equals("yes") || value.Equals("true"); }

// Stores the value and returns its address, or returns null and leaves the value as it was.
// StartDef relies on the latter: without a string attribute its text stays empty.
const Text* FindAttribute(const Sax::MAttributes& attributes, const char* name, Text& value) {
    for (int i = 0; i < attributes.Count(); ++i) {
        if (attributes.QName(i).Equals(name)) {
            value = attributes.Value(i);
            return &value;
        }
    }
    return nullptr;
}

// Bytes from 0x80 up belong to multi-byte UTF-8 characters and are accepted without checking which
// character they form.
bool IsNameStart(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsXmlName(const std::string& name) noexcept {
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return IsNameStart(u) || (u >= '0' && u <= '9') || u == '.' || u == '-';
    });
}

// Replaces ~name~ by the value of the reference element's attribute of that
// name; throws 0x10000000 when the body would grow beyond the limit.
void SubstituteParameters(std::string& body, const Sax::MAttributes& attributes, size_t limit) {
    // Scans from left to right for pairs of '~'. A body with fill="~c~" and the attribute c="red"
    // ends up with fill="red". A name without an attribute stays in the body with its marks, and
    // an unpaired '~' ends the scan.
    size_t position = 0;
    for (;;) {
        size_t open = body.find('~', position);
        if (open == std::string::npos)
            return;
        size_t close = body.find('~', open + 1);
        if (close == std::string::npos)
            return;
        String name(body.data() + open + 1, close - open - 1);
        position = close + 1;
        // The ref attribute names the macro itself and is not a parameter.
        if (name.Equals("ref"))
            continue;
        for (int i = 0; i < attributes.Count(); ++i) {
            if (attributes.QName(i).Equals(name)) {
                std::string value = attributes.Value(i).ToUtf8();
                // Tests the size the body would have before it grows: the marker with both '~'
                // goes, the value comes. Replacing the 3 characters of ~c~ by a value of 10 adds
                // 7.
                if (body.size() - (close + 1 - open) + value.size() > limit)
                    throw Result(Result::XmlErrorBase);
                body.replace(open, close + 1 - open, value);
                // Resumes after the inserted value, so a '~' inside a value is not taken for a
                // marker.
                position = open + value.size();
                break;
            }
        }
    }
}

// Forwards the elements of a replayed macro body, all but the macro element itself.
class CMacroInterpreter final : public Sax::TDefaultHandler {
public:
    explicit CMacroInterpreter(CStyleSheetHandler& handler) : m_handler(handler) {}

    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override {
        // The recorded body begins with the start tag of the macro; forwarding it would have
        // StartMacro treat it as a new recording or reference.
        if (!m_started) {
            m_started = true;
            return;
        }
        m_handler.StartElement(uri, localName, qName, attributes);
    }
    // The closing macro tag is forwarded as well. Outside a recording EndElement has no branch of
    // its own for that name, so it does no more than drop an open icon state.
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override {
        m_handler.EndElement(uri, localName, qName);
    }

private:
    CStyleSheetHandler& m_handler;
    bool m_started = false;
};

// Colour and scripts count as well as name and size, since a cached expression is reused only for
// a label whose font is the same in each of these.
bool SameFont(const FontSpec& a, const FontSpec& b) {
    return a.size == b.size && a.transform == b.transform && a.style == b.style && a.scripts == b.scripts &&
           a.name.Equals(b.name) && a.color == b.color;
}

// Reads an enumerated attribute value; an unknown text leaves the target.
template <typename T, size_t N>
bool ReadName(const MString& value, const std::pair<const char*, T> (&names)[N], T& target) {
    // The target keeps its inherited or default value when no name matches, which is why the
    // callers can ignore the result.
    for (const auto& [name, entry] : names) {
        if (value.Equals(name)) {
            target = entry;
            return true;
        }
    }
    return false;
}

constexpr std::pair<const char*, LabelPosition> KPositions[] = {
    {"normal", LabelPosition::Normal},
    {"centralpath", LabelPosition::CentralPath},
    {"centralpath-h", LabelPosition::CentralPathHorizontal},
    {"horizontal", LabelPosition::Horizontal},
    {"icon", LabelPosition::Icon},
    {"abovepath", LabelPosition::AbovePath},
    {"point", LabelPosition::Point},
};
constexpr std::pair<const char*, LabelBaseline> KBaselines[] = {
    {"alphabetic", LabelBaseline::Alphabetic},
    {"ideographic", LabelBaseline::Ideographic},
    {"hanging", LabelBaseline::Hanging},
    {"mathematical", LabelBaseline::Mathematical},
    {"central", LabelBaseline::Central},
    {"middle", LabelBaseline::Middle},
    {"text-before-edge", LabelBaseline::TextBeforeEdge},
    {"text-after-edge", LabelBaseline::TextAfterEdge},
    {"central-caps", LabelBaseline::CentralCaps},
};
constexpr std::pair<const char*, LabelShapingDirection> KShapingDirections[] = {
    {"left", LabelShapingDirection::Left},
    {"right", LabelShapingDirection::Right},
    {"force-left", LabelShapingDirection::ForceLeft},
    {"force-right", LabelShapingDirection::ForceRight},
};
constexpr std::pair<const char*, LabelAlign> KAligns[] = {
    {"center", LabelAlign::Center}, {"standard", LabelAlign::Standard}, {"reverse", LabelAlign::Reverse},
    {"left", LabelAlign::Left},     {"right", LabelAlign::Right},
};
// The case a label is drawn in, and the case its text is in (for the baseline):
// the assume- forms leave the text as it is.
struct TCaseName {
    const char* name;
    LabelCase drawn;
    LabelCase text;
};
// With assume-upper, for example, the letters are drawn as they come, but ReadLabelStyle picks the
// baseline for capitals.
constexpr TCaseName KCases[] = {
    {"none", LabelCase::Unchanged, LabelCase::Unchanged},
    {"lower", LabelCase::Lower, LabelCase::Lower},
    {"upper", LabelCase::Upper, LabelCase::Upper},
    {"title", LabelCase::Title, LabelCase::Title},
    {"assume-lower", LabelCase::Unchanged, LabelCase::Lower},
    {"assume-upper", LabelCase::Unchanged, LabelCase::Upper},
    {"assume-title", LabelCase::Unchanged, LabelCase::Title},
};

// A plain number held to the range.
double PlainNumber(const MString& value, double minimum, double maximum) {
    return std::clamp(value.ToDouble(), minimum, maximum);
}

} // namespace

void AppendEntityDeclarations(const VariableDictionary& variables, std::string& text) {
    for (const auto& [name, value] : variables.Entries()) {
        std::string utf8Name = name.ToUtf8();
        // A variable whose name is no XML name cannot be referred to as an entity; declaring it
        // would make the whole declaration text malformed, so it is left out.
        if (!IsXmlName(utf8Name))
            continue;
        text += "<!ENTITY ";
        text += utf8Name;
        text += " \"";
        // '&' and '<' are escaped twice: the declaration expands the outer
        // reference, and the replacement text is parsed again where it is used.
        for (char c : value.ToUtf8()) {
            // For the value a&b the text written is a&#38;#38;b. Reading the declaration turns it
            // into a&#38;b, and parsing that where the entity is used gives a&b again.
            switch (c) {
                case '&':
                    text += "&#38;#38;";
                    break;
                case '<':
                    text += "&#38;#60;";
                    break;
                // A bare '%' would start a parameter entity reference inside the quoted value.
                case '%':
                    text += "&#37;";
                    break;
                // A bare quote would end the value.
                case '"':
                    text += "&#34;";
                    break;
                default:
                    text += c;
            }
        }
        text += "\">";
    }
}

// Reads the text as a full paint and keeps only its colour, for places that cannot hold a paint
// server.
Color ParseColorValue(const MString& text, const std::vector<std::shared_ptr<PaintServer>>& paintServers) {
    return ParsePaint(text, &paintServers, nullptr).color;
}

// Uses the caller's compile state when there is one, else owns a private one. The sheet text is
// held as a view and must outlive the handler.
CStyleSheetHandler::CStyleSheetHandler(CMapStyle& style, const TStyleSheetContext& context, std::string_view sheetText,
                                       TStyleCompileState* state)
    : m_style(style), m_context(context), m_ownState(state ? nullptr : std::make_unique<TStyleCompileState>()),
      m_state(state ? state : m_ownState.get()), m_source(sheetText), m_skipFalseSections(!context.validateAll),
      m_metresFactor(1 / (context.resolution / TStyleSheetContext::KPointsPerMetre * context.scale)) {
    // Pixels per point: a resolution of 0.5 gives 2.
    m_baseLength.pointsFactor = 1 / context.resolution;
    // Registers the handler for units of its own, which arrive in Convert. The set is copied for
    // each length read, and the copies carry this pointer along.
    m_baseLength.unitConverter = this;
    m_state->pixelsPerPoint = m_baseLength.pointsFactor;
}

CStyleSheetHandler::~CStyleSheetHandler() = default;

// The entity text is kept by address for the whole call, because ReplayMacro gives the same
// declarations to the reader of each replay. The reader is local, so m_reader serves only while a
// parse is running.
void CStyleSheetHandler::Parse(const std::string& entityText, XmlErrorLocation& location) {
    Sax::CXmlReader reader;
    reader.SetFeature(Sax::Feature::ForeignDtd, true);
    reader.SetDtdText(entityText.c_str());
    reader.SetContentHandler(this);
    m_reader = &reader;
    m_entityText = &entityText;
    MemoryInputStream stream(m_source.data(), m_source.size());
    reader.Parse(stream, &location);
}

// Counts in the text of the current reader. ReplayMacro switches m_reader and m_source together,
// so that the index fits m_source.
int64_t CStyleSheetHandler::ByteIndex() const { return m_reader->ByteIndex(); }

// Decides which sections, symbols and labels apply; dimensions given in metres are converted at
// the context's own scale instead.
double CStyleSheetHandler::DecisionScale() const noexcept {
    return m_context.styleScale > 0 ? m_context.styleScale : m_context.scale;
}

// Tests the modes that hide elements before it looks at the name: a macro being recorded, the
// content of an element ruled out, inline svg, a section ruled out. The order must be that of
// EndElement, so that a counter raised by a start tag is lowered by the matching end tag.
void CStyleSheetHandler::StartElement(const Text&, const Text&, const Text& qName, const Sax::MAttributes& attributes) {
    // Only macro tags are counted, so that the end tag of an inner macro does not finish the outer
    // recording. The elements themselves are dropped; the text is cut from the source later.
    if (m_macroRecordingDepth > 0) {
        if (qName.Equals("macro"))
            ++m_macroRecordingDepth;
        return;
    }
    // Counts every element, as the skipping ends at the end tag of whatever element SkipContent
    // was called for.
    if (m_ignoreDepth > 0) {
        ++m_ignoreDepth;
        return;
    }
    if (m_iconState && m_iconState->svgDepth > 0) {
        // Left to the SVG interpreter.
        if (qName.Equals("svg"))
            ++m_iconState->svgDepth;
        return;
    }
    // Sections may nest inside a skipped one, so their tags are counted; other elements are
    // dropped without counting. Two nested if elements take the depth from 1 to 3 and back to 1.
    if (m_skipDepth > 0) {
        if (qName.Equals("if") || qName.Equals("scale") || qName.Equals("zoom"))
            ++m_skipDepth;
        return;
    }
    if (qName.Equals("ZandrivelStyleSheet"))
        StartRoot(attributes);
    else if (qName.Equals("layer"))
        StartLayer(attributes);
    else if (qName.Equals("layerGroup"))
        StartLayerGroup();
    else if (qName.Equals("labelLayer") || qName.Equals("stratum"))
        return;
    else if (qName.Equals("condition"))
        StartCondition(attributes);
    else if (qName.Equals("if"))
        StartIf(attributes);
    else if (qName.Equals("scale") || qName.Equals("zoom"))
        StartScaleRange(attributes, qName.Equals("zoom"));
    else if (qName.Equals("defs"))
        ++m_defsDepth;
    else if (qName.Equals("def"))
        StartDef(attributes);
    else if (qName.Equals("macro"))
        StartMacro(attributes);
    else if (qName.Equals("shape") || qName.Equals("line") || qName.Equals("highlight")) {
        // Outside a layer there is no entry to write to.
        if (m_currentIndex < 0)
            SemanticError();
        if (qName.Equals("shape"))
            StartShape(attributes);
        else
            ReadLineStyle(attributes, qName.Equals("highlight"));
    } else if (qName.Equals("bridge"))
        StartBridge(attributes);
    else if (qName.Equals("tunnel"))
        StartTunnel(attributes);
    else if (qName.Equals("label") || qName.Equals("extraLabel"))
        ReadLabelStyle(attributes, qName.Equals("extraLabel"));
    else if (qName.Equals("icon"))
        StartIcon(attributes);
    else if (qName.Equals("svg"))
        StartSvg(attributes);
    else if (qName.Equals("hachure"))
        StartHachure(attributes);
    else if (qName.Equals("pattern"))
        StartPattern(attributes);
    else if (qName.Equals("linearGradient"))
        StartGradient(attributes, GradientKind::Linear);
    else if (qName.Equals("radialGradient"))
        StartGradient(attributes, GradientKind::Radial);
    else if (qName.Equals("rampGradient"))
        StartGradient(attributes, GradientKind::Ramp);
    else if (qName.Equals("stop")) {
        // A stop without a gradient around it is dropped.
        if (m_gradient)
            ReadStopElement(*m_gradient, attributes, m_baseLength);
    } else if (qName.Equals("range")) {
        if (m_gradient)
            ReadRangeElement(*m_gradient, attributes);
    } else {
        for (size_t kind = 0; kind < std::size(KSymbolElements); ++kind) {
            if (qName.Equals(KSymbolElements[kind])) {
                ReadSymbol(attributes, SymbolKind(kind));
                return;
            }
        }
        // An unknown element is an error, so a misspelt name does not go unnoticed.
        SemanticError();
    }
}

// Mirrors the mode tests of StartElement, then leaves the context that the start tag entered.
void CStyleSheetHandler::EndElement(const Text&, const Text&, const Text& qName) {
    if (m_macroRecordingDepth > 0) {
        if (!qName.Equals("macro") || --m_macroRecordingDepth > 0)
            return;
        // Inner macros add no entry while the outer one is recorded, so the last entry is the one
        // being closed.
        TMacro& macro = m_macros.back();
        // The index stands before the end tag, which is why ReplayMacro adds one to the body.
        macro.end = ByteIndex();
        // Checked before substr, which would throw an exception of another type for a start beyond
        // the text.
        if (macro.start < 0 || macro.end < macro.start || size_t(macro.end) > m_source.size())
            throw Result(Result::EndOfData);
        // Copies the text, because the source may be the buffer of a replay, which is gone once
        // that replay ends.
        macro.body.assign(m_source.substr(size_t(macro.start), size_t(macro.end - macro.start)));
        return;
    }
    if (m_ignoreDepth > 0) {
        --m_ignoreDepth;
        return;
    }
    if (m_iconState && m_iconState->svgDepth > 0) {
        // An svg element nested in the drawing only lowers the count; the outermost one makes the
        // icon.
        if (qName.Equals("svg") && --m_iconState->svgDepth == 0)
            EndSvg();
        return;
    }
    if (m_skipDepth > 0) {
        if (qName.Equals("if") || qName.Equals("scale") || qName.Equals("zoom"))
            --m_skipDepth;
        return;
    }
    if (qName.Equals("icon"))
        EndIcon();
    // The state lasts to the first end tag outside inline svg: normally that of its element.
    m_iconState.reset();
    if (qName.Equals("layer"))
        EndLayer();
    else if (qName.Equals("layerGroup")) {
        if (!m_inLayerGroup)
            SemanticError();
        m_inLayerGroup = false;
    } else if (qName.Equals("labelLayer"))
        MarkLastLayer(uint32_t(LayerStyleType::LabelLayerEnd));
    else if (qName.Equals("stratum"))
        MarkLastLayer(uint32_t(LayerStyleType::StratumEnd));
    else if (qName.Equals("condition"))
        EndCondition();
    else if (qName.Equals("highlight")) {
        if (m_highlightDepth > 0)
            --m_highlightDepth;
    } else if (qName.Equals("bridge"))
        m_bridgeMode = BridgeMode::None;
    else if (qName.Equals("tunnel")) {
        // An inline svg mouth serves both ends.
        if (m_bridgeMode == BridgeMode::Tunnel && m_currentIndex >= 0) {
            // The start symbol may come from EndSvg, from mouthPath or from the entry this one was
            // copied from; both ends share the one icon.
            TLineStyle& line = CurrentStyle().tunnel.line;
            line.endSymbol = line.startSymbol;
        }
        m_bridgeMode = BridgeMode::None;
    } else if (qName.Equals("linearGradient") || qName.Equals("radialGradient") || qName.Equals("rampGradient"))
        EndGradient();
    else if (qName.Equals("defs")) {
        if (m_defsDepth > 0 && --m_defsDepth == 0)
            m_macroRecordingDepth = 0;
    }
}

// Needs an open layer and an index of 0 or more; callers that may run outside a layer test the
// index first, which EndLayer sets to -1. The reference lasts until StartCondition adds an entry,
// as the vector may then move its elements.
TDrawingStyle& CStyleSheetHandler::CurrentStyle() { return m_layer->styles[size_t(m_currentIndex)].style; }

// Turns the slot noted at the start tag into the pointer the finished icon is stored in. The state
// holds the position of the entry and not its address, so it withstands growth of the vector. Null
// tells EndSvg to use the plain icon of the current style.
std::shared_ptr<CIcon>* CStyleSheetHandler::IconTarget() {
    const TIconReadState& state = *m_iconState;
    if (state.slot == IconSlot::Discard)
        return &m_discardedIcon;
    if (state.slot == IconSlot::Style || !m_layer || state.styleIndex < 0 ||
        size_t(state.styleIndex) >= m_layer->styles.size())
        return nullptr;
    TDrawingStyle& style = m_layer->styles[size_t(state.styleIndex)].style;
    // Inside a highlight the symbol belongs to the highlight's own line.
    TLineStyle& line = state.highlight ? state.highlight->line : style.line;
    switch (state.slot) {
        case IconSlot::Symbol:
            return &line.symbol;
        case IconSlot::StartSymbol:
            return &line.startSymbol;
        case IconSlot::EndSymbol:
            return &line.endSymbol;
        case IconSlot::BridgeEnd:
            return &style.bridge.endIcon;
        case IconSlot::TunnelMouth:
            return &style.tunnel.line.startSymbol;
        case IconSlot::Discard:
            return &m_discardedIcon;
        case IconSlot::Style:
            break;
    }
    return nullptr;
}

// The first icon of that name wins. The list is that of the style, so a sheet can refer to icons
// of the sheets before it.
std::shared_ptr<CIcon> CStyleSheetHandler::FindIcon(const MString& id) const {
    for (const std::shared_ptr<CIcon>& icon : m_style.icons) {
        if (icon->Name().Equals(id))
            return icon;
    }
    return nullptr;
}

// Called from the start method of an element that does not apply at this scale; needs m_iconState
// to be set. Normally the depth of 1 stands for that element itself, so its own end tag ends the
// skipping. In a validating compile the content is still read, so that its errors show, but its
// icon goes to the discard slot.
void CStyleSheetHandler::SkipContent() {
    if (m_skipFalseSections) {
        m_iconState.reset();
        m_ignoreDepth = 1;
        return;
    }
    m_iconState->slot = IconSlot::Discard;
}

std::shared_ptr<CIcon> CStyleSheetHandler::MakePathIcon(const MString& pathText, double scale, const Paint& fill,
                                                        const Paint& border, double borderWidth, PathMirror mirror) {
    const MString* text = &pathText;
    // "#arrow" stands for the text of the definition "arrow". When there is no such definition the
    // text is handed on as it is, and a lone "#" is not looked up.
    if (pathText.Length() > 1 && pathText[0] == u'#') {
        if (const String* definition = m_style.DefinitionText(pathText.Mid(1, pathText.Length() - 1)))
            text = definition;
    }
    return std::make_shared<CPathIcon>(*text, scale, fill, border, borderWidth, mirror == PathMirror::Mirrored);
}

// The entry began as a copy of the one around it, so an attribute that is absent keeps the
// inherited value. What depends on the final border width is worked out after the loop.
void CStyleSheetHandler::StartShape(const Sax::MAttributes& attributes) {
    TDrawingStyle& style = CurrentStyle();
    bool inset = false;
    bool dashesGiven = false;
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        Text value = attributes.Value(i);
        if (name.Equals("fill"))
            style.fill = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("border"))
            style.border = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("borderWidth"))
            style.borderWidth = ParseLength(value, 1, KMaximumDimension, LengthSyntax::UnitsAndLists, 0);
        else if (name.Equals("borderOffset"))
            style.borderOffset =
                ParseLength(value, -KMaximumDimension - 1, KMaximumDimension, LengthSyntax::UnitsAndLists, 0);
        else if (name.Equals("insetBorder"))
            inset = value.Equals("yes");
        else if (name.Equals("opacity")) {
            int opacity = ParseOpacity(value);
            style.fill.color.MultiplyAlpha(opacity);
            style.border.color.MultiplyAlpha(opacity);
        } else if (name.Equals("dashArray"))
            dashesGiven |= ReadDashArray(value, style.dashArray);
        else if (name.Equals("height") && value.Equals("yes"))
            style.extrude = true;
    }
    // A visible border for which no width was given or inherited is drawn 1 pixel wide.
    if (style.border.IsVisible() && style.borderWidth <= 0)
        style.borderWidth = 1;
    // Only dashes given on this element are scaled; inherited ones are already in pixels.
    if (dashesGiven && style.borderWidth > 0)
        ScaleDashes(style.dashArray, style.borderWidth);
    // A border 4 wide gets the offset -2; this replaces a borderOffset given on the same element.
    if (inset)
        style.borderOffset = -0.5 * style.borderWidth;
}

// Serves both the line of the entry and a highlight on it. A highlight gets a TLineStyle of its
// own, while its lengths may be percentages of the line it lies on.
void CStyleSheetHandler::ReadLineStyle(const Sax::MAttributes& attributes, bool highlight) {
    TDrawingStyle& style = CurrentStyle();
    TLineStyle* target = &style.line;
    if (highlight) {
        auto entry = std::make_shared<THighlightStyle>();
        // Put in front of the list, so the inherited highlights behind it are shared and not
        // changed, and ReadSymbol finds the highlight being read at the head.
        entry->next = style.line.highlights;
        style.line.highlights = entry;
        target = &entry->line;
        ++m_highlightDepth;
    }
    Text value;
    if (FindAttribute(attributes, "width", value))
        target->width = ParseLength(value, highlight ? 0 : 1, KMaximumDimension, LengthSyntax::UnitsAndLists,
                                    highlight ? style.line.width : 0);
    // The width is read first so that the percentages below are of the width this element gives.
    const double lineWidth = style.line.width;
    // Made only when a centre line attribute turns up, so a null pointer means that none was asked
    // for.
    std::shared_ptr<THighlightStyle> centreLine;
    auto centre = [&centreLine]() -> THighlightStyle& {
        if (!centreLine)
            centreLine = std::make_shared<THighlightStyle>();
        return *centreLine;
    };
    bool dashesGiven = false;
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        value = attributes.Value(i);
        if (name.Equals("fill"))
            target->fill = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("border"))
            target->border = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("borderWidth"))
            target->borderWidth = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, lineWidth);
        else if (name.Equals("opacity")) {
            int opacity = ParseOpacity(value);
            target->fill.color.MultiplyAlpha(opacity);
            target->border.color.MultiplyAlpha(opacity);
        } else if (name.Equals("dashArray"))
            dashesGiven |= ReadDashArray(value, target->dashArray);
        else if (name.Equals("distance") && highlight)
            style.line.highlights->distance =
                ParseLength(value, -KMaximumDimension - 1, KMaximumDimension, LengthSyntax::UnitsAndLists, lineWidth);
        else if (name.Equals("centerLine"))
            centre().line.fill = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("centerLineWidth"))
            centre().line.width = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, lineWidth);
        else if (name.Equals("truncationAtStart"))
            target->truncationAtStart =
                ParseLength(value, -KMaximumDimension - 1, KMaximumDimension, LengthSyntax::UnitsAndLists, lineWidth);
        else if (name.Equals("truncationAtEnd"))
            target->truncationAtEnd =
                ParseLength(value, -KMaximumDimension - 1, KMaximumDimension, LengthSyntax::UnitsAndLists, lineWidth);
    }
    if (dashesGiven && target->width > 0)
        ScaleDashes(target->dashArray, target->width);
    // The line must leave room on both sides of its centre: with a centre 2 wide, a line of 6
    // keeps it and a line of 5 loses it.
    if (centreLine && target->width >= 2 && centreLine->line.width >= 0.25 &&
        target->width >= 3 * centreLine->line.width) {
        centreLine->centreLine = true;
        // The centre line is stored as one more highlight, marked by its flag, in front of the
        // others.
        centreLine->next = target->highlights;
        target->highlights = centreLine;
    }
}

// Sets up the icon state first, so that a path, a reference or an inline svg inside the element
// ends in the same slot. An icon state already open means that the element stands inside another
// one that takes an icon, which is refused.
void CStyleSheetHandler::ReadSymbol(const Sax::MAttributes& attributes, SymbolKind kind) {
    if (m_currentIndex < 0 || m_iconState)
        SemanticError();
    TDrawingStyle& style = CurrentStyle();
    std::shared_ptr<THighlightStyle> highlight = m_highlightDepth > 0 ? style.line.highlights : nullptr;
    TLineStyle& target = highlight ? highlight->line : style.line;
    m_iconState = std::make_unique<TIconReadState>();
    m_iconState->slot = kind == SymbolKind::Start ? IconSlot::StartSymbol
                        : kind == SymbolKind::End ? IconSlot::EndSymbol
                                                  : IconSlot::Symbol;
    m_iconState->styleIndex = m_currentIndex;
    m_iconState->highlight = highlight;
    // Not null here: the slot is one of the three line symbols and the index belongs to the open
    // layer. The reference holds through the loop, since nothing in it adds an entry.
    std::shared_ptr<CIcon>& slot = *IconTarget();
    // Cleared so that an inline svg without an id does not take the name of an earlier icon.
    m_iconId = String();

    Paint fill{Color(Color::OpaqueBlack), nullptr};
    Paint border{Color(Color::OpaqueBlack), nullptr};
    int32_t borderWidth = 0;
    int opacity = 255;
    Text path;
    bool hasPath = false;
    int32_t gap = 1024;
    int32_t maxScale = 10000;
    int32_t unitsPerLineWidth = 1024;
    double width = target.width;
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        Text value = attributes.Value(i);
        if (name.Equals("fill") || name.Equals("color"))
            fill = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("border"))
            border = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("borderWidth"))
            borderWidth = value.ToInt32();
        else if (name.Equals("opacity"))
            opacity = ParseOpacity(value);
        else if (name.Equals("path")) {
            path = value;
            hasPath = true;
        } else if (name.Equals("ref"))
            slot = FindIcon(value);
        else if (name.Equals("gap"))
            gap = value.ToInt32();
        else if (name.Equals("maxScale"))
            maxScale = value.ToInt32();
        else if (name.Equals("unitsPerLineWidth"))
            unitsPerLineWidth = value.ToInt32();
        else if (name.Equals("isLabel")) {
            if (value.Equals("yes"))
                target.symbolFlags |= SymbolInLabelPass;
            else if (value.Equals("no"))
                target.symbolFlags &= ~uint32_t(SymbolInLabelPass);
        } else if (name.Equals("width"))
            width = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, target.width);
        else if (name.Equals("height"))
            m_iconState->height =
                RoundHalfAway(ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, target.width));
        else if (name.Equals("id"))
            m_iconId = String(value);
    }
    if (kind == SymbolKind::OneWayArrow)
        target.symbolFlags |= OneWayArrow;
    else if (kind == SymbolKind::Repeated)
        target.symbolFlags &= ~uint32_t(OneWayArrow);
    // A bitmap already in the slot, such as one found by ref, goes into the label pass whatever
    // isLabel says.
    if (slot && slot->AsBitmapIcon())
        target.symbolFlags |= SymbolInLabelPass;
    // Applied after the loop, so the place of the opacity among the attributes does not matter.
    fill.color.MultiplyAlpha(opacity);
    border.color.MultiplyAlpha(opacity);
    m_iconState->width = RoundHalfAway(width);
    // Guards the divisions below against 0 and negative values.
    if (unitsPerLineWidth < 1)
        throw Result(Result::FixedPointOverflow);
    // The gap is in path units: 2048 on a symbol width of 8 with 1024 units gives an interval of
    // 16 pixels, and the default gap of 1024 gives one width.
    target.symbolInterval = double(gap) * width / unitsPerLineWidth;
    target.symbolColor = fill.color;
    if (DecisionScale() >= maxScale) {
        // An inline svg inside would otherwise be read as style elements.
        SkipContent();
        return;
    }
    // A path replaces an icon that ref found, whichever attribute came first.
    if (hasPath) {
        slot = MakePathIcon(path, width / unitsPerLineWidth, fill, border, borderWidth, PathMirror::None);
        // Only a path symbol with an id is listed, as the list serves lookups by name.
        if (!m_iconId.Empty()) {
            slot->SetName(m_iconId);
            m_style.icons.push_back(slot);
        }
    }
}

// Reads the attributes into the bridge part of the entry and leaves the mode set until the end
// tag, so that labels inside go to the bridge's own label.
void CStyleSheetHandler::StartBridge(const Sax::MAttributes& attributes) {
    if (m_currentIndex < 0 || m_bridgeMode != BridgeMode::None || m_iconState)
        SemanticError();
    m_bridgeMode = BridgeMode::Bridge;
    m_iconState = std::make_unique<TIconReadState>();
    m_iconState->slot = IconSlot::BridgeEnd;
    m_iconState->styleIndex = m_currentIndex;
    TDrawingStyle& style = CurrentStyle();
    TBridgeStyle& bridge = style.bridge;
    // Percentages are of the line width known at this point, so a line element has to stand before
    // the bridge to count.
    const double base = style.line.width;
    int endOpacity = 255;
    Text endPath;
    bool hasEndPath = false;
    int32_t maxScale = 2147483647;
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        Text value = attributes.Value(i);
        if (name.Equals("border"))
            bridge.border = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("shadow"))
            bridge.shadow = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("fill"))
            bridge.line.fill = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("lineBorder"))
            bridge.line.border = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("width") || name.Equals("endWidth"))
            bridge.width = ParseLength(value, 1, KMaximumDimension, LengthSyntax::UnitsAndLists, base);
        else if (name.Equals("borderWidth"))
            bridge.borderWidth = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, base);
        else if (name.Equals("shadowWidth"))
            bridge.shadowWidth = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, base);
        else if (name.Equals("shadowOffsetX"))
            bridge.shadowOffsetX = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, base);
        else if (name.Equals("shadowOffsetY"))
            bridge.shadowOffsetY = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, base);
        else if (name.Equals("lineWidth"))
            bridge.line.width = ParseLength(value, 1, KMaximumDimension, LengthSyntax::UnitsAndLists, 0);
        else if (name.Equals("lineBorderWidth"))
            bridge.line.borderWidth = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, base);
        else if (name.Equals("endOpacity"))
            endOpacity = ParseOpacity(value);
        else if (name.Equals("endPath")) {
            endPath = value;
            hasEndPath = true;
        } else if (name.Equals("maxScale"))
            maxScale = value.ToInt32();
    }
    // The end icon is made after every attribute, so that it takes the border
    // paint and width wherever they stand among them.
    bridge.border.color.MultiplyAlpha(endOpacity);
    const double lineWidth = style.line.width;
    m_iconState->width = RoundHalfAway(lineWidth);
    if (DecisionScale() >= maxScale) {
        // Drawn as an ordinary line at this scale; the content does not apply.
        bridge = TBridgeStyle();
        // The ignored content includes the end tag that would clear the mode, so it is cleared
        // here. A validating compile reads on and reaches that tag.
        if (m_skipFalseSections)
            m_bridgeMode = BridgeMode::None;
        SkipContent();
        return;
    }
    if (hasEndPath) {
        double scale = lineWidth / KPathUnitsPerLineWidth;
        Paint none{Color(0), nullptr};
        bridge.endIcon = MakePathIcon(endPath, scale, none, bridge.border, scale > 0 ? bridge.borderWidth / scale : 0,
                                      PathMirror::Mirrored);
    }
}

// Works like StartBridge, with one mouth icon for both ends. The mouth paint is kept aside until
// all attributes are read, because the path icon takes its final colour and width.
void CStyleSheetHandler::StartTunnel(const Sax::MAttributes& attributes) {
    if (m_currentIndex < 0 || m_bridgeMode != BridgeMode::None || m_iconState)
        SemanticError();
    m_bridgeMode = BridgeMode::Tunnel;
    m_iconState = std::make_unique<TIconReadState>();
    m_iconState->slot = IconSlot::TunnelMouth;
    m_iconState->styleIndex = m_currentIndex;
    TDrawingStyle& style = CurrentStyle();
    TTunnelStyle& tunnel = style.tunnel;
    const double lineWidth = style.line.width;
    Paint mouth{Color(Color::OpaqueBlack), nullptr};
    int mouthOpacity = 255;
    // Without mouthWidth the mouth is as wide as the line.
    double mouthWidth = lineWidth;
    Text mouthPath;
    bool hasMouthPath = false;
    bool dashesGiven = false;
    int32_t maxScale = 2147483647;
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        Text value = attributes.Value(i);
        if (name.Equals("fade"))
            tunnel.fade = uint8_t(ParseOpacity(value));
        else if (name.Equals("fill"))
            tunnel.line.fill = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("border"))
            tunnel.line.border = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("mouth"))
            mouth = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("mouthOpacity"))
            mouthOpacity = ParseOpacity(value);
        else if (name.Equals("mouthWidth"))
            mouthWidth = ParseLength(value, 1, KMaximumDimension, LengthSyntax::UnitsAndLists, lineWidth);
        else if (name.Equals("dashArray"))
            dashesGiven |= ReadDashArray(value, tunnel.line.dashArray);
        else if (name.Equals("mouthPath")) {
            mouthPath = value;
            hasMouthPath = true;
        } else if (name.Equals("maxScale"))
            maxScale = value.ToInt32();
    }
    // The tunnel line is dashed in widths of the ordinary line.
    if (dashesGiven && lineWidth > 0)
        ScaleDashes(tunnel.line.dashArray, lineWidth);
    m_iconState->width = RoundHalfAway(mouthWidth);
    if (DecisionScale() >= maxScale) {
        // Falls back to the default tunnel style, dropping what was read or inherited.
        tunnel = TTunnelStyle();
        if (m_skipFalseSections)
            m_bridgeMode = BridgeMode::None;
        SkipContent();
        return;
    }
    if (hasMouthPath) {
        mouth.color.MultiplyAlpha(mouthOpacity);
        double scale = lineWidth / KPathUnitsPerLineWidth;
        Paint none{Color(0), nullptr};
        tunnel.line.startSymbol =
            MakePathIcon(mouthPath, scale, none, mouth, scale > 0 ? mouthWidth / scale : 0, PathMirror::None);
        tunnel.line.endSymbol = tunnel.line.startSymbol;
    }
}

// Also handles an icon element inside a symbol, bridge or tunnel: the state that element opened is
// kept, with its slot, and only the size is replaced. Outside a layer the icon only goes into the
// list for later references.
void CStyleSheetHandler::StartIcon(const Sax::MAttributes& attributes) {
    if (!m_iconState)
        m_iconState = std::make_unique<TIconReadState>();
    // These fields are read again in EndSvg and EndIcon, so values left by the icon before must be
    // cleared first.
    m_iconWidth = 0;
    m_iconHeight = 0;
    m_hotSpotX = String("50%");
    m_hotSpotY = String("50%");
    m_labelX = String("0");
    m_labelY = String("0");
    m_iconId = String();
    m_iconText = String();
    m_iconFont = FontSpec();
    TLengthParam fontParam = m_baseLength;
    fontParam.valueListsAccepted = true;
    fontParam.minimum = KMinimumFontSize;
    fontParam.maximum = KMaximumFontSize;
    ParseStyleAttribute(m_iconFont, attributes, fontParam);
    TDrawingStyle* style = m_currentIndex >= 0 ? &CurrentStyle() : nullptr;
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        Text value = attributes.Value(i);
        if (name.Equals("width"))
            m_iconWidth = RoundHalfAway(ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, 0));
        else if (name.Equals("height"))
            m_iconHeight = RoundHalfAway(ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, 0));
        else if (name.Equals("hotSpotX"))
            m_hotSpotX = String(value);
        else if (name.Equals("hotSpotY"))
            m_hotSpotY = String(value);
        else if (name.Equals("labelX"))
            m_labelX = String(value);
        else if (name.Equals("labelY"))
            m_labelY = String(value);
        else if (name.Equals("id"))
            m_iconId = String(value);
        else if (name.Equals("text")) {
            // The text goes to the style as well, besides the text icon EndIcon makes of it.
            m_iconText = String(value);
            if (style)
                style->text = String(value);
        } else if (!style)
            continue;
        else if (name.Equals("canOverlap"))
            style->iconCanOverlap |= IsYes(value);
        else if (name.Equals("canCombine"))
            style->iconCanCombine |= IsYes(value);
        else if (name.Equals("needsLabel"))
            style->iconNeedsLabel |= IsYes(value);
        else if (name.Equals("ref"))
            style->icon = FindIcon(value);
        else if (name.Equals("refAttrib"))
            style->iconReferenceAttribute = String(value);
        else if (name.Equals("color"))
            style->iconColor = ParseColorValue(value, m_style.paintServers);
        else if (name.Equals("colorAttrib"))
            style->iconColorAttribute = String(value);
        else if (name.Equals("angle")) {
            // An angle of 0 written in the sheet is stored as KIconAngleZero, which keeps it apart
            // from a field that still holds 0.
            double angle = value.ToDouble();
            style->iconAngle = angle == 0 ? TDrawingStyle::KIconAngleZero : angle;
        } else if (name.Equals("textAttrib"))
            style->textAttribute = String(value);
        else if (name.Equals("priority"))
            style->priority = value.ToInt32();
    }
    // Both are 0 unless given here, which lets StartSvg take the size from the svg element.
    m_iconState->width = m_iconWidth;
    m_iconState->height = m_iconHeight;
}

// Makes a text icon only when the element has a text or the entry has a text attribute; otherwise
// an icon set by an inline svg or a ref stays in place.
void CStyleSheetHandler::EndIcon() {
    TDrawingStyle* style = m_currentIndex >= 0 ? &CurrentStyle() : nullptr;
    if (m_iconText.Empty() && (!style || style->textAttribute.Empty()))
        return;
    Color color(m_iconFont.color);
    // Three sources in turn: the colour of the font, the icon colour of the entry, opaque black.
    // Alpha 0 counts as not given.
    if (color.Alpha() == 0 && style)
        color = style->iconColor;
    if (color.Alpha() == 0)
        color = Color(Color::OpaqueBlack);
    FontSpec font = m_iconFont;
    font.color = color.Word();
    auto icon = std::make_shared<CTextIcon>(m_iconText, Font(m_context.engine, font));
    icon->SetName(m_iconId);
    if (style)
        style->icon = icon;
    m_style.icons.push_back(icon);
}

void CStyleSheetHandler::StartSvg(const Sax::MAttributes& attributes) {
    if (!m_iconState)
        return;
    TIconReadState& state = *m_iconState;
    // The size of the enclosing element has precedence; the svg's own size is used only when
    // neither width nor height was given there.
    if (state.width <= 0 && state.height <= 0) {
        Text value;
        if (FindAttribute(attributes, "width", value))
            state.width = RoundHalfAway(ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, 0));
        if (FindAttribute(attributes, "height", value))
            state.height = RoundHalfAway(ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, 0));
    }
    state.start = ByteIndex();
    // From here to the matching end tag StartElement only counts svg elements; the drawing is read
    // from the source bytes in EndSvg.
    state.svgDepth = 1;
}

// Takes the state out of the member first, so an empty drawing or a failing icon leaves none
// behind.
void CStyleSheetHandler::EndSvg() {
    std::unique_ptr<TIconReadState> state = std::move(m_iconState);
    int64_t end = ByteIndex();
    if (state->start >= end || IsEmptyElement(m_source, state->start, end))
        return;
    // The stream spans the whole source, since start and end are offsets into it.
    MemoryInputStream stream(m_source.data(), m_source.size());
    auto icon = std::make_shared<CBitmapIcon>(m_context.engine, stream, state->start, end, state->width, state->height,
                                              m_hotSpotX, m_hotSpotY, m_labelX, m_labelY);
    icon->SetName(m_iconId);
    // IconTarget reads the member, so the state goes back for that one call.
    m_iconState = std::move(state);
    std::shared_ptr<CIcon>* target = IconTarget();
    m_iconState.reset();
    if (target)
        *target = icon;
    else if (m_currentIndex >= 0)
        CurrentStyle().icon = icon;
    // Listed even without an id, and also when it went to the discard slot.
    m_style.icons.push_back(icon);
}

// Inside defs a paint server is only listed, to be found by its name. Elsewhere in a layer it also
// becomes the fill of the current entry. The list takes a copy of the pointer first, as the move
// empties it.
void CStyleSheetHandler::AddPaintServer(std::shared_ptr<PaintServer> server) {
    m_style.paintServers.push_back(server);
    if (m_defsDepth == 0 && m_currentIndex >= 0)
        CurrentStyle().fill.server = std::move(server);
}

// Without attributes the lines are opaque black, 1 wide, 4 apart and at 45 degrees.
void CStyleSheetHandler::StartHachure(const Sax::MAttributes& attributes) {
    Color color(Color::OpaqueBlack);
    int opacity = 255;
    double width = 1;
    double interval = 4;
    double angle = 45;
    String id;
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        Text value = attributes.Value(i);
        if (name.Equals("color"))
            color = ParseColorValue(value, m_style.paintServers);
        else if (name.Equals("opacity"))
            opacity = ParseOpacity(value);
        else if (name.Equals("width"))
            width = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, 0);
        else if (name.Equals("interval"))
            interval = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, 0);
        else if (name.Equals("angle"))
            angle = ParseLength(value, 0, 360, LengthSyntax::UnitsAndLists, 0);
        else if (name.Equals("id"))
            id = String(value);
    }
    color.MultiplyAlpha(opacity);
    // The angle is read in degrees and passed on in radians, 45 as about 0.785.
    auto hachure = std::make_shared<CHachure>(color, width, interval, angle * KRadiansPerDegree);
    hachure->SetName(id);
    AddPaintServer(std::move(hachure));
}

// The icon must be known by now, as FindIcon looks only at icons already read.
void CStyleSheetHandler::StartPattern(const Sax::MAttributes& attributes) {
    std::shared_ptr<Bitmap> bitmap;
    String id;
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        Text value = attributes.Value(i);
        if (name.Equals("icon")) {
            std::shared_ptr<CIcon> icon = FindIcon(value);
            bitmap = icon ? icon->GetBitmap() : nullptr;
        } else if (name.Equals("id"))
            id = String(value);
    }
    // An unknown icon, or one that yields no bitmap, adds no pattern at all.
    if (!bitmap)
        return;
    auto pattern = std::make_shared<Pattern>(std::move(bitmap), Point(0, 0));
    pattern->SetName(id);
    AddPaintServer(std::move(pattern));
}

// Gradients do not nest. The definition stays open in m_gradient, where stop and range elements
// add to it, until EndGradient makes a paint server of it.
void CStyleSheetHandler::StartGradient(const Sax::MAttributes& attributes, GradientKind kind) {
    if (m_gradient)
        SemanticError();
    m_gradient = ReadGradientAttributes(attributes, kind);
}

void CStyleSheetHandler::EndGradient() {
    if (!m_gradient)
        return;
    // Moved out first, so that no gradient is left open if the paint server cannot be made.
    std::unique_ptr<GradientDef> definition = std::move(m_gradient);
    AddPaintServer(CreatePaintServer(*definition, m_baseLength, KGradientReferenceLength, KGradientReferenceLength,
                                     KGradientReferenceBox, KGradientReferenceBox, nullptr, nullptr));
}

// Returns one shared expression for equal fonts and formats. On a miss the text is compiled and
// added to the cache; a text that does not compile throws and is not cached.
std::shared_ptr<RpnExpression> CStyleSheetHandler::LabelExpression(const FontSpec& font, const MString& format) {
    for (const LabelExpressionCacheEntry& entry : m_state->labelExpressions) {
        if (SameFont(entry.font, font) && entry.format.Equals(format))
            return entry.expression;
    }
    auto expression = std::make_shared<RpnExpression>();
    m_state->currentFont = font;
    TLabelStyleContext context;
    context.baseTextStyle = font;
    if (const BlendStyle* blend = m_state->currentBlendStyle)
        context.blend = TLabelBlendColors{blend->main, blend->border, blend->text};
    context.lengthParam = m_baseLength;
    // The lists gathered so far are lent to the compiler and not started anew, so that the indices
    // it puts into the expression fit the fonts and boxes of the whole style.
    context.textStyles = std::move(m_state->fonts);
    context.boxStyles = std::move(m_state->boxStyles);
    // The lists go back to the state whether or not the text compiles.
    struct TGiveBack {
        TLabelStyleContext& context;
        TStyleCompileState& state;
        // Runs on the way out of the function, also when CompileTextExpression throws; without it
        // the styles gathered so far would be lost. It is declared after the context, so it is
        // destroyed while the context still exists.
        ~TGiveBack() {
            state.fonts = std::move(context.textStyles);
            state.boxStyles = std::move(context.boxStyles);
        }
    } giveBack{context, *m_state};
    CompileTextExpression(context, format, *expression);
    m_state->labelExpressions.push_back(LabelExpressionCacheEntry{font, String(format), expression});
    return expression;
}

// Works in three steps: choose the label the element writes to, read the font and then the
// attributes, and last decide by scale and font size whether it is drawn. The font comes first
// since em lengths need its size.
void CStyleSheetHandler::ReadLabelStyle(const Sax::MAttributes& attributes, bool extraLabel) {
    if (m_currentIndex < 0)
        SemanticError();
    TDrawingStyle& style = CurrentStyle();
    TLabelStyle& objectLabel = style.label;
    // Outside any condition the layer uses level 1, which StartLayer resets; the first condition
    // takes its limits from there.
    TConditionLevel& level = m_levels[m_topLevel > 0 ? m_topLevel : 1];
    // Copies for a label on a bridge or tunnel, which starts from the limits of the level without
    // changing them.
    int32_t ownMinimum = extraLabel ? level.extraLabelMinimumScale : level.labelMinimumScale;
    int32_t ownMaximum = extraLabel ? level.extraLabelMaximumScale : level.labelMaximumScale;
    int32_t* minimumScale = &ownMinimum;
    int32_t* maximumScale = &ownMaximum;
    TLabelStyle* target = nullptr;
    if (m_bridgeMode != BridgeMode::None) {
        std::shared_ptr<TLabelStyle>& slot =
            m_bridgeMode == BridgeMode::Bridge ? style.bridge.label : style.tunnel.label;
        if (!extraLabel) {
            // Starts as a copy of the object's label, so the element need only give what differs
            // on the bridge or in the tunnel.
            slot = std::make_shared<TLabelStyle>(objectLabel);
            target = slot.get();
        } else {
            // Based on the object's extra label when there is one. It hangs below the label of the
            // bridge or tunnel, or takes its place when none was given.
            auto extra = objectLabel.extraLabel ? std::make_shared<TLabelStyle>(*objectLabel.extraLabel)
                                                : std::make_shared<TLabelStyle>();
            target = extra.get();
            (slot ? slot->extraLabel : slot) = std::move(extra);
        }
    } else if (!extraLabel && !level.labelGiven) {
        // The first label of a level changes the inherited label in place, and its scale limits
        // are stored for the conditions nested below.
        target = &objectLabel;
        minimumScale = &level.labelMinimumScale;
        maximumScale = &level.labelMaximumScale;
    } else {
        // An extraLabel, or a second label at the same level, starts from default values and
        // replaces an earlier extra label.
        objectLabel.extraLabel = std::make_shared<TLabelStyle>();
        target = objectLabel.extraLabel.get();
        minimumScale = &level.extraLabelMinimumScale;
        maximumScale = &level.extraLabelMaximumScale;
    }
    TLabelStyle& label = *target;
    label.enabled = true;
    if (!extraLabel)
        level.labelGiven = true;

    const double lineWidth = style.line.width;
    TLengthParam fontParam = m_baseLength;
    fontParam.valueListsAccepted = true;
    // Without a line width a percentage has no base.
    fontParam.percentagesAccepted = lineWidth != 0;
    fontParam.percentageBase = lineWidth;
    fontParam.minimum = KMinimumFontSize;
    fontParam.maximum = KMaximumFontSize;
    ParseStyleAttribute(label.font, attributes, fontParam);
    // Set after the font and before the loop, so that 1em is the size of this label's font: for 12
    // pixels, em is 12 and ex is 3.
    m_baseLength.emSize = label.font.size;
    m_baseLength.exSize = label.font.size / 4;
    const double em = m_baseLength.emSize;

    String format;
    bool baselineGiven = false;
    LabelCase textCase = LabelCase::Unchanged;
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        Text value = attributes.Value(i);
        if (name.Equals("color"))
            label.color = ParseColorValue(value, m_style.paintServers);
        else if (name.Equals("triangleColor"))
            label.triangleColor = ParseColorValue(value, m_style.paintServers);
        else if (name.Equals("triangleSize"))
            label.triangleSize =
                RoundHalfAway(ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, em));
        else if (name.Equals("glow"))
            label.glowColor = ParseColorValue(value, m_style.paintServers);
        else if (name.Equals("minScale"))
            *minimumScale = value.ToInt32();
        else if (name.Equals("maxScale"))
            *maximumScale = value.ToInt32();
        else if (name.Equals("minPolygonSize"))
            label.minimumPolygonSize =
                RoundHalfAway(ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, 0));
        else if (name.Equals("maxPolygonLabelLength"))
            label.maximumPolygonLabelLength = PlainNumber(value, 0, KMaximumDimension);
        else if (name.Equals("maxPolygonLabelExtra"))
            label.maximumPolygonLabelExtra = PlainNumber(value, 0, KMaximumDimension);
        else if (name.Equals("opacity"))
            label.color.MultiplyAlpha(ParseOpacity(value));
        else if (name.Equals("position"))
            ReadName(value, KPositions, label.position);
        else if (name.Equals("iconLabelOffsetX"))
            label.iconLabelOffsetX = RoundHalfAway(
                ParseLength(value, -KMaximumDimension, KMaximumDimension, LengthSyntax::UnitsAndLists, 0));
        else if (name.Equals("iconLabelOffsetY"))
            label.iconLabelOffsetY = RoundHalfAway(
                ParseLength(value, -KMaximumDimension, KMaximumDimension, LengthSyntax::UnitsAndLists, 0));
        else if (name.Equals("case")) {
            for (const TCaseName& entry : KCases) {
                if (value.Equals(entry.name)) {
                    label.letterCase = entry.drawn;
                    textCase = entry.text;
                }
            }
        } else if (name.Equals("shaping")) {
            if (value.Equals("none"))
                label.shaping = 0;
            else {
                // Every value but none turns shaping on; an unknown one keeps the direction the
                // label had.
                label.shaping = 1;
                ReadName(value, KShapingDirections, label.shapingDirection);
            }
        } else if (name.Equals("baselineOffset"))
            label.baselineOffset =
                ParseLength(value, -KMaximumDimension, KMaximumDimension, LengthSyntax::UnitsAndLists, lineWidth);
        else if (name.Equals("baseline")) {
            baselineGiven = true;
            ReadName(value, KBaselines, label.baseline);
        } else if (name.Equals("labelFormat") || name.Equals("labelAttrib"))
            format = String(value);
        else if (name.Equals("priority"))
            style.priority = value.ToInt32();
        else if (name.Equals("letter-spacing"))
            label.letterSpacing =
                ParseLength(value, -KMaximumDimension, KMaximumDimension, LengthSyntax::UnitsAndLists, em);
        else if (name.Equals("word-spacing"))
            label.wordSpacing =
                ParseLength(value, -KMaximumDimension, KMaximumDimension, LengthSyntax::UnitsAndLists, em);
        else if (name.Equals("copy-fit"))
            label.copyFit = value.Equals("yes") ? KCopyFitYes : PlainNumber(value, 0, KMaximumDimension);
        else if (name.Equals("duplicate"))
            label.duplicate = RoundHalfAway(ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, 0));
        else if (name.Equals("abbreviate") || name.Equals("wrap")) {
            const uint32_t bit = name.Equals("abbreviate") ? Abbreviate : Wrap;
            // Any value but yes and no leaves the bit as inherited.
            if (value.Equals("yes"))
                label.flags |= bit;
            else if (value.Equals("no"))
                label.flags &= ~bit;
        } else if (name.Equals("glowWidth"))
            label.glowWidth = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, em);
        else if (name.Equals("glowOffsetX"))
            label.glowOffsetX =
                ParseLength(value, -KMaximumDimension, KMaximumDimension, LengthSyntax::UnitsAndLists, em);
        else if (name.Equals("glowOffsetY"))
            label.glowOffsetY =
                ParseLength(value, -KMaximumDimension, KMaximumDimension, LengthSyntax::UnitsAndLists, em);
        else if (name.Equals("wrapWidth"))
            label.wrapWidth = ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, em);
        else if (name.Equals("wrapLines"))
            label.wrapLines = value.ToInt32();
        else if (name.Equals("align"))
            ReadName(value, KAligns, label.align);
        else if (name.Equals("leading"))
            label.leading = RoundHalfAway(
                ParseLength(value, -KMaximumDimension, KMaximumDimension, LengthSyntax::UnitsAndLists, em));
        else if (name.Equals("allowOtherLabels")) {
            if (value.Equals("yes"))
                label.allowOtherLabels = true;
            else if (value.Equals("no"))
                label.allowOtherLabels = false;
        } else if (name.Equals("once")) {
            if (value.Equals("yes"))
                label.once = TLabelStyle::KOnceYes;
            else if (value.Equals("no"))
                label.once = 0;
            else
                label.once = RoundHalfAway(ParseLength(value, 0, KMaximumDimension, LengthSyntax::UnitsAndLists, 0));
        } else if (name.Equals("colorAttrib"))
            label.colorAttribute = String(value);
        else if (name.Equals("enable")) {
            if (value.Equals("yes"))
                label.enabled = true;
            else if (value.Equals("no"))
                label.enabled = false;
        }
    }

    const double scale = DecisionScale();
    // The range takes in its minimum but not its maximum: with 5000 and 20000 a scale of 5000
    // shows the label and 20000 does not. Limits not given on this element are those of the level,
    // possibly inherited from an enclosing condition.
    if (scale < *minimumScale || scale >= *maximumScale || label.font.size < KMinimumLabelFontSize) {
        label.enabled = false;
    } else {
        // A label with enable="no" comes here too: its expression is compiled, but enabled stays
        // false.
        style.hasLabel = true;
        label.expression = LabelExpression(label.font, format.Empty() ? m_style.defaultLabelFormat : format);
    }
    // Derived only when the baseline attribute is absent, from the position and the case of the
    // text. Text made or assumed upper case sits on the alphabetic baseline above a path and is
    // centred by its capitals elsewhere.
    if (!baselineGiven) {
        const bool above = label.position == LabelPosition::AbovePath;
        if (textCase == LabelCase::Upper)
            label.baseline = above ? LabelBaseline::Alphabetic : LabelBaseline::CentralCaps;
        else
            label.baseline = above ? LabelBaseline::TextAfterEdge : LabelBaseline::Central;
    }
}

// The values go into the shared style, so a later sheet that gives the same attribute overrides an
// earlier one.
void CStyleSheetHandler::StartRoot(const Sax::MAttributes& attributes) {
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        Text value = attributes.Value(i);
        if (name.Equals("border"))
            m_style.borderPaint = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("background"))
            m_style.backgroundPaint = ParsePaint(value, &m_style.paintServers, nullptr);
        else if (name.Equals("labelFormat") || name.Equals("labelAttrib"))
            m_style.defaultLabelFormat = String(value);
    }
}

// Opens a layer with its default entry, which becomes the current one at index 0. Elements before
// the first condition change that entry, and the conditions then copy it.
void CStyleSheetHandler::StartLayer(const Sax::MAttributes& attributes) {
    if (m_layer)
        SemanticError();
    m_layer = std::make_unique<CLayerStyle>();
    m_currentIndex = 0;
    m_enableDefault = false;
    m_topLevel = 0;
    m_levels[1] = TConditionLevel();
    for (int i = 0; i < attributes.Count(); ++i) {
        Text name = attributes.QName(i);
        Text value = attributes.Value(i);
        if (name.Equals("name"))
            m_layer->name = String(value);
        else if (name.Equals("road") && IsYes(value)) {
            // Set on entry 0 before any condition is read, so the copies made by StartCondition
            // inherit it.
            m_layer->styles[0].style.label.pathLabelFactor = 0.5f;
            // The layer is not in the list yet; the size is the position EndLayer will give it.
            if (m_style.splitIndex == -1)
                m_style.splitIndex = int32_t(m_style.layers.size());
        } else if (name.Equals("enableDefault") && IsYes(value))
            m_enableDefault = true;
    }
    // A layer on its own gets a new number, layers in a group share the one StartLayerGroup took.
    // After number 4, two grouped layers both get 5 and a single one after them 6.
    if (!m_inLayerGroup)
        ++m_groupCounter;
    m_layer->group = m_groupCounter;
    // Points into the context's list, or is null; LabelExpression reads it while the layer is open
    // and EndLayer clears it.
    m_state->currentBlendStyle = FindBlendStyle(m_context.blendStyles, m_layer->name);
}

void CStyleSheetHandler::StartLayerGroup() {
    if (m_inLayerGroup)
        SemanticError();
    m_inLayerGroup = true;
    ++m_groupCounter;
}

// Finish must come before the layer is handed over: it drops the entries that never match and
// renumbers the rest, and may compile conditions again, for which it needs ConditionLength.
void CStyleSheetHandler::EndLayer() {
    if (!m_layer)
        SemanticError();
    m_layer->Finish([this](const MString& text, size_t& unitsUsed) { return ConditionLength(text, unitsUsed); });
    m_style.layers.push_back(std::shared_ptr<CLayerStyle>(std::move(m_layer)));
    // Marks that no layer is open; elements that need an entry then fail their test of the index.
    m_currentIndex = -1;
    m_state->currentBlendStyle = nullptr;
}

// When a stratum ends with a label layer, its mark replaces the one the label layer has just set.
// Before the first layer there is nothing to mark.
void CStyleSheetHandler::MarkLastLayer(uint32_t type) {
    if (!m_style.layers.empty())
        m_style.layers.back()->type = LayerStyleType(type);
}

// Adds an entry that starts as a copy of the current one and makes it current, so that a condition
// inherits from the one around it.
void CStyleSheetHandler::StartCondition(const Sax::MAttributes& attributes) {
    if (!m_layer)
        SemanticError();
    const Text* expression = nullptr;
    Text value;
    for (int i = 0; i < attributes.Count() && !expression; ++i) {
        Text name = attributes.QName(i);
        if (name.Equals("test"))
            SemanticError();
        if (name.Equals("exp")) {
            value = attributes.Value(i);
            expression = &value;
        }
    }
    if (!expression)
        SemanticError();
    // Bounds m_topLevel, which is raised below and then used as an index into m_levels.
    if (m_topLevel >= KMaximumConditionDepth)
        throw Result(Result::ConditionsTooDeep);
    std::vector<TConditionalStyle>& styles = m_layer->styles;
    // The first condition turns the default entry into one that never matches; Finish then removes
    // it, which shifts the others down by one and makes it renumber them. With enableDefault the
    // entry stays always true.
    if (styles.size() == 1 && !m_enableDefault)
        styles[0].condition = MapDataCondition::Constant(false, 0, 0);
    const auto position = int32_t(styles.size());
    // The level passed on is the depth before this condition is entered: 0 for an outermost one, 1
    // for one inside it.
    MapDataCondition condition(*expression, position, m_topLevel, [this](const MString& text, size_t& unitsUsed) {
        return ConditionLength(text, unitsUsed);
    });
    // Copied out before the vector grows, as the entry it comes from may move.
    TDrawingStyle style = styles[size_t(m_currentIndex)].style;
    styles.push_back(TConditionalStyle{std::move(condition), std::move(style), String(*expression)});
    m_currentIndex = position;
    // The new level inherits the scale limits of labels, but not the mark that a label was given:
    // the first label inside changes the copied label instead of adding an extra one.
    TConditionLevel level = m_levels[m_topLevel > 0 ? m_topLevel : 1];
    level.index = position;
    level.labelGiven = false;
    m_levels[++m_topLevel] = level;
}

// The entry stays in the layer; only the current index goes back, to the enclosing condition's
// entry or to entry 0.
void CStyleSheetHandler::EndCondition() {
    if (m_topLevel < 1 || !m_layer)
        SemanticError();
    --m_topLevel;
    m_currentIndex = m_topLevel > 0 ? m_levels[m_topLevel].index : 0;
}

// Turns a length on the display into metres on the ground. At a resolution of 0.5 and a scale of
// 10000, 20 pixels are 10 points, 10 / 2834.65 = 0.003528 metres on the display and 35.28 metres
// on the ground.
double CStyleSheetHandler::ConditionLength(const MString& text, size_t& unitsUsed) {
    TLengthParam param = m_baseLength;
    param.valueListsAccepted = true;
    param.minimum = -KConditionLengthLimit;
    param.maximum = KConditionLengthLimit;
    double pixels = ParseSvgLength(param, text, &unitsUsed);
    return pixels / param.pointsFactor / TStyleSheetContext::KPointsPerMetre * DecisionScale();
}

// The 1 stands for the section just opened, whose end tag brings it back to 0. A validating
// compile reads the section instead.
void CStyleSheetHandler::SkipSection() {
    if (m_skipFalseSections)
        m_skipDepth = 1;
}

// Without an exp attribute the section is read as if it were true.
void CStyleSheetHandler::StartIf(const Sax::MAttributes& attributes) {
    Text text;
    if (!FindAttribute(attributes, "exp", text))
        return;
    // The evaluator takes a pointer it could write through, so it gets a copy and the context
    // stays as it is.
    VariableDictionary variables = m_context.variables;
    CExpressionEvaluator evaluator(&variables);
    if (!evaluator.EvaluateBoolean(text))
        SkipSection();
}

// The section is read when the scale is at least the minimum and below the maximum. A missing
// minimum counts as 0 and a missing maximum as 2147483647.
void CStyleSheetHandler::StartScaleRange(const Sax::MAttributes& attributes, bool zoom) {
    double minimum = 0;
    double maximum = 2147483647;
    Text value;
    if (zoom) {
        auto scaleOfZoom = [this](const MString& text) {
            return double(
                RoundHalfAway(WebMercatorScaleFromZoom(text.ToDouble(), KStyleZoomTileSize, m_context.resolution)));
        };
        // Zoom and scale run against each other: the largest zoom gives the smallest scale
        // denominator, so max sets the minimum and min the maximum.
        if (FindAttribute(attributes, "max", value))
            minimum = scaleOfZoom(value);
        if (FindAttribute(attributes, "min", value))
            maximum = scaleOfZoom(value);
    } else {
        if (FindAttribute(attributes, "min", value))
            minimum = value.ToInt32();
        if (FindAttribute(attributes, "max", value))
            maximum = value.ToInt32();
    }
    double scale = DecisionScale();
    if (scale < minimum || scale >= maximum)
        SkipSection();
}

// A def without an id is dropped; one without a string defines an empty text. AddDefinition keeps
// the first text of an id, so a later def with the same id has no effect.
void CStyleSheetHandler::StartDef(const Sax::MAttributes& attributes) {
    Text id;
    Text text;
    if (!FindAttribute(attributes, "id", id) || id.Empty())
        return;
    FindAttribute(attributes, "string", text);
    m_style.AddDefinition(id, text);
}

// The same element name both defines and uses a macro: inside defs it starts a recording,
// elsewhere it replays one.
void CStyleSheetHandler::StartMacro(const Sax::MAttributes& attributes) {
    if (m_defsDepth == 0) {
        ReplayMacro(attributes);
        return;
    }
    Text id;
    if (!FindAttribute(attributes, "id", id))
        SemanticError();
    // The start is the byte where the start tag begins, so the body contains that tag, which
    // CMacroInterpreter later swallows. End and body are filled in at the end tag.
    m_macros.push_back(TMacro{String(id), ByteIndex(), 0, {}});
    m_macroRecordingDepth = 1;
}

// Parses the recorded text with a reader of its own and sends the elements back through this
// handler, so they act as if written at the place of the reference. Each macro with the wanted id
// is replayed, in order of definition.
void CStyleSheetHandler::ReplayMacro(const Sax::MAttributes& attributes) {
    Text reference;
    if (!FindAttribute(attributes, "ref", reference))
        SemanticError();
    bool found = false;
    // By index: a replayed body may define further macros.
    for (size_t index = 0; index < m_macros.size(); ++index) {
        if (!m_macros[index].id.Equals(reference))
            continue;
        found = true;
        // The depth stops a macro that refers to itself, the count stops macros that multiply one
        // another without great depth.
        if (m_replayDepth >= KMaximumReplayDepth || m_replays >= KMaximumReplays)
            throw Result(Result::XmlErrorBase);
        ++m_replays;
        std::string buffer = m_macros[index].body + "</macro>";
        // Each buffer is tested against what is left before it is added, so the total stays within
        // the limit and the subtraction does not wrap around.
        if (buffer.size() > KMaximumReplayedBytes - m_replayedBytes)
            throw Result(Result::XmlErrorBase);
        // With one attribute there is only ref and nothing to substitute.
        if (attributes.Count() > 1)
            SubstituteParameters(buffer, attributes, KMaximumReplayedBytes - m_replayedBytes);
        m_replayedBytes += buffer.size();
        Sax::CXmlReader reader;
        reader.SetFeature(Sax::Feature::ForeignDtd, true);
        reader.SetDtdText(m_entityText->c_str());
        CMacroInterpreter interpreter(*this);
        reader.SetContentHandler(&interpreter);
        MemoryInputStream stream(buffer.data(), buffer.size());
        // The reader and text of the sheet come back however the replay ends.
        struct TRestore {
            CStyleSheetHandler& handler;
            Sax::CXmlReader* reader;
            std::string_view source;
            ~TRestore() {
                // Also runs when the parse throws. The buffer is declared earlier and so still
                // exists while the view of it is replaced here.
                handler.m_reader = reader;
                handler.m_source = source;
                --handler.m_replayDepth;
            }
        } restore{*this, m_reader, m_source};
        ++m_replayDepth;
        m_reader = &reader;
        // Byte indices now count in the buffer, so a macro or svg inside the body is cut from the
        // right text.
        m_source = buffer;
        reader.Parse(stream);
    }
    if (!found)
        SemanticError();
}

// Turns a value in one of the sheets' own units into the number the length stands for, in place.
// Anything but the three forms handled below throws.
void CStyleSheetHandler::Convert(const MString& unit, double& value) {
    if (unit.Equals("m")) {
        // Pixels per metre at the context's scale: with a resolution of 0.5 and a scale of 10000
        // the factor is 0.5669, so 10 metres become 5.669 pixels.
        value *= m_metresFactor;
        return;
    }
    if (unit.Equals("ft-height")) {
        // The height becomes an index from 1 to 255, returned as a fraction of 255. 5000 feet give
        // 50 + 15 = 65 and 20000 feet 100 + 105 = 205. Both formulas give 195 around 18100, so the
        // steps join without a jump.
        int32_t feet = RoundHalfAway(value);
        int32_t index = feet < 18100 ? feet / 100 + 15 : feet / 200 + 105;
        value = std::clamp(index, 1, 255) / 255.0;
        return;
    }
    if (unit.Length() < 2 || unit[0] != u'm' || unit[1] != u'@')
        throw Result(Result::XmlErrorBase);
    // "m@" s1 "_" b "m@" s2: from value metres at s1 to b metres at s2.
    size_t used = 0;
    Text rest = unit.Mid(2, unit.Length() - 2);
    double s1 = rest.ToDouble(&used);
    // A number has to be read and '_' must follow it; the length test comes before the character
    // is looked at.
    if (used == 0 || used >= rest.Length() || rest[used] != u'_')
        throw Result(Result::XmlErrorBase);
    rest = rest.Mid(used + 1, rest.Length() - used - 1);
    double b = rest.ToDouble(&used);
    // The 2 is for the characters 'm' and '@', which must both be there before they are compared.
    if (used == 0 || used + 2 > rest.Length() || rest[used] != u'm' || rest[used + 1] != u'@')
        throw Result(Result::XmlErrorBase);
    rest = rest.Mid(used + 2, rest.Length() - used - 2);
    double s2 = rest.ToDouble(&used);
    // Nothing may follow the last number, and both scales must be above 0 for the logarithms.
    if (used == 0 || used != rest.Length() || s1 <= 0 || s2 <= 0)
        throw Result(Result::XmlErrorBase);
    double span = std::log(s2) - std::log(s1);
    // Equal scales leave nothing to interpolate over and would divide by zero.
    if (span == 0)
        throw Result(Result::DivideByZero);
    // The position between the scales is logarithmic and held between 0 and 1, so the end values
    // hold outside them. With 10 metres at 5000 and 40 metres at 20000, a scale of 10000 gives t =
    // 0.5 and 25 metres.
    double t = std::clamp((std::log(m_context.scale) - std::log(s1)) / span, 0.0, 1.0);
    double metres = (b - value) * t + value;
    // At a factor of 0.5669 those 25 metres are 14.17 pixels, cut to 14.
    value = std::trunc(std::clamp(metres * m_metresFactor, -KInterpolatedLimit, KInterpolatedLimit));
}

int CStyleSheetHandler::ParseOpacity(const MString& text) { return ZandrivelCore::ParseOpacity(text); }

// Works on a copy of the base set, so limits and percentage base do not leak into the next length.
// A base of 0 turns percentages off; this is also what a caller gets that passes a line width of
// 0.
double CStyleSheetHandler::ParseLength(const MString& text, double minimum, double maximum, LengthSyntax syntax,
                                       double percentageBase) {
    TLengthParam param = m_baseLength;
    param.unitsAccepted = syntax == LengthSyntax::UnitsAndLists;
    param.valueListsAccepted = syntax == LengthSyntax::UnitsAndLists;
    param.percentagesAccepted = percentageBase != 0;
    param.percentageBase = percentageBase;
    param.minimum = minimum;
    param.maximum = maximum;
    return ParseSvgLength(param, text);
}

} // namespace ZandrivelCore
