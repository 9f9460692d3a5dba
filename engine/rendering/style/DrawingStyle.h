#pragma once

#include "foundation/core/String.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/paint/Color.h"
#include "graphics/text/FontSpec.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class CIcon;
class DashArray;
class RpnExpression;
struct THighlightStyle;
struct TLabelStyle;

// Bits of TLineStyle::symbolFlags.
enum LineSymbolFlags : uint32_t {
    // The symbol is a one-way arrow, drawn in the direction of travel only.
    OneWayArrow = 1,
    // The symbol is placed in the label pass and collision-tested with labels.
    SymbolInLabelPass = 2,
    // Set in every new line style.
    SymbolDefault = 4,
};

// A line with its border, symbols, dashes and highlights.
struct TLineStyle {
    Paint fill{Color(0), nullptr};
    Paint border{Color(0), nullptr};
    double width = 0;
    // On each side.
    double borderWidth = 0;
    std::shared_ptr<CIcon> symbol;
    uint32_t symbolFlags = SymbolDefault;
    double symbolInterval = 0;
    Color symbolColor{0};
    std::shared_ptr<CIcon> startSymbol;
    std::shared_ptr<CIcon> endSymbol;
    std::shared_ptr<DashArray> dashArray;
    // The first of a chain.
    std::shared_ptr<THighlightStyle> highlights;
    // Half-width reach including symbols and highlights.
    double extent = 0;
    // Lengths by which the drawn line is shortened at its ends; negative lengthens.
    double truncationAtStart = 0;
    double truncationAtEnd = 0;

    // Drops a border the line is too thin to show, moving the fill a third of
    // the way towards the border colour, and sets the extent.
    void FinishBorder();
    // Half the width, widened by the reach of the symbols and of the highlights.
    double Extent() const;
    // Takes from the source what this style leaves unset.
    void InheritFrom(const TLineStyle& source);
};

// One highlight line or centre line of a chain.
struct THighlightStyle {
    TLineStyle line;
    std::shared_ptr<THighlightStyle> next;
    // Offset from the object's line; negative is the other side.
    double distance = 0;
    bool centreLine = false;
};

// Where a label is placed.
enum class LabelPosition : int32_t {
    Normal = 0,
    CentralPath = 1,
    CentralPathHorizontal = 2,
    Horizontal = 3,
    Icon = 4,
    AbovePath = 5,
    Point = 6,
};

enum class LabelBaseline : int32_t {
    Alphabetic = 0,
    Ideographic = 1,
    Hanging = 2,
    Mathematical = 3,
    Central = 4,
    Middle = 5,
    TextBeforeEdge = 6,
    TextAfterEdge = 7,
    CentralCaps = 8,
};

enum class LabelCase : int32_t {
    Unchanged = 0,
    Lower = 1,
    Upper = 2,
    Title = 3,
};

enum class LabelShapingDirection : int32_t {
    Left = 0,
    Right = 1,
    ForceLeft = 2,
    ForceRight = 3,
};

enum class LabelAlign : int32_t {
    Center = 0,
    Standard = 1,
    Reverse = 2,
    Left = 3,
    Right = 4,
};

// Bits of TLabelStyle::flags.
enum LabelFlags : uint32_t {
    Abbreviate = 1,
    Wrap = 2,
};

// How one label of an object is drawn.
struct TLabelStyle {
    // Leading not set.
    static constexpr int32_t KLeadingNotSet = -2147483648;
    // The value of once meaning "once per object".
    static constexpr int32_t KOnceYes = 2147483647;

    bool enabled = true;
    std::shared_ptr<TLabelStyle> extraLabel;
    FontSpec font;
    String colorAttribute;
    Color color{Color::OpaqueBlack};
    double glowWidth = 1.0;
    Color glowColor{0};
    double glowOffsetX = 0;
    double glowOffsetY = 0;
    LabelPosition position = LabelPosition::Normal;
    int32_t iconLabelOffsetX = 0;
    int32_t iconLabelOffsetY = 0;
    Color triangleColor{0};
    int32_t triangleSize = 0;
    LabelBaseline baseline = LabelBaseline::CentralCaps;
    double baselineOffset = 0;
    LabelCase letterCase = LabelCase::Unchanged;
    int32_t minimumPolygonSize = 20;
    double maximumPolygonLabelLength = 2.0;
    double maximumPolygonLabelExtra = 0.5;
    uint32_t flags = Abbreviate | Wrap;
    double letterSpacing = 0;
    double wordSpacing = 0;
    double copyFit = 0;
    // 0 none.
    int32_t shaping = 1;
    LabelShapingDirection shapingDirection = LabelShapingDirection::Left;
    // The compiled label format.
    std::shared_ptr<RpnExpression> expression;
    int32_t duplicate = 0;
    double wrapWidth = 0;
    int32_t wrapLines = 2;
    LabelAlign align = LabelAlign::Center;
    int32_t leading = KLeadingNotSet;
    bool allowOtherLabels = true;
    // 0 no, KOnceYes yes, other values a length.
    int32_t once = 0;
    // The ratio the text-on-path layout compares against before smoothing a path.
    float pathLabelFactor = 1.0f;
};

// How the parts of a bridge are drawn.
struct TBridgeStyle {
    // Unset fields inherit from the ordinary line.
    TLineStyle line;
    std::shared_ptr<TLabelStyle> label;
    double width = 0;
    double shadowWidth = 0;
    Paint shadow{Color(0), nullptr};
    double shadowOffsetX = 0;
    double shadowOffsetY = 0;
    double borderWidth = 0;
    Paint border{Color(0), nullptr};
    // Drawn mirrored at the bridge ends.
    std::shared_ptr<CIcon> endIcon;
    double extent = 0;
};

// How a tunnel is drawn.
struct TTunnelStyle {
    // Its start and end symbols are the tunnel mouths, its dashes the tunnel dashes.
    TLineStyle line;
    std::shared_ptr<TLabelStyle> label;
    double extent = 0;
    // How far fill and border are faded towards white.
    uint8_t fade = 128;
};

// The drawing style an object of a style layer gets.
struct TDrawingStyle {
    // An icon angle given as 0 is stored as this.
    static constexpr double KIconAngleZero = 360;

    TDrawingStyle() { label.enabled = false; }

    Paint fill{Color(0), nullptr};
    Paint border{Color(0), nullptr};
    double borderWidth = 0;
    // Positive outwards.
    double borderOffset = 0;
    bool extrude = false;
    TLineStyle line;
    bool hasLabel = false;
    TLabelStyle label;
    int32_t priority = 0;
    TBridgeStyle bridge;
    TTunnelStyle tunnel;
    std::shared_ptr<CIcon> icon;
    bool iconCanOverlap = false;
    bool iconCanCombine = false;
    bool iconNeedsLabel = false;
    String iconReferenceAttribute;
    String iconColorAttribute;
    Color iconColor{0};
    String textAttribute;
    String text;
    // Degrees; 0 means none.
    double iconAngle = 0;
    std::shared_ptr<DashArray> dashArray;
    // Pixels by which drawing an object can reach beyond its geometry.
    double extent = 0;

    // Sets the extent from the widths and offsets of what is drawn.
    void Finish();
};

} // namespace ZandrivelCore
