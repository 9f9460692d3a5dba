/*
 * Checks how a font settles its size, finds glyphs and behaves with nothing to draw from, and how
 * an engine loads typefaces. A character the requested face lacks is looked up in the engine's
 * other faces, so a glyph can belong to a different typeface than its font. Typefaces copied to
 * another engine become separate objects with the same description.
 */
#include "graphics/text/Font.h"

#include "foundation/core/Result.h"
#include "graphics/context/Engine.h"
#include "graphics/text/FreeTypeAccessor.h"
#include "support/TextTestSupport.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::TextTest;

namespace {} // namespace

TEST(Font, SetSizeHoldsAndRounds) {
    // Sizes are held between 1 and 10000 and rounded to single precision, as 12.1 shows. NaN needs
    // its own row because it compares false with both bounds, so a simple clamp could let it
    // through.
    const struct {
        double in;
        double out;
    } cases[] = {{0.5, 1}, {20000, 10000}, {12.1, double(12.1f)}, {std::nan(""), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        FontSpec spec;
        // Set to something other than the identity so that the reset by SetSize is visible.
        spec.transform = AffineTransform(2, 0, 0, 2, 5, 5);
        Font::SetSize(spec, c.in);
        EXPECT_EQ(spec.size, c.out);
        EXPECT_EQ(spec.transform, AffineTransform());
    }
}

TEST(Font, WithoutEngineOrTypeface) {
    Font none;
    EXPECT_EQ(none.Metrics(), TypefaceMetrics());
    EXPECT_EQ(none.MetricsFirstValue(), 0);
    // An engine without typefaces makes the question itself fail with NullFont, rather than
    // answering false.
    Font empty(EngineWith({}), FontSpec());
    EXPECT_EQ(empty.Typeface(), nullptr);
    EXPECT_EQ(ResultOf([&] { empty.CanRenderText(String(u"a")); }), Result::NullFont);
}

TEST(Font, FallsBackToTheFaceWithTheScript) {
    auto engine = EngineWith({KDejaVuSerif, KNotoSansHebrew, KNotoSansArabic});
    Font font(engine, SpecOf("DejaVu Serif Book", 16));
    const struct {
        uint32_t codePoint;
        const char* face;
    } cases[] = {{'A', "DejaVu Serif Book"},
                 {0x05D0, "Noto Sans Hebrew Regular"},
                 {0x0645, "Noto Sans Arabic Regular"},
                 {0x05D1, "Noto Sans Hebrew Regular"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePoint);
        // The key names the requested face even for Hebrew and Arabic; the fallback shows only in
        // the glyph's own typeface.
        const auto glyph = font.GlyphFor(GlyphKey{c.codePoint, font.Typeface()});
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph->Typeface()->Spec().name.ToUtf8(), c.face);
    }
    EXPECT_EQ(font.GlyphFor(GlyphKey{0x4E01, font.Typeface()}), nullptr);
    EXPECT_TRUE(font.CanRenderText(String(u"Ab \u05D0\u0645\u200B\n\uF001")));
    // One character without a glyph is enough to refuse the whole text, although the A could be
    // drawn.
    EXPECT_FALSE(font.CanRenderText(String(u"A\u4E01")));
}

TEST(Engine, LoadsFontFilesAndCopiesThemForAnotherEngine) {
    auto engine = std::make_shared<CEngine>();
    engine->Typefaces().AddAccessor(std::make_unique<CFreeTypeAccessor>());
    engine->LoadTypefaceFile(String(KDejaVuSerif));
    EXPECT_NE(ResultOf([&] { engine->LoadTypefaceFile(String("/nonexistent/font.ttf")); }), Result::Success);
    // Still one resource: the failed load of the missing file must leave no entry behind.
    ASSERT_EQ(engine->Typefaces().Resources().size(), 1u);
    // Larger than the in-memory limit: read through the engine's block cache.
    EXPECT_TRUE(engine->Typefaces().Resources()[0]->Data().stream);

    CEngine copy;
    copy.CopyTypefacesFrom(*engine);
    ASSERT_EQ(copy.Typefaces().Resources().size(), 1u);
    const auto own = engine->FindTypeface(FontSpec(), 'A');
    const auto copied = copy.FindTypeface(FontSpec(), 'A');
    EXPECT_NE(own, copied);
    EXPECT_EQ(own->Spec().name, copied->Spec().name);
    EXPECT_EQ(own->Spec().scripts, copied->Spec().scripts);
}
