/*
 * Compiles short style sheets held in strings and checks the icons and paint servers that come out
 * of them. A sheet goes through CompileStyle, the tests reach a layer's drawing style through
 * IconLayerStyleOf, and they compare its pointers with the style's own lists of icons and paint
 * servers. Where the picture matters, an icon is rendered or drawn into a bitmap context and its
 * pixels are read back as colour words with alpha in the top byte and red in the lowest. Sheets
 * that must be refused go through StyleCompileCode, which gives a result code to compare.
 */
#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/icons/BitmapIcon.h"
#include "graphics/icons/TextIcon.h"
#include "graphics/paint/PaintServer.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "support/StyleSheetTestSupport.h"
#include "support/TextTestSupport.h"

#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;

namespace {

// The reference points into the compiled style, so the style must outlive it. Both lookups use
// at(), so a sheet that yields no such layer, or a layer with no style, throws instead of reading
// out of range.
const TDrawingStyle& IconLayerStyleOf(const CMapStyle& style, size_t layer = 0) {
    return style.layers.at(layer)->styles.at(0).style;
}

// A pixel of an icon's bitmap as a colour word.
uint32_t IconPixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    // Icon bitmaps hold red first in memory, so the bytes FF 00 00 FF, an opaque red, become
    // 0xFF0000FF.
    const uint8_t* pixel = bitmap.Pixels() + size_t(y) * bitmap.RowBytes() + size_t(x) * 4;
    return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
}

// A pixel of a graphics context's bitmap (alpha, blue, green, red in memory) as a colour word.
uint32_t DrawnPixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    // The byte order is the reverse of an icon bitmap's, so the shifts are reversed too. Opaque
    // red is stored as alpha FF, blue 00, green 00, red FF and again gives 0xFF0000FF, which lets
    // both readers be compared with the same constants.
    const uint8_t* pixel = bitmap.Row(y) + size_t(x) * 4;
    return uint32_t(pixel[3]) | uint32_t(pixel[2]) << 8 | uint32_t(pixel[1]) << 16 | uint32_t(pixel[0]) << 24;
}

// A red square filling the svg's own 4 by 4 box.
std::string RedSvg(const std::string& size = "width='4' height='4'") {
    return "<svg " + size + " viewBox='0 0 4 4'><rect width='4' height='4' fill='#FF0000'/></svg>";
}

// Counts the drawn pixels of the bitmap and those of them that are, within a little, of the colour.
struct TInk {
    int drawn = 0;
    // Never more than drawn, since a pixel is counted there first. The two being equal means that
    // all the solid ink has the expected colour.
    int ofColour = 0;
};
TInk InkOf(const Bitmap& bitmap, uint32_t red, uint32_t green, uint32_t blue) {
    TInk ink;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            const uint32_t pixel = DrawnPixelAt(bitmap, x, y);
            // Partly covered pixels at the edges of glyphs are left out, because their channels
            // may be blended and would not match the pure colour.
            if ((pixel >> 24) < 0xFF)
                continue;
            ++ink.drawn;
            // The smaller value is taken from the larger because the operands are unsigned and a
            // negative difference would wrap. A channel may be off by up to 47: 0x20 against 0
            // passes, 0x30 against 0 does not.
            auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) < 0x30; };
            if (near(pixel & 0xFF, red) && near((pixel >> 8) & 0xFF, green) && near((pixel >> 16) & 0xFF, blue))
                ++ink.ofColour;
        }
    }
    return ink;
}

} // namespace

TEST(StyleIcons, InlineSvgTakesItsSizeUnlessTheIconGivesOne) {
    const struct Case {
        const char* name;
        std::string icon;
        int32_t size;
    } cases[] = {
        {"the svg's own size", "<icon>" + RedSvg() + "</icon>", 4},
        {"the icon's size wins", "<icon width='8' height='8'>" + RedSvg() + "</icon>", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(LayerSheet(c.icon));
        const std::shared_ptr<CIcon>& icon = IconLayerStyleOf(*style).icon;
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(icon->AsBitmapIcon(), nullptr);
        std::shared_ptr<Bitmap> bitmap = icon->GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), c.size);
        EXPECT_EQ(bitmap->Height(), c.size);
        // The middle is (2, 2) at size 4 and (4, 4) at size 8. Red there in the larger case shows
        // that the drawing was scaled up with the icon, not left in a corner of a bigger bitmap.
        const uint32_t middle = IconPixelAt(*bitmap, c.size / 2, c.size / 2);
        EXPECT_EQ(middle & 0xFF, 0xFFu) << "red";
        EXPECT_EQ(middle >> 24, 0xFFu);
        EXPECT_EQ((middle >> 8) & 0xFFFF, 0u);
        // The icon element and the svg inside it make one icon between them, not one each.
        ASSERT_EQ(style->icons.size(), 1u);
    }
}

TEST(StyleIcons, HotSpotsPlaceTheIcon) {
    const struct Case {
        const char* name;
        const char* hotSpot;
        Point hot;
    } cases[] = {
        {"centre by default", "", Point(2, 2)},
        {"top left", "hotSpotX='0' hotSpotY='0'", Point(0, 0)},
        {"a percentage", "hotSpotX='100%' hotSpotY='25%'", Point(4, 1)},
    };
    // The expected points follow from the 4 by 4 square: the centre is (2, 2), and 100% across
    // with 25% down is (4, 1).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(LayerSheet(std::string("<icon ") + c.hotSpot + ">" + RedSvg() + "</icon>"));
        CBitmapIcon* icon = IconLayerStyleOf(*style).icon->AsBitmapIcon();
        ASSERT_NE(icon, nullptr);
        icon->GetBitmap();
        EXPECT_EQ(icon->HotSpot().x, c.hot.x);
        EXPECT_EQ(icon->HotSpot().y, c.hot.y);
        // Drawn at (10, 10), the square's top left lands at the point less the hot spot.
        C32BitColorBitmapGraphicsContext context(std::make_shared<CEngine>(), 20, 20);
        icon->Draw(context, Point(10, 10), Color(0));
        const Bitmap& drawn = *context.GetBitmap();
        // These four probes pin the square's place and size. With the hot spot (4, 1) it starts at
        // (6, 9) and ends at (9, 12), so both of those are red, while (5, 8) and (10, 13), one
        // step outside on the diagonal, stay fully transparent.
        EXPECT_EQ(DrawnPixelAt(drawn, 10 - c.hot.x, 10 - c.hot.y), 0xFF0000FFu);
        EXPECT_EQ(DrawnPixelAt(drawn, 10 - c.hot.x + 3, 10 - c.hot.y + 3), 0xFF0000FFu);
        EXPECT_EQ(DrawnPixelAt(drawn, 10 - c.hot.x - 1, 10 - c.hot.y - 1) >> 24, 0u);
        EXPECT_EQ(DrawnPixelAt(drawn, 10 - c.hot.x + 4, 10 - c.hot.y + 4) >> 24, 0u);
    }
}

TEST(StyleIcons, ReferencesFindIconsById) {
    auto style = CompileStyle(StyleSheet("<icon id='square'>" + RedSvg() +
                                         "</icon><layer name='a'><icon ref='square'/></layer>"
                                         "<layer name='b'><icon ref='missing'/></layer>"));
    ASSERT_EQ(style->icons.size(), 1u);
    EXPECT_EQ(style->icons[0]->Name().ToUtf8(), "square");
    // Pointers are compared, so the layer must share the very icon defined at the top of the sheet
    // and not hold an equal copy.
    EXPECT_EQ(IconLayerStyleOf(*style, 0).icon, style->icons[0]);
    // A reference to an unknown id does not fail the compile. It leaves the layer without an icon
    // and adds nothing to the style's list, which still holds one entry.
    EXPECT_EQ(IconLayerStyleOf(*style, 1).icon, nullptr);
}

TEST(StyleIcons, AnIconInsideASymbolSuppliesIt) {
    // Below the symbol's default maxScale of 10000.
    auto style = CompileStyle(LayerSheet("<line width='4'/><repeatedSymbol><icon>" + RedSvg() +
                                         "</icon></repeatedSymbol><icon>" + RedSvg() + "</icon>"),
                              5000);
    const TDrawingStyle& drawing = IconLayerStyleOf(*style);
    ASSERT_NE(drawing.line.symbol, nullptr);
    EXPECT_NE(drawing.line.symbol->AsBitmapIcon(), nullptr);
    ASSERT_NE(drawing.icon, nullptr) << "the later icon is the style's own";
    // The two svgs are identical, so only the pointers can tell that the nested icon went to the
    // line's symbol and the later one to the style itself.
    EXPECT_NE(drawing.icon, drawing.line.symbol);
    EXPECT_EQ(style->icons.size(), 2u);
}

TEST(StyleIcons, ASvgWithoutAnIconIsNotAnIcon) {
    // The mask keeps the top byte, so any code from the XML error group passes whatever its
    // detail. An svg with content directly in a layer is refused, while the empty one on the next
    // line compiles.
    EXPECT_EQ(StyleCompileCode(LayerSheet(RedSvg())) & 0xFF000000u, uint32_t(Result::XmlErrorBase));
    EXPECT_EQ(StyleCompileCode(LayerSheet("<svg/>")), uint32_t(Result::Success));
}

TEST(StyleIcons, TextIconsDrawBlackUnlessTheStyleGivesAColour) {
    const struct Case {
        const char* name;
        const char* attributes;
        uint32_t red, green, blue;
    } cases[] = {
        {"black by default", "", 0, 0, 0},
        {"the style's icon colour", "color='#0000FF'", 0, 0, 255},
        {"the font's colour first", "color='#0000FF' text-color='#00FF00'", 0, 255, 0},
    };
    // The same engine serves the compile and the drawing context, so the font named in the sheet
    // is there for both.
    auto engine = TextTest::EngineWith({TextTest::KDejaVuSans});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(
            LayerSheet(std::string("<icon text='P' font-family='DejaVu Sans' font-size='20' ") + c.attributes + "/>"),
            10000, engine);
        const std::shared_ptr<CIcon>& icon = IconLayerStyleOf(*style).icon;
        ASSERT_NE(dynamic_cast<CTextIcon*>(icon.get()), nullptr);
        C32BitColorBitmapGraphicsContext context(engine, 40, 40);
        // The colour passed in is the zero word, with no alpha, so the solid ink counted below
        // takes its colour from the style or from the default black.
        icon->Draw(context, Point(20, 20), Color(0));
        const TInk ink = InkOf(*context.GetBitmap(), c.red, c.green, c.blue);
        // Without a minimum, an icon that drew nothing would pass the next check as zero equal to
        // zero.
        EXPECT_GT(ink.drawn, 10);
        EXPECT_EQ(ink.ofColour, ink.drawn);
    }
}

// Expected angles are in radians, while the sheet gives degrees. 90 becomes about 1.5708, and 400
// is clamped to 360, about 6.2832, instead of wrapping round to 40. The width of 1, the interval
// of 4 and the opaque black are defaults, as no case sets them.
TEST(StylePaints, Hachures) {
    const struct Case {
        const char* name;
        std::string sheet;
        double angle;
        bool fills;
    } cases[] = {
        {"angle 90", LayerSheet("<shape fill='red'/><hachure angle='90' id='h'/>"), 1.5707963267948966, true},
        {"angle 400 is held to 360", LayerSheet("<hachure angle='400'/>"), 360 * 0.017453292519943295, true},
        {"45 by default", LayerSheet("<hachure/>"), 45 * 0.017453292519943295, true},
        {"in defs only by id", StyleSheet("<defs><hachure id='h' angle='90'/></defs><layer name='a'/>"),
         1.5707963267948966, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(c.sheet);
        ASSERT_EQ(style->paintServers.size(), 1u);
        const HachureParam* param = style->paintServers[0]->HachureParam();
        ASSERT_NE(param, nullptr);
        EXPECT_DOUBLE_EQ(param->angle, c.angle);
        EXPECT_DOUBLE_EQ(param->width, 1);
        EXPECT_DOUBLE_EQ(param->interval, 4);
        EXPECT_EQ(param->color.Word(), 0xFF000000u);
        // A hachure inside a layer becomes that layer's fill, even after a shape with a plain
        // fill. One inside defs is listed among the paint servers but fills nothing until
        // something refers to it.
        EXPECT_EQ(IconLayerStyleOf(*style).fill.server == style->paintServers[0], c.fills);
    }
    // Referred to by id afterwards.
    auto style = CompileStyle(StyleSheet("<defs><hachure id='h' color='red'/></defs><layer name='a'>"
                                         "<shape fill='url(#h)'/></layer>"));
    EXPECT_EQ(IconLayerStyleOf(*style).fill.server, style->paintServers.at(0));
}

TEST(StylePaints, AHachureOfVerticalLinesDrawsColumns) {
    // Across the lines is along x: each row repeats the same columns.
    auto style = CompileStyle(LayerSheet("<hachure angle='0' width='2' interval='8' color='#FF0000'/>"));
    const PaintServer& hachure = *style->paintServers.at(0);
    int inked = 0;
    // Eight steps in x cover exactly one interval, so the count is the number of inked columns in
    // a single period.
    for (int32_t x = 0; x < 8; ++x) {
        const Color top = hachure.ColorAt(x, 0);
        EXPECT_EQ(hachure.ColorAt(x, 5).Word(), top.Word()) << x;
        inked += top.Alpha() > 0x80 ? 1 : 0;
    }
    // The line is 2 wide, so about two columns should be inked. The range from 1 to 3 leaves room
    // for how its edges fall across pixels and are smoothed.
    EXPECT_GE(inked, 1);
    EXPECT_LE(inked, 3);
}

TEST(StylePaints, Patterns) {
    auto style = CompileStyle(StyleSheet("<icon id='square'>" + RedSvg() +
                                         "</icon><layer name='a'><shape fill='blue'/><pattern icon='missing'/></layer>"
                                         "<layer name='b'><pattern icon='square' id='p'/></layer>"));
    EXPECT_EQ(IconLayerStyleOf(*style, 0).fill.server, nullptr) << "no icon, no pattern";
    // The pattern with the missing icon leaves the earlier fill as it was. Blue reads 0xFFFF0000
    // because red sits in the lowest byte and blue in the third.
    EXPECT_EQ(IconLayerStyleOf(*style, 0).fill.color.Word(), 0xFFFF0000u);
    ASSERT_EQ(style->paintServers.size(), 1u);
    const std::shared_ptr<PaintServer>& pattern = style->paintServers[0];
    EXPECT_EQ(pattern->Name().ToUtf8(), "p");
    EXPECT_EQ(IconLayerStyleOf(*style, 1).fill.server, pattern);
    // The last two points lie outside the 4 by 4 icon, one beyond its far corner and one at
    // negative coordinates. Red at both shows that the pattern repeats in both directions without
    // gaps.
    for (const Point& at : {Point(0, 0), Point(3, 3), Point(5, 6), Point(-1, -1)}) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        EXPECT_EQ(pattern->ColorAt(at.x, at.y).Word(), 0xFF0000FFu);
    }
}

TEST(StylePaints, RampGradientsWithFeetOfHeight) {
    auto style = CompileStyle(LayerSheet("<rampGradient id='terrain'><stop offset='0ft-height' stop-color='#FF0000'/>"
                                         "<stop offset='18100ft-height' stop-color='#0000FF'/></rampGradient>"));
    ASSERT_EQ(style->paintServers.size(), 1u);
    const PaintServer& ramp = *style->paintServers[0];
    EXPECT_EQ(IconLayerStyleOf(*style).fill.server, style->paintServers[0]);
    const Color* table = ramp.ColorTable();
    ASSERT_NE(table, nullptr);
    // 0 feet is entry 15 and 18100 feet entry 195.
    EXPECT_EQ(table[15].Word(), 0xFF0000FFu);
    // Blue must be full at the upper stop, while red may be off by one from rounding in the blend.
    EXPECT_EQ(table[195].Blue(), 0xFFu);
    EXPECT_LE(table[195].Red(), 1u);
    // Entry 105 is halfway between 15 and 195, so it must already be a mix and not the lower
    // stop's colour carried on.
    EXPECT_NE(table[105].Word(), table[15].Word());
}

TEST(StylePaints, GradientsDoNotNest) {
    EXPECT_EQ(StyleCompileCode(LayerSheet("<linearGradient><radialGradient/></linearGradient>")) & 0xFF000000u,
              uint32_t(Result::XmlErrorBase));
    // A stop or range outside a gradient is tolerated, unlike a gradient inside a gradient, which
    // is an XML error.
    EXPECT_EQ(StyleCompileCode(LayerSheet("<stop offset='0'/><range/>")), uint32_t(Result::Success));
    auto style = CompileStyle(StyleSheet("<defs><linearGradient id='g'><stop offset='0' stop-color='red'/>"
                                         "</linearGradient></defs><layer name='a'><shape fill='url(#g)'/></layer>"));
    ASSERT_EQ(style->paintServers.size(), 1u);
    EXPECT_EQ(IconLayerStyleOf(*style).fill.server, style->paintServers[0]);
}

// Fixed fault: the reader reports the end of a self-closed svg after its tag,
// so it became an icon of no drawing whose first use failed the compile (or,
// for an icon only referred to by id, every frame that drew it).
TEST(StyleIcons, AnEmptySvgMakesNoIcon) {
    // The slash case puts the characters that close a tag inside a quoted value, so looking for
    // them in the raw text would end the tag too early. An svg with a separate end tag still makes
    // an icon although it has no content, and a self-closed child must not make its parent count
    // as empty.
    const struct Case {
        const char* name;
        std::string body;
        bool icon;
    } cases[] = {
        {"self-closed in a layer", "<icon><svg width='2'/></icon>", false},
        {"self-closed with a slash in a value", "<icon><svg id='a/>' width='2'/></icon>", false},
        {"self-closed in a tunnel", "<line width='6'/><tunnel><icon><svg width='2'/></icon></tunnel>", false},
        {"an end tag of its own", "<icon><svg width='2' height='2'></svg></icon>", true},
        {"a self-closed child", "<icon>" + RedSvg() + "</icon>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CMapStyle> style;
        // The pointer stays null if the compile fails, so the result is asserted before the style
        // is dereferenced below.
        ASSERT_EQ(ResultOf([&] { style = CompileStyle(LayerSheet(c.body)); }), uint32_t(Result::Success));
        const TDrawingStyle& drawing = IconLayerStyleOf(*style);
        // In the tunnel case an icon could end up as the tunnel line's start symbol, so both
        // places are checked.
        EXPECT_EQ(drawing.icon != nullptr || drawing.tunnel.line.startSymbol != nullptr, c.icon);
        EXPECT_EQ(style->icons.size(), c.icon ? 1u : 0u);
    }
    auto byId = CompileStyle(StyleSheet("<icon id='e'><svg/></icon><layer name='a'><icon ref='e'/></layer>"));
    EXPECT_TRUE(byId->icons.empty());
    EXPECT_EQ(IconLayerStyleOf(*byId).icon, nullptr);
}

// A replayed macro's svg is read from the replayed text, whose positions the reader reports.
TEST(StyleIcons, InlineSvgInAMacro) {
    auto style = CompileStyle(StyleSheet("<defs><macro id='m'><icon>" + RedSvg() +
                                         "</icon></macro></defs><layer name='a'><line width='2'/>"
                                         "<macro ref='m'/></layer><layer name='b'><macro ref='m'/></layer>"));
    // The macro is replayed once for each layer that refers to it, and each replay makes its own
    // icon. Its definition in defs adds none.
    ASSERT_EQ(style->icons.size(), 2u);
    for (size_t layer = 0; layer < 2; ++layer) {
        SCOPED_TRACE(layer);
        const std::shared_ptr<CIcon>& icon = IconLayerStyleOf(*style, layer).icon;
        ASSERT_NE(icon, nullptr);
        std::shared_ptr<Bitmap> bitmap = icon->GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), 4);
        // The size and the red pixel together show that the right stretch of text was taken as the
        // svg in both replays, although the second layer has no line element before its macro.
        EXPECT_EQ(IconPixelAt(*bitmap, 1, 1), 0xFF0000FFu);
    }
}
