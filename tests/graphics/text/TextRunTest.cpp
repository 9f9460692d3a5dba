/*
 * Checks DrawTextRun against advances read straight from FreeType, so expected widths do not
 * depend on the code under test. Measure runs the layout without a graphics context, and the tests
 * that inspect pixels or the engine's glyph ring draw into a bitmap instead. A run reports through
 * two channels, a returned code and a TextRunResult holding count, width, end point and bounds,
 * and the tests check that both agree when a run stops early.
 */
#include <cmath>
#include <memory>

#include <ft2build.h>

#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "foundation/core/Result.h"
#include "geometry/ops/FlatPath.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/text/Font.h"
#include "graphics/text/FreeTypeAccessor.h"
#include "graphics/text/TextRun.h"
#include "support/TextTestSupport.h"

using namespace ZandrivelCore;
using namespace ZandrivelCore::TextTest;

namespace {

// FreeType's own advance of a character in ems, read without our glyph code.
double AdvanceInEms(const char* file, uint32_t codePoint) {
    // The character must exist in the file: FT_Get_Char_Index gives 0 for an unmapped one, and the
    // advance would then be that of the missing-glyph shape.
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Face(library, file, 0, &face);
    FT_Fixed advance = 0;
    // FT_LOAD_NO_SCALE yields font units, so no pixel size has to be set on the face. Dividing by
    // units_per_EM gives ems, which callers multiply by their font size.
    FT_Get_Advance(face, FT_Get_Char_Index(face, codePoint), FT_LOAD_NO_SCALE, &advance);
    const double ems = double(advance) / face->units_per_EM;
    // The face goes first, since FT_Done_FreeType also destroys any faces the library still owns.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ems;
}

// The null context means measuring only. The pen starts at the origin, so without a path
// result.end is the run's total displacement and can be compared with its width.
uint32_t Measure(Font& font, const char16_t* text, const TextRunParam& param, TextRunResult& result) {
    return DrawTextRun(font, nullptr, String(text), Point2<double>{0, 0}, param, result);
}

} // namespace

// One font has no engine, the other an engine without typefaces. The lambdas discard the returned
// code, so NullFont must reach ResultOf by another way than the TextRun codes do.
TEST(DrawTextRun, NeedsEngineAndTypeface) {
    Font none;
    TextRunResult result;
    EXPECT_EQ(ResultOf([&] { Measure(none, u"a", TextRunParam(), result); }), Result::NullFont);
    Font empty(EngineWith({}), FontSpec());
    EXPECT_EQ(ResultOf([&] { Measure(empty, u"a", TextRunParam(), result); }), Result::NullFont);
}

TEST(DrawTextRun, EmptyAndControlTexts) {
    Font font(EngineWith({KDejaVuSans}), SpecOf("", 12));
    for (const char16_t* text : {u"", u"\u0001\u200B\n"}) {
        TextRunResult result;
        // A stale count shows that the result is reset even when the text yields no glyph.
        result.count = 99;
        EXPECT_EQ(Measure(font, text, TextRunParam(), result), 0u);
        EXPECT_EQ(result.count, 0);
        EXPECT_EQ(result.width, 0);
        EXPECT_EQ(result.bounds, Rect());
    }
}

TEST(DrawTextRun, SpacingAndWidths) {
    const double z = 20;
    const double a = AdvanceInEms(KDejaVuSans, 'a') * z;
    const double space = AdvanceInEms(KDejaVuSans, ' ') * z;
    const double alef = AdvanceInEms(KDejaVuSans, 0x0627) * z;
    const double beh = AdvanceInEms(KDejaVuSans, 0x0628) * z;
    Font font(EngineWith({KDejaVuSans}), SpecOf("", z));
    TextRunParam param;
    param.letterSpacing = 2;
    param.wordSpacing = 3;
    // Spacing follows a character only if another comes after it. In "a a" the first letter adds
    // 2, the space adds 2 + 3 = 5 and the last letter nothing. In the Arabic case only the leading
    // Latin letter adds its 2. U+2003 is one em wide, hence z = 20 and no missing-glyph code.
    const struct {
        const char* name;
        const char16_t* text;
        double width;
    } cases[] = {
        {"letter, space, letter", u"a a", a + 2 + space + 5 + a},
        {"Arabic letters take no letter spacing", u"a\u0628\u0627a", a + 2 + beh + alef + a},
        {"missing space advances by its width in ems", u"a\u2003", a + 2 + z},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextRunResult result;
        EXPECT_EQ(Measure(font, c.text, param, result), 0u);
        EXPECT_NEAR(result.width, c.width, 1e-4);
        EXPECT_NEAR(result.end.x, c.width, 1e-4);
        EXPECT_EQ(result.end.y, 0);
    }
    // A limit below the first advance draws nothing and is no failure.
    param.maxAdvance = int32_t(a) - 1;
    TextRunResult result;
    EXPECT_EQ(Measure(font, u"aa", param, result), 0u);
    EXPECT_EQ(result.count, 0);
    // Even after truncation this limit exceeds a + 2, the first letter with its spacing, but a
    // second letter would end at 2a + 2, so exactly one fits.
    param.maxAdvance = int32_t(a + 3);
    EXPECT_EQ(Measure(font, u"aaa", param, result), 0u);
    EXPECT_EQ(result.count, 1);
}

TEST(DrawTextRun, MissingGlyphEndsTheRunWithItsWidthSoFar) {
    Font font(EngineWith({KDejaVuSerif}), SpecOf("", 10));
    TextRunResult result;
    // The ideograph has no glyph in this face. The run stops there, so c and d are not laid out
    // although the face has them, and the result still describes "ab".
    EXPECT_EQ(Measure(font, u"ab\u4E01cd", TextRunParam(), result), TextRunNoGlyph);
    EXPECT_EQ(result.count, 2);
    EXPECT_NEAR(result.width, (AdvanceInEms(KDejaVuSerif, 'a') + AdvanceInEms(KDejaVuSerif, 'b')) * 10, 1e-4);
    EXPECT_NEAR(result.end.x, result.width, 1e-9);
}

TEST(DrawTextRun, DrawsGlyphsInsideTheirBounds) {
    auto engine = EngineWith({KDejaVuSans});
    Font font(engine, SpecOf("", 24));
    C32BitColorBitmapGraphicsContext context(engine, 80, 40);
    context.SetColor(Color(0xFF000000));
    TextRunResult result;
    ASSERT_EQ(DrawTextRun(font, &context, String(u"Hi"), Point2<double>{10.5, 30}, TextRunParam(), result),
              Result::Success);
    EXPECT_EQ(result.count, 2);
    ASSERT_FALSE(result.bounds.IsEmpty());
    // The H's stems reach the cap height above the baseline, nothing lies outside the bounds.
    const Bitmap& bitmap = *context.GetBitmap();
    int inside = 0;
    for (int y = 0; y < 40; y++) {
        for (int x = 0; x < 80; x++) {
            // A pixel takes four bytes, and a nonzero first byte counts as ink even though the
            // paint is black.
            const bool drawn = bitmap.Row(y)[x * 4] != 0;
            const bool within =
                x >= result.bounds.minX && x < result.bounds.maxX && y >= result.bounds.minY && y < result.bounds.maxY;
            EXPECT_FALSE(drawn && !within) << x << "," << y;
            inside += drawn;
        }
    }
    EXPECT_GT(inside, 50);
    // The maximum edges are exclusive: 30 is the baseline, so the lowest inked row is 29, as
    // neither letter descends.
    EXPECT_EQ(result.bounds.maxY, 30);
    EXPECT_EQ(engine->Typefaces().RingPosition(), 2u);
    EXPECT_EQ(engine->Typefaces().DrawnGlyphs()[1].glyph->CodePoint(), uint32_t('i'));
}

TEST(DrawTextRun, StyleSwitchesChangeTypefaceAndPaint) {
    auto engine = EngineWith({KDejaVuSans, KDejaVuSansBold});
    Font font(engine, SpecOf("DejaVu Sans Book", 12));
    font.Spec().color = 0xFF000000;
    FontSpec boldSpec = SpecOf("DejaVu Sans Bold", 12);
    boldSpec.color = 0xFF0000FF;
    Font table[2] = {Font(engine, SpecOf("DejaVu Sans Book", 12)), Font(engine, boldSpec)};
    TextRunParam param;
    param.fontCount = 2;
    param.fonts = table;
    C32BitColorBitmapGraphicsContext context(engine, 100, 30);
    TextRunResult result;
    ASSERT_EQ(DrawTextRun(font, &context, String(u"a\uF001b\uF005c"), Point2<double>{2, 20}, param, result),
              Result::Success);
    // The two switch codes count along with the three letters, whereas the ring holds only the
    // letters, so ring[2] is c.
    EXPECT_EQ(result.count, 5);
    const auto& ring = engine->Typefaces().DrawnGlyphs();
    EXPECT_EQ(ring[0].glyph->Typeface()->Spec().name.ToUtf8(), "DejaVu Sans Book");
    EXPECT_EQ(ring[1].glyph->Typeface()->Spec().name.ToUtf8(), "DejaVu Sans Bold");
    EXPECT_EQ(ring[1].color, Color(0xFF0000FF));
    EXPECT_EQ(ring[2].glyph->Typeface()->Spec().name.ToUtf8(), "DejaVu Sans Book");
    EXPECT_EQ(ring[2].color, Color(0));
    // U+F005 is beyond the table: the paint stays the bold font's red.
    EXPECT_EQ(context.GetPaint().color, Color(0xFF0000FF));
}

TEST(DrawTextRun, AlongPaths) {
    Font font(EngineWith({KDejaVuSans}), SpecOf("", 12));
    const double width = AdvanceInEms(KDejaVuSans, 'x') * 12 * 4;
    // Joins consecutive points into segments; the first point only sets the start. The pointer to
    // the previous point stays valid because the list outlives the loop.
    auto path = [](std::initializer_list<Point2<double>> points) {
        FlatPath flat;
        const Point2<double>* previous = nullptr;
        for (const auto& point : points) {
            if (previous)
                flat.AppendSegment(*previous, point);
            previous = &point;
        }
        return flat;
    };
    // The short path has half the length needed. The tight one is 108 long, so length is not what
    // fails: its right-angle corner has sine 1 against the limit of 0.5. The reversed path is
    // walked from its last point, (0, 0), and so ends where the straight one does.
    const struct {
        const char* name;
        FlatPath path;
        uint32_t flags;
        uint32_t code;
    } cases[] = {
        {"straight and long enough", path({{0, 0}, {200, 0}}), 0, Result::Success},
        {"too short", path({{0, 0}, {width / 2, 0}}), 0, TextRunPathTooShort},
        {"turn too tight", path({{0, 0}, {8, 0}, {8, 100}}), 0, TextRunTurnTooTight},
        {"reverse walk", path({{200, 0}, {0, 0}}), TextRunReverse, Result::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlatPath flat = c.path;
        TextRunParam param;
        param.path = &flat;
        param.maxTurnSine = 0.5;
        param.flags = c.flags;
        TextRunResult result;
        EXPECT_EQ(Measure(font, u"xxxx", param, result), c.code);
        if (c.code == Result::Success) {
            EXPECT_NEAR(result.width, width, 1e-4);
            EXPECT_NEAR(result.end.x, width, 1e-4);
            EXPECT_NEAR(result.end.y, 0, 1e-9);
        }
    }
    // Text along a line going up and left is turned with it.
    FlatPath diagonal = path({{100, 100}, {0, 0}});
    TextRunParam param;
    param.path = &diagonal;
    TextRunResult result;
    ASSERT_EQ(Measure(font, u"xxxx", param, result), 0u);
    // The text's length splits equally between both axes, each moving back from 100 by width / √2.
    EXPECT_NEAR(result.end.x, 100 - width / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(result.end.y, 100 - width / std::sqrt(2.0), 1e-6);
}

TEST(DrawTextRun, FittingSpreadsTheTextOverThePath) {
    Font font(EngineWith({KDejaVuSans}), SpecOf("", 10));
    FlatPath flat;
    flat.AppendSegment(Point2<double>{0, 0}, Point2<double>{300, 0});
    TextRunParam param;
    param.path = &flat;
    param.fitFactor = 2;
    TextRunResult natural;
    // The factor is already set here but has no effect without TextRunFit, which makes this the
    // baseline. With the flag the width becomes twice the natural one, not the path's 300.
    ASSERT_EQ(Measure(font, u"ab c", param, natural), 0u);
    param.flags = TextRunFit;
    TextRunResult fitted;
    ASSERT_EQ(Measure(font, u"ab c", param, fitted), 0u);
    EXPECT_NEAR(fitted.width, 2 * natural.width, 1e-6);
    EXPECT_EQ(fitted.count, 4);
}
