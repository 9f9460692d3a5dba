/*
 * Checks how shapes, lines, highlights, symbols, bridges and tunnels of a style sheet compile into
 * the numbers and icons that drawing will use. Each test compiles a short sheet, mostly one layer,
 * and reads the result through LayerStyleOf; sheets that must fail are judged by their result
 * code. Much of it is unit arithmetic, as percentages, dashes and symbol gaps all resolve against
 * a line or border width. Bridges and tunnels start from the line compiled before them, so the
 * order of elements in a sheet matters. The last tests cover content passed over because of the
 * scale, with and without validation.
 */
#include "foundation/core/Result.h"
#include "graphics/icons/BitmapIcon.h"
#include "graphics/icons/PathIcon.h"
#include "graphics/paint/DashArray.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "support/StyleSheetTestSupport.h"
#include "support/TextTestSupport.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;

namespace {

// Looks into the first layer, with entry counting its conditions in sheet order. The reference
// lives as long as the style does, and a missing entry throws instead of reading out of bounds.
const TDrawingStyle& LayerStyleOf(const CMapStyle& style, size_t entry = 0) {
    return style.layers.at(0)->styles.at(entry).style;
}

// A null dash array comes back as an empty list, so a case can state that it expects no dashes as
// {}.
std::vector<double> Dashes(const std::shared_ptr<DashArray>& dashes) {
    return dashes ? dashes->Lengths() : std::vector<double>{};
}

// A triangle of 1024 path units, one line width.
const char* const KTriangle = "M0,0 L1024,512 L0,1024 Z";

// Below the default maxScale of symbols.
constexpr double KSymbolScale = 5000;

// A 4 by 4 red square as inline svg.
const std::string KSvg = "<svg width='4' height='4'><rect width='4' height='4' fill='red'/></svg>";

} // namespace

// Dash lengths are multiplied by the border width: 2,1 at a width of 3 gives 6 and 3. An inset
// border sets the offset to minus half its width, so a width of 4 gives -2 and the offset of 7 is
// ignored. A thin shape border is raised to 1, where a thin line border is dropped.
TEST(ShapeStyle, Borders) {
    const struct Case {
        const char* name;
        const char* shape;
        double borderWidth;
        double borderOffset;
        std::vector<double> dashes;
    } cases[] = {
        {"a border colour alone gives a 1-pixel border", "<shape border='red'/>", 1, 0, {}},
        {"a width below the minimum becomes 1", "<shape border='red' borderWidth='0.3'/>", 1, 0, {}},
        {"a transparent border gets no width", "<shape border='#00000000'/>", 0, 0, {}},
        {"dashes are given in border widths", "<shape border='red' borderWidth='3' dashArray='2,1'/>", 3, 0, {6, 3}},
        {"dashes none are ignored", "<shape border='red' borderWidth='3' dashArray='none'/>", 3, 0, {}},
        {"an inset border overrides the offset",
         "<shape border='red' borderWidth='4' borderOffset='7' insetBorder='yes'/>",
         4,
         -2,
         {}},
        {"an offset alone", "<shape border='red' borderWidth='4' borderOffset='-3'/>", 4, -3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(LayerSheet(c.shape));
        const TDrawingStyle& drawing = LayerStyleOf(*style);
        EXPECT_DOUBLE_EQ(drawing.borderWidth, c.borderWidth);
        EXPECT_DOUBLE_EQ(drawing.borderOffset, c.borderOffset);
        EXPECT_EQ(Dashes(drawing.dashArray), c.dashes);
    }
}

TEST(ShapeStyle, FillOpacityAndHeight) {
    auto style = CompileStyle(LayerSheet("<shape fill='red' opacity='0.5' height='yes'/>"));
    const TDrawingStyle& drawing = LayerStyleOf(*style);
    // Opacity goes into the alpha alone, 0.5 giving 128; red stays at 255, so the colour is not
    // premultiplied.
    EXPECT_EQ(drawing.fill.color.Alpha(), 128u);
    EXPECT_EQ(drawing.fill.color.Red(), 255u);
    EXPECT_TRUE(drawing.extrude);
}

// Dashes are scaled once, by the border width in force where they are given: 2,1 times 2 is 4 and
// 2. The nested condition widens the border to 3 but inherits the finished lengths; multiplying
// those again would give 12 and 6.
TEST(ShapeStyle, InheritedDashesAreNotScaledAgain) {
    auto style = CompileStyle(StyleSheet("<layer name='a' enableDefault='yes'>"
                                         "<shape border='red' borderWidth='2' dashArray='2,1'/>"
                                         "<condition exp='1'><shape borderWidth='3'/></condition></layer>"));
    EXPECT_EQ(Dashes(LayerStyleOf(*style, 0).dashArray), (std::vector<double>{4, 2}));
    EXPECT_EQ(Dashes(LayerStyleOf(*style, 1).dashArray), (std::vector<double>{4, 2}));
    EXPECT_DOUBLE_EQ(LayerStyleOf(*style, 1).borderWidth, 3);
}

// A border is dropped when it is too thin itself, as 0.4 is, or leaves too little of the line
// between its two sides: borders of 2 leave 1 pixel of a width of 5, but 2 of a width of 6. The
// fill then takes on some of the border colour to make up for it. A border colour without a width
// was never a border, so it tints nothing.
TEST(LineStyle, BordersTooThinAreDropped) {
    const struct Case {
        const char* name;
        const char* line;
        double borderWidth;
        bool tinted;
    } cases[] = {
        {"width 5 border 2 loses it", "<line width='5' fill='red' border='blue' borderWidth='2'/>", 0, true},
        {"width 6 border 2 keeps it", "<line width='6' fill='red' border='blue' borderWidth='2'/>", 2, false},
        {"width 1.5 border 0.5 loses it", "<line width='1.5' fill='red' border='blue' borderWidth='0.5'/>", 0, true},
        {"border 0.4 on width 6 is dropped", "<line width='6' fill='red' border='blue' borderWidth='0.4'/>", 0, true},
        {"no border leaves the fill", "<line width='5' fill='red' border='blue'/>", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(LayerSheet(c.line));
        const TLineStyle& line = LayerStyleOf(*style).line;
        EXPECT_DOUBLE_EQ(line.borderWidth, c.borderWidth);
        // Red moves a third of the way towards blue.
        const Color fill = line.fill.color;
        // Two thirds of 255 is 170 and one third is 85; the tolerance leaves room for rounding.
        if (c.tinted) {
            EXPECT_NEAR(fill.Red(), 170, 1);
            EXPECT_NEAR(fill.Blue(), 85, 1);
        } else {
            EXPECT_EQ(fill.Word(), 0xFF0000FFu);
        }
        // Half the width with or without a border, so the border lies within the line and does not
        // widen it.
        EXPECT_DOUBLE_EQ(line.extent, line.width / 2);
    }
}

// Here the dashes are multiplied by the line width: 3 1 at a width of 4 gives 12 and 4. The start
// truncation of 50% becomes 2, while a plain number, also a negative one, is taken as it stands.
TEST(LineStyle, WidthsDashesAndTruncation) {
    auto style = CompileStyle(LayerSheet("<line width='4' borderWidth='25%' dashArray='3 1' truncationAtStart='50%' "
                                         "truncationAtEnd='-2'/>"));
    const TLineStyle& line = LayerStyleOf(*style).line;
    EXPECT_DOUBLE_EQ(line.width, 4);
    EXPECT_EQ(Dashes(line.dashArray), (std::vector<double>{12, 4}));
    EXPECT_DOUBLE_EQ(line.truncationAtStart, 2);
    EXPECT_DOUBLE_EQ(line.truncationAtEnd, -2);
    // The percentages are of the width the element gives.
    EXPECT_DOUBLE_EQ(line.borderWidth, 1);
    // The second line element gives no width of its own, so its 25% is taken of the 4 left by the
    // first: elements in one layer build on the same line style.
    auto second = CompileStyle(LayerSheet("<line width='4'/><line borderWidth='25%'/>"));
    EXPECT_DOUBLE_EQ(LayerStyleOf(*second).line.borderWidth, 1);
    // A width below the minimum is raised, not refused, so the sheet still compiles.
    EXPECT_EQ(StyleCompileCode(LayerSheet("<line width='0.5'/>")), uint32_t(Result::Success));
    auto thin = CompileStyle(LayerSheet("<line width='0.5'/>"));
    EXPECT_DOUBLE_EQ(LayerStyleOf(*thin).line.width, 1) << "a line is at least 1 pixel wide";
}

// A centre line needs a width of at least a quarter pixel and enough line around it: a width of 1
// fits on a line of 3 but not on one of 2.
TEST(LineStyle, CentreLines) {
    const struct Case {
        const char* name;
        const char* line;
        bool kept;
    } cases[] = {
        {"width 1 on a line of 2 is dropped", "<line width='2' centerLine='white' centerLineWidth='1'/>", false},
        {"width 1 on a line of 3 stays", "<line width='3' centerLine='white' centerLineWidth='1'/>", true},
        {"below a quarter pixel it is dropped", "<line width='3' centerLine='white' centerLineWidth='0.2'/>", false},
        {"without a width it is dropped", "<line width='3' centerLine='white'/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(LayerSheet(c.line));
        const TLineStyle& line = LayerStyleOf(*style).line;
        // A centre line is stored as a highlight at distance 0 with centreLine set, so a dropped
        // one leaves the chain null. The assertion guards the reads below.
        ASSERT_EQ(line.highlights != nullptr, c.kept);
        if (c.kept) {
            EXPECT_TRUE(line.highlights->centreLine);
            EXPECT_EQ(line.highlights->line.fill.color.Word(), 0xFFFFFFFFu);
            EXPECT_DOUBLE_EQ(line.highlights->distance, 0);
        }
    }
}

// Percentages in a highlight refer to the line width of 6, so 50% gives 3 for both distance and
// width.
TEST(LineStyle, HighlightsWidenTheExtent) {
    auto style = CompileStyle(LayerSheet("<line width='6'/><highlight distance='-4' width='2' fill='red'/>"
                                         "<highlight distance='50%' width='50%' fill='blue'/>"));
    const TLineStyle& line = LayerStyleOf(*style).line;
    ASSERT_NE(line.highlights, nullptr);
    // The newest highlight heads the chain.
    EXPECT_DOUBLE_EQ(line.highlights->distance, 3);
    EXPECT_DOUBLE_EQ(line.highlights->line.width, 3);
    ASSERT_NE(line.highlights->next, nullptr);
    EXPECT_DOUBLE_EQ(line.highlights->next->distance, -4);
    // The extent is the farthest reach to either side. The first highlight reaches 4 + 2 / 2 = 5,
    // the second 3 + 3 / 2 = 4.5 and the line itself 3, so 5 wins although that highlight lies at
    // a negative distance.
    EXPECT_DOUBLE_EQ(line.extent, 5);
    EXPECT_DOUBLE_EQ(LayerStyleOf(*style).extent, 5);
}

// A gap is turned into pixels as gap / unitsPerLineWidth * line width. The repeated symbol gives
// 2048 / 1024 * 4 = 8, and the start symbol 1024 / 512 * 4 = 8 as well, so it is the colour that
// tells which element came last.
TEST(SymbolStyle, IntervalsPathsAndFlags) {
    auto style = CompileStyle(StyleSheet(std::string("<defs><def id='arrow' string='") + KTriangle +
                                         "'/></defs><layer name='a'><line width='4'/>"
                                         "<repeatedSymbol gap='2048' unitsPerLineWidth='1024' path='#arrow' "
                                         "fill='red' opacity='0.5' isLabel='yes'/>"
                                         "<startSymbol path='" +
                                         KTriangle + "' gap='1024' unitsPerLineWidth='512' fill='blue'/></layer>"),
                              KSymbolScale);
    const TLineStyle& line = LayerStyleOf(*style).line;
    // Each symbol element sets the line's interval and colour: the start symbol's are the last.
    EXPECT_DOUBLE_EQ(line.symbolInterval, 8);
    // Opaque blue: neither the red nor the half opacity of the repeated symbol remains.
    EXPECT_EQ(line.symbolColor.Word(), 0xFFFF0000u);
    auto repeated = CompileStyle(StyleSheet(std::string("<defs><def id='arrow' string='") + KTriangle +
                                            "'/></defs><layer name='a'><line width='4'/>"
                                            "<repeatedSymbol gap='2048' unitsPerLineWidth='1024' path='#arrow' "
                                            "fill='red' opacity='0.5' isLabel='yes'/></layer>"),
                                 KSymbolScale);
    const TLineStyle& repeatedLine = LayerStyleOf(*repeated).line;
    // With no start symbol after it, the repeated symbol's own interval and colour stay in place.
    EXPECT_DOUBLE_EQ(repeatedLine.symbolInterval, 8);
    EXPECT_EQ(repeatedLine.symbolColor.Red(), 255u);
    EXPECT_EQ(repeatedLine.symbolColor.Alpha(), 128u);
    // The start symbol has no isLabel attribute, so the bit set by the repeated symbol is kept.
    EXPECT_EQ(line.symbolFlags, uint32_t(SymbolDefault | SymbolInLabelPass));
    auto* symbol = dynamic_cast<CPathIcon*>(line.symbol.get());
    ASSERT_NE(symbol, nullptr);
    // The definition's triangle, one line width (4 pixels) long.
    const Rect bounds = symbol->Bounds();
    // 1024 path units at 1024 units per line width make one width of 4; the tolerance allows for
    // bounds in whole pixels.
    EXPECT_NEAR(double(bounds.Width()), 4, 1);
    EXPECT_NE(line.startSymbol, nullptr);
    EXPECT_EQ(line.endSymbol, nullptr);
    EXPECT_GE(line.extent, 2);
}

// A symbol has to stand in a layer and may not be nested in another symbol or a bridge, nor a
// bridge in a tunnel. The unitsPerLineWidth value is a divisor, so 0 ends in a plain overflow code
// and not in an XML error. A path of # alone names no definition and is read as path data, which
// then fails.
TEST(SymbolStyle, Failures) {
    const struct Case {
        const char* name;
        std::string sheet;
        uint32_t code;
    } cases[] = {
        {"unitsPerLineWidth 0", LayerSheet("<line width='4'/><repeatedSymbol unitsPerLineWidth='0'/>"),
         uint32_t(Result::FixedPointOverflow)},
        {"a symbol outside layers", StyleSheet("<oneWayArrow/>"), uint32_t(Result::XmlErrorBase)},
        {"a symbol inside a symbol", LayerSheet("<repeatedSymbol><endSymbol/></repeatedSymbol>"),
         uint32_t(Result::XmlErrorBase)},
        {"a symbol inside a bridge", LayerSheet("<bridge><endSymbol/></bridge>"), uint32_t(Result::XmlErrorBase)},
        {"a bridge inside a tunnel", LayerSheet("<tunnel><bridge/></tunnel>"), uint32_t(Result::XmlErrorBase)},
        {"a tunnel outside layers", StyleSheet("<tunnel/>"), uint32_t(Result::XmlErrorBase)},
        {"a line outside layers", StyleSheet("<line/>"), uint32_t(Result::XmlErrorBase)},
        {"# alone is path text", LayerSheet("<line width='4'/><repeatedSymbol path='#'/>"),
         uint32_t(Result::XmlErrorBase)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t code = StyleCompileCode(c.sheet, KSymbolScale);
        // Codes from XmlErrorBase upwards are cut to their top byte, as the rest may vary; smaller
        // codes are compared whole.
        EXPECT_EQ(code >= uint32_t(Result::XmlErrorBase) ? code & 0xFF000000u : code, c.code) << std::hex << code;
    }
}

// All symbols of a line share one set of flags, so each element edits what the earlier ones left.
// A repeated symbol clears OneWayArrow, but start and end symbols leave it. An explicit
// isLabel='no' clears the label bit that another element set.
TEST(SymbolStyle, OneWayArrowsAndTheirKinds) {
    const struct Case {
        const char* name;
        const char* body;
        uint32_t flags;
    } cases[] = {
        {"one-way arrow", "<oneWayArrow path='M0,0 L10,0'/>", SymbolDefault | OneWayArrow},
        {"repeated symbol after an arrow", "<oneWayArrow/><repeatedSymbol/>", SymbolDefault},
        {"a start symbol leaves the bit", "<oneWayArrow/><startSymbol/>", SymbolDefault | OneWayArrow},
        {"isLabel no clears", "<oneWayArrow isLabel='yes'/><endSymbol isLabel='no'/>", SymbolDefault | OneWayArrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(LayerSheet(std::string("<line width='4'/>") + c.body), KSymbolScale);
        EXPECT_EQ(LayerStyleOf(*style).line.symbolFlags, c.flags);
    }
}

// While a highlight is open its own line receives the symbols, and closing it hands them back to
// the outer line.
TEST(SymbolStyle, SymbolsInsideAHighlightBelongToIt) {
    auto style = CompileStyle(LayerSheet(std::string("<line width='6'/><highlight distance='4' width='2'>"
                                                     "<repeatedSymbol path='") +
                                         KTriangle + "'/></highlight><endSymbol path='" + KTriangle + "'/>"),
                              KSymbolScale);
    const TLineStyle& line = LayerStyleOf(*style).line;
    ASSERT_NE(line.highlights, nullptr);
    EXPECT_NE(line.highlights->line.symbol, nullptr);
    // The repeated symbol must not appear on the outer line as well.
    EXPECT_EQ(line.symbol, nullptr);
    EXPECT_NE(line.endSymbol, nullptr) << "after the highlight ends, symbols are the line's again";
}

// An element whose maxScale the scale reaches drops what it would make; an
// inline svg inside it is passed over with it rather than read as style
// elements, so the sheet that compiles zoomed in compiles zoomed out too.
TEST(SymbolStyle, ContentAtOrAboveMaxScaleIsSkipped) {
    const struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"symbol", "<line width='4'/><repeatedSymbol maxScale='20000'><icon>" + KSvg + "</icon></repeatedSymbol>"},
        {"bridge", "<line width='4'/><bridge maxScale='20000' borderWidth='1'><icon>" + KSvg + "</icon></bridge>"},
        {"tunnel", "<line width='4'/><tunnel maxScale='20000'><icon>" + KSvg + "</icon></tunnel>"},
    };
    for (const Case& c : cases) {
        // 19999 and 20000 sit on either side of the limit, which is itself already outside.
        for (double scale : {10000.0, 19999.0, 20000.0, 50000.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            std::unique_ptr<CMapStyle> style;
            // The style is assigned inside the callback so that a failure comes back as a code;
            // the assertion stops the test before a null style is used.
            ASSERT_EQ(ResultOf([&] { style = CompileStyle(LayerSheet(c.body), scale); }), uint32_t(Result::Success));
            const TDrawingStyle& drawing = LayerStyleOf(*style);
            // The same kind of icon ends up in a different slot for each element: a repeated
            // symbol's in line.symbol, a bridge's in endIcon and a tunnel's in startSymbol of the
            // tunnel line.
            const std::shared_ptr<CIcon>& icon = std::string(c.name) == "symbol"   ? drawing.line.symbol
                                                 : std::string(c.name) == "bridge" ? drawing.bridge.endIcon
                                                                                   : drawing.tunnel.line.startSymbol;
            EXPECT_EQ(icon != nullptr, scale < 20000);
            if (std::string(c.name) == "tunnel") {
                // One icon serves both mouths, so the pointers match; when the tunnel is skipped,
                // both are null.
                EXPECT_EQ(drawing.tunnel.line.endSymbol, drawing.tunnel.line.startSymbol);
            }
            if (std::string(c.name) == "bridge") {
                // The attributes of a skipped bridge are dropped along with its content, which
                // leaves the width at 0.
                EXPECT_DOUBLE_EQ(drawing.bridge.borderWidth, scale < 20000 ? 1 : 0);
            }
        }
    }
    // After the skipped element the next bridge is read as usual.
    auto style = CompileStyle(StyleSheet("<layer name='a' enableDefault='yes'><line width='4'/>"
                                         "<bridge maxScale='5000'><icon>" +
                                         KSvg +
                                         "</icon></bridge><condition exp='1'><bridge borderWidth='2'/>"
                                         "</condition></layer>"));
    // Entry 0 holds the skipped bridge and entry 1 the one read after it. If skipping did not end
    // with its element, the second width would stay 0 too.
    EXPECT_DOUBLE_EQ(LayerStyleOf(*style, 0).bridge.borderWidth, 0);
    EXPECT_DOUBLE_EQ(LayerStyleOf(*style, 1).bridge.borderWidth, 2);
}

// A bridge keeps two sets of values: bridge.line is a copy of the ordinary line, while the
// bridge's own width and border are stored beside it. So the line keeps its width of 6 and border
// of 1 although the bridge gives 10 and 2.
TEST(BridgeStyle, InheritsFromTheLine) {
    auto style = CompileStyle(LayerSheet(std::string("<line width='6' fill='red' border='blue' borderWidth='1'/>"
                                                     "<bridge border='black' borderWidth='2' width='10' "
                                                     "shadow='gray' shadowWidth='50%' endPath='") +
                                         KTriangle + "'/>"));
    const TBridgeStyle& bridge = LayerStyleOf(*style).bridge;
    EXPECT_EQ(bridge.line.fill.color.Word(), 0xFF0000FFu);
    EXPECT_EQ(bridge.line.border.color.Word(), 0xFFFF0000u);
    EXPECT_DOUBLE_EQ(bridge.line.width, 6);
    EXPECT_DOUBLE_EQ(bridge.line.borderWidth, 1);
    EXPECT_DOUBLE_EQ(bridge.width, 10);
    // The percentage is of the line's width of 6, not of the bridge's 10, which would give 5.
    EXPECT_DOUBLE_EQ(bridge.shadowWidth, 3);
    ASSERT_NE(bridge.endIcon, nullptr);
    // Half the border of 2 plus half the width of 10. This is a lower bound, as the end icon may
    // reach farther.
    EXPECT_GE(bridge.extent, 1 + 5);
    // The extent of the whole style has to take in the bridge's.
    EXPECT_GE(LayerStyleOf(*style).extent, bridge.extent);
}

// A bridge border of 0.4 is dropped, not raised to 1. Without a border the bridge width of 10 no
// longer counts, and the extent falls back to half the line width, 6 / 2 = 3.
TEST(BridgeStyle, ThinBordersAndMaxScale) {
    auto thin = CompileStyle(LayerSheet("<line width='6'/><bridge borderWidth='0.4' width='10'/>"));
    EXPECT_DOUBLE_EQ(LayerStyleOf(*thin).bridge.borderWidth, 0);
    EXPECT_DOUBLE_EQ(LayerStyleOf(*thin).bridge.extent, 3) << "the bridge line's extent";
    auto beyond = CompileStyle(LayerSheet("<line width='6' fill='red'/><bridge fill='blue' maxScale='9000'/>"));
    // The scale is past the bridge's limit, so its blue is ignored, but bridge.line is still
    // filled from the ordinary line.
    EXPECT_EQ(LayerStyleOf(*beyond).bridge.line.fill.color.Word(), 0xFF0000FFu) << "drawn as the ordinary line";
}

// Fading is worked into the tunnel's colours when the style is compiled, for the fill and the
// border alike, by moving them towards white. A fade of 0.5 is stored as 128 on a scale to 255,
// and is also the default when the attribute is left out.
TEST(TunnelStyle, Fades) {
    const struct Case {
        const char* name;
        const char* tunnel;
        int fade;
        uint32_t red;
    } cases[] = {
        {"halfway", "<tunnel fade='0.5'/>", 128, 255},
        {"by default halfway", "<tunnel/>", 128, 255},
        {"not at all", "<tunnel fade='0'/>", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(LayerSheet(std::string("<line width='6' fill='blue' border='blue' "
                                                         "borderWidth='1'/>") +
                                             c.tunnel));
        const TTunnelStyle& tunnel = LayerStyleOf(*style).tunnel;
        EXPECT_EQ(tunnel.fade, c.fade);
        // Blue's red channel rises halfway to white's.
        EXPECT_NEAR(tunnel.line.fill.color.Red(), c.fade == 0 ? 0 : 128, 1);
        EXPECT_NEAR(tunnel.line.border.color.Red(), c.fade == 0 ? 0 : 128, 1);
        // Blue already has white's value in this channel, so no fade moves it.
        EXPECT_EQ(tunnel.line.fill.color.Blue(), 255u);
    }
}

// The tunnel's dashes are multiplied by the inherited line width of 4, so 1,1 gives 4 and 4. The
// single mouth path is built once and shared by both ends of the tunnel line.
TEST(TunnelStyle, MouthsAndDashes) {
    auto style = CompileStyle(LayerSheet(std::string("<line width='4'/><tunnel dashArray='1,1' mouth='red' "
                                                     "mouthWidth='2' mouthPath='") +
                                         KTriangle + "'/>"));
    const TTunnelStyle& tunnel = LayerStyleOf(*style).tunnel;
    EXPECT_EQ(Dashes(tunnel.line.dashArray), (std::vector<double>{4, 4}));
    ASSERT_NE(tunnel.line.startSymbol, nullptr);
    EXPECT_EQ(tunnel.line.endSymbol, tunnel.line.startSymbol);
    // At least half the line width of 4; the mouths may add to it.
    EXPECT_GE(tunnel.extent, 2);
}

// The validating compile reads what the scale passes over, so it still finds
// the faults there, and an inline svg there is no fault.
TEST(SymbolStyle, AValidatingCompileReadsSkippedContent) {
    const struct Case {
        const char* name;
        std::string body;
        bool valid;
    } cases[] = {
        {"an unknown element in a symbol", "<repeatedSymbol maxScale='5000'><unknown/></repeatedSymbol>", false},
        {"an unknown element in a bridge", "<bridge maxScale='5000'><unknown/></bridge>", false},
        {"an inline svg in a symbol", "<repeatedSymbol maxScale='5000'><icon>" + KSvg + "</icon></repeatedSymbol>",
         true},
        {"an inline svg in a tunnel", "<tunnel maxScale='5000'><icon>" + KSvg + "</icon></tunnel>", true},
        {"a label in a bridge", "<bridge maxScale='5000'><label/></bridge>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sheet = LayerSheet("<line width='4'/>" + c.body);
        // Even the unknown elements pass here, because the scale is above each maxScale and their
        // content is not looked at.
        EXPECT_EQ(StyleCompileCode(sheet), uint32_t(Result::Success)) << "the content is passed over";
        TStyleSheetContext context = StyleContext(sheet);
        // Has to be set before the style is built, since the constructor does the compiling.
        context.validateAll = true;
        std::unique_ptr<CMapStyle> style;
        const uint32_t code = ResultOf([&] { style = std::make_unique<CMapStyle>(context, nullptr); });
        EXPECT_EQ(code >= uint32_t(Result::XmlErrorBase) ? code & 0xFF000000u : code,
                  c.valid ? uint32_t(Result::Success) : uint32_t(Result::XmlErrorBase));
        // A sheet that failed left no style behind, so there is nothing to look into.
        if (style) {
            const TDrawingStyle& drawing = LayerStyleOf(*style);
            // Validation reads the skipped content but keeps none of it: the result has no icon,
            // just as in the ordinary compile.
            EXPECT_EQ(drawing.line.symbol, nullptr);
            EXPECT_EQ(drawing.bridge.endIcon, nullptr);
            EXPECT_EQ(drawing.tunnel.line.startSymbol, nullptr);
        }
    }
}

// The fuzz seed that holds every style element compiles at every scale of the
// fuzz target, in the compile and in the validating compile.
TEST(StyleElements, TheFuzzSeedOfEveryElementCompiles) {
    std::ifstream file(std::string(ZC_SOURCE_DIR) + "/tests/fuzz/corpus/StyleSheet/style-elements-read",
                       std::ios::binary);
    std::string sheet((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as an empty string, so this also catches a missing
    // seed before the first byte is removed.
    ASSERT_GT(sheet.size(), 1u);
    // The sheet's text starts at the second byte of the seed.
    sheet.erase(0, 1);
    // Its text icon needs a font.
    const auto engine = TextTest::EngineWith({TextTest::KDejaVuSans});
    for (double scale : {1000.0, 10000.0, 50000.0, 1e6}) {
        for (bool validate : {false, true}) {
            SCOPED_TRACE(std::to_string(scale) + (validate ? " validating" : ""));
            // The context is made anew for each pass, so no scale or validation setting carries
            // over from the one before.
            TStyleSheetContext context = StyleContext(sheet, scale, engine);
            context.validateAll = validate;
            std::unique_ptr<CMapStyle> style;
            ASSERT_EQ(ResultOf([&] { style = std::make_unique<CMapStyle>(context, nullptr); }),
                      uint32_t(Result::Success));
            ASSERT_EQ(style->layers.size(), 1u);
            // The same count is expected at every scale and in both modes, so paint servers do not
            // depend on either.
            EXPECT_EQ(style->paintServers.size(), 3u) << "the hachure, the ramp and the pattern";
            EXPECT_TRUE(LayerStyleOf(*style).hasLabel);
        }
    }
}
