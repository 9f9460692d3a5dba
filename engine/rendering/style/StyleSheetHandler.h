#pragma once

#include "foundation/xml/Sax.h"
#include "graphics/paint/Color.h"
#include "graphics/svg/LengthParam.h"
#include "mapdata/expressions/ExpressionValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ZandrivelCore {

class CLayerStyle;
class CMapStyle;
class PaintServer;
struct TDrawingStyle;
struct TStyleCompileState;
struct TStyleSheetContext;
class VariableDictionary;

namespace Sax {
class CXmlReader;
}

// A macro of a style sheet: its recorded body, from its start tag up to its end tag.
struct TMacro {
    String id;
    int64_t start = 0;
    int64_t end = 0;
    // The bytes of the text it was recorded from, so that a reference inside
    // another replay reads the macro's own text.
    std::string body;
};

// Appends an entity declaration per variable, in name order. '&', '%', '"'
// and '<' in values become character references so that a value stays
// text; variables whose names are not XML names are left out.
void AppendEntityDeclarations(const VariableDictionary& variables, std::string& text);

// The colour of a paint text: a reference to a listed paint server gives the
// colour ParsePaint gives it, other text is colour text.
Color ParseColorValue(const MString& text, const std::vector<std::shared_ptr<PaintServer>>& paintServers);

// The SAX handler that compiles one style-sheet text into a compiled style.
class CStyleSheetHandler final : public Sax::TDefaultHandler, public Svg::MUnitConverter {
public:
    // Macro replays nest at most this deep, so that a macro that refers to
    // itself fails instead of exhausting the stack.
    static constexpr int KMaximumReplayDepth = 16;
    // The replays of one sheet, nested or not, are at most this many and
    // parse at most this much text together, so that macros that each replay
    // the next several times (or multiply a long parameter) fail instead of
    // running without end; both are far beyond what a sheet that replays
    // each of its macros per layer needs.
    static constexpr int KMaximumReplays = 1 << 14;
    static constexpr size_t KMaximumReplayedBytes = size_t(1) << 24;
    // Conditions nest at most this deep.
    static constexpr int KMaximumConditionDepth = 15;

    // Over the style being built, the context and the sheet's text, sharing the
    // compile state of all sheets of the compile (null: a state of its own).
    CStyleSheetHandler(CMapStyle& style, const TStyleSheetContext& context, std::string_view sheetText,
                       TStyleCompileState* state = nullptr);
    ~CStyleSheetHandler() override;
    CStyleSheetHandler(const CStyleSheetHandler&) = delete;
    CStyleSheetHandler& operator=(const CStyleSheetHandler&) = delete;

    // Parses the sheet with the entity text as its DTD; throws the reader's errors.
    void Parse(const std::string& entityText, XmlErrorLocation& location);

    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override;

    // Converts ground metres ("m"), scale-interpolated metres and feet of
    // terrain height; throws 0x10000000 for another unit.
    void Convert(const MString& unit, double& value) override;

    // A dimension in pixels, limited to the range.
    double ParseLength(const MString& text, double minimum, double maximum, bool unitsAndLists, double percentageBase);
    // An opacity (a number or a percentage of 1, held to 0..1) as 0..255.
    static int ParseOpacity(const MString& text);

private:
    struct TConditionLevel {
        int32_t index = 0;
        bool labelGiven = false;
        int32_t labelMinimumScale = 0;
        int32_t labelMaximumScale = 2147483647;
        int32_t extraLabelMinimumScale = 0;
        int32_t extraLabelMaximumScale = 2147483647;
    };

    void StartRoot(const Sax::MAttributes& attributes);
    void StartLayer(const Sax::MAttributes& attributes);
    void StartLayerGroup();
    void StartCondition(const Sax::MAttributes& attributes);
    void StartIf(const Sax::MAttributes& attributes);
    void StartScaleRange(const Sax::MAttributes& attributes, bool zoom);
    void StartDef(const Sax::MAttributes& attributes);
    void StartMacro(const Sax::MAttributes& attributes);
    void ReplayMacro(const Sax::MAttributes& attributes);
    void EndLayer();
    void EndCondition();
    void MarkLastLayer(uint32_t type);
    // Skips this element and its content when sections are skipped.
    void SkipSection();
    double DecisionScale() const noexcept;
    double ConditionLength(const MString& text, size_t& unitsUsed);
    int64_t ByteIndex() const;

    CMapStyle& m_style;
    const TStyleSheetContext& m_context;
    std::unique_ptr<TStyleCompileState> m_ownState;
    TStyleCompileState* m_state;
    // The text the reader now parses: the sheet, or a replay buffer.
    std::string_view m_source;
    Sax::CXmlReader* m_reader = nullptr;
    const std::string* m_entityText = nullptr;
    std::unique_ptr<CLayerStyle> m_layer;
    bool m_enableDefault = false;
    bool m_inLayerGroup = false;
    int32_t m_groupCounter = 0;
    // The entry of the current layer that style elements write to; -1 outside layers.
    int m_currentIndex = -1;
    TLengthParam m_baseLength;
    int m_defsDepth = 0;
    int m_macroRecordingDepth = 0;
    int m_skipDepth = 0;
    // Elements read by later style elements are skipped with their content.
    int m_ignoreDepth = 0;
    int m_replayDepth = 0;
    int m_replays = 0;
    size_t m_replayedBytes = 0;
    bool m_skipFalseSections;
    std::vector<TMacro> m_macros;
    TConditionLevel m_levels[KMaximumConditionDepth + 2];
    int m_topLevel = 0;
    double m_metresFactor;
};

} // namespace ZandrivelCore
