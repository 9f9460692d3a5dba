/*
 * Draws into small 32-bit contexts and checks the bytes left in the bitmap, from single blended
 * pixels up to strokes, shadows, occupancy marks and tracked areas. Outlines are given in 64ths of
 * a pixel, rectangles in whole pixels. A free pixel has alpha 0 and may carry a mark level in its
 * red byte, so many tests look at all four bytes and not just at alpha. Fast row functions are
 * compared byte for byte with scalar twins, and thin strokes with a filled reference outline
 * within measured bounds. Random data comes from fixed seeds, so a failure can be repeated.
 */
#include "graphics/context/32BitColorBitmapGraphicsContext.h"

#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Texture.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/DashArray.h"
#include "graphics/paint/PaintServer.h"
#include "graphics/raster/32BitRasters.h"
#include "graphics/raster/32BitRowBlends.h"
#include "support/RasterTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

using Bytes = std::array<uint8_t, 4>;

Bytes PixelBytes(GraphicsContext& context, int32_t x, int32_t y) {
    const Bitmap& bitmap = *context.GetBitmap();
    // Returns the bytes as they lie in memory: alpha, blue, green, red, the colours premultiplied.
    // Expected values in this suite are written in that order.
    const uint8_t* p = bitmap.Row(y) + size_t(x) * 4;
    return Bytes{p[0], p[1], p[2], p[3]};
}

std::unique_ptr<C32BitColorBitmapGraphicsContext> MakeContext(int32_t width, int32_t height) {
    return std::make_unique<C32BitColorBitmapGraphicsContext>(std::make_shared<CEngine>(), width, height);
}

// The left `sixtyFourths` of pixel (0, 0).
Outline PartOfPixel(int32_t sixtyFourths) {
    // The width sets the coverage: 64 covers the pixel fully, and 32, half of it, gives coverage
    // 128.
    return MakeOutline({MakeContour({0, 0, sixtyFourths, 0, sixtyFourths, 64, 0, 64})});
}

// A paint server of one premultiplied colour.
class TSolidServer final : public PaintServer {
public:
    explicit TSolidServer(Color color) : m_color(color) {}
    // The position is ignored, so the expected bytes depend on nothing but paint alpha and
    // coverage.
    Color ColorAt(int32_t, int32_t) const override { return m_color; }
    std::shared_ptr<const Bitmap> PatternBitmap() const override { return nullptr; }
    std::shared_ptr<PaintServer> CopyBlended(Color) const override { return nullptr; }

private:
    Color m_color;
};

TEST(C32BitColorBitmapGraphicsContext, SizeIsAtLeastOnePixelAndCleared) {
    // A size of zero is raised to one pixel, so a context has a bitmap with a row to draw into.
    auto context = MakeContext(0, 0);
    EXPECT_EQ(context->Bounds(), Rect(0, 0, 1, 1));
    EXPECT_EQ(context->GetBitmap()->Type(), BitmapType::Color32);
    EXPECT_EQ(context->GetBitmap()->RowBytes(), 4u);
    EXPECT_EQ(PixelBytes(*context, 0, 0), (Bytes{0, 0, 0, 0}));
}

TEST(C32BitColorBitmapGraphicsContext, TargetWiderThanSpanPositionsIsRefused) {
    try {
        // 32768 is one more than the largest signed 16-bit number. The constructor reports it by
        // throwing a Result, while the width 32767 must still work.
        MakeContext(32768, 2);
        FAIL() << "accepted";
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), uint32_t(Result::InvalidArgument));
    }
    EXPECT_EQ(MakeContext(32767, 1)->Bounds().maxX, 32767);
}

TEST(C32BitColorBitmapGraphicsContext, BlendingGivesTheDocumentedBytes) {
    struct Case {
        const char* name;
        uint32_t color;
        int32_t sixtyFourths; // covered part of the pixel's width
        int times;
        uint32_t background; // colour filled first with full coverage, 0 for none
        Bytes expected;
    };
    // Coverage and alpha scale the colour, then the old pixel is added times what is left of 255.
    // Alpha 128 drawn twice: 128 + mul(128, 127) = 128 + 64 = 192. Colour words read alpha, blue,
    // green, red from the top byte, so 0xFF0000FF is opaque red.
    const Case cases[] = {
        {"opaque red, full", 0xFF0000FF, 64, 1, 0, {255, 0, 0, 255}},
        {"red at alpha 128 on a free pixel", 0x800000FF, 64, 1, 0, {128, 0, 0, 128}},
        {"red at alpha 128 twice", 0x800000FF, 64, 2, 0, {192, 0, 0, 192}},
        {"opaque red at coverage 128", 0xFF0000FF, 32, 1, 0, {128, 0, 0, 128}},
        // 128 + mul(255, 127) = 255 and 0 + mul(255, 127) = 127 for the white below.
        {"opaque blue at coverage 128 over white", 0xFFFF0000, 32, 1, 0xFFFFFFFF, {255, 255, 127, 127}},
        {"byte order of a mixed colour", 0xFF336699, 64, 1, 0, {0xFF, 0x33, 0x66, 0x99}},
        {"transparent colour leaves the pixel", 0x000000FF, 64, 1, 0xFF00FF00, {255, 0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = MakeContext(4, 4);
        // The background goes through the same fill with an opaque colour at full coverage, which
        // the first case shows to store the colour unchanged.
        if (c.background) {
            context->SetColor(Color(c.background));
            context->FillPath(PartOfPixel(64));
        }
        context->SetColor(Color(c.color));
        for (int i = 0; i < c.times; i++)
            EXPECT_EQ(context->FillPath(PartOfPixel(c.sixtyFourths)), Result::Success);
        EXPECT_EQ(PixelBytes(*context, 0, 0), c.expected);
        // The path ends at the pixel's right edge, so nothing may spill into the next pixel.
        EXPECT_EQ(PixelBytes(*context, 1, 0), (Bytes{0, 0, 0, 0})) << "neighbour untouched";
    }
}

// Target pixels for the row blends: every alpha with colour bytes at and
// beyond it (bytes a premultiplied pixel cannot hold still blend as the
// scalar code blends them), free pixels carrying a mark level, and the edges.
std::vector<uint8_t> RowTargets(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels(count * 4);
    for (size_t i = 0; i < count; i++) {
        uint8_t* p = pixels.data() + i * 4;
        // The first 256 pixels go through the alphas in order, so that none is missed by chance;
        // later ones are random.
        const uint32_t alpha = i < 256 ? uint32_t(i) : random() % 256;
        p[0] = uint8_t(alpha);
        // About a quarter of the colour bytes are 255 whatever the alpha, to reach sums that have
        // to saturate. The others stay at or below alpha, as in a premultiplied pixel.
        for (size_t k = 1; k < 4; k++)
            p[k] = uint8_t(random() % 4 == 0 ? 255 : random() % (alpha + 1));
        // Every seventh pixel gets three equal colour bytes whatever its alpha. Pixel 0 is one of
        // them and has alpha 0.
        if (i % 7 == 0)
            p[1] = p[2] = p[3] = uint8_t(random() % 256);
    }
    return pixels;
}

TEST(C32BitColorBitmapGraphicsContext, RowBlendsGiveTheScalarBytes) {
    // 4099 pixels: whole groups of four and a tail of three.
    constexpr size_t KCount = 4099;
    struct Case {
        const char* name;
        uint8_t blue, green, red;
        uint32_t fullWord;
        bool leaveMatching;
    };
    // The full words hold alpha in the low byte, then blue, green and red: 0x996633FF belongs to
    // blue 0x33, green 0x66, red 0x99. The last case gives a word that does not match the colour,
    // so the two functions differ visibly if they use it for different pixels.
    const Case cases[] = {
        {"black", 0, 0, 0, 0x000000FF, false},
        {"white", 255, 255, 255, 0xFFFFFFFF, false},
        {"mixed colour", 0x33, 0x66, 0x99, 0x996633FF, false},
        {"halo leaving the drawing colour", 0xFF, 0xFF, 0xFF, 0xFFFFFFFF, true},
        {"halo in a colour", 0x10, 0xEF, 0x80, 0x80EF10FF, true},
        {"full word unlike the colour", 0x01, 0xFE, 0x7F, 0x12345678, false},
    };
    std::mt19937 random(80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCoverageColour colour;
        colour.blue = c.blue;
        colour.green = c.green;
        colour.red = c.red;
        colour.fullWord = c.fullWord;
        colour.leaveMatching = c.leaveMatching;
        // The drawing colour at full alpha, in the same byte order as a pixel in memory.
        colour.leaveWord = PixelWord(255, c.blue, c.green, c.red);
        std::vector<uint8_t> coverage(KCount);
        for (size_t i = 0; i < KCount; i++) {
            // Every coverage on its own, then runs of 0 and 255 among random values.
            const uint32_t pick = uint32_t(random() % 8);
            coverage[i] = uint8_t(i < 256 ? i : pick == 0 ? 0 : pick == 1 ? 255 : random() % 256);
        }
        std::vector<uint8_t> vector = RowTargets(KCount, uint32_t(random()));
        // Puts the word to be left alone into every fifth target, since random pixels would hardly
        // ever match it and the leaveMatching cases would test nothing.
        for (size_t i = 0; i < KCount; i += 5)
            std::memcpy(vector.data() + i * 4, &colour.leaveWord, 4);
        // Both functions blend in place, so each needs its own copy of the same starting pixels.
        std::vector<uint8_t> scalar = vector;
        BlendCoverageRow(vector.data(), coverage.data(), KCount, colour);
        BlendCoverageRowScalar(scalar.data(), coverage.data(), KCount, colour);
        for (size_t i = 0; i < KCount; i++) {
            // An ASSERT stops at the first differing pixel instead of listing thousands that
            // follow from the same cause.
            ASSERT_EQ(0, std::memcmp(vector.data() + i * 4, scalar.data() + i * 4, 4))
                << "pixel " << i << " coverage " << int(coverage[i]);
        }
    }
}

TEST(C32BitColorBitmapGraphicsContext, CompositeRowGivesTheScalarBytes) {
    // Again 4 x 1024 + 3 pixels, so groups of four and a rest of three are both exercised.
    constexpr size_t KCount = 4099;
    std::mt19937 random(8080);
    for (uint32_t round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> source = RowTargets(KCount, uint32_t(random()));
        // Runs of free and of opaque source pixels, as between and inside labels.
        for (size_t i = 256; i < KCount; i++) {
            // Pixels go in runs of eight with a period of 24: one run free, one with about half
            // its pixels opaque, one left random. Groups of four that are wholly free thus occur
            // next to mixed ones. Just alpha is cleared, so colour bytes stay behind in free
            // source pixels.
            if ((i / 8) % 3 == 0)
                source[i * 4] = 0;
            else if ((i / 8) % 3 == 1 && random() % 2 == 0)
                source[i * 4] = 255;
        }
        std::vector<uint8_t> vector = RowTargets(KCount, uint32_t(random()));
        std::vector<uint8_t> scalar = vector;
        CompositeRow(vector.data(), source.data(), KCount);
        CompositeRowScalar(scalar.data(), source.data(), KCount);
        for (size_t i = 0; i < KCount; i++) {
            ASSERT_EQ(0, std::memcmp(vector.data() + i * 4, scalar.data() + i * 4, 4))
                << "pixel " << i << " source alpha " << int(source[i * 4]);
        }
    }
}

TEST(C32BitColorBitmapGraphicsContext, CoverageMeetsDrawnAsTheScalarTest) {
    // One covered pixel meeting one drawn pixel, at every place of a row with a
    // tail, among covered pixels over free ones and drawn ones under no coverage.
    constexpr size_t KCount = 23;
    std::mt19937 random(808);
    for (size_t covered = 0; covered < KCount; covered++) {
        for (size_t drawn = 0; drawn < KCount; drawn++) {
            std::vector<uint8_t> coverage(KCount), pixels(KCount * 4);
            // Each place gets either coverage or a non-zero pixel byte, not both, so this filling
            // alone contains no meeting.
            for (size_t i = 0; i < KCount; i++) {
                if (random() % 2 == 0)
                    coverage[i] = uint8_t(1 + random() % 255);
                else
                    pixels[i * 4 + random() % 4] = uint8_t(1 + random() % 255);
            }
            coverage[covered] = uint8_t(1 + random() % 255);
            // A mark level alone, in the red byte of a free pixel, counts as drawn.
            pixels[drawn * 4 + 3] = 1;
            SCOPED_TRACE(testing::Message() << "covered " << covered << ", drawn " << drawn);
            const bool met = CoverageMeetsDrawn(pixels.data(), coverage.data(), KCount);
            EXPECT_EQ(met, CoverageMeetsDrawnScalar(pixels.data(), coverage.data(), KCount));
            // One-sided on purpose. When both places are the same there must be a meeting, but
            // when they differ the added coverage may fall on a pixel filled above, or the added
            // pixel under random coverage, and a meeting is right as well.
            EXPECT_TRUE(met || covered != drawn);
        }
    }
}

TEST(C32BitColorBitmapGraphicsContext, PaintServerColoursAreScaledByAlphaAndCoverage) {
    auto context = MakeContext(4, 4);
    Paint paint;
    paint.color = Color(0x80000000);
    // The word reads alpha 255, blue 0x80, green 0x40, red 0x20. The paint's own colour
    // contributes its alpha of 128 and nothing else, since its colour bytes are 0.
    paint.server = std::make_shared<TSolidServer>(Color(0xFF804020)); // premultiplied, opaque
    context->SetPaint(paint);
    context->FillPath(PartOfPixel(64));
    // Every byte times 128: mul(255, 128) = 128, mul(0x80, 128) = 64, ...
    EXPECT_EQ(PixelBytes(*context, 0, 0), (Bytes{128, 64, 32, 16}));
    // A rectangle must apply the paint server and the alpha just as a path with full coverage
    // does.
    context->FillRect(Rect(2, 2, 3, 3));
    EXPECT_EQ(PixelBytes(*context, 2, 2), (Bytes{128, 64, 32, 16}));
}

TEST(C32BitColorBitmapGraphicsContext, FillRectCoversWholePixelsInsideTheClip) {
    auto context = MakeContext(10, 10);
    context->SetClip(Rect(2, 2, 8, 8));
    context->SetColor(Color(0xFF0000FF));
    // The request starts outside the clip, so pixels 2 and 3 in each direction are what remains;
    // the edge at 4 is exclusive.
    EXPECT_EQ(context->FillRect(Rect(0, 0, 4, 4)), Result::Success);
    EXPECT_EQ(PixelBytes(*context, 2, 2), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(PixelBytes(*context, 3, 3), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(PixelBytes(*context, 1, 1), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(PixelBytes(*context, 4, 4), (Bytes{0, 0, 0, 0}));
    context->SetColor(Color(0x800000FF));
    // Covers one pixel that is already opaque, (3, 3), and free ones beside it, so both results of
    // the same blend can be seen.
    context->FillRect(Rect(3, 3, 5, 5));
    EXPECT_EQ(PixelBytes(*context, 3, 3), (Bytes{255, 0, 0, 255})) << "128 + mul(255, 127)";
    EXPECT_EQ(PixelBytes(*context, 4, 4), (Bytes{128, 0, 0, 128}));
    context->Clear();
    EXPECT_EQ(PixelBytes(*context, 3, 3), (Bytes{0, 0, 0, 0}));
}

TEST(C32BitColorBitmapGraphicsContext, ShadowSettings) {
    // A negative radius is taken as 0, while the values read back later, 1.5 and the fractional
    // offsets, are kept unrounded.
    auto context = MakeContext(4, 4);
    context->SetShadow(Color(0xFF000000), -3, Point2<double>(0, 0));
    Color color;
    double radius = 0;
    Point2<double> offset;
    context->GetShadow(color, radius, offset);
    EXPECT_EQ(radius, 0.0);
    context->SetShadow(Color(0xFFFFFFFF), 1.5, Point2<double>(2.4, -2.6));
    context->GetShadow(color, radius, offset);
    EXPECT_EQ(color.Word(), 0xFFFFFFFFu);
    EXPECT_EQ(radius, 1.5);
    EXPECT_EQ(offset, Point2<double>(2.4, -2.6));
    // The blurred mask starts a radius before its source, so the pixel offset is the offset less
    // the radius: 2.4 - 1.5 = 0.9 gives 0, and -2.6 - 1.5 = -4.1 gives -5.
    EXPECT_EQ(context->Shadow().pixelOffsetX, 0);
    EXPECT_EQ(context->Shadow().pixelOffsetY, -5);
    // Extreme settings clamp the pixel offset rather than overflowing it.
    context->SetShadow(Color(0xFFFFFFFF), 1e12, Point2<double>(-1e12, 1e12));
    // The sum for x is -2e12, far below the 32-bit range, and is held at its lower end. For y the
    // offset and the radius cancel out to 0, so the clamp has to act on the result and not on the
    // inputs.
    EXPECT_EQ(context->Shadow().pixelOffsetX, INT32_MIN);
    EXPECT_EQ(context->Shadow().pixelOffsetY, 0);
    context->SetShadow(Color(0xFFFFFFFF), 1.5, Point2<double>(2.4, -2.6));
    context->SetColor(Color(0x80000000));
    // The shadow's bytes are worked out here from the colour set before, so they have to be read
    // after this call. The white shadow drawn at alpha 128 gets the red byte 128.
    context->UpdateDrawState();
    // The shadow bytes follow the drawing alpha, not the shadow's own.
    EXPECT_EQ(context->Shadow().red, 128);
    EXPECT_FALSE(context->Shadow().white);
    context->SetColor(Color(0xFF000000));
    context->UpdateDrawState();
    // The flag needs both a white shadow colour and an opaque drawing colour, and has to turn back
    // on when the alpha returns to 255.
    EXPECT_TRUE(context->Shadow().white);
}

TEST(C32BitColorBitmapGraphicsContext, MarksAndTestsFollowTheLevels) {
    auto context = MakeContext(10, 10);
    EXPECT_EQ(context->MarkRect(Rect(0, 0, 3, 3), 5), Result::Success);
    EXPECT_EQ(PixelBytes(*context, 2, 2), (Bytes{0, 0, 0, 5}));
    // The result is 1 when a mark is at least the level asked for: the mark 5 answers to level 5
    // but not to 6. One shared pixel, (2, 2), is enough.
    EXPECT_EQ(context->TestRectOccupied(Rect(2, 2, 4, 4), false, 5), 1);
    EXPECT_EQ(context->TestRectOccupied(Rect(2, 2, 4, 4), false, 6), 0);
    // Marking keeps the higher of the two levels, so the order in which areas are marked does not
    // matter.
    EXPECT_EQ(context->MarkRect(Rect(0, 0, 3, 3), 4), Result::Success);
    EXPECT_EQ(PixelBytes(*context, 2, 2), (Bytes{0, 0, 0, 5})) << "a lower mark changes nothing";

    context->SetColor(Color(0xFF00FF00));
    context->FillRect(Rect(6, 6, 7, 7));
    context->MarkRect(Rect(6, 6, 7, 7), 200);
    EXPECT_EQ(PixelBytes(*context, 6, 6), (Bytes{255, 0, 255, 0})) << "marks never change drawn pixels";
    // A drawn pixel counts as occupied even at level 255, above the 200 that was tried as a mark.
    EXPECT_EQ(context->TestRectOccupied(Rect(6, 6, 7, 7), false, 255), 1);

    // The result 2 means that the rectangle leaves the bitmap, which is told apart from 1,
    // something in the way. With the flag set the outside part is ignored, and a rectangle wholly
    // outside is free.
    EXPECT_EQ(context->TestRectOccupied(Rect(8, 0, 12, 2), false, 1), 2) << "past the right edge";
    EXPECT_EQ(context->TestRectOccupied(Rect(8, 0, 12, 2), true, 1), 0) << "only the inside";
    EXPECT_EQ(context->TestRectOccupied(Rect(20, 20, 30, 30), true, 1), 0);

    EXPECT_EQ(context->MarkPath(MakeOutline({PixelSquare(0, 8, 2, 10)}), 9), Result::Success);
    EXPECT_EQ(PixelBytes(*context, 1, 9), (Bytes{0, 0, 0, 9}));
    // The two squares share pixel (1, 9), which carries mark 9, so level 9 is occupied and level
    // 10 is not.
    EXPECT_EQ(context->TestPathOccupied(MakeOutline({PixelSquare(1, 9, 3, 10)}), 9), 1);
    EXPECT_EQ(context->TestPathOccupied(MakeOutline({PixelSquare(1, 9, 3, 10)}), 10), 0);
    // Any coverage counts: a sliver of the drawn pixel.
    EXPECT_EQ(context->TestPathOccupied(MakeOutline({MakeContour({6 * 64 + 60, 6 * 64, 7 * 64 + 30, 6 * 64, 7 * 64 + 30,
                                                                  7 * 64, 6 * 64 + 60, 7 * 64})}),
                                        255),
              1);
}

TEST(C32BitColorBitmapGraphicsContext, TextureRectangleTests) {
    auto context = MakeContext(20, 20);
    auto bitmap = std::make_shared<Bitmap>(BitmapType::Color32, 8, 4);
    const BitmapTexture texture(bitmap);
    AffineTransform rotation;
    rotation.Rotate(0.5);
    // With the origin at (1, 1), turning by 0.5 moves a corner of the 8 x 4 rectangle past an
    // edge: 4 x sin 0.5 is about 1.9, more than the one pixel of room.
    EXPECT_EQ(context->TestTextureRect(texture, Point2<double>(1, 1), rotation, false), 2) << "rotated partly out";
    EXPECT_EQ(context->TestTextureRect(texture, Point2<double>(1, 1), rotation, true), 0);
    EXPECT_EQ(context->TestTextureRect(texture, Point2<double>(5, 5), AffineTransform(), false), 0);
    context->SetColor(Color(0xFF000000));
    // Unturned at (5, 5) the rectangle reaches up to (13, 9), so (12, 8) is its last pixel. The
    // texture's bitmap is blank and the answer is still 1, so the rectangle is tested and not the
    // texture's pixels.
    context->FillRect(Rect(12, 8, 13, 9));
    EXPECT_EQ(context->TestTextureRect(texture, Point2<double>(5, 5), AffineTransform(), false), 1);
    EXPECT_EQ(BitmapTexture(nullptr).IsEmpty(), true);
    EXPECT_EQ(texture.Bounds(), Rect(0, 0, 8, 4));
}

TEST(C32BitColorBitmapGraphicsContext, BitmapOverlapByType) {
    auto context = MakeContext(10, 10);
    context->SetColor(Color(0xFF000000));
    context->FillRect(Rect(3, 3, 4, 4)); // one drawn pixel at (3, 3)

    Bitmap mono(BitmapType::Mono1, 4, 4);
    Bitmap alpha(BitmapType::Alpha8, 4, 4);
    Bitmap color(BitmapType::Color32, 4, 4);
    const Bitmap rgb(BitmapType::Color24, 4, 4);
    const Bitmap wide(BitmapType::Alpha16, 4, 4);
    // Set the source pixel (1, 1), which lands on (3, 3) when placed at (2, 2).
    mono.Row(1)[0] = 0x40;
    alpha.Row(1)[1] = 9;
    // Byte 4 + 3 is the red of pixel 1, with alpha left at 0: a non-zero colour byte is enough for
    // a 32-bit source pixel to count.
    color.Row(1)[4 + 3] = 1;

    struct Case {
        const char* name;
        const Bitmap* bitmap;
        Point at;
        bool clip;
        int32_t expected;
    };
    // Placed at (3, 2), the set source pixel lands on (4, 3), beside the drawn one. At (8, 8) the
    // bitmap reaches 12 in a target of 10, which gives 2, unless clipping is asked for. The 24-bit
    // bitmap at (5, 5) reports 1 though the drawn pixel (3, 3) is not under it.
    const Case cases[] = {
        {"1-bit on the drawn pixel", &mono, Point(2, 2), false, 1},
        {"1-bit beside it", &mono, Point(3, 2), false, 0},
        {"8-bit on the drawn pixel", &alpha, Point(2, 2), false, 1},
        {"8-bit beside it", &alpha, Point(2, 3), false, 0},
        {"32-bit on the drawn pixel", &color, Point(2, 2), false, 1},
        {"24-bit is opaque everywhere", &rgb, Point(5, 5), false, 1},
        {"leaving the target", &alpha, Point(8, 8), false, 2},
        {"leaving the target, clipped", &alpha, Point(-1, -1), true, 0},
        {"clipped onto the drawn pixel", &alpha, Point(2, 2), true, 1},
        {"24-bit wholly outside, clipped", &rgb, Point(20, 20), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(context->TestBitmapOverlap(*c.bitmap, c.at, c.clip), c.expected);
    }
    try {
        // 16-bit masks are refused with an exception, not with one of the result numbers, so a
        // caller cannot take the refusal for an overlap.
        context->TestBitmapOverlap(wide, Point(0, 0), false);
        FAIL() << "16-bit accepted";
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), uint32_t(Result::Unimplemented));
    }
}

TEST(C32BitColorBitmapGraphicsContext, CellOverflowLeavesTheDrawingCallAsGeneralFailure) {
    auto context = MakeContext(32000, 2);
    // One pixel row of 9000 separate teeth needs more cells than the pool holds.
    Contour comb;
    // A tooth takes 192 / 64 = 3 pixels, so 9000 of them span 27000 and fit the width of 32000.
    // The heights 10 to 50 stay within the first pixel row, which puts the whole load on a single
    // row.
    for (int i = 0; i < 9000; i++) {
        comb.Points().push_back(OutlinePoint(i * 192, 10));
        comb.Points().push_back(OutlinePoint(i * 192 + 96, 50));
    }
    comb.SetClosed(true);
    const Outline path = MakeOutline({std::move(comb)});
    // Filling, marking and testing all have to let the failure out as an exception; none may
    // swallow it or return it as a normal value.
    for (int operation = 0; operation < 3; operation++) {
        SCOPED_TRACE(operation);
        try {
            if (operation == 0)
                context->FillPath(path);
            else if (operation == 1)
                context->MarkPath(path, 3);
            else
                context->TestPathOccupied(path, 3);
            FAIL() << "no overflow";
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), uint32_t(Result::General));
        }
    }
}

TEST(C32BitColorBitmapGraphicsContext, SolidStrokeCoversTheLine) {
    auto context = MakeContext(40, 20);
    StrokeParam param;
    param.width = 2;
    param.lineCap = LineCap::Butt;
    context->SetStrokeParam(param);
    context->SetColor(Color(0xFF0000FF));
    // An open line along y = 10, the border between rows 9 and 10. A width of 2 covers one pixel
    // to each side, so both rows are fully covered and no others. Butt ends stop at x = 10 and x =
    // 30, which makes 29 the last column.
    const Outline line = MakeOutline({MakeContour({10 * 64, 10 * 64, 30 * 64, 10 * 64}, false)});
    EXPECT_EQ(context->StrokePath(line, nullptr, true), Result::Success);
    for (int32_t y : {9, 10}) {
        EXPECT_EQ(PixelBytes(*context, 10, y), (Bytes{255, 0, 0, 255}));
        EXPECT_EQ(PixelBytes(*context, 29, y), (Bytes{255, 0, 0, 255}));
        EXPECT_EQ(PixelBytes(*context, 30, y), (Bytes{0, 0, 0, 0}));
    }
    EXPECT_EQ(PixelBytes(*context, 20, 8), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(PixelBytes(*context, 20, 11), (Bytes{0, 0, 0, 0}));

    context->Clear();
    // The shift is 5 in y and moves the rows from 9 and 10 to 14 and 15. Taken as 64ths it would
    // barely move the line.
    const AffineTransform shift(1, 0, 0, 1, 0, 5);
    context->StrokePath(line, &shift, true);
    EXPECT_EQ(PixelBytes(*context, 20, 14), (Bytes{255, 0, 0, 255})) << "translation in pixels";
    EXPECT_EQ(PixelBytes(*context, 20, 9), (Bytes{0, 0, 0, 0}));
}

// A polyline of legs of the given length (pixels) turning by the given angles (degrees).
Outline Zigzag(Point2<double> start, double leg, std::initializer_list<double> turns) {
    Contour contour;
    double x = start.x * 64, y = start.y * 64, heading = 0;
    contour.Points().emplace_back(RoundHalfAway(x), RoundHalfAway(y));
    // Each angle is added to the heading before its leg is drawn, so a first turn of 0 starts
    // along x. Position and heading stay in floating point and are rounded just for the stored
    // point, so rounding errors do not add up along the line.
    for (double turn : turns) {
        heading += turn * std::numbers::pi / 180;
        x += leg * 64 * std::cos(heading);
        y += leg * 64 * std::sin(heading);
        contour.Points().emplace_back(RoundHalfAway(x), RoundHalfAway(y));
    }
    contour.SetClosed(false);
    return MakeOutline({std::move(contour)});
}

// Points every tenth of a pixel along x from x0 to x1 (pixels) of y(x).
Outline Sampled(double x0, double x1, const std::function<double(double)>& y) {
    Contour contour;
    // A tenth of a pixel is 6.4 units, so rounding leaves neighbouring points 6 or 7 units apart
    // in x. Such short, uneven segments are what the dense cases are meant to put through the
    // stroker.
    for (double x = x0; x <= x1; x += 0.1)
        contour.Points().emplace_back(RoundHalfAway(x * 64), RoundHalfAway(y(x) * 64));
    contour.SetClosed(false);
    return MakeOutline({std::move(contour)});
}

TEST(C32BitColorBitmapGraphicsContext, ThinStrokesCoverWhatTheOffsetterCovers) {
    // The reference is the polygon library's offset of the line with round
    // joins and ends (flattened within 1/256 pixel), filled. The largest
    // differences sit where arcs of a pixel or two (ends and outer corners)
    // are filled by their chords. Measured largest and mean differences of
    // alpha over the pixels either covers, with the outliner keeping every
    // arc and point / with thin lines joined by chords and thinned to an
    // eighth of a pixel: dense 3 px 102, 1.97 / 102, 1.83; bend 77, 2.88
    // both; sharp 3 px 98, 3.11 both; sharp 1 px 32, 1.49 / 32, 1.37; 3.5 px
    // 113, 2.73 both. The bounds sit just above both.
    struct Case {
        const char* name;
        Outline line;
        double width;
        int largest;
        double mean;
    };
    const std::vector<Case> cases = {
        {"3 px, points a tenth of a pixel apart", Sampled(8, 110, [](double x) { return 40 + 12 * std::sin(x / 9); }),
         3, 110, 2.1},
        {"2 px, a bend of radius 6 px sampled as densely",
         Sampled(45, 75, [](double x) { return 20 + 0.08 * (x - 60) * (x - 60); }), 2, 85, 3.1},
        {"3 px, sharp turns", Zigzag({10, 20}, 20, {0, 60, -110, 170, -95}), 3, 105, 3.3},
        {"1 px, sharp turns", Zigzag({60, 50}, 12, {0, 75, -150, 120, -100}), 1, 40, 1.6},
        {"3.5 px, sharp turns with round joins", Zigzag({10, 45}, 20, {0, 60, -110, 170, -95}), 3.5, 120, 2.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ours = MakeContext(128, 80);
        // Join and cap stay at their defaults, which have to be round for the comparison, since
        // the reference is offset with round joins and ends.
        StrokeParam param;
        param.width = c.width;
        ours->SetStrokeParam(param);
        ours->SetColor(Color(0xFF000000));
        ASSERT_EQ(ours->StrokePath(c.line, nullptr, true), Result::Success);
        auto reference = MakeContext(128, 80);
        reference->SetColor(Color(0xFF000000));
        // The offset is half the stroke's width in 64ths: a width of 3 gives 96 units, or 1.5
        // pixels to each side.
        ASSERT_EQ(reference->FillPath(c.line.Offset(c.width * 32, 1, false)), Result::Success);
        int largest = 0;
        double sum = 0;
        size_t pixels = 0;
        for (int32_t y = 0; y < 80; y++) {
            for (int32_t x = 0; x < 128; x++) {
                const int a = PixelBytes(*ours, x, y)[0], b = PixelBytes(*reference, x, y)[0];
                // Pixels free in both images are left out, or the large empty area would pull the
                // mean towards 0.
                if (a == 0 && b == 0)
                    continue;
                largest = std::max(largest, std::abs(a - b));
                sum += std::abs(a - b);
                pixels++;
            }
        }
        // Catches two empty images, which would agree perfectly, and keeps the division for the
        // mean away from 0.
        ASSERT_GT(pixels, 100u);
        // Prints the measured values on success too, so the bounds can be compared with them after
        // a change to the outliner.
        std::printf("%s: largest %d, mean %.3f over %zu pixels\n", c.name, largest, sum / double(pixels), pixels);
        EXPECT_LE(largest, c.largest);
        EXPECT_LE(sum / double(pixels), c.mean);
    }
}

TEST(C32BitColorBitmapGraphicsContext, TrackedDrawingIsFoundAndClearedWhereItWent) {
    // Every way of writing, each far from the origin and small against the
    // bitmap: what it writes must lie in the drawn rectangles, which must not
    // be the whole bitmap, and ClearDrawn must leave no byte behind.
    auto alpha = std::make_shared<Bitmap>(BitmapType::Alpha8, 6, 5);
    std::fill(alpha->Pixels(), alpha->Pixels() + alpha->StorageBytes(), uint8_t(200));
    Bitmap color(BitmapType::Color32, 5, 4);
    std::fill(color.Pixels(), color.Pixels() + color.StorageBytes(), uint8_t(255));
    const Outline square = MakeOutline({PixelSquare(150, 70, 158, 75)});
    using Draw = std::function<void(C32BitColorBitmapGraphicsContext&)>;
    struct Case {
        const char* name;
        Draw draw;
    };
    // Coordinates in outlines are 64ths, so the stroke from (9000, 500) to (9600, 2000) runs from
    // about (141, 8) to (150, 31). The case order is free, since each gets a context of its own.
    const Case cases[] = {
        {"opaque path", [&](auto& c) { c.FillPath(square); }},
        {"translucent path",
         [&](auto& c) {
             c.SetColor(Color(0x80FF0000));
             c.FillPath(square);
         }},
        {"stroke",
         [&](auto& c) {
             c.StrokePath(MakeOutline({MakeContour({9000, 500, 9600, 2000}, false)}), nullptr, true);
         }},
        {"rectangle", [](auto& c) { c.FillRect(Rect(190, 90, 195, 99)); }},
        {"marked rectangle", [](auto& c) { c.MarkRect(Rect(70, 17, 80, 18), 7); }},
        {"marked path", [&](auto& c) { c.MarkPath(square, 9); }},
        {"8-bit bitmap with its shadow",
         [&](auto& c) {
             // The shadow reaches beyond the bitmap by its offset and blur, so the tracked area
             // has to include both and not just the bitmap's rectangle.
             c.SetShadow(Color(0xFFFFFFFF), 2, Point2<double>(7, 9));
             c.DrawBitmap(*alpha, Point(120, 30));
         }},
        {"32-bit bitmap", [&](auto& c) { c.DrawBitmap(color, Point(63, 15)); }},
        {"tinted bitmap", [&](auto& c) { c.DrawBitmapBlended(color, Point(100, 60)); }},
        {"shadow of a mask",
         [&](auto& c) {
             // The shadow's bytes come from the draw state, so it has to be brought up to date
             // before the shadow is drawn directly.
             c.UpdateDrawState();
             c.DrawMaskShadow(*alpha, Point(40, 80));
         }},
        {"texture",
         [&](auto& c) {
             // A key other than the free pixel's, which the texture would spare.
             c.SetDrawMode(0xFF0000FF);
             AffineTransform turn;
             turn.Rotate(0.4);
             c.DrawTexture(BitmapTexture(alpha), Point2<double>(170, 20), turn);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = MakeContext(200, 100);
        context->SetColor(Color(0xFF00FF00));
        // Tracking starts with the whole bitmap counted as drawn, since earlier content is
        // unknown. The first ClearDrawn brings pixels and record into step, and the areas mean
        // something from then on.
        context->TrackDrawnArea();
        EXPECT_EQ(context->DrawnRects().size(), 7u) << "until cleared, every row of tiles counts";
        context->ClearDrawn();
        EXPECT_TRUE(context->DrawnRects().empty());
        c.draw(*context);
        const std::vector<Rect> drawn = context->DrawnRects();
        int64_t drawnArea = 0;
        for (const Rect& r : drawn)
            drawnArea += r.Width() * r.Height();
        // Less than a quarter of the bitmap, 5000 pixels, so that reporting nearly everything as
        // drawn would not pass.
        EXPECT_LT(drawnArea, 200 * 100 / 4);
        const Bitmap& bitmap = *context->GetBitmap();
        size_t written = 0;
        for (int32_t y = 0; y < 100; y++) {
            for (int32_t x = 0; x < 200; x++) {
                // All four bytes are compared, because a mark leaves alpha at 0 and would be
                // missed by looking at alpha alone.
                if (PixelBytes(*context, x, y) == Bytes{0, 0, 0, 0})
                    continue;
                written++;
                EXPECT_TRUE(
                    std::any_of(drawn.begin(), drawn.end(),
                                [&](const Rect& r) { return x >= r.minX && x < r.maxX && y >= r.minY && y < r.maxY; }))
                    << x << ", " << y;
            }
        }
        // Without this a drawing call that writes nothing would pass the loop above.
        EXPECT_GT(written, 0u);
        context->ClearDrawn();
        // Looks at the whole storage and not just at the reported rectangles, so a byte written
        // outside them would still be found.
        EXPECT_TRUE(
            std::all_of(bitmap.Pixels(), bitmap.Pixels() + bitmap.StorageBytes(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(context->DrawnRects().empty());
    }
    // Without tracking the whole bitmap counts as drawn.
    auto untracked = MakeContext(30, 20);
    untracked->SetColor(Color(0xFF00FF00));
    untracked->FillRect(Rect(1, 1, 3, 3));
    // The answer is the full rectangle, so ClearDrawn then clears everything and callers need not
    // ask whether tracking is on.
    EXPECT_EQ(untracked->DrawnRects(), std::vector<Rect>{Rect(0, 0, 30, 20)});
    untracked->ClearDrawn();
    EXPECT_EQ(PixelBytes(*untracked, 2, 2), (Bytes{0, 0, 0, 0}));
}

TEST(C32BitColorBitmapGraphicsContext, BitmapPartsAreTheOnlyPixelsComposited) {
    // A 32-bit bitmap opaque everywhere: parts at an offset and under a clip
    // must copy exactly the pixels DrawBitmap copies there, and none elsewhere.
    Bitmap color(BitmapType::Color32, 40, 30);
    for (int32_t y = 0; y < 30; y++) {
        for (int32_t x = 0; x < 40; x++) {
            uint8_t* p = color.Row(y) + size_t(x) * 4;
            // Blue holds the column and green the row, so a pixel copied from the wrong place has
            // the wrong bytes. The fixed red keeps (0, 0) from looking like plain black.
            p[0] = 255, p[1] = uint8_t(x), p[2] = uint8_t(y), p[3] = 7;
        }
    }
    const Point at(5, -3);
    const Rect clip(0, 0, 30, 25);
    // Parts are in the bitmap's coordinates. Moved by (5, -3), the first lies above the target
    // except for its last row. The second reaches past the bitmap's width of 40 and the clip's
    // right edge. The third lands on rows 23 to 26, of which the clip keeps 23 and 24.
    const std::vector<Rect> parts = {Rect(0, 0, 8, 4), Rect(20, 10, 45, 12), Rect(2, 26, 6, 30)};
    auto whole = MakeContext(50, 40);
    whole->SetClip(clip);
    whole->DrawBitmap(color, at);
    auto cut = MakeContext(50, 40);
    cut->SetClip(clip);
    cut->DrawBitmapParts(color, at, parts);
    for (int32_t y = 0; y < 40; y++) {
        for (int32_t x = 0; x < 50; x++) {
            const bool inPart = std::any_of(parts.begin(), parts.end(), [&](const Rect& r) {
                // Takes the target pixel back into bitmap coordinates by subtracting the position.
                // In a part but outside the clip or the bitmap, the whole drawing is free too, so
                // the same comparison holds there.
                return x - at.x >= r.minX && x - at.x < r.maxX && y - at.y >= r.minY && y - at.y < r.maxY;
            });
            const Bytes expected = inPart ? PixelBytes(*whole, x, y) : Bytes{0, 0, 0, 0};
            ASSERT_EQ(PixelBytes(*cut, x, y), expected) << x << ", " << y;
        }
    }
}

} // namespace
