#include "graphics/text/GlyphImageCache.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/ops/FlatPath.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/text/Font.h"
#include "graphics/text/GlyphImage.h"
#include "graphics/text/TextRun.h"
#include "graphics/text/TypefaceStore.h"
#include "support/GoldenImage.h"
#include "support/TextTestSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::TextTest;

namespace {

constexpr int32_t KCacheWidth = 220;
constexpr int32_t KCacheHeight = 70;

AffineTransform Turned(double radians, double sx = 1, double sy = 1) {
    AffineTransform t(sx, 0, 0, sy, 0, 0);
    t.Rotate(radians);
    return t;
}

int CountInkedPixels(const Bitmap& bitmap) {
    int count = 0;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width() * 4; ++x)
            count += bitmap.Row(y)[x] != 0;
    return count;
}

const CGlyphImageCache& Images(const std::shared_ptr<CEngine>& engine) { return engine->Typefaces().GlyphImages(); }

uint32_t DrawText(const std::shared_ptr<CEngine>& engine, GraphicsContext* context, const char16_t* text, double size,
                  Point2<double> pen, const TextRunParam& param, TextRunResult& result) {
    Font font(engine, SpecOf("DejaVu Sans Book", size));
    return DrawTextRun(font, context, String(text), pen, param, result);
}

// A label context with a glow, as label texts are drawn.
std::unique_ptr<C32BitColorBitmapGraphicsContext> GlowContext(const std::shared_ptr<CEngine>& engine, double radius) {
    auto context = std::make_unique<C32BitColorBitmapGraphicsContext>(engine, KCacheWidth, KCacheHeight);
    context->SetColor(Color(0xFF203040));
    context->SetShadow(Color(0xFFFFFFFF), radius, Point2<double>(1, 1));
    return context;
}

} // namespace

// Measuring takes each glyph's rectangle from its outline; it must be the
// rectangle of the bitmap the renderer makes, or labels are measured other
// than they are drawn. Every glyph of three scripts, at sizes, pen phases and
// turns of path text.
TEST(GlyphImageCache, ExtentsFromOutlinesAreTheRenderedRectangles) {
    const struct {
        const char* file;
        uint32_t first;
        uint32_t last;
    } KFonts[] = {
        {KDejaVuSans, 0x20, 0x7E},
        {KDejaVuSans, 0xC0, 0xFF},
        {KNotoSansHebrew, 0x5D0, 0x5EA},
        {KNotoSansArabic, 0x621, 0x64A},
    };
    const GlyphPose KPoses[] = {
        {12, AffineTransform(), 0, 0}, {6.5, AffineTransform(), 63, 63},   {17.25, Turned(0.37), 21, 50},
        {13, Turned(-2.5), 5, 40},     {40, Turned(1.2, 1.3, 0.7), 33, 1},
    };
    auto engine = EngineWith({KDejaVuSans, KNotoSansHebrew, KNotoSansArabic});
    int compared = 0;
    for (const auto& font : KFonts) {
        for (uint32_t codePoint = font.first; codePoint <= font.last; ++codePoint) {
            const std::shared_ptr<CTypeface> typeface = engine->FindTypeface(FontSpec(), codePoint);
            ASSERT_TRUE(typeface);
            const std::unique_ptr<CGlyph> glyph = typeface->CreateGlyph(codePoint);
            if (!glyph)
                continue;
            for (const GlyphPose& pose : KPoses) {
                SCOPED_TRACE(testing::Message() << "U+" << std::hex << codePoint << std::dec << " at " << pose.size
                                                << " px, phase " << pose.phaseX << "," << pose.phaseY);
                Rect rendered;
                glyph->Rasterize(pose, rendered);
                EXPECT_EQ(glyph->Extent(pose), rendered);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 1000);
}

// A measure (no context) gives the width and bounds the drawing gives, on a
// line and along a turning path, without rasterising a glyph.
TEST(GlyphImageCache, MeasuringRasterisesNothingAndMatchesTheDrawing) {
    FlatPath bend;
    bend.AppendSegment({10, 50}, {90, 30.5});
    bend.AppendSegment({90, 30.5}, {200, 45.25});
    const struct {
        const char* name;
        const char16_t* text;
        Point2<double> pen;
        FlatPath* path;
    } KCases[] = {
        {"a line at a fractional pen", u"Kungsportsavenyn", {3.3, 40.7}, nullptr},
        {"along a bend", u"Södra Vägen 12", {0, 0}, &bend},
    };
    for (const auto& row : KCases) {
        SCOPED_TRACE(row.name);
        auto engine = EngineWith({KDejaVuSans});
        TextRunParam param;
        param.path = row.path;
        TextRunResult measured;
        ASSERT_EQ(DrawText(engine, nullptr, row.text, 15, row.pen, param, measured), Result::Success);
        EXPECT_EQ(Images(engine).Rasterizations(), 0u);

        C32BitColorBitmapGraphicsContext context(engine, KCacheWidth, KCacheHeight);
        TextRunResult drawn;
        ASSERT_EQ(DrawText(engine, &context, row.text, 15, row.pen, param, drawn), Result::Success);
        EXPECT_GT(Images(engine).Rasterizations(), 5u);
        EXPECT_EQ(measured.width, drawn.width);
        EXPECT_EQ(measured.bounds, drawn.bounds);
        EXPECT_EQ(measured.count, drawn.count);
    }
}

// The key holds the pen's phase, not the glyph transform's translation: a
// transform that moves the glyph by a fraction of a pixel must not be served
// the image of the unmoved glyph kept before it.
TEST(GlyphImageCache, AGlyphMovedByItsTransformIsDrawnWhereItIsMoved) {
    auto engine = EngineWith({KDejaVuSans});
    const std::shared_ptr<CTypeface> typeface = engine->FindTypeface(FontSpec(), u'R');
    ASSERT_TRUE(typeface);
    const std::shared_ptr<CGlyph> glyph = engine->Typefaces().CachedGlyph(GlyphKey{u'R', typeface});
    ASSERT_TRUE(glyph);
    CGlyphImageCache cache;
    const GlyphPose still{15, AffineTransform(), 0, 0};
    const GlyphPose moved{15, AffineTransform(1, 0, 0, 1, 0.5, 20.25), 0, 0};
    ASSERT_TRUE(cache.Image(*glyph, still)->Coverage());
    ASSERT_EQ(cache.Extent(*glyph, still), cache.Image(*glyph, still)->Extent());

    Rect expectedExtent;
    const std::shared_ptr<Bitmap> expected = glyph->Rasterize(moved, expectedExtent);
    ASSERT_TRUE(expected);
    EXPECT_EQ(cache.Extent(*glyph, moved), expectedExtent);
    const std::shared_ptr<CGlyphImage> image = cache.Image(*glyph, moved);
    EXPECT_EQ(image->Extent(), expectedExtent);
    ASSERT_TRUE(image->Coverage());
    const Bitmap& coverage = *image->Coverage();
    ASSERT_EQ(coverage.Width(), expected->Width());
    ASSERT_EQ(coverage.Height(), expected->Height());
    for (int32_t y = 0; y < coverage.Height(); ++y) {
        for (int32_t x = 0; x < coverage.Width(); ++x)
            ASSERT_EQ(coverage.Row(y)[x], expected->Row(y)[x]) << x << "," << y;
    }
}

// The second drawing of a label, glow included, takes every glyph and halo
// from the cache and gives the same pixels.
TEST(GlyphImageCache, ALabelDrawnTwiceIsRasterisedAndBlurredOnce) {
    auto engine = EngineWith({KDejaVuSans});
    const char16_t* text = u"Vasagatan";
    std::vector<Bitmap> frames;
    std::vector<uint64_t> rasterized;
    std::vector<uint64_t> blurred;
    for (int pass = 0; pass < 2; ++pass) {
        C32BitColorBitmapGraphicsContext test(engine, KCacheWidth, KCacheHeight);
        const size_t start = engine->Typefaces().RingPosition();
        TextRunResult result;
        ASSERT_EQ(DrawText(engine, &test, text, 14, {12.4, 35.6}, TextRunParam(), result), Result::Success);
        auto label = GlowContext(engine, 2);
        ASSERT_EQ(label->DrawQueuedGlyphs(start, engine->Typefaces().RingPosition()), Result::Success);
        frames.push_back(label->GetBitmap()->Clone());
        rasterized.push_back(Images(engine).Rasterizations());
        blurred.push_back(Images(engine).Blurs());
    }
    // "Vasagatan" has six letters; its four a's may stand at pen phases of their own.
    EXPECT_GE(rasterized[0], 6u);
    EXPECT_LE(rasterized[0], 9u);
    EXPECT_EQ(blurred[0], rasterized[0]);
    EXPECT_EQ(rasterized[1], rasterized[0]);
    EXPECT_EQ(blurred[1], blurred[0]);
    EXPECT_GT(CountInkedPixels(frames[0]), 200);
    EXPECT_TRUE(Testing::SamePixels(frames[1], frames[0]));
}

// The glow drawn from kept halos is the one blurred anew for every glyph,
// byte for byte, for each radius in turn: a halo is kept per radius, so a
// second radius never reuses the first one's.
TEST(GlyphImageCache, KeptHalosDrawTheGlowOfFreshOnes) {
    auto engine = EngineWith({KDejaVuSans});
    C32BitColorBitmapGraphicsContext test(engine, KCacheWidth, KCacheHeight);
    const size_t start = engine->Typefaces().RingPosition();
    TextRunResult result;
    ASSERT_EQ(DrawText(engine, &test, u"Haga Kyrkogata", 13, {5.7, 33.2}, TextRunParam(), result), Result::Success);
    const size_t end = engine->Typefaces().RingPosition();
    for (const double radius : {1.0, 2.5, 1.0, 4.0, 1.5}) {
        SCOPED_TRACE(radius);
        auto kept = GlowContext(engine, radius);
        ASSERT_EQ(kept->DrawQueuedGlyphs(start, end), Result::Success);
        // Each coverage bitmap drawn as a plain bitmap: blurred on the spot.
        auto fresh = GlowContext(engine, radius);
        engine->Typefaces().VisitDrawn(start, end, [&](const CTypefaceStore::DrawnGlyph& record) {
            if (record.image)
                fresh->DrawBitmap(*record.image, Point(record.left, record.top));
        });
        EXPECT_GT(CountInkedPixels(*fresh->GetBitmap()), 1000);
        EXPECT_TRUE(Testing::SamePixels(*kept->GetBitmap(), *fresh->GetBitmap()));
    }
}

// The cache never holds more than its limit: the least recently used glyphs
// go first and are rasterised again when drawn again; halos count too, and a
// record in the ring keeps its image after the cache dropped it.
TEST(GlyphImageCache, BytesStayWithinTheLimit) {
    auto engine = EngineWith({KDejaVuSans});
    const size_t limit = 12 * CGlyphImageCache::KEntryBytes;
    engine->Typefaces().GlyphImages().SetByteLimit(limit);
    C32BitColorBitmapGraphicsContext test(engine, KCacheWidth, KCacheHeight);
    const auto draw = [&](const char16_t* text) {
        TextRunResult result;
        ASSERT_EQ(DrawText(engine, &test, text, 12, {4, 30}, TextRunParam(), result), Result::Success);
    };
    // One letter at a time at one pen, so that a letter drawn again has its pose.
    const size_t start = engine->Typefaces().RingPosition();
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        const char16_t text[2] = {letter, 0};
        draw(text);
    }
    const size_t end = engine->Typefaces().RingPosition();
    EXPECT_EQ(Images(engine).Rasterizations(), 26u);
    EXPECT_LE(Images(engine).Bytes(), limit);
    EXPECT_LT(Images(engine).Size(), 12u);

    auto label = GlowContext(engine, 3);
    ASSERT_EQ(label->DrawQueuedGlyphs(start, end), Result::Success);
    EXPECT_EQ(Images(engine).Blurs(), 26u);
    EXPECT_LE(Images(engine).Bytes(), limit);
    EXPECT_GT(CountInkedPixels(*label->GetBitmap()), 200);

    const uint64_t before = Images(engine).Rasterizations();
    draw(u"z");
    EXPECT_EQ(Images(engine).Rasterizations(), before);
    draw(u"a");
    EXPECT_EQ(Images(engine).Rasterizations(), before + 1);

    engine->Typefaces().GlyphImages().SetByteLimit(0);
    EXPECT_EQ(Images(engine).Size(), 1u);
}

// Text drawn with a font of one engine into a context of another: the
// context blurs the halo, which stays with the image, and neither cache
// counts bytes it does not hold, so neither count runs off when the image goes.
TEST(GlyphImageCache, AHaloBlurredByAnotherEnginesContextCountsForNeither) {
    auto fonts = EngineWith({KDejaVuSans});
    auto other = EngineWith({KDejaVuSans});
    auto context = GlowContext(other, 2);
    TextRunResult result;
    ASSERT_EQ(DrawText(fonts, context.get(), u"Avenyn", 14, {6.5, 30.5}, TextRunParam(), result), Result::Success);
    EXPECT_GT(CountInkedPixels(*context->GetBitmap()), 300);
    EXPECT_EQ(Images(other).Size(), 0u);
    EXPECT_EQ(Images(other).Bytes(), 0u);
    EXPECT_GT(Images(other).Blurs(), 4u);
    fonts->Typefaces().GlyphImages().SetByteLimit(0);
    EXPECT_EQ(Images(fonts).Size(), 1u);
    EXPECT_LT(Images(fonts).Bytes(), CGlyphImageCache::KEntryBytes + 1000);
}
