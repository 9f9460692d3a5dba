/*
 * Checks the paint servers, which give a colour for a pixel: linear, radial and ramp gradients,
 * hachures and bitmap patterns. Gradients and hachures turn the pixel into an index of a 256-entry
 * table of premultiplied colours; a pattern reads its bitmap instead. Stops and ranges fill a
 * gradient's table, and the spread decides what happens to positions outside it. Blended copies
 * must recolour the paint without touching the source.
 */
#include "foundation/core/String.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/paint/Gradient.h"
#include "graphics/paint/Hachure.h"
#include "graphics/paint/Pattern.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

constexpr Color Red(0xFF0000FF);
constexpr Color Blue(0xFFFF0000);

// A table whose entry i is opaque with red i, so a lookup shows its index.
template <typename Gradient>
void FillWithIndices(Gradient& gradient) {
    // The ranges are half open and one entry wide, and together they replace the whole table.
    // Opaque colours are used because premultiplying would otherwise change the red that serves as
    // index.
    std::vector<GradientRange> ranges;
    for (int32_t i = 0; i < 256; ++i)
        ranges.push_back({i, i + 1, Color::FromChannels(uint32_t(i), 0, 0)});
    gradient.SetRanges(ranges);
}

} // namespace

// SetStops is called repeatedly on one gradient, so each call must replace what the previous one
// left.
TEST(PaintServerTest, StopsFillTheTable) {
    CRampGradient gradient;
    const GradientStop redToBlue[] = {{0, Red}, {1, Blue}};
    gradient.SetStops(redToBlue);
    EXPECT_EQ(0xFF0000FFu, gradient.Entries()[0].Word());
    EXPECT_EQ(0xFF800080u, gradient.Entries()[128].Word());
    // The last entry stops one step short of the second stop: blue has reached 0xFF, but a red of
    // 1 remains.
    EXPECT_EQ(0xFFFF0001u, gradient.Entries()[255].Word()); // t = 255

    const GradientStop middle[] = {{0.5, Color(0xFF00FF00)}};
    gradient.SetStops(middle);
    for (Color entry : gradient.Entries())
        ASSERT_EQ(0xFF00FF00u, entry.Word());

    // Stops are taken in the order given, not sorted. Red fills the table from the start, then the
    // green stop at 0.5 takes over at entry 128. Sorted stops would make entry 127 green.
    const GradientStop unordered[] = {{0.8, Red}, {0.5, Color(0xFF00FF00)}, {1.0, Blue}};
    gradient.SetStops(unordered);
    EXPECT_EQ(Red, gradient.Entries()[127]);
    EXPECT_EQ(0xFF00FF00u, gradient.Entries()[128].Word());
    EXPECT_EQ(254u, gradient.Entries()[255].Blue()); // t = 254 over 128 entries

    // The table holds premultiplied colours, so red 255 at alpha 128 is stored as 128.
    const GradientStop translucent[] = {{0, Color(0x800000FF)}};
    gradient.SetStops(translucent);
    EXPECT_EQ(0x80000080u, gradient.Entries()[10].Word());

    const GradientStop none[] = {{0, Color(0x00FFFFFF)}};
    gradient.SetStops(none);
    EXPECT_EQ(0u, gradient.Entries()[10].Word());

    // An empty list of stops is allowed and leaves a new table transparent.
    CRampGradient untouched;
    untouched.SetStops({});
    EXPECT_EQ(0u, untouched.Entries()[0].Word());
}

TEST(PaintServerTest, RangesAreClippedToTheTable) {
    CRampGradient gradient;
    // The first range keeps entries 0 to 9 and the second 250 to 255, as the end is exclusive. The
    // gap between them stays transparent.
    const GradientRange ranges[] = {{-5, 10, Red}, {250, 300, Color(0x80FF0000)}};
    gradient.SetRanges(ranges);
    EXPECT_EQ(Red, gradient.Entries()[9]);
    EXPECT_EQ(0u, gradient.Entries()[10].Word());
    EXPECT_EQ(0u, gradient.Entries()[249].Word());
    EXPECT_EQ(0x80800000u, gradient.Entries()[250].Word());
    EXPECT_EQ(0x80800000u, gradient.Entries()[255].Word());
}

TEST(PaintServerTest, LinearGradientPositionsAndSpread) {
    CLinearGradient gradient(Point(0, 0), Point(100, 0));
    FillWithIndices(gradient);
    struct Case {
        const char* name;
        SpreadMethod spread;
        Point pixel;
        uint32_t entry;
    };
    // Position 0 to 1 is scaled to 0 to 255 and halves round away from zero. Column -10 gives
    // -25.5, so -26: repeat adds 256 for 230, reflect mirrors it to 25. Column 110 gives 280.5, so
    // 281: repeat takes off 256 for 25, reflect gives 511 - 281 = 230.
    const Case cases[] = {
        {"halfway rounds up", SpreadMethod::Pad, {50, 7}, 128},
        {"start", SpreadMethod::Pad, {0, -30}, 0},
        {"end", SpreadMethod::Pad, {100, 3}, 255},
        {"past the end with pad", SpreadMethod::Pad, {150, 0}, 255},
        {"before the start with pad", SpreadMethod::Pad, {-10, 0}, 0},
        {"before the start with reflect", SpreadMethod::Reflect, {-10, 0}, 25},
        {"before the start with repeat", SpreadMethod::Repeat, {-10, 0}, 230},
        {"past the end with reflect", SpreadMethod::Reflect, {110, 0}, 230},
        {"past the end with repeat", SpreadMethod::Repeat, {110, 0}, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gradient.SetSpread(c.spread);
        EXPECT_EQ(c.entry, gradient.ColorAt(c.pixel.x, c.pixel.y).Red());
    }

    // The position is the projection on the line. From (10, 10), pixel (10, 20) is (0, 10) away,
    // and 100 / 200 is again one half.
    CLinearGradient diagonal(Point(10, 10), Point(20, 20));
    FillWithIndices(diagonal);
    EXPECT_EQ(128u, diagonal.ColorAt(15, 15).Red());
    EXPECT_EQ(128u, diagonal.ColorAt(10, 20).Red()) << "across the line the position stays";

    // Equal end points leave no direction to project on; the lookup must still give a valid entry,
    // here the last.
    CLinearGradient point(Point(5, 5), Point(5, 5));
    FillWithIndices(point);
    EXPECT_EQ(255u, point.ColorAt(6, 5).Red());
}

TEST(PaintServerTest, RadialAndRampLookups) {
    CRadialGradient radial(Point(10, 10), 10);
    FillWithIndices(radial);
    EXPECT_EQ(0u, radial.ColorAt(10, 10).Red());
    // The offset (3, 4) has length 5, half of the radius, and 127.5 rounds to 128.
    EXPECT_EQ(128u, radial.ColorAt(13, 14).Red()); // distance 5
    EXPECT_EQ(255u, radial.ColorAt(30, 30).Red());

    CRadialGradient tiny(Point(0, 0), 0);
    FillWithIndices(tiny);
    EXPECT_EQ(255u, tiny.ColorAt(1, 0).Red()) << "radius 0 counts as 1";

    CRampGradient ramp;
    FillWithIndices(ramp);
    // A ramp uses the column itself as index and wraps it at 256: 300 - 256 is 44, and -1 becomes
    // 255.
    EXPECT_EQ(44u, ramp.ColorAt(300, 9).Red());
    EXPECT_EQ(255u, ramp.ColorAt(-1, 0).Red());
    EXPECT_EQ(ramp.Entries().data(), ramp.ColorTable());
    EXPECT_EQ(nullptr, ramp.PatternBitmap());
    EXPECT_EQ(nullptr, ramp.HachureParam());
}

TEST(PaintServerTest, BlendedCopies) {
    CLinearGradient gradient(Point(0, 0), Point(10, 0));
    gradient.SetName(String(u"sky"));
    gradient.SetSpread(SpreadMethod::Repeat);
    const GradientStop stops[] = {{0, Red}, {1, Blue}};
    gradient.SetStops(stops);
    // Ranges set after the stops overwrite just their own entries, so this clears entry 255 and
    // keeps the rest.
    const GradientRange clear[] = {{255, 256, Color(0)}};
    gradient.SetRanges(clear);
    // Blending with an opaque colour replaces the colour of each entry but keeps its alpha. The
    // copy must also keep the kind of gradient, its name, spread and transform.
    auto copy = gradient.CopyBlended(Color(0xFFFF0000));
    auto* linear = dynamic_cast<CLinearGradient*>(copy.get());
    ASSERT_NE(nullptr, linear);
    EXPECT_EQ(String(u"sky"), linear->Name());
    EXPECT_EQ(SpreadMethod::Repeat, linear->Spread());
    EXPECT_EQ(gradient.Transform(), linear->Transform());
    EXPECT_EQ(0xFFFF0000u, linear->Entries()[0].Word());
    EXPECT_EQ(0u, linear->Entries()[255].Word()) << "transparent entries stay transparent";
    EXPECT_EQ(Red, gradient.Entries()[0]) << "the original is unchanged";

    CHachure hachure(Red, 1, 4, 0);
    auto blended = hachure.CopyBlended(Color(0xFFFF0000));
    // The parameter and the table both carry the colour and have to change together.
    EXPECT_EQ(0xFFFF0000u, blended->HachureParam()->color.Word());
    EXPECT_EQ(0xFFFF0000u, blended->ColorAt(0, 0).Word());
    EXPECT_EQ(0u, blended->ColorAt(2, 0).Word());
}

// The table spans one interval, so with 4 pixels each pixel covers 64 entries. Coverage fades over
// the first quarter, is zero in the middle half and rises again in the last quarter toward the
// next line.
TEST(PaintServerTest, HachureTable) {
    CHachure hachure(Color(0xFF336699), 1, 4, 0);
    const Color* table = hachure.ColorTable();
    EXPECT_EQ(0xFF336699u, table[0].Word());
    for (int i = 1; i < 64; ++i) {
        ASSERT_LT(table[i].Alpha(), 255u) << i;
        ASSERT_LE(table[i].Alpha(), table[i - 1].Alpha()) << i;
    }
    for (int i = 64; i < 192; ++i)
        ASSERT_EQ(0u, table[i].Word()) << i;
    for (int i = 193; i < 256; ++i)
        ASSERT_GE(table[i].Alpha(), table[i - 1].Alpha()) << i;
    EXPECT_GT(table[255].Alpha(), 0u);
    EXPECT_EQ(0xFF336699u, hachure.ColorAt(0, 9).Word());
    EXPECT_EQ(0u, hachure.ColorAt(2, 0).Word());
    EXPECT_EQ(table[255], hachure.ColorAt(4, 0)) << "the next line starts at 255";
    const HachureParam* param = hachure.HachureParam();
    ASSERT_NE(nullptr, param);
    EXPECT_EQ(4, param->interval);
    EXPECT_EQ(1, param->width);
}

TEST(PaintServerTest, HachureIntervalBelowOneCountsAsOne) {
    // NaN fails every ordered comparison, so a plain test for less than 1 would let it through.
    for (double interval : {0.0, -3.0, 0.5, std::nan("")}) {
        SCOPED_TRACE(interval);
        CHachure hachure(Color(0xFF0000FF), 1, interval, 0.3);
        EXPECT_EQ(1, hachure.HachureParam()->interval);
        // Lines one pixel wide every pixel cover everything.
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(0xFF0000FFu, hachure.ColorAt(x, 2 * x).Word());
        EXPECT_NE(nullptr, hachure.PatternBitmap());
    }
}

TEST(PaintServerTest, HachureTile) {
    CHachure level(Color(0xFF0000FF), 1, 4, 0);
    auto tile = level.PatternBitmap();
    ASSERT_NE(nullptr, tile);
    EXPECT_EQ(BitmapType::Color32, tile->Type());
    EXPECT_EQ(64, tile->Width());
    EXPECT_EQ(16, tile->Height()) << "a height of 0 becomes 16";
    EXPECT_EQ(tile, level.PatternBitmap()) << "built once";

    CHachure diagonal(Color(0xFF0000FF), 1, 4, std::numbers::pi / 4);
    auto diagonalTile = diagonal.PatternBitmap();
    EXPECT_EQ(62, diagonalTile->Width());
    EXPECT_EQ(62, diagonalTile->Height());
    PixelReadFunction read = diagonalTile->PixelReader();
    EXPECT_EQ(0xFF0000FFu, read(*diagonalTile, 0, 0).Word());
    // Pixel (1, 1) lies 1.41 from the line through the origin, past the one pixel over which it
    // fades.
    EXPECT_EQ(0u, read(*diagonalTile, 1, 1).Word());
}

TEST(PaintServerTest, PatternRepeatsItsBitmapFromTheOrigin) {
    auto bitmap = std::make_shared<Bitmap>(BitmapType::Alpha8, 4, 3);
    // Each byte tells its place, so a lookup shows which row and column it read. The expected
    // values below rely on rows of 4 bytes without padding.
    for (size_t i = 0; i < bitmap->StorageBytes(); ++i)
        bitmap->Pixels()[i] = uint8_t(10 + i);
    Pattern pattern(bitmap, Point(1, 2));
    EXPECT_EQ(bitmap, pattern.PatternBitmap());
    // The origin is the bitmap point shown at pixel (0, 0). It is added before wrapping, so pixel
    // (3, 1) reads column 4 % 4 = 0 and row 3 % 3 = 0.
    EXPECT_EQ(uint32_t(10 + 2 * 4 + 1) << 24, pattern.ColorAt(0, 0).Word());
    EXPECT_EQ(uint32_t(10 + 0 * 4 + 0) << 24, pattern.ColorAt(3, 1).Word());
    EXPECT_EQ(pattern.ColorAt(1, 1), pattern.ColorAt(5, 4));
    EXPECT_EQ(nullptr, pattern.ColorTable());

    // Alpha8 has no room for a colour, so the blended copy becomes Color32. The alpha of 19 stays
    // and the white is not premultiplied.
    auto blended = pattern.CopyBlended(Color(0xFFFFFFFF));
    EXPECT_EQ(BitmapType::Color32, blended->PatternBitmap()->Type());
    EXPECT_EQ(uint32_t(10 + 2 * 4 + 1) << 24 | 0xFFFFFF, blended->ColorAt(0, 0).Word());

    // A pattern without a bitmap is allowed and paints nothing.
    Pattern empty(nullptr, Point(0, 0));
    EXPECT_EQ(0u, empty.ColorAt(7, 7).Word());
}
