/*
 * Checks the route vector symbol that a compiled style draws into a bitmap, and two parsers that
 * turn attribute text into an opacity and a colour. The symbol tests compile a small sheet with
 * StyleOf, put the icon from Square straight into one compiled line style and then call
 * RenderRouteVectorSymbol, which has to come after the icon is in place. The results are read from
 * the style itself, from routeVectorSymbol and routeVectorSymbolBounds, with PixelAt picking out
 * single pixels.
 */
#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/Engine.h"
#include "graphics/icons/PathIcon.h"
#include "graphics/paint/PaintServer.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/style/StyleSheetHandler.h"

#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// The scale is set on the context before CMapStyle is built from it, and sheet is a named string
// so that its bytes outlive that construction.
CMapStyle StyleOf(const std::string& body) {
    const std::string sheet = "<ZandrivelStyleSheet>" + body + "</ZandrivelStyleSheet>";
    TStyleSheetContext context;
    context.styleSheets.push_back(std::make_shared<StyleSheetData>(sheet.data(), sheet.size()));
    context.SetScale(10000);
    return CMapStyle(context, nullptr);
}

// A filled red square of six pixels, its anchor two pixels in from its top left.
std::shared_ptr<CIcon> Square() {
    return std::make_shared<CPathIcon>(String("M-2 -2 L4 -2 L4 4 L-2 4 Z"), 1.0, Paint{Color(0xFF0000FF), nullptr},
                                       Paint{Color(0), nullptr}, 0, false);
}

// Builds the word byte by byte, so red lands in the lowest eight bits and alpha in the highest on
// any host. Nothing checks the range: x and y must lie inside the bitmap, and a negative one would
// wrap to a huge size_t.
uint32_t PixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* pixel = bitmap.Pixels() + size_t(y) * bitmap.RowBytes() + size_t(x) * 4;
    return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
}

} // namespace

TEST(RouteVectorSymbol, EmptyWithoutARouteVectorLayerOrSymbol) {
    // RenderRouteVectorSymbol is not called here, so this is the state that compiling alone
    // leaves.
    for (const char* body : {"", "<layer name='route'/>", "<layer name='route/vector'/>"}) {
        SCOPED_TRACE(body);
        CMapStyle style = StyleOf(body);
        EXPECT_TRUE(style.routeVectorSymbol.Empty());
        EXPECT_TRUE(style.routeVectorSymbolBounds.IsEmpty());
    }
}

TEST(RouteVectorSymbol, DrawnFromTheFirstStyleARouteLineMeets) {
    struct Case {
        const char* name;
        std::string body;
        size_t layer;
        size_t entry;
        const char* slot;
        bool drawn;
    } cases[] = {
        {"line symbol", "<layer name='route/vector'/>", 0, 0, "symbol", true},
        {"start symbol when there is no line symbol", "<layer name='route/vector'/>", 0, 0, "start", true},
        {"end symbol last", "<layer name='route/vector'/>", 0, 0, "end", true},
        {"a pattern layer covers it", "<layer name='route/'/>", 0, 0, "symbol", true},
        {"a layer whose conditions a line misses is passed over",
         "<layer name='route/vector'><condition exp='@type = 2'/></layer><layer name='route/vector'/>", 1, 0, "symbol",
         true},
        {"the condition a line meets",
         "<layer name='route/vector'><condition exp='@type = 2'/><condition exp='@type = 1'/></layer>", 0, 1, "symbol",
         true},
        {"the first matching layer without a symbol ends the search",
         "<layer name='route/vector'/><layer name='route/vector'/>", 1, 0, "symbol", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMapStyle style = StyleOf(c.body);
        TLineStyle& line = style.layers[c.layer]->styles[c.entry].style.line;
        // A std::string makes the comparisons below compare text instead of pointers; anything but
        // symbol or start selects endSymbol.
        const std::string slot = c.slot;
        (slot == "symbol" ? line.symbol : slot == "start" ? line.startSymbol : line.endSymbol) = Square();
        style.RenderRouteVectorSymbol(std::make_shared<CEngine>());
        if (!c.drawn) {
            EXPECT_TRUE(style.routeVectorSymbol.Empty());
            continue;
        }
        const Rect bounds = style.routeVectorSymbolBounds;
        const Rect iconBounds = Square()->Bounds();
        EXPECT_EQ(bounds.minX, iconBounds.minX);
        EXPECT_EQ(bounds.minY, iconBounds.minY);
        EXPECT_EQ(bounds.maxX, iconBounds.maxX);
        EXPECT_EQ(bounds.maxY, iconBounds.maxY);
        // Asserted because the pixel reads below index by these bounds and would run outside a
        // smaller bitmap.
        ASSERT_EQ(style.routeVectorSymbol.Width(), bounds.Width());
        ASSERT_EQ(style.routeVectorSymbol.Height(), bounds.Height());
        // The anchor sits at (-minimum x, -minimum y) of the bitmap, inside the square.
        const uint32_t anchor = PixelAt(style.routeVectorSymbol, -bounds.minX, -bounds.minY);
        EXPECT_EQ(anchor >> 24, 0xFFu);
        EXPECT_EQ(anchor & 0xFF, 0xFFu) << "red";
        // A clear corner means that the bounds reach a little beyond the path's own -2 to 4.
        EXPECT_EQ(PixelAt(style.routeVectorSymbol, 0, 0), 0u) << "outside the square";
    }
}

// A number is scaled by 255 and held to 0 to 255: 0.5 gives 127.5, expected as 128, while 150%
// stops at 255.
TEST(StyleValues, Opacities) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"1", 255}, {"0", 0}, {"0.5", 128}, {"50%", 128}, {"2", 255}, {"-1", 0}, {"150%", 255}, {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CStyleSheetHandler::ParseOpacity(String(c.text)), c.value);
    }
}

// The word holds alpha in its top byte and red in its lowest, so red reads 0xFF0000FF.
TEST(StyleValues, ColourOfAPaintText) {
    std::vector<std::shared_ptr<PaintServer>> servers;
    EXPECT_EQ(ParseColorValue(String("red"), servers).Word(), 0xFF0000FFu);
    EXPECT_EQ(ParseColorValue(String("#00FF00"), servers).Word(), 0xFF00FF00u);
    EXPECT_EQ(ParseColorValue(String(""), servers).Word(), 0u);
}
