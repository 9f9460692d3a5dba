/*
 * Tests three kinds of icon: SVG documents rendered to a bitmap, filled and stroked paths, and
 * centred text. An icon is drawn directly at a point or placed through DrawPlaced, which takes a
 * transform in 1/64 pixel and flags for testing and drawing. Placement first checks the clip and,
 * for labels, the pixels already taken in a separate label context; a label that finds room is
 * drawn there and not on the map. The outcome is read from the returned code, from the counted
 * pixels and from a handler that collects the label bitmaps.
 */
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/icons/BitmapIcon.h"
#include "graphics/icons/PathIcon.h"
#include "graphics/icons/TextIcon.h"
#include "support/TextTestSupport.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

using PlacementText = CBitmapIcon::PlacementText;

// An opaque red 20 x 10 rectangle; the icon appends the end tag.
const std::string KRedBox =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#ff0000"/>)";

PlacementText TextOf(const char* utf8) {
    PlacementText text;
    text.Set(utf8);
    return text;
}

// The stream and its reader end with this function, so the icon must have copied its bytes while
// it was constructed. The last two texts place the label at 2 pixels and at the full height of the
// bitmap.
std::unique_ptr<CBitmapIcon> BoxIcon(const std::shared_ptr<CEngine>& engine, const char* hotX = "50%",
                                     const char* hotY = "50%") {
    MemoryInputStream stream(KRedBox.data(), KRedBox.size());
    return std::make_unique<CBitmapIcon>(engine, stream, 0, int64_t(KRedBox.size()), 0, 0, TextOf(hotX), TextOf(hotY),
                                         TextOf("2"), TextOf("100%"));
}

// The alpha byte of a pixel of a 32-bit context.
uint8_t AlphaAt(GraphicsContext& context, int32_t x, int32_t y) { return context.GetBitmap()->Row(y)[x * 4]; }

// Counts the drawn pixels of a 32-bit context.
uint32_t DrawnPixels(GraphicsContext& context) {
    const Bitmap& bitmap = *context.GetBitmap();
    uint32_t count = 0;
    for (int32_t y = 0; y < bitmap.Height(); y++)
        for (int32_t x = 0; x < bitmap.Width(); x++)
            count += bitmap.Row(y)[x * 4] != 0 ? 1u : 0u;
    return count;
}

// Keeps copies of the bitmaps and rectangles handed to it.
class TIconCollectingHandler final : public MLabelHandler {
public:
    // The bitmap is only lent for the call, so a clone is kept for the checks that follow the
    // drawing.
    void HandleLabel(const Bitmap& bitmap, const Rect& rect) override {
        bitmaps.push_back(bitmap.Clone());
        rects.push_back(rect);
    }
    std::vector<Bitmap> bitmaps;
    std::vector<Rect> rects;
};

TEST(CBitmapIcon, TakesItsByteRangeAndEndsWithTheEndTag) {
    const std::string source = "xx<svg/>trailing bytes";
    MemoryInputStream stream(source.data(), source.size());
    stream.Seek(5);
    // The range is half open: bytes 2 to 7 are the six characters of "<svg/>". The end tag is
    // added without looking at the content, so even an element that closes itself gets one.
    CBitmapIcon icon(std::make_shared<CEngine>(), stream, 2, 8, 0, 0, {}, {}, {}, {});
    const std::vector<uint8_t>& text = icon.SvgText();
    EXPECT_EQ(std::string(text.begin(), text.end()), "<svg/></svg>");
    // The constructor reads from another place in the stream but has to put the position back.
    EXPECT_EQ(stream.Position(), 5);
}

TEST(CBitmapIcon, RefusesEmptyAndShortRanges) {
    const std::string source = "<svg/>";
    MemoryInputStream stream(source.data(), source.size());
    // Runs the constructor and turns the Result it throws into a value that can be compared.
    const auto make = [&](int64_t start, int64_t end) {
        return ResultOf([&] { CBitmapIcon(std::make_shared<CEngine>(), stream, start, end, 0, 0, {}, {}, {}, {}); });
    };
    // Equal ends are an empty range and reversed ends a negative one; both are argument errors,
    // found before the length of the stream matters.
    EXPECT_EQ(make(3, 3), Result::InvalidArgument);
    EXPECT_EQ(make(4, 2), Result::InvalidArgument);
    EXPECT_EQ(make(0, 100), Result::EndOfData);
    // The refused reads have not moved the stream either.
    EXPECT_EQ(stream.Position(), 0);
    // A range far beyond the stream is refused before it is allocated.
    EXPECT_EQ(make(0, int64_t(1) << 60), Result::EndOfData);
}

TEST(CBitmapIcon, HotSpotAndLabelPositionFollowTheBitmap) {
    struct Case {
        const char* name;
        const char* x;
        const char* y;
        Point hotSpot;
    };
    const Case cases[] = {
        {"half of 20 x 10", "50%", "50%", Point(10, 5)},
        {"lengths rounded half away from zero", "3.5", "-3.5", Point(4, -4)},
        {"empty texts", "", "", Point(0, 0)},
        {"units", "1pt", "2px", Point(1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto icon = BoxIcon(std::make_shared<CEngine>(), c.x, c.y);
        // The bitmap's box is moved so that the hot spot becomes the origin: 20 x 10 with a hot
        // spot of (10, 5) gives (-10, -5, 10, 5).
        EXPECT_EQ(icon->Bounds(), Rect(-c.hotSpot.x, -c.hotSpot.y, 20 - c.hotSpot.x, 10 - c.hotSpot.y));
        EXPECT_EQ(icon->HotSpot(), c.hotSpot);
        EXPECT_EQ(icon->StartOffset(), c.hotSpot.x);
        // The label position is measured from the bitmap's own corner, so it is the same for all
        // hot spots: 2 pixels across and 100% of the height of 10.
        EXPECT_EQ(icon->LabelPosition(), Point(2, 10));
    }
}

TEST(CBitmapIcon, RendersAgainOnlyWhenThePlacementChanges) {
    auto engine = std::make_shared<CEngine>();
    auto icon = BoxIcon(engine);
    C32BitColorBitmapGraphicsContext context(engine, 100, 100);
    TIconDrawParam param;
    param.context = &context;
    param.clip = context.Bounds();
    const Point2<double> start(0, 0), end(64, 0);
    // The shift is in 1/64 pixel, so this puts the hot spot on pixel (50, 50).
    AffineTransform at(1, 0, 0, 1, 64 * 50, 64 * 50);
    EXPECT_EQ(icon->DrawPlaced(param, at, start, end, IconTest | IconDraw), Result::Success);
    EXPECT_EQ(icon->DrawPlaced(param, at, start, end, IconTest | IconDraw), Result::Success);
    // The second placement has the same transform and reuses the bitmap of the first.
    EXPECT_EQ(icon->RenderCount(), 1u);
    AffineTransform turned;
    turned.Rotate(0.5);
    // Set after the turn, so that the icon stays at the same place and the rotation alone makes
    // the difference.
    turned.tx = 64 * 50;
    turned.ty = 64 * 50;
    icon->DrawPlaced(param, turned, start, end, IconTest | IconDraw);
    EXPECT_EQ(icon->RenderCount(), 2u);
    icon->DrawPlaced(param, at, start, end, IconTest | IconDraw);
    // Going back to the first placement renders once more: the icon keeps its latest rendering,
    // not one for each placement.
    EXPECT_EQ(icon->RenderCount(), 3u);
    // A sub-unit offset is part of the rendering transform.
    at.tx += 0.5;
    icon->DrawPlaced(param, at, start, end, IconTest | IconDraw);
    EXPECT_EQ(icon->RenderCount(), 4u);
}

TEST(CBitmapIcon, BoundsOfAnIconWithoutBitmapDropItAgain) {
    auto icon = BoxIcon(std::make_shared<CEngine>());
    icon->Bounds();
    icon->Bounds();
    // Without a bitmap to measure, each call renders the document, reads the size and lets the
    // bitmap go, so two calls make two renderings.
    EXPECT_EQ(icon->RenderCount(), 2u);
    ASSERT_NE(icon->GetBitmap(), nullptr);
    icon->Bounds();
    // GetBitmap made the third rendering and kept it, so these bounds are taken from it at no
    // further cost.
    EXPECT_EQ(icon->RenderCount(), 3u);
}

TEST(CBitmapIcon, ADocumentWithoutSvgIsCorrupt) {
    const std::string source = "<html>";
    MemoryInputStream stream(source.data(), source.size());
    CBitmapIcon icon(std::make_shared<CEngine>(), stream, 0, int64_t(source.size()), 0, 0, {}, {}, {}, {});
    // The constructor accepted the text, as it does not parse it. The error appears on first use,
    // when the bounds need a rendering.
    EXPECT_EQ(ResultOf([&] { icon.Bounds(); }), Result::Corrupt);
}

TEST(CBitmapIcon, DrawsWithItsHotSpotOnThePoint) {
    auto engine = std::make_shared<CEngine>();
    auto icon = BoxIcon(engine);
    C32BitColorBitmapGraphicsContext context(engine, 60, 60);
    icon->Draw(context, Point(30, 30), Color(0));
    // The hot spot (10, 5) on (30, 30) puts the box on columns 20 to 39 and rows 25 to 34, which
    // is 20 * 10 = 200 pixels. The checks below take two opposite corners and the pixels just
    // beside them.
    EXPECT_EQ(DrawnPixels(context), 200u);
    EXPECT_EQ(AlphaAt(context, 20, 25), 255);
    EXPECT_EQ(AlphaAt(context, 39, 34), 255);
    EXPECT_EQ(AlphaAt(context, 40, 34), 0);
    EXPECT_EQ(AlphaAt(context, 19, 25), 0);
    // Red as stored: bytes alpha, blue, green, red.
    EXPECT_EQ(context.GetBitmap()->Row(30)[30 * 4 + 3], 255);
}

TEST(CBitmapIcon, PlacementTestsTheClipUnlessOutsideIsAllowed) {
    auto engine = std::make_shared<CEngine>();
    auto icon = BoxIcon(engine);
    C32BitColorBitmapGraphicsContext context(engine, 60, 60);
    TIconDrawParam param;
    param.context = &context;
    param.clip = context.Bounds();
    // The hot spot at (5, 30): the left half lies outside.
    const AffineTransform at(1, 0, 0, 1, 64 * 5, 64 * 30);
    const Point2<double> start(0, 0), end(64, 0);
    // The return value carries either a Result or a state of the label context, hence the cast. An
    // icon that leaves the clip is refused whole and not drawn in part.
    EXPECT_EQ(icon->DrawPlaced(param, at, start, end, IconTest | IconDraw), uint32_t(CLabelGraphicsContext::Outside));
    EXPECT_EQ(DrawnPixels(context), 0u);
    param.outside = true;
    EXPECT_EQ(icon->DrawPlaced(param, at, start, end, IconTest | IconDraw), Result::Success);
    // The box runs from x -5 to 15, so 15 of its 20 columns are on the bitmap: 15 * 10 = 150
    // pixels.
    EXPECT_EQ(DrawnPixels(context), 150u);
    // Without the draw flag only the test runs.
    context.Clear();
    param.outside = false;
    const AffineTransform inside(1, 0, 0, 1, 64 * 30, 64 * 30);
    EXPECT_EQ(icon->DrawPlaced(param, inside, start, end, IconTest), Result::Success);
    EXPECT_EQ(DrawnPixels(context), 0u);
}

TEST(CBitmapIcon, LabelsAreTestedAndHandedToTheLabelHandler) {
    auto engine = std::make_shared<CEngine>();
    auto icon = BoxIcon(engine);
    C32BitColorBitmapGraphicsContext map(engine, 60, 60);
    C32BitColorBitmapGraphicsContext labels(engine, 60, 60);
    TIconCollectingHandler handler;
    // The handler belongs to the label context, since that is where labels end up.
    labels.SetLabelHandler(&handler);
    TIconDrawParam param;
    param.context = &map;
    param.labelContext = &labels;
    param.clip = map.Bounds();
    param.label = true;
    const AffineTransform at(1, 0, 0, 1, 64 * 30, 64 * 30);
    const Point2<double> start(0, 0), end(64, 0);
    EXPECT_EQ(icon->DrawPlaced(param, at, start, end, IconTest | IconDraw), Result::Success);
    ASSERT_EQ(handler.rects.size(), 1u);
    // Pixel (30, 30) less the hot spot (10, 5) gives the corner (20, 25); the size of 20 x 10
    // gives the other.
    EXPECT_EQ(handler.rects[0], Rect(20, 25, 40, 35));
    EXPECT_EQ(handler.bitmaps[0].Type(), BitmapType::Color32);
    EXPECT_EQ(handler.bitmaps[0].Width(), 20);
    EXPECT_EQ(handler.bitmaps[0].Height(), 10);
    // The byte is the alpha of the pixel in the middle of the box, so the handler got a rendered
    // bitmap and not an empty one.
    EXPECT_EQ(handler.bitmaps[0].Row(5)[10 * 4], 255);
    // Drawn into the label context, not the map.
    EXPECT_EQ(DrawnPixels(labels), 200u);
    EXPECT_EQ(DrawnPixels(map), 0u);
    // The same place is now occupied.
    EXPECT_EQ(icon->DrawPlaced(param, at, start, end, IconTest | IconDraw), uint32_t(CLabelGraphicsContext::Occupied));
    // A refused label must not reach the handler, so the count stays at one.
    EXPECT_EQ(handler.rects.size(), 1u);
}

TEST(CBitmapIcon, PlacingWithoutTheContextsItNeedsIsRefused) {
    auto icon = BoxIcon(std::make_shared<CEngine>());
    TIconDrawParam param;
    // A placement without a target is a misuse and throws, unlike a place that is taken or
    // outside, which is an ordinary return code.
    EXPECT_EQ(ResultOf([&] { icon->DrawPlaced(param, AffineTransform(), {}, {}, IconDraw); }), Result::General);
    C32BitColorBitmapGraphicsContext map(std::make_shared<CEngine>(), 10, 10);
    param.context = &map;
    // The map alone is not enough for a label: it also needs the label context, which is still
    // unset.
    param.label = true;
    EXPECT_EQ(ResultOf([&] { icon->DrawPlaced(param, AffineTransform(), {}, {}, IconDraw); }), Result::General);
}

Paint PaintOf(Color color) {
    Paint paint;
    paint.color = color;
    return paint;
}

TEST(CPathIcon, BorderMarginAndBounds) {
    struct Case {
        const char* name;
        double sizeFactor;
        Color border;
        double borderWidth;
        bool flip;
        // A border is stroked when it has a width and its colour is visible; a width of 1 in a
        // fully transparent colour counts as none and adds no margin.
        bool stroked;
        // Half the border width after scaling, in 1/64 pixel: 1 * 64 / 2 = 32, and twice that for
        // a size factor of 2.
        int32_t margin;
        // In whole pixels. With one pixel of border the left edge is 64 - 32 - 63 = -31 units,
        // rounded down to pixel -1, and the right edge is 320 + 32 + 63 = 415 units, rounded down
        // to 6.
        Rect bounds;
        // The left edge of the path less the margin, in pixels and without the rounding of the
        // bounds: 1 - 0.5 = 0.5 with a border of one pixel.
        double startOffset;
    };
    // The path runs from (1, 2) to (5, 4) path units. Minima move out by the
    // margin and 63/64 pixel before they are rounded down, maxima by the
    // margin and 63/64 before they are rounded down too, so a box on pixel
    // edges gains a pixel on its minimum sides only.
    const Case cases[] = {
        {"no border", 1, Color(Color::OpaqueBlack), 0, false, false, 0, Rect(0, 1, 5, 4), 1},
        {"an invisible border", 1, Color(0), 1, false, false, 0, Rect(0, 1, 5, 4), 1},
        {"one pixel of border", 1, Color(Color::OpaqueBlack), 1, false, true, 32, Rect(-1, 0, 6, 5), 0.5},
        {"scaled by the size factor", 2, Color(Color::OpaqueBlack), 1, false, true, 64, Rect(0, 2, 11, 9), 1},
        {"mirrored before measuring", 1, Color(Color::OpaqueBlack), 0, true, false, 0, Rect(-6, 1, -1, 4), -5},
    };
    String data;
    data.Set("M1 2 L5 2 L5 4 L1 4 Z");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPathIcon icon(data, c.sizeFactor, PaintOf(Color(Color::OpaqueWhite)), PaintOf(c.border), c.borderWidth,
                       c.flip);
        EXPECT_EQ(icon.Stroked(), c.stroked);
        EXPECT_EQ(icon.BorderMargin(), c.margin);
        EXPECT_EQ(icon.Bounds(), c.bounds);
        EXPECT_DOUBLE_EQ(icon.StartOffset(), c.startOffset);
    }
}

TEST(CPathIcon, BorderWidthsBeyondTheFixedPointRangeAreRefused) {
    String data;
    data.Set("M0 0 L1 0 L1 1 Z");
    const Paint black = PaintOf(Color(Color::OpaqueBlack));
    // The width is judged after scaling: 33 * 1000 = 33000 pixels.
    EXPECT_EQ(ResultOf([&] { CPathIcon(data, 1000, black, black, 33, false); }), Result::FixedPointOverflow);
    EXPECT_EQ(ResultOf([&] { CPathIcon(data, 1, black, black, -40000, false); }), Result::FixedPointOverflow);
    // Comparisons with a NaN come out false, so a range check has to be written such that a failed
    // comparison refuses the width.
    EXPECT_EQ(ResultOf([&] { CPathIcon(data, 1, black, black, std::nan(""), false); }), Result::FixedPointOverflow);
    String bad;
    // A curve command without its coordinates. The border width of 0 is in range, so the path text
    // alone causes the failure.
    bad.Set("Q");
    EXPECT_EQ(ResultOf([&] { CPathIcon(bad, 1, black, black, 0, false); }), Result::Corrupt);
}

TEST(CPathIcon, DrawsAtThePointAndTestsTheLabelContext) {
    auto engine = std::make_shared<CEngine>();
    String data;
    data.Set("M-2 -2 L2 -2 L2 2 L-2 2 Z");
    CPathIcon icon(data, 1, PaintOf(Color(Color::OpaqueWhite)), PaintOf(Color(0)), 0, false);
    C32BitColorBitmapGraphicsContext context(engine, 20, 20);
    icon.Draw(context, Point(10, 10), Color(0));
    // The square reaches 2 pixels to each side of (10, 10), so it covers 8 to 11 both ways, 4 * 4
    // = 16 pixels.
    EXPECT_EQ(DrawnPixels(context), 16u);
    EXPECT_EQ(AlphaAt(context, 8, 8), 255);
    // The overlap test reads what was drawn into the same context: the first place holds the
    // square, the second is still blank.
    EXPECT_EQ(icon.TestOverlap(context, Point(10, 10), false), CLabelGraphicsContext::Occupied);
    EXPECT_EQ(icon.TestOverlap(context, Point(3, 3), false), CLabelGraphicsContext::Free);
    // Around x 1 the square starts at x -1, outside the bitmap. With the last argument true, as in
    // the next call, leaving the bitmap is allowed and the pixels decide.
    EXPECT_EQ(icon.TestOverlap(context, Point(1, 10), false), CLabelGraphicsContext::Outside);
    EXPECT_EQ(icon.TestOverlap(context, Point(1, 1), true), CLabelGraphicsContext::Free);
    // 1.42 times the largest coordinate, 2 pixels, rounded up to a drawing unit.
    EXPECT_NEAR(icon.Radius(), 2.84, 1.0 / 64);
}

TEST(CPathIcon, LabelsReserveTheirAreaAndHandOverTheirBitmap) {
    auto engine = std::make_shared<CEngine>();
    String data;
    data.Set("M0 0 L4 0 L4 4 L0 4 Z");
    CPathIcon icon(data, 1, PaintOf(Color(Color::OpaqueWhite)), PaintOf(Color(Color::OpaqueBlack)), 1, false);
    C32BitColorBitmapGraphicsContext map(engine, 40, 40);
    C32BitColorBitmapGraphicsContext labels(engine, 40, 40);
    TIconCollectingHandler handler;
    labels.SetLabelHandler(&handler);
    TIconDrawParam param;
    param.context = &map;
    param.labelContext = &labels;
    param.clip = map.Bounds();
    param.label = true;
    const AffineTransform at(1, 0, 0, 1, 64 * 10, 64 * 10);
    EXPECT_EQ(icon.DrawPlaced(param, at, {}, {}, IconTest | IconDraw), Result::Success);
    ASSERT_EQ(handler.rects.size(), 1u);
    // The square (10, 10)-(14, 14) widened by the half pixel of border, and
    // its minima by another 63/64 pixel, rounded down.
    EXPECT_EQ(handler.rects[0], Rect(8, 8, 15, 15));
    // The size of the bitmap is that of the reserved rectangle, 15 - 8 = 7 each way.
    EXPECT_EQ(handler.bitmaps[0].Width(), 7);
    EXPECT_EQ(handler.bitmaps[0].Height(), 7);
    EXPECT_NE(handler.bitmaps[0].Row(3)[3 * 4], 0);
    // The fill alone covers 4 * 4 = 16 pixels; the border adds more around it.
    EXPECT_GT(DrawnPixels(labels), 16u);
    EXPECT_EQ(DrawnPixels(map), 0u);
    // Drawn there: the place is taken.
    EXPECT_EQ(icon.DrawPlaced(param, at, {}, {}, IconTest | IconDraw), uint32_t(CLabelGraphicsContext::Occupied));
    // Only marked: a free place at level 1 is reserved by the test itself.
    C32BitColorBitmapGraphicsContext empty(engine, 40, 40);
    param.labelContext = &empty;
    EXPECT_EQ(icon.DrawPlaced(param, at, {}, {}, IconTest), Result::Success);
    EXPECT_EQ(DrawnPixels(empty), 0u);
    // Although no pixel was drawn, the first test marked the area, so a second icon cannot be
    // given the same place before the first is drawn.
    EXPECT_EQ(icon.DrawPlaced(param, at, {}, {}, IconTest), uint32_t(CLabelGraphicsContext::Occupied));
}

TEST(CPathIcon, PlacementOutsideTheClipShrunkByTheMargin) {
    auto engine = std::make_shared<CEngine>();
    String data;
    data.Set("M0 0 L4 0 L4 4 L0 4 Z");
    CPathIcon icon(data, 1, PaintOf(Color(Color::OpaqueWhite)), PaintOf(Color(Color::OpaqueBlack)), 1, false);
    C32BitColorBitmapGraphicsContext map(engine, 40, 40);
    TIconDrawParam param;
    param.context = &map;
    param.clip = map.Bounds();
    // The path's corner at (0, 0) lies inside the clip but within the border's margin of its edge.
    EXPECT_EQ(icon.DrawPlaced(param, AffineTransform(), {}, {}, IconTest | IconDraw),
              uint32_t(CLabelGraphicsContext::Outside));
    // One pixel further in, the corner at 1 is beyond the half pixel of border and the icon fits.
    EXPECT_EQ(icon.DrawPlaced(param, AffineTransform(1, 0, 0, 1, 64, 64), {}, {}, IconTest | IconDraw),
              Result::Success);
    EXPECT_GT(DrawnPixels(map), 16u);
    TIconDrawParam none;
    EXPECT_EQ(ResultOf([&] { icon.DrawPlaced(none, AffineTransform(), {}, {}, IconDraw); }), Result::General);
}

// Supplies an engine that knows a single font, and a Font made from it in pure blue. The engine
// member comes first because the font is built with it and is destroyed before it.
class CTextIconTest : public testing::Test {
protected:
    CTextIconTest() : engine(TextTest::EngineWith({TextTest::KDejaVuSans})) {
        FontSpec spec = TextTest::SpecOf("DejaVu Sans", 20);
        spec.color = Color::FromChannels(0, 0, 255).Word();
        font = Font(engine, spec);
    }
    std::shared_ptr<CEngine> engine;
    Font font;
};

TEST_F(CTextIconTest, CentresItsTextAndReturnsToTheDefaultText) {
    String text;
    text.Set("Wide text");
    CTextIcon icon(text, font);
    const Rect wide = icon.Bounds();
    EXPECT_LT(wide.minX, 0);
    EXPECT_GT(wide.maxX, 0);
    // The text is centred on the origin; an odd width cannot be split evenly in whole pixels, so
    // the two edges may differ by one.
    EXPECT_LE(std::abs((wide.minX + wide.maxX)), 1);
    EXPECT_EQ(icon.StartOffset(), wide.minX);
    String narrow;
    narrow.Set("I");
    // Changing the text does not alter the icon but gives a new one, or null when the text asked
    // for is the one already shown.
    const std::shared_ptr<CIcon> copy = icon.CopyWithText(narrow);
    ASSERT_NE(copy, nullptr);
    // The cast is unchecked and relies on a text icon copying itself as a text icon.
    auto& narrowIcon = static_cast<CTextIcon&>(*copy);
    EXPECT_LT(narrowIcon.Bounds().Width(), wide.Width());
    EXPECT_EQ(narrowIcon.CurrentText(), narrow);
    // The icon copied from stays as it was; its own and the default text need no copy.
    EXPECT_EQ(icon.CurrentText(), text);
    EXPECT_EQ(icon.Bounds(), wide);
    EXPECT_EQ(icon.CopyWithText(String()), nullptr);
    EXPECT_EQ(icon.CopyWithText(text), nullptr);
    // The copy showing "I" still remembers "Wide text" as its default, so a String without content
    // leads back to it.
    const std::shared_ptr<CIcon> back = narrowIcon.CopyWithText(String());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<CTextIcon&>(*back).CurrentText(), text);
    EXPECT_EQ(back->Bounds(), wide);
}

TEST_F(CTextIconTest, PlacedTextKeepsToTheClipAndTheFontColour) {
    String text;
    text.Set("Mark");
    CTextIcon icon(text, font);
    C32BitColorBitmapGraphicsContext map(engine, 100, 60);
    TIconDrawParam param;
    param.context = &map;
    param.clip = map.Bounds();
    param.color = Color(Color::OpaqueWhite);
    // (50.5 - 1/64) pixels rounds down to the unit, then (3231 + 32) / 64 = 50.
    const AffineTransform at(1, 0, 0, 1, 3231.5, 64 * 30);
    EXPECT_EQ(icon.DrawPlaced(param, at, {}, {}, IconTest | IconDraw), Result::Success);
    ASSERT_GT(DrawnPixels(map), 0u);
    // Drawn in the font's blue, not in the parameters' white.
    const Bitmap& bitmap = *map.GetBitmap();
    uint32_t maxBlue = 0, maxRed = 0;
    // Start values beyond any column, so that the first covered pixel replaces them. The right
    // edge is exclusive, one past the last covered column.
    int32_t left = 100, right = 0;
    for (int32_t y = 0; y < 60; y++)
        for (int32_t x = 0; x < 100; x++) {
            const uint8_t* p = bitmap.Row(y) + x * 4;
            // Byte 1 of a pixel is blue and byte 3 is red, after the alpha in byte 0.
            maxBlue = std::max<uint32_t>(maxBlue, p[1]);
            maxRed = std::max<uint32_t>(maxRed, p[3]);
            if (p[0] != 0) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
        }
    EXPECT_GT(maxBlue, 200u);
    // White would have left red behind, so a red of 0 shows that the colour in the parameters was
    // not used.
    EXPECT_EQ(maxRed, 0u);
    // Fixed fault: the glyphs were drawn from the bounds' left edge, so the
    // first glyph's bearing moved them off the rectangle the icon is tested
    // with. Now the ink lies inside it.
    const Rect tested(icon.Bounds().minX + 50, icon.Bounds().minY + 30, icon.Bounds().maxX + 50,
                      icon.Bounds().maxY + 30);
    EXPECT_GE(left, tested.minX);
    EXPECT_LE(right, tested.maxX);
    // Centred within 1.5 pixels: glyph rectangles may carry blank columns at their edges.
    EXPECT_LE(std::abs((left + right) - 100), 3) << left << " " << right;
    // Near the edge the rectangle leaves the clip.
    const AffineTransform edge(1, 0, 0, 1, 64 * 2, 64 * 30);
    // Centred on x 2, the left half of the text extends past the edge of the map.
    EXPECT_EQ(icon.DrawPlaced(param, edge, {}, {}, IconTest | IconDraw), uint32_t(CLabelGraphicsContext::Outside));
    // As a label: tested, not marked.
    C32BitColorBitmapGraphicsContext labels(engine, 100, 60);
    param.labelContext = &labels;
    param.label = true;
    EXPECT_EQ(icon.DrawPlaced(param, at, {}, {}, IconTest), Result::Success);
    // The same place succeeds twice, because the test of a text label reserves nothing; a path
    // icon placed with the test flag alone would find its own mark here.
    EXPECT_EQ(icon.DrawPlaced(param, at, {}, {}, IconTest), Result::Success);
    EXPECT_EQ(icon.DrawPlaced(param, edge, {}, {}, IconTest), uint32_t(CLabelGraphicsContext::Outside));
}

} // namespace
