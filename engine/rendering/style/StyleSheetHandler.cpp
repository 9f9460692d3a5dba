#include "rendering/style/StyleSheetHandler.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/xml/XmlReader.h"
#include "geometry/shapes/Point.h"
#include "graphics/svg/LengthParam.h"
#include "graphics/svg/SvgPaint.h"
#include "mapdata/db/TileCoord.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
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

constexpr int32_t KTileSize = 256;
// Limits of condition lengths and of scale-interpolated dimensions.
constexpr double KConditionLengthLimit = 1e8;
constexpr double KInterpolatedLimit = 32767;

// Elements that later style readers fill in; until then they are read past with their content.
constexpr const char* KStyleElements[] = {"shape",     "line",        "highlight",      "bridge",
                                          "tunnel",    "oneWayArrow", "repeatedSymbol", "startSymbol",
                                          "endSymbol", "label",       "extraLabel"};
constexpr const char* KIconElements[] = {"icon",           "svg",          "hachure", "pattern", "linearGradient",
                                         "radialGradient", "rampGradient", "stop",    "range"};

bool IsOneOf(const MString& name, const auto& list) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* entry) { return name.Equals(entry); });
}

[[noreturn]] void SemanticError() { throw Result(Result::Corrupt); }

bool IsYes(const MString& value) { return value.Equals("yes") || value.Equals("true"); }

const Text* FindAttribute(const Sax::MAttributes& attributes, const char* name, Text& value) {
    for (int i = 0; i < attributes.Count(); ++i) {
        if (attributes.QName(i).Equals(name)) {
            value = attributes.Value(i);
            return &value;
        }
    }
    return nullptr;
}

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
        if (name.Equals("ref"))
            continue;
        for (int i = 0; i < attributes.Count(); ++i) {
            if (attributes.QName(i).Equals(name)) {
                std::string value = attributes.Value(i).ToUtf8();
                if (body.size() - (close + 1 - open) + value.size() > limit)
                    throw Result(Result::XmlErrorBase);
                body.replace(open, close + 1 - open, value);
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
        if (!m_started) {
            m_started = true;
            return;
        }
        m_handler.StartElement(uri, localName, qName, attributes);
    }
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override {
        m_handler.EndElement(uri, localName, qName);
    }

private:
    CStyleSheetHandler& m_handler;
    bool m_started = false;
};

} // namespace

void AppendEntityDeclarations(const VariableDictionary& variables, std::string& text) {
    for (const auto& [name, value] : variables.Entries()) {
        std::string utf8Name = name.ToUtf8();
        if (!IsXmlName(utf8Name))
            continue;
        text += "<!ENTITY ";
        text += utf8Name;
        text += " \"";
        // '&' and '<' are escaped twice: the declaration expands the outer
        // reference, and the replacement text is parsed again where it is used.
        for (char c : value.ToUtf8()) {
            switch (c) {
                case '&':
                    text += "&#38;#38;";
                    break;
                case '<':
                    text += "&#38;#60;";
                    break;
                case '%':
                    text += "&#37;";
                    break;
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

Color ParseColorValue(const MString& text, const std::vector<std::shared_ptr<PaintServer>>& paintServers) {
    return ParsePaint(text, &paintServers, nullptr).color;
}

CStyleSheetHandler::CStyleSheetHandler(CMapStyle& style, const TStyleSheetContext& context, std::string_view sheetText,
                                       TStyleCompileState* state)
    : m_style(style), m_context(context), m_ownState(state ? nullptr : std::make_unique<TStyleCompileState>()),
      m_state(state ? state : m_ownState.get()), m_source(sheetText), m_skipFalseSections(!context.validateAll),
      m_metresFactor(1 / (context.resolution / TStyleSheetContext::KPointsPerMetre * context.scale)) {
    m_baseLength.pointsFactor = 1 / context.resolution;
    m_baseLength.unitConverter = this;
    m_state->pixelsPerPoint = m_baseLength.pointsFactor;
}

CStyleSheetHandler::~CStyleSheetHandler() = default;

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

int64_t CStyleSheetHandler::ByteIndex() const { return m_reader->ByteIndex(); }

double CStyleSheetHandler::DecisionScale() const noexcept {
    return m_context.styleScale > 0 ? m_context.styleScale : m_context.scale;
}

void CStyleSheetHandler::StartElement(const Text&, const Text&, const Text& qName, const Sax::MAttributes& attributes) {
    if (m_macroRecordingDepth > 0) {
        if (qName.Equals("macro"))
            ++m_macroRecordingDepth;
        return;
    }
    if (m_ignoreDepth > 0) {
        ++m_ignoreDepth;
        return;
    }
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
    else if (IsOneOf(qName, KStyleElements)) {
        if (m_currentIndex < 0)
            SemanticError();
        m_ignoreDepth = 1;
    } else if (IsOneOf(qName, KIconElements))
        m_ignoreDepth = 1;
    else
        SemanticError();
}

void CStyleSheetHandler::EndElement(const Text&, const Text&, const Text& qName) {
    if (m_macroRecordingDepth > 0) {
        if (!qName.Equals("macro") || --m_macroRecordingDepth > 0)
            return;
        TMacro& macro = m_macros.back();
        macro.end = ByteIndex();
        if (macro.start < 0 || macro.end < macro.start || size_t(macro.end) > m_source.size())
            throw Result(Result::EndOfData);
        macro.body.assign(m_source.substr(size_t(macro.start), size_t(macro.end - macro.start)));
        return;
    }
    if (m_ignoreDepth > 0) {
        --m_ignoreDepth;
        return;
    }
    if (m_skipDepth > 0) {
        if (qName.Equals("if") || qName.Equals("scale") || qName.Equals("zoom"))
            --m_skipDepth;
        return;
    }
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
    else if (qName.Equals("defs")) {
        if (m_defsDepth > 0 && --m_defsDepth == 0)
            m_macroRecordingDepth = 0;
    }
}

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
            m_layer->styles[0].style.label.pathLabelFactor = 0.5f;
            if (m_style.splitIndex == -1)
                m_style.splitIndex = int32_t(m_style.layers.size());
        } else if (name.Equals("enableDefault") && IsYes(value))
            m_enableDefault = true;
    }
    if (!m_inLayerGroup)
        ++m_groupCounter;
    m_layer->group = m_groupCounter;
    m_state->currentBlendStyle = FindBlendStyle(m_context.blendStyles, m_layer->name);
}

void CStyleSheetHandler::StartLayerGroup() {
    if (m_inLayerGroup)
        SemanticError();
    m_inLayerGroup = true;
    ++m_groupCounter;
}

void CStyleSheetHandler::EndLayer() {
    if (!m_layer)
        SemanticError();
    m_layer->Finish([this](const MString& text, size_t& unitsUsed) { return ConditionLength(text, unitsUsed); });
    m_style.layers.push_back(std::shared_ptr<CLayerStyle>(std::move(m_layer)));
    m_currentIndex = -1;
    m_state->currentBlendStyle = nullptr;
}

void CStyleSheetHandler::MarkLastLayer(uint32_t type) {
    if (!m_style.layers.empty())
        m_style.layers.back()->type = LayerStyleType(type);
}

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
    if (m_topLevel >= KMaximumConditionDepth)
        throw Result(Result::ConditionsTooDeep);
    std::vector<TConditionalStyle>& styles = m_layer->styles;
    if (styles.size() == 1 && !m_enableDefault)
        styles[0].condition = MapDataCondition::Constant(false, 0, 0);
    const auto position = int32_t(styles.size());
    MapDataCondition condition(*expression, position, m_topLevel, [this](const MString& text, size_t& unitsUsed) {
        return ConditionLength(text, unitsUsed);
    });
    TDrawingStyle style = styles[size_t(m_currentIndex)].style;
    styles.push_back(TConditionalStyle{std::move(condition), std::move(style), String(*expression)});
    m_currentIndex = position;
    TConditionLevel level = m_levels[m_topLevel > 0 ? m_topLevel : 1];
    level.index = position;
    level.labelGiven = false;
    m_levels[++m_topLevel] = level;
}

void CStyleSheetHandler::EndCondition() {
    if (m_topLevel < 1 || !m_layer)
        SemanticError();
    --m_topLevel;
    m_currentIndex = m_topLevel > 0 ? m_levels[m_topLevel].index : 0;
}

double CStyleSheetHandler::ConditionLength(const MString& text, size_t& unitsUsed) {
    TLengthParam param = m_baseLength;
    param.valueListsAccepted = true;
    param.minimum = -KConditionLengthLimit;
    param.maximum = KConditionLengthLimit;
    double pixels = ParseSvgLength(param, text, &unitsUsed);
    return pixels / param.pointsFactor / TStyleSheetContext::KPointsPerMetre * DecisionScale();
}

void CStyleSheetHandler::SkipSection() {
    if (m_skipFalseSections)
        m_skipDepth = 1;
}

void CStyleSheetHandler::StartIf(const Sax::MAttributes& attributes) {
    Text text;
    if (!FindAttribute(attributes, "exp", text))
        return;
    VariableDictionary variables = m_context.variables;
    CExpressionEvaluator evaluator(&variables);
    if (!evaluator.EvaluateBoolean(text))
        SkipSection();
}

void CStyleSheetHandler::StartScaleRange(const Sax::MAttributes& attributes, bool zoom) {
    double minimum = 0;
    double maximum = 2147483647;
    Text value;
    if (zoom) {
        auto scaleOfZoom = [this](const MString& text) {
            return double(RoundHalfAway(WebMercatorScaleFromZoom(text.ToDouble(), KTileSize, m_context.resolution)));
        };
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

void CStyleSheetHandler::StartDef(const Sax::MAttributes& attributes) {
    Text id;
    Text text;
    if (!FindAttribute(attributes, "id", id) || id.Empty())
        return;
    FindAttribute(attributes, "string", text);
    m_style.AddDefinition(id, text);
}

void CStyleSheetHandler::StartMacro(const Sax::MAttributes& attributes) {
    if (m_defsDepth == 0) {
        ReplayMacro(attributes);
        return;
    }
    Text id;
    if (!FindAttribute(attributes, "id", id))
        SemanticError();
    m_macros.push_back(TMacro{String(id), ByteIndex(), 0, {}});
    m_macroRecordingDepth = 1;
}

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
        if (m_replayDepth >= KMaximumReplayDepth || m_replays >= KMaximumReplays)
            throw Result(Result::XmlErrorBase);
        ++m_replays;
        std::string buffer = m_macros[index].body + "</macro>";
        if (buffer.size() > KMaximumReplayedBytes - m_replayedBytes)
            throw Result(Result::XmlErrorBase);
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
                handler.m_reader = reader;
                handler.m_source = source;
                --handler.m_replayDepth;
            }
        } restore{*this, m_reader, m_source};
        ++m_replayDepth;
        m_reader = &reader;
        m_source = buffer;
        reader.Parse(stream);
    }
    if (!found)
        SemanticError();
}

void CStyleSheetHandler::Convert(const MString& unit, double& value) {
    if (unit.Equals("m")) {
        value *= m_metresFactor;
        return;
    }
    if (unit.Equals("ft-height")) {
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
    if (used == 0 || used >= rest.Length() || rest[used] != u'_')
        throw Result(Result::XmlErrorBase);
    rest = rest.Mid(used + 1, rest.Length() - used - 1);
    double b = rest.ToDouble(&used);
    if (used == 0 || used + 2 > rest.Length() || rest[used] != u'm' || rest[used + 1] != u'@')
        throw Result(Result::XmlErrorBase);
    rest = rest.Mid(used + 2, rest.Length() - used - 2);
    double s2 = rest.ToDouble(&used);
    if (used == 0 || used != rest.Length() || s1 <= 0 || s2 <= 0)
        throw Result(Result::XmlErrorBase);
    double span = std::log(s2) - std::log(s1);
    if (span == 0)
        throw Result(Result::DivideByZero);
    double t = std::clamp((std::log(m_context.scale) - std::log(s1)) / span, 0.0, 1.0);
    double metres = (b - value) * t + value;
    value = std::trunc(std::clamp(metres * m_metresFactor, -KInterpolatedLimit, KInterpolatedLimit));
}

int CStyleSheetHandler::ParseOpacity(const MString& text) { return ZandrivelCore::ParseOpacity(text); }

double CStyleSheetHandler::ParseLength(const MString& text, double minimum, double maximum, bool unitsAndLists,
                                       double percentageBase) {
    TLengthParam param = m_baseLength;
    param.unitsAccepted = unitsAndLists;
    param.valueListsAccepted = unitsAndLists;
    param.percentagesAccepted = percentageBase != 0;
    param.percentageBase = percentageBase;
    param.minimum = minimum;
    param.maximum = maximum;
    return ParseSvgLength(param, text);
}

} // namespace ZandrivelCore
