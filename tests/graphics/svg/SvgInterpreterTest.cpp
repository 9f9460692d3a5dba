/*
 * Draws small SVG documents from text to pixels and checks the bitmaps. Render feeds a document
 * through a stream and CSvgXmlHandler and returns the bitmap, or null with the line of the error,
 * since a failing document does not throw here. The helpers reduce a bitmap to one pixel, to the
 * box of its ink or to the columns where glyphs begin, so expectations stay short. The last tests
 * leave the handler out and use CSvgInterpreter itself, which takes over the reader's content
 * handler while its svg element is open and gives it back afterwards.
 */
#include "graphics/svg/SvgInterpreter.h"

#include "foundation/core/Result.h"
#include "foundation/xml/XmlReader.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/svg/SvgXmlHandler.h"
#include "support/StreamTestSupport.h"
#include "support/SvgTestSupport.h"
#include "support/TextTestSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// A null bitmap has two causes, told apart by location: a line number for an error, -1 for a
// document that was read without error but has no svg root.
struct TRendering {
    std::unique_ptr<Bitmap> bitmap;
    XmlErrorLocation location;
};

// 0 for width or height asks for no particular size. extraTransform is borrowed and has to live
// until Render returns.
struct TRenderOptions {
    int32_t width = 0;
    int32_t height = 0;
    const AffineTransform* extraTransform = nullptr;
    size_t chunkSize = size_t(1) << 20;
    std::shared_ptr<CEngine> engine;
};

TRendering Render(const std::string& document, TRenderOptions options = {}) {
    if (!options.engine)
        options.engine = std::make_shared<CEngine>();
    CSvgXmlHandler handler(options.engine, options.width, options.height);
    ChunkedInputStream stream(Bytes(document.begin(), document.end()), options.chunkSize);
    TRendering rendering;
    rendering.bitmap = handler.RenderSvgToBitmap(stream, options.extraTransform, &rendering.location);
    return rendering;
}

// The premultiplied channels of a pixel of a 32-bit colour bitmap.
struct TPixel {
    // The order is that of the bytes in memory, which PixelAt and the constants below rely on.
    uint8_t alpha, blue, green, red;
    bool operator==(const TPixel&) const = default;
};

TPixel PixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    // Four bytes to a pixel. Nothing here checks x and y, so callers keep within Width and Height.
    const uint8_t* p = bitmap.Row(y) + 4 * size_t(x);
    return TPixel{p[0], p[1], p[2], p[3]};
}

std::ostream& operator<<(std::ostream& out, const TPixel& p) {
    // The casts print numbers; a uint8_t would be written as a character.
    return out << "(alpha " << int(p.alpha) << ", blue " << int(p.blue) << ", green " << int(p.green) << ", red "
               << int(p.red) << ")";
}

// Colours are premultiplied, so a transparent pixel is 0 in all four channels, and half-opaque red
// is {128, 0, 0, 128}, not 255 in red.
constexpr TPixel KClear{0, 0, 0, 0};
constexpr TPixel KBlack{255, 0, 0, 0};
constexpr TPixel KRed{255, 0, 0, 255};

// Compares the colour channels too, so a pixel with alpha 0 but colour left in it counts as not
// clear.
bool AllClear(const Bitmap& bitmap) {
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            if (!(PixelAt(bitmap, x, y) == KClear))
                return false;
    return true;
}

// The smallest rectangle holding every pixel with some alpha.
Rect InkBox(const Bitmap& bitmap) {
    // Starts inside out, so the first inked pixel sets all four sides. Without ink it stays so and
    // equals no real rectangle, but it does equal the box of another empty bitmap.
    Rect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            if (PixelAt(bitmap, x, y).alpha != 0) {
                box.minX = std::min(box.minX, x);
                box.minY = std::min(box.minY, y);
                // The maximum sides are exclusive: a lone pixel at x = 5 gives 5 to 6.
                box.maxX = std::max(box.maxX, x + 1);
                box.maxY = std::max(box.maxY, y + 1);
            }
    return box;
}

// The first column of each run of columns holding ink.
std::vector<int32_t> InkRunStarts(const Bitmap& bitmap) {
    std::vector<int32_t> starts;
    // Ink in columns 2, 3 and 22 gives starts 2 and 22: inRun holds back column 3, and the empty
    // column 4 clears it.
    bool inRun = false;
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
        bool ink = false;
        // The threshold leaves out faint pixels at glyph edges, which could start a run early or
        // join two glyphs.
        for (int32_t y = 0; y < bitmap.Height(); ++y)
            ink = ink || PixelAt(bitmap, x, y).alpha > 64;
        if (ink && !inRun)
            starts.push_back(x);
        inRun = ink;
    }
    return starts;
}

TEST(SvgInterpreter, EmptySvgIsAClearedSixtyFourSquare) {
    const TRendering rendering = Render("<svg/>");
    ASSERT_NE(rendering.bitmap, nullptr);
    EXPECT_EQ(rendering.bitmap->Width(), 64);
    EXPECT_EQ(rendering.bitmap->Height(), 64);
    EXPECT_EQ(rendering.bitmap->Type(), BitmapType::Color32);
    EXPECT_TRUE(AllClear(*rendering.bitmap));
    EXPECT_EQ(rendering.location.lineNumber, -1);
}

// A size requested in one direction sets the scale for both: 128 for a width of 32 is 4, so the
// height of 16 becomes 64. With a width of 0 there is no such scale, and the document fails, while
// sizes of 0 without a request are raised to one pixel.
TEST(SvgInterpreter, TargetSizes) {
    const struct Case {
        const char* name;
        const char* svg;
        int32_t width, height;
        int32_t expectedWidth, expectedHeight; // 0: no bitmap
    } cases[] = {
        {"the document's size", "<svg width='32' height='16'/>", 0, 0, 32, 16},
        {"requested width keeps the proportions", "<svg width='32' height='16'/>", 128, 0, 128, 64},
        {"requested height keeps the proportions", "<svg width='32' height='16'/>", 0, 32, 64, 32},
        {"both requested", "<svg width='32' height='16'/>", 10, 30, 10, 30},
        {"sizes below 1 are not given", "<svg width='32' height='16'/>", -5, 0, 32, 16},
        {"units", "<svg width='1in' height='0.5in'/>", 0, 0, 72, 36},
        {"rounded half away from zero", "<svg width='10.5' height='10.4'/>", 0, 0, 11, 10},
        {"zero size is one pixel", "<svg width='0' height='0'/>", 0, 0, 1, 1},
        {"requested width for a width of 0", "<svg width='0' height='16'/>", 128, 0, 0, 0},
        {"requested height for a height of 0", "<svg width='16' height='0'/>", 0, 128, 0, 0},
        {"negative width", "<svg width='-1'/>", 0, 0, 0, 0},
        {"percentage on the root", "<svg width='50%'/>", 0, 0, 0, 0},
        {"malformed height", "<svg height='10 20'/>", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRenderOptions options;
        options.width = c.width;
        options.height = c.height;
        const TRendering rendering = Render(c.svg, options);
        if (c.expectedWidth == 0) {
            EXPECT_EQ(rendering.bitmap, nullptr);
            EXPECT_EQ(rendering.location.lineNumber, 1);
            continue;
        }
        ASSERT_NE(rendering.bitmap, nullptr);
        EXPECT_EQ(rendering.bitmap->Width(), c.expectedWidth);
        EXPECT_EQ(rendering.bitmap->Height(), c.expectedHeight);
    }
}

// 128 / 32 = 4, so the rect from 1 to 3 lands on 4 to 12 and pixel (8, 8) is its middle.
TEST(SvgInterpreter, RequestedSizeScalesTheContent) {
    TRenderOptions options;
    options.width = 128;
    const TRendering rendering =
        Render("<svg width='32' height='16'><rect x='1' y='1' width='2' height='2' fill='red'/></svg>", options);
    ASSERT_NE(rendering.bitmap, nullptr);
    EXPECT_EQ(InkBox(*rendering.bitmap), Rect(4, 4, 12, 12)) << "scaled by 4 in both directions";
    EXPECT_EQ(PixelAt(*rendering.bitmap, 8, 8), KRed);
}

// The scale is the target size over the viewBox size, 20 / 10 = 2 in the first document. In the
// second the scale is 1 and the corner (10, 10) moves to (0, 0).
TEST(SvgInterpreter, ViewBox) {
    const TRendering scaled =
        Render("<svg width='20' height='20' viewBox='0 0 10 10'><rect width='10' height='10'/></svg>");
    ASSERT_NE(scaled.bitmap, nullptr);
    EXPECT_EQ(InkBox(*scaled.bitmap), Rect(0, 0, 20, 20)) << "drawn at twice its size";
    EXPECT_EQ(PixelAt(*scaled.bitmap, 19, 19), KBlack);

    const TRendering offset =
        Render("<svg width='20' height='20' viewBox='10 10 20 20'><rect x='10' y='10' width='5' height='5'/></svg>");
    ASSERT_NE(offset.bitmap, nullptr);
    EXPECT_EQ(InkBox(*offset.bitmap), Rect(0, 0, 5, 5)) << "the viewBox corner is the target's";

    // The viewBox is fitted to the requested size and not to the document's: 40 / 10 = 4, and the
    // rect of 5 covers 20.
    const TRendering requested = [] {
        TRenderOptions options;
        options.width = 40;
        options.height = 40;
        return Render("<svg width='20' height='20' viewBox='0 0 10 10'><rect width='5' height='5'/></svg>", options);
    }();
    ASSERT_NE(requested.bitmap, nullptr);
    EXPECT_EQ(InkBox(*requested.bitmap), Rect(0, 0, 20, 20)) << "the viewBox fills the requested target";

    // Too few numbers, too many, a width of 0 that would leave no scale, and a word in place of a
    // number each fail the whole document.
    const char* failing[] = {
        "<svg viewBox='0 0 10'/>",
        "<svg viewBox='0 0 10 10 10'/>",
        "<svg viewBox='0 0 0 10'/>",
        "<svg viewBox='0 0 10 x'/>",
    };
    for (const char* svg : failing) {
        SCOPED_TRACE(svg);
        EXPECT_EQ(Render(svg).bitmap, nullptr);
    }
}

TEST(SvgInterpreter, GroupOpacityCompositesOnceShapeOpacityEach) {
    // The rects share columns 4 and 5. Pixel (2, 2) is in the first alone and pixel (5, 2) in
    // both, so the two samples tell one compositing from two.
    const std::string shapes = "<rect x='0' y='0' width='6' height='4' fill='red'/>"
                               "<rect x='4' y='0' width='6' height='4' fill='red'/>";
    const TRendering group = Render("<svg width='10' height='4'><g opacity='0.5'>" + shapes + "</g></svg>");
    ASSERT_NE(group.bitmap, nullptr);
    EXPECT_EQ(PixelAt(*group.bitmap, 2, 2).alpha, 128);
    EXPECT_EQ(PixelAt(*group.bitmap, 5, 2).alpha, 128) << "the overlap is not darker";

    const std::string each = "<rect x='0' y='0' width='6' height='4' fill='red' opacity='0.5'/>"
                             "<rect x='4' y='0' width='6' height='4' fill='red' opacity='0.5'/>";
    const TRendering shapeByShape = Render("<svg width='10' height='4'>" + each + "</svg>");
    ASSERT_NE(shapeByShape.bitmap, nullptr);
    EXPECT_EQ(PixelAt(*shapeByShape.bitmap, 2, 2).alpha, 128);
    // The second rect covers half of what the first left open: 128 + 127 / 2 is about 192.
    EXPECT_NEAR(PixelAt(*shapeByShape.bitmap, 5, 2).alpha, 192, 1) << "each shape composited on its own";

    const TRendering root = Render("<svg width='10' height='4' opacity='0.5'>" + shapes + "</svg>");
    ASSERT_NE(root.bitmap, nullptr);
    EXPECT_EQ(PixelAt(*root.bitmap, 5, 2).alpha, 128) << "an svg element composites like a group";
}

TEST(SvgInterpreter, NestedViewportInAGroupTakesItsOpacityOnce) {
    // Fixed: the nested viewport copied the group's opacity and composited it a second time.
    const TRendering rendering = Render("<svg width='10' height='10'><g opacity='0.5'>"
                                        "<svg><rect width='10' height='10' fill='red'/></svg></g></svg>");
    ASSERT_NE(rendering.bitmap, nullptr);
    // Taking 0.5 twice would leave an alpha of about 64.
    EXPECT_EQ(PixelAt(*rendering.bitmap, 5, 5).alpha, 128);
}

TEST(SvgInterpreter, FillAndStrokeOpacities) {
    const TRendering rendering =
        Render("<svg width='10' height='10'><rect width='10' height='10' fill='red' fill-opacity='0.5'/></svg>");
    ASSERT_NE(rendering.bitmap, nullptr);
    EXPECT_EQ(PixelAt(*rendering.bitmap, 5, 5), (TPixel{128, 0, 0, 128}));
}

TEST(SvgInterpreter, GradientsMustBeDefinedBeforeUse) {
    // One colour over the range makes a pixel anywhere in the shape show whether the gradient was
    // found. The reference is resolved as the rect is met, so a later definition does not reach
    // back to it.
    const std::string gradient = "<linearGradient id='g'><range start='0' end='256' color='#00ff00'/>"
                                 "</linearGradient>";
    const TRendering rendering = Render("<svg width='20' height='10'>"
                                        "<rect width='10' height='10' fill='url(#g)'/>" +
                                        gradient + "<rect x='10' width='10' height='10' fill='url(#g)'/></svg>");
    ASSERT_NE(rendering.bitmap, nullptr);
    EXPECT_EQ(PixelAt(*rendering.bitmap, 5, 5), KBlack) << "defined later: opaque black";
    EXPECT_EQ(PixelAt(*rendering.bitmap, 15, 5), (TPixel{255, 0, 255, 0})) << "after the definition";
}

TEST(SvgInterpreter, GradientsBelongToTheirViewport) {
    // Four strips of 5 columns, each sampled near its middle. Columns 0 to 9 belong to the nested
    // viewport, which is neither moved nor scaled; the last strip shows that the outer gradient is
    // found again after the nested svg has ended.
    const TRendering rendering = Render("<svg width='20' height='10'>"
                                        "<linearGradient id='outer'><stop stop-color='#00ff00'/></linearGradient>"
                                        "<svg><linearGradient id='inner'><stop stop-color='#0000ff'/></linearGradient>"
                                        "<rect width='5' height='10' fill='url(#outer)'/>"
                                        "<rect x='5' width='5' height='10' fill='url(#inner)'/></svg>"
                                        "<rect x='10' width='5' height='10' fill='url(#inner)'/>"
                                        "<rect x='15' width='5' height='10' fill='url(#outer)'/></svg>");
    ASSERT_NE(rendering.bitmap, nullptr);
    EXPECT_EQ(PixelAt(*rendering.bitmap, 2, 5), KBlack) << "an enclosing viewport's gradient is not seen inside";
    EXPECT_EQ(PixelAt(*rendering.bitmap, 7, 5), (TPixel{255, 255, 0, 0}));
    EXPECT_EQ(PixelAt(*rendering.bitmap, 12, 5), KBlack) << "a nested viewport's gradient is not seen outside";
    EXPECT_EQ(PixelAt(*rendering.bitmap, 17, 5), (TPixel{255, 0, 255, 0}));
}

// A stop or range needs an open gradient around it, and a gradient can't hold another. A misplaced
// or malformed one fails the whole document, which is why it is enough to look for a null bitmap.
TEST(SvgInterpreter, GradientElementsInTheirPlace) {
    const struct Case {
        const char* name;
        const char* svg;
        bool drawn;
    } cases[] = {
        {"stop directly inside svg", "<svg><stop offset='0'/></svg>", false},
        {"range directly inside svg", "<svg><range start='0'/></svg>", false},
        {"stop after its gradient ended", "<svg><linearGradient/><stop/></svg>", false},
        {"gradient inside a gradient", "<svg><linearGradient><radialGradient/></linearGradient></svg>", false},
        {"range inside a linear gradient", "<svg><linearGradient><range start='1' end='2'/></linearGradient></svg>",
         true},
        {"malformed stop", "<svg><radialGradient><stop offset='1q'/></radialGradient></svg>", false},
        {"gradients inside defs", "<svg><defs><linearGradient><stop/></linearGradient></defs></svg>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Render(c.svg).bitmap != nullptr, c.drawn);
    }
}

TEST(SvgInterpreter, FilledPathsAreClosed) {
    // The missing edge from (10, 10) back to (0, 0) is the diagonal: (8, 2) lies above it, inside,
    // and (2, 8) below it.
    const TRendering filled = Render("<svg width='10' height='10'><path d='M0 0 L10 0 L10 10'/></svg>");
    ASSERT_NE(filled.bitmap, nullptr);
    EXPECT_EQ(PixelAt(*filled.bitmap, 8, 2), KBlack) << "inside the triangle";
    EXPECT_EQ(PixelAt(*filled.bitmap, 2, 8), KClear);

    // An open path is closed for filling, not for stroking: (6, 6) lies on the diagonal, which
    // stays unpainted here and is drawn once z is added below.
    const TRendering stroked = Render("<svg width='12' height='12'>"
                                      "<path d='M1 1 L11 1 L11 11' fill='none' stroke='#000' stroke-width='2'/></svg>");
    ASSERT_NE(stroked.bitmap, nullptr);
    EXPECT_EQ(PixelAt(*stroked.bitmap, 5, 1), KBlack) << "on the first edge";
    EXPECT_EQ(PixelAt(*stroked.bitmap, 6, 6), KClear) << "no closing edge";
    EXPECT_EQ(PixelAt(*stroked.bitmap, 8, 3), KClear) << "not filled";

    const TRendering closedStroke = Render("<svg width='12' height='12'><path d='M1 1 L11 1 L11 11 z' fill='none' "
                                           "stroke='#000' stroke-width='2'/></svg>");
    ASSERT_NE(closedStroke.bitmap, nullptr);
    EXPECT_EQ(PixelAt(*closedStroke.bitmap, 6, 6).alpha, 255) << "z closes it";
}

// Fixed fault: only the last subpath of a filled path was closed, so the first
// square below, open before the next moveto, was filled on to the right edge.
TEST(SvgInterpreter, EverySubpathOfAFilledPathIsClosed) {
    // The viewBox scales by 64 / 16 = 4, so 2 to 6 becomes 8 to 24 and 9 to 13 becomes 36 to 52.
    // The first subpath has no Z; the second has.
    const TRendering rendering = Render("<svg width='64' height='64' viewBox='0 0 16 16'>"
                                        "<path d='M2 2H6V6H2M9 9H13V13H9Z'/></svg>");
    ASSERT_NE(rendering.bitmap, nullptr);
    // Two squares of 16 pixels, from (8, 8) and from (36, 36), and nothing else.
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const bool first = x >= 8 && x < 24 && y >= 8 && y < 24;
            const bool second = x >= 36 && x < 52 && y >= 36 && y < 52;
            ASSERT_EQ(PixelAt(*rendering.bitmap, x, y), first || second ? KBlack : KClear) << x << ", " << y;
        }
    }
}

// Depends on the order of the checks in a shape. A shape of size 0 is dropped before its style or
// transform can fail, so a malformed one goes unnoticed; with a width of 5 the same style fails
// the document. A negative height counts as nothing to draw, but a negative radius is an error.
TEST(SvgInterpreter, ShapesOfZeroSizeDrawNothing) {
    const struct Case {
        const char* name;
        const char* element;
        // Tells whether a bitmap comes back, not whether there is ink: in those rows it has to be
        // clear.
        bool drawn;
    } cases[] = {
        {"rect of width 0 with a malformed style", "<rect width='0' height='5' style='fill'/>", true},
        {"rect of negative height", "<rect width='5' height='-5' transform='bad'/>", true},
        {"ellipse with rx 0", "<ellipse rx='0' ry='5' style='fill'/>", true},
        {"rect with negative rx", "<rect width='5' height='5' rx='-1'/>", false},
        {"ellipse with negative ry", "<ellipse rx='5' ry='-1'/>", false},
        {"circle with negative r", "<circle r='-1'/>", false},
        {"rect of width 5 with a malformed style", "<rect width='5' height='5' style='fill'/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRendering rendering = Render(std::string("<svg width='8' height='8'>") + c.element + "</svg>");
        ASSERT_EQ(rendering.bitmap != nullptr, c.drawn);
        if (c.drawn) {
            EXPECT_TRUE(AllClear(*rendering.bitmap));
        }
    }
}

// The target is 32 by 32, so 25% is 8 and 50% is 16. For the rotated rect from (10, 10) to (20,
// 30) the centre is (15, 20), and swapping the sides about it gives (5, 15) to (25, 25). Under a
// group the same turn takes (x, y) to (-y, x), and the translation by 40 brings columns -30 to -10
// back to 10 to 30.
TEST(SvgInterpreter, ShapesAndTheirBoxes) {
    const struct Case {
        const char* name;
        const char* element;
        Rect ink;
    } cases[] = {
        {"rect", "<rect x='2' y='3' width='4' height='5'/>", {2, 3, 6, 8}},
        {"rect corner on whole units", "<rect x='2.4' y='2.6' width='4' height='4'/>", {2, 3, 6, 7}},
        {"rect in percentages of the viewport", "<rect x='25%' width='50%' height='50%'/>", {8, 0, 24, 16}},
        {"rounded rect", "<rect x='2' y='2' width='10' height='10' rx='5'/>", {2, 2, 12, 12}},
        {"circle", "<circle cx='10' cy='10' r='4'/>", {6, 6, 14, 14}},
        {"ellipse", "<ellipse cx='10' cy='10' rx='6' ry='2'/>", {4, 8, 16, 12}},
        {"polygon", "<polygon points='2,2 12,2 2,12'/>", {2, 2, 12, 12}},
        {"stroked line", "<line x1='2' y1='5' x2='12' y2='5' stroke='black' stroke-width='2'/>", {2, 4, 12, 6}},
        {"polyline is open",
         "<polyline points='2,2 12,2' stroke='black' stroke-width='2' fill='none'/>",
         {2, 1, 12, 3}},
        {"rotate turns a shape about its centre",
         "<rect x='10' y='10' width='10' height='20' transform='rotate(90)'/>",
         {5, 15, 25, 25}},
        {"rotate on a group turns about the origin",
         "<g transform='translate(40 0) rotate(90)'><rect x='10' y='10' width='10' height='20'/></g>",
         {10, 10, 30, 20}},
        {"unknown elements are skipped, their children drawn",
         "<title>t</title><desc>d</desc><use href='#x'/><image width='9' height='9'/><foo><rect width='3' "
         "height='3'/></foo>",
         {0, 0, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRendering rendering = Render(std::string("<svg width='32' height='32'>") + c.element + "</svg>");
        ASSERT_NE(rendering.bitmap, nullptr);
        EXPECT_EQ(InkBox(*rendering.bitmap), c.ink);
    }
}

TEST(SvgInterpreter, ExtraTransformTurnsAboutTheTargetCentre) {
    // Takes (x, y) to (-y, x); about the centre (10, 10) that becomes (20 - y, x). The rect, 10
    // wide and 5 high, so lands on columns 15 to 20 and rows 0 to 10.
    const AffineTransform quarterTurn(0, 1, -1, 0, 0, 0);
    TRenderOptions options;
    options.extraTransform = &quarterTurn;
    const TRendering rendering = Render("<svg width='20' height='20'><rect width='10' height='5'/></svg>", options);
    ASSERT_NE(rendering.bitmap, nullptr);
    EXPECT_EQ(InkBox(*rendering.bitmap), Rect(15, 0, 20, 10));
}

TEST(SvgInterpreter, DocumentsWithoutASvgRoot) {
    const struct Case {
        const char* name;
        const char* document;
        int64_t errorLine;
    } cases[] = {
        {"root that is not svg", "<html><rect width='5' height='5'/></html>", -1},
        {"root named SVG", "<SVG/>", -1},
        {"malformed XML", "<svg>\n<g></svg>", 2},
        {"empty document", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRendering rendering = Render(c.document);
        EXPECT_EQ(rendering.bitmap, nullptr);
        EXPECT_EQ(rendering.location.lineNumber, c.errorLine);
    }
}

// The bound is on pixels, width times height: 8192 * 8193 is one row more than 2^26. A 32-bit
// product would not do, as two lengths limited to 2^31 - 1 multiply to almost 2^62. In the last
// row the proportions turn a width of 10000 into a height of 100000000.
TEST(SvgInterpreter, OversizedTargetIsRefusedBeforeAllocating) {
    // Fixed: width and height were bounded only by the length limits, so a
    // few bytes could ask for gigabytes of bitmap.
    const struct Case {
        const char* name;
        const char* svg;
        int32_t width, height;
    } cases[] = {
        {"gigapixel document", "<svg width='100000' height='100000'/>", 0, 0},
        {"just past a bitmap record's pixels", "<svg width='8192' height='8193'/>", 0, 0},
        {"at the length limit", "<svg width='1e12' height='1e12'/>", 0, 0},
        {"requested by the caller", "<svg/>", 20000, 20000},
        {"requested width with the document's proportions", "<svg width='1' height='10000'/>", 10000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRenderOptions options;
        options.width = c.width;
        options.height = c.height;
        const TRendering rendering = Render(c.svg, options);
        EXPECT_EQ(rendering.bitmap, nullptr);
        EXPECT_EQ(rendering.location.lineNumber, 1);
    }
    // 40000 * 1 is far below the pixel bound, so a separate limit on the width refuses this one.
    TRenderOptions wide;
    wide.width = 40000;
    wide.height = 1;
    EXPECT_EQ(Render("<svg/>", wide).bitmap, nullptr) << "wider than a span position: the context refuses";
}

TEST(SvgInterpreter, NestedTranslucentGroupsAreBounded) {
    // Fixed beside the target size: each translucent element nested in
    // another holds a bitmap of the full target size until it ends, so a few
    // hundred bytes of nested groups could ask for gigabytes. The temporary
    // bitmaps open at once share a stored bitmap record's limit: four of a
    // 4096 x 4096 target (64 MB each) fit, a fifth does not.
    const auto nested = [](int depth) {
        std::string svg = "<svg width='4096' height='4096'>";
        for (int i = 0; i < depth; ++i)
            svg += "<g opacity='0.5'>";
        svg += "<rect width='8' height='8'/>";
        for (int i = 0; i < depth; ++i)
            svg += "</g>";
        return svg + "</svg>";
    };
    const TRendering four = Render(nested(4));
    ASSERT_NE(four.bitmap, nullptr);
    // 255 * 0.0625 is 15.9, rounded to 16.
    EXPECT_EQ(PixelAt(*four.bitmap, 4, 4).alpha, 16) << "0.5 to the fourth";
    const TRendering five = Render(nested(5));
    EXPECT_EQ(five.bitmap, nullptr);
    EXPECT_EQ(five.location.lineNumber, 1);
    // The root keeps one bitmap open and each rect opens one more: seven over the document, but no
    // more than two at a time.
    std::string siblings = "<svg width='4096' height='4096' opacity='0.5'>";
    for (int i = 0; i < 6; ++i)
        siblings += "<rect width='8' height='8' opacity='0.5'/>";
    EXPECT_NE(Render(siblings + "</svg>").bitmap, nullptr) << "a temporary bitmap is given back at its element's end";
}

// Out-of-range values are limited (lengths to the 32-bit range) or give
// nothing to draw, and each document is drawn to its end.
TEST(SvgInterpreter, HostileValuesNeitherCrashNorHang) {
    enum class TPicture {
        Clear,
        // Every pixel opaque black: the shape covers the whole target.
        Black,
        // The 5 x 5 black fill at the origin and nothing else: no stroke shows.
        FillOnly,
        // Ink only within the rows of the rect, 5 high.
        WithinFiveRows,
        // A bitmap of the target's size, and no more is claimed.
        Drawn,
    };
    const struct Case {
        const char* element;
        TPicture picture;
    } cases[] = {
        {"<rect width='1e999%' height='5' rx='1e999%'/>", TPicture::WithinFiveRows},
        {"<circle r='1e999%'/>", TPicture::Black},
        {"<ellipse rx='1e999%' ry='1e999%'/>", TPicture::Black},
        // Dashes of length 0 are single points, which butt caps leave bare.
        {"<rect width='5' height='5' stroke='red' stroke-dasharray='0 0'/>", TPicture::FillOnly},
        {"<line x2='30' stroke='red' stroke-dasharray='0'/>", TPicture::Clear},
        {"<rect width='5' height='5' stroke='red' stroke-width='-3'/>", TPicture::FillOnly},
        // A stroke far wider than its shape: only that the drawing ends.
        {"<rect width='5' height='5' stroke='red' stroke-width='1e9'/>", TPicture::Drawn},
        // Both a line there and back: no area to fill.
        {"<path d='M0 0 L1e300 1e300 Z'/>", TPicture::Clear},
        {"<path d='M0 0 A1e-300 1e300 0 1 1 5 5'/>", TPicture::Clear},
        {"<rect width='5' height='5' transform='scale(0)'/>", TPicture::Clear},
        {"<rect width='5' height='5' transform='matrix(1e308 0 0 1e308 0 0)'/>", TPicture::Black},
        // The radius is limited to 2^31 - 1 before the scale makes it nothing.
        {"<g transform='scale(1e-300)'><circle r='1e300'/></g>", TPicture::Clear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const TRendering rendering = Render(std::string("<svg width='16' height='16'>") + c.element + "</svg>");
        ASSERT_NE(rendering.bitmap, nullptr) << "line " << rendering.location.lineNumber;
        const Bitmap& bitmap = *rendering.bitmap;
        // ASSERT, because the loops below index up to 15 in both directions and would read outside
        // a smaller bitmap.
        ASSERT_EQ(bitmap.Width(), 16);
        ASSERT_EQ(bitmap.Height(), 16);
        switch (c.picture) {
            case TPicture::Clear:
                EXPECT_TRUE(AllClear(bitmap));
                break;
            case TPicture::Black:
                // The box shows the extent; the loop also finds holes and translucent pixels
                // inside it.
                EXPECT_EQ(InkBox(bitmap), Rect(0, 0, 16, 16));
                for (int32_t y = 0; y < 16; ++y)
                    for (int32_t x = 0; x < 16; ++x)
                        ASSERT_EQ(PixelAt(bitmap, x, y), KBlack) << x << ", " << y;
                break;
            case TPicture::FillOnly:
                // Black inside and clear outside leaves no place for a red stroke on either side
                // of the edge.
                for (int32_t y = 0; y < 16; ++y)
                    for (int32_t x = 0; x < 16; ++x)
                        ASSERT_EQ(PixelAt(bitmap, x, y), x < 5 && y < 5 ? KBlack : KClear) << x << ", " << y;
                break;
            case TPicture::WithinFiveRows:
                for (int32_t y = 5; y < 16; ++y)
                    for (int32_t x = 0; x < 16; ++x)
                        ASSERT_EQ(PixelAt(bitmap, x, y), KClear) << x << ", " << y;
                break;
            case TPicture::Drawn:
                break;
        }
    }
}

TEST(SvgInterpreter, TextUnderASingularTransformFails) {
    // A rect under the same transform draws nothing and the document goes on; text gives no bitmap
    // at all.
    EXPECT_EQ(Render("<svg><text transform='scale(0)'>a</text></svg>").bitmap, nullptr);
}

TEST(SvgInterpreter, CharacterDataOutsideTextIsIgnored) {
    const TRendering rendering = Render("<svg width='4' height='4'>words<g>more</g></svg>");
    ASSERT_NE(rendering.bitmap, nullptr);
    EXPECT_TRUE(AllClear(*rendering.bitmap));
}

// googletest builds a new fixture for each test, so an engine is shared by the renders within one
// test and not between tests.
class SvgText : public ::testing::Test {
protected:
    TRendering RenderText(const std::string& svg, size_t chunkSize = size_t(1) << 20) {
        TRenderOptions options;
        options.engine = m_engine;
        options.chunkSize = chunkSize;
        return Render(svg, options);
    }

    std::shared_ptr<CEngine> m_engine = TextTest::EngineWith({TextTest::KDejaVuSans});
};

TEST_F(SvgText, FontsAreNotInherited) {
    // The two documents differ in where font-size stands. Both results agree with a capital of
    // about 0.73 of the size: 9 of 12 and 29 of 40.
    const TRendering onGroup =
        RenderText("<svg width='100' height='60'><g font-size='40'><text x='0' y='50'>H</text></g></svg>");
    const TRendering onText =
        RenderText("<svg width='100' height='60'><text x='0' y='50' font-size='40'>H</text></svg>");
    ASSERT_NE(onGroup.bitmap, nullptr);
    ASSERT_NE(onText.bitmap, nullptr);
    const Rect small = InkBox(*onGroup.bitmap);
    const Rect large = InkBox(*onText.bitmap);
    EXPECT_NEAR(small.maxY - small.minY, 9, 1) << "a capital of the default 12 pixels";
    EXPECT_NEAR(large.maxY - large.minY, 29, 1) << "a capital of 40 pixels";
}

TEST_F(SvgText, PositionLists) {
    const std::string svg = "<svg width='80' height='40'>";
    const struct Case {
        const char* name;
        std::string document;
        size_t chunkSize;
        std::vector<int32_t> gaps; // between the starts of the three glyphs
    } cases[] = {
        {"one x per character", svg + "<text x='2 22 42' y='30'>III</text></svg>", 1 << 20, {20, 20}},
        {"dx moves from the listed x", svg + "<text x='2 22 42' dx='0 5' y='30'>III</text></svg>", 1 << 20, {25, 15}},
        // Fixed: the list restarted at every piece of character data, and the
        // parser splits character data at every reference, so all three
        // characters were drawn at x = 2.
        {"a character reference splits the text",
         svg + "<text x='2 22 42' y='30'>I&#73;I</text></svg>",
         1 << 20,
         {20, 20}},
        {"an entity reference splits the text",
         "<!DOCTYPE svg [<!ENTITY i 'I'>]>" + svg + "<text x='2 22 42' y='30'>I&i;I</text></svg>",
         1 << 20,
         {20, 20}},
        {"chunks of one byte", svg + "<text x='2 22 42' y='30'>III</text></svg>", 1, {20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRendering rendering = RenderText(c.document, c.chunkSize);
        ASSERT_NE(rendering.bitmap, nullptr);
        const std::vector<int32_t> starts = InkRunStarts(*rendering.bitmap);
        // EXPECT with continue lets the remaining rows run, where ASSERT would leave the test; the
        // check below also guards the indexing.
        EXPECT_EQ(starts.size(), 3u);
        if (starts.size() != 3)
            continue;
        EXPECT_EQ(starts[1] - starts[0], c.gaps[0]);
        EXPECT_EQ(starts[2] - starts[1], c.gaps[1]);
    }
}

// With x given for the first character alone, the others follow by their own advance, so the
// second starts less than 10 columns on. The second document splits the run at the reference, and
// 5 must not be applied again to the later pieces, which would put the three on top of each other.
TEST_F(SvgText, OneListedPositionThenTheRunFollows) {
    const TRendering single = RenderText("<svg width='80' height='40'><text x='5' y='30'>III</text></svg>");
    const TRendering split = RenderText("<svg width='80' height='40'><text x='5' y='30'>I&#73;I</text></svg>");
    ASSERT_NE(single.bitmap, nullptr);
    ASSERT_NE(split.bitmap, nullptr);
    const std::vector<int32_t> starts = InkRunStarts(*single.bitmap);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_LT(starts[1] - starts[0], 10) << "after the first character the text runs on";
    EXPECT_EQ(InkRunStarts(*split.bitmap), starts) << "the same in pieces";
}

// Compares the proportions of the ink and not exact sizes: standing, the stem is more than three
// times as tall as wide, and a turn by 90 degrees reverses that.
TEST_F(SvgText, RotateListTurnsTheFirstCharacter) {
    const TRendering upright =
        RenderText("<svg width='60' height='60'><text x='20' y='40' font-size='30'>I</text></svg>");
    const TRendering turned =
        RenderText("<svg width='60' height='60'><text x='20' y='40' font-size='30' rotate='90'>I</text></svg>");
    ASSERT_NE(upright.bitmap, nullptr);
    ASSERT_NE(turned.bitmap, nullptr);
    const Rect a = InkBox(*upright.bitmap);
    const Rect b = InkBox(*turned.bitmap);
    EXPECT_GT(a.maxY - a.minY, 3 * (a.maxX - a.minX)) << "an upright I is tall";
    EXPECT_GT(b.maxX - b.minX, 3 * (b.maxY - b.minY)) << "turned by 90 degrees it lies flat";
}

TEST_F(SvgText, TextIsPaintedWithTheFill) {
    const TRendering rendering =
        RenderText("<svg width='40' height='40'><text x='5' y='30' font-size='30' fill='red' stroke='blue'>I</text>"
                   "</svg>");
    ASSERT_NE(rendering.bitmap, nullptr);
    const Rect box = InkBox(*rendering.bitmap);
    // The middle of the ink box lies inside the stem; blue there would mean the stroke colour was
    // used.
    EXPECT_EQ(PixelAt(*rendering.bitmap, (box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2), KRed);
}

TEST_F(SvgText, ViewportTranslationMovesTheTextOnce) {
    // Fixed: the current transform, translation included, also went into the
    // glyph transform, whose translation moves a run once more.
    const TRendering moved =
        RenderText("<svg width='40' height='40' viewBox='-20 0 40 40'><text x='0' y='30'>I</text></svg>");
    // The viewBox starts at -20, so x = 0 in the first document is column 20, the x written out
    // here.
    const TRendering plain = RenderText("<svg width='40' height='40'><text x='20' y='30'>I</text></svg>");
    ASSERT_NE(moved.bitmap, nullptr);
    ASSERT_NE(plain.bitmap, nullptr);
    // Two empty bitmaps would have equal boxes too, so one of them is first shown to have ink.
    EXPECT_FALSE(AllClear(*plain.bitmap));
    EXPECT_EQ(InkBox(*moved.bitmap), InkBox(*plain.bitmap));
}

TEST_F(SvgText, ViewBoxScalesTheGlyphs) {
    // The viewBox scales by 80 / 40 = 2, turning x 5, y 30 and size 20 into 10, 60 and 40, the
    // numbers written out in the second document.
    const TRendering scaled =
        RenderText("<svg width='80' height='80' viewBox='0 0 40 40'><text x='5' y='30' font-size='20'>H</text></svg>");
    const TRendering plain =
        RenderText("<svg width='80' height='80'><text x='10' y='60' font-size='40'>H</text></svg>");
    ASSERT_NE(scaled.bitmap, nullptr);
    ASSERT_NE(plain.bitmap, nullptr);
    const Rect a = InkBox(*scaled.bitmap);
    const Rect b = InkBox(*plain.bitmap);
    EXPECT_NEAR(a.minX, b.minX, 1);
    EXPECT_NEAR(a.maxY - a.minY, b.maxY - b.minY, 1);
}

// An outer document that holds an SVG image, as style sheets do: its handler
// hands the svg element to an interpreter and gets the events back at its end.
class TOuterHandler final : public Sax::TDefaultHandler {
public:
    // The reader is held by reference and must outlive this handler and the interpreter made from
    // it.
    TOuterHandler(Sax::CXmlReader& reader, std::shared_ptr<CEngine> engine)
        : m_reader(reader), m_engine(std::move(engine)) {}

    void StartElement(const Text&, const Text&, const Text& qName, const Sax::MAttributes& attributes) override {
        log += "<" + qName.ToUtf8() + ">";
        // Constructing the interpreter makes it the reader's content handler, so from here on this
        // handler sees nothing until the svg element ends.
        if (qName == "svg")
            interpreter = std::make_unique<CSvgInterpreter>(m_engine, m_reader, attributes, TSvgRenderTarget());
    }
    void EndElement(const Text&, const Text&, const Text& qName) override {
        log += "</" + qName.ToUtf8() + ">";
        // The pointer is set by now, since this end follows a start that made the interpreter, and
        // the picture is complete.
        if (qName == "svg")
            bitmap = interpreter->TakeBitmap();
    }

    std::string log;
    std::unique_ptr<CSvgInterpreter> interpreter;
    std::unique_ptr<Bitmap> bitmap;

private:
    Sax::CXmlReader& m_reader;
    std::shared_ptr<CEngine> m_engine;
};

TEST(SvgInterpreter, TakesOverTheReaderAndGivesItBackAtTheRootsEnd) {
    // The empty svg within the first one tests that the end of a nested viewport does not give the
    // reader back early; it would then show up in the log.
    const std::string document = "<style><icon><svg width='4' height='4'><g><rect width='2' height='2'/></g>"
                                 "<svg/></svg><after/></icon></style>";
    Sax::CXmlReader reader;
    // Declared after the reader and so destroyed before it, together with the interpreter it owns.
    TOuterHandler outer(reader, std::make_shared<CEngine>());
    reader.SetContentHandler(&outer);
    ChunkedInputStream stream(Bytes(document.begin(), document.end()), 3);
    reader.Parse(stream);
    EXPECT_EQ(outer.log, "<style><icon><svg></svg><after></after></icon></style>")
        << "the interpreter had every event between, the outer handler the end of the svg element";
    EXPECT_EQ(reader.ContentHandler(), &outer);
    ASSERT_NE(outer.bitmap, nullptr);
    EXPECT_EQ(InkBox(*outer.bitmap), Rect(0, 0, 2, 2));
}

TEST(SvgInterpreter, DrawsIntoACallersContext) {
    C32BitColorBitmapGraphicsContext context(std::make_shared<CEngine>(), 8, 8);
    TSvgRenderTarget target;
    // With a context given, the interpreter draws into it without owning it, so the context has to
    // outlive the interpreter; here it is declared first.
    target.context = &context;
    // This reader parses nothing: the test plays its part by calling the handler methods itself.
    Sax::CXmlReader reader;
    const TAttributeList attributes{{u"width", u"8"}, {u"height", u"8"}};
    {
        // The inner scope ends the interpreter before the pixels are read, since its destructor
        // composites what is still open.
        CSvgInterpreter interpreter(context.Engine(), reader, attributes, target);
        EXPECT_FALSE(interpreter.OwnsContext());
        EXPECT_EQ(reader.ContentHandler(), &interpreter);
        interpreter.StartElement(Text(), Text(), Text(u"rect"), TAttributeList{{u"width", u"3"}, {u"height", u"3"}});
        interpreter.StartElement(Text(), Text(), Text(u"g"), TAttributeList{{u"opacity", u"0.5"}});
        interpreter.StartElement(Text(), Text(), Text(u"rect"),
                                 TAttributeList{{u"x", u"4"}, {u"width", u"3"}, {u"height", u"3"}});
        EXPECT_EQ(interpreter.TakeBitmap(), nullptr) << "the bitmap stays the caller's";
        EXPECT_EQ(ResultOf([&] { interpreter.EndElement(Text(), Text(), Text(u"g")); }), 0u);
        EXPECT_EQ(ResultOf([&] { interpreter.EndElement(Text(), Text(), Text(u"g")); }), Result::General)
            << "an end that would remove the viewport's own state";
        interpreter.StartElement(Text(), Text(), Text(u"g"), TAttributeList{{u"opacity", u"0.5"}});
        interpreter.StartElement(Text(), Text(), Text(u"rect"),
                                 TAttributeList{{u"y", u"4"}, {u"width", u"3"}, {u"height", u"3"}});
    }
    EXPECT_EQ(reader.ContentHandler(), nullptr) << "the reader's handler given back";
    const Bitmap& bitmap = *context.GetBitmap();
    // The missing x and y count as 0. The rects cover 3 by 3 pixels from (0, 0), (4, 0) and (0,
    // 4), and each sample is the middle of one.
    EXPECT_EQ(PixelAt(bitmap, 1, 1), KBlack);
    EXPECT_EQ(PixelAt(bitmap, 5, 1).alpha, 128);
    EXPECT_EQ(PixelAt(bitmap, 1, 5).alpha, 128) << "a group left open is composited when the interpreter ends";
}

} // namespace
