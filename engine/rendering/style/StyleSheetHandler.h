#pragma once

#include "foundation/xml/Sax.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/paint/Color.h"
#include "graphics/svg/LengthParam.h"
#include "graphics/text/FontSpec.h"
#include "mapdata/expressions/ExpressionValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ZandrivelCore {

class CIcon;
class CLayerStyle;
class CMapStyle;
struct GradientDef;
enum class GradientKind : int32_t;
struct THighlightStyle;
struct TLineStyle;
class PaintServer;
class RpnExpression;
struct TDrawingStyle;
struct TStyleCompileState;
struct TStyleSheetContext;
class VariableDictionary;

namespace Sax {
class CXmlReader;
}

// What a length text of a style sheet may hold beyond a plain number.
enum class LengthSyntax {
    NumberOnly,
    // Units (px, pt, m, em and the rest) and comma-separated value lists.
    UnitsAndLists
};

// Whether a path icon is drawn mirrored.
enum class PathMirror {
    None,
    Mirrored
};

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
    double ParseLength(const MString& text, double minimum, double maximum, LengthSyntax syntax, double percentageBase);
    // An opacity (a number or a percentage of 1, held to 0..1) as 0..255.
    static int ParseOpacity(const MString& text);
    // The compiled label format for the font, shared with every earlier label
    // of the compile that has an equal font and format.
    std::shared_ptr<RpnExpression> LabelExpression(const FontSpec& font, const MString& format);
    // The first icon of the style with the id, or null.
    std::shared_ptr<CIcon> FindIcon(const MString& id) const;

    // The kinds of symbol element.
    enum class SymbolKind {
        OneWayArrow = 0,
        Repeated = 1,
        Start = 2,
        End = 3
    };

private:
    struct TConditionLevel {
        int32_t index = 0;
        bool labelGiven = false;
        int32_t labelMinimumScale = 0;
        int32_t labelMaximumScale = 2147483647;
        int32_t extraLabelMinimumScale = 0;
        int32_t extraLabelMaximumScale = 2147483647;
    };

    // Where an inline svg icon goes. Held as a place rather than a pointer,
    // since a condition inside the element may move the layer's styles.
    // Whether the elements read belong to a bridge or a tunnel.
    enum class BridgeMode {
        None,
        Bridge,
        Tunnel
    };
    enum class IconSlot {
        Style,
        Symbol,
        StartSymbol,
        EndSymbol,
        BridgeEnd,
        TunnelMouth,
        Discard
    };
    struct TIconReadState {
        IconSlot slot = IconSlot::Style;
        int styleIndex = -1;
        // The highlight whose line the symbol belongs to, or null for the style's line.
        std::shared_ptr<THighlightStyle> highlight;
        int64_t start = 0;
        int svgDepth = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    TDrawingStyle& CurrentStyle();
    // The slot the icon read state fills, or null for the current style's icon.
    std::shared_ptr<CIcon>* IconTarget();
    void StartShape(const Sax::MAttributes& attributes);
    void ReadLabelStyle(const Sax::MAttributes& attributes, bool extraLabel);
    void ReadLineStyle(const Sax::MAttributes& attributes, bool highlight);
    void ReadSymbol(const Sax::MAttributes& attributes, SymbolKind kind);
    void StartBridge(const Sax::MAttributes& attributes);
    void StartTunnel(const Sax::MAttributes& attributes);
    // A path icon of the text, or of the definition "#id" names.
    std::shared_ptr<CIcon> MakePathIcon(const MString& pathText, double scale, const Paint& fill, const Paint& border,
                                        double borderWidth, PathMirror mirror);
    // Passes over the content of an element that does not apply at this
    // scale; the validating compile reads it, dropping the icons it makes.
    void SkipContent();
    void StartIcon(const Sax::MAttributes& attributes);
    void EndIcon();
    void StartSvg(const Sax::MAttributes& attributes);
    void EndSvg();
    void StartHachure(const Sax::MAttributes& attributes);
    void StartPattern(const Sax::MAttributes& attributes);
    void StartGradient(const Sax::MAttributes& attributes, GradientKind kind);
    void EndGradient();
    // Registers the paint server, and outside defs makes it the current style's fill.
    void AddPaintServer(std::shared_ptr<PaintServer> server);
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
    // Above 0 while symbols belong to the newest highlight.
    int m_highlightDepth = 0;
    BridgeMode m_bridgeMode = BridgeMode::None;
    std::unique_ptr<TIconReadState> m_iconState;
    // Where icons of content read only to validate it go.
    std::shared_ptr<CIcon> m_discardedIcon;
    int32_t m_iconWidth = 0;
    int32_t m_iconHeight = 0;
    String m_hotSpotX;
    String m_hotSpotY;
    String m_labelX;
    String m_labelY;
    String m_iconId;
    String m_iconText;
    FontSpec m_iconFont;
    std::unique_ptr<GradientDef> m_gradient;
};

} // namespace ZandrivelCore
