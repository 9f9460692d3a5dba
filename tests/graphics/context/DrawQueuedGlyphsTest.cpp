#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextRun.h"
#include "graphics/text/TypefaceStore.h"
#include "support/GoldenImage.h"
#include "support/TextTestSupport.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::TextTest;

namespace {

constexpr int32_t KWidth = 160;
constexpr int32_t KHeight = 50;

// Keeps copies of the bitmaps and rectangles handed to it.
class TCollectingHandler final : public MLabelHandler {
public:
    void HandleLabel(const Bitmap& bitmap, const Rect& rect) override {
        bitmaps.push_back(bitmap.Clone());
        rects.push_back(rect);
    }
    std::vector<Bitmap> bitmaps;
    std::vector<Rect> rects;
};

size_t RingPosition(const std::shared_ptr<CEngine>& engine) { return engine->Typefaces().RingPosition(); }

void DrawText(const std::shared_ptr<CEngine>& engine, GraphicsContext& context, const char16_t* text, double size,
              Point2<double> pen, const TextRunParam& param = {}) {
    Font font(engine, SpecOf("DejaVu Sans Book", size));
    TextRunResult result;
    ASSERT_EQ(DrawTextRun(font, &context, String(text), pen, param, result), Result::Success);
}

uint32_t PixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    uint32_t word;
    std::memcpy(&word, bitmap.Row(y) + size_t(x) * 4, 4);
    return word;
}

// The colour of a pixel, whose bytes are alpha, blue, green and red.
Color ColorAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* pixel = bitmap.Row(y) + size_t(x) * 4;
    return Color::FromChannels(pixel[3], pixel[2], pixel[1], pixel[0]);
}

int CountInked(const Bitmap& bitmap) {
    int count = 0;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            count += PixelAt(bitmap, x, y) != 0;
    return count;
}

TEST(DrawQueuedGlyphs, ReplaysTheTextAsItWasDrawn) {
    auto engine = EngineWith({KDejaVuSans});
    const struct {
        const char* name;
        // Records made before the text, to move where the text's records fall.
        size_t recordsBefore;
    } KCases[] = {
        {"from the ring's start", 0},
        {"across the ring's wrap from its last record to its first", CTypefaceStore::KRingSize - 3},
    };
    for (const auto& row : KCases) {
        SCOPED_TRACE(row.name);
        {
            CEngine::TDrawingScope scope(*engine);
            for (size_t i = 0; i < row.recordsBefore; ++i)
                engine->AddToOutlineCache(nullptr, nullptr, Rect(), Color(0));
        }
        C32BitColorBitmapGraphicsContext drawn(engine, KWidth, KHeight);
        const size_t start = RingPosition(engine);
        DrawText(engine, drawn, u"Queued glyphs", 16, {4, 30});
        ASSERT_NE(RingPosition(engine), start);

        C32BitColorBitmapGraphicsContext replayed(engine, KWidth, KHeight);
        ASSERT_EQ(replayed.DrawQueuedGlyphs(start, RingPosition(engine)), Result::Success);
        EXPECT_GT(CountInked(*replayed.GetBitmap()), 100);
        EXPECT_TRUE(Testing::SamePixels(*replayed.GetBitmap(), *drawn.GetBitmap()));
    }
}

// One glyph serves every size it is drawn at and renders its image anew for
// each; the ring keeps the image each record was drawn with, or the large
// letter would come back in the size of the small one.
TEST(DrawQueuedGlyphs, EachRecordKeepsTheImageItWasDrawnWith) {
    auto engine = EngineWith({KDejaVuSans});
    C32BitColorBitmapGraphicsContext drawn(engine, KWidth, KHeight);
    const size_t start = RingPosition(engine);
    DrawText(engine, drawn, u"A", 36, {4, 40});
    DrawText(engine, drawn, u"A", 10, {100, 40});
    ASSERT_EQ(RingPosition(engine), start + 2);
    const auto& ring = engine->Typefaces().DrawnGlyphs();
    ASSERT_EQ(ring[start].glyph, ring[start + 1].glyph);

    C32BitColorBitmapGraphicsContext replayed(engine, KWidth, KHeight);
    ASSERT_EQ(replayed.DrawQueuedGlyphs(start, RingPosition(engine)), Result::Success);
    EXPECT_TRUE(Testing::SamePixels(*replayed.GetBitmap(), *drawn.GetBitmap()));
}

TEST(DrawQueuedGlyphs, RecordedColoursOrTheContextsPaint) {
    auto engine = EngineWith({KDejaVuSans});
    // U+F000 switches to the red font of the table; the first letter keeps the
    // run's own colour, none.
    Font table[1] = {Font(engine, SpecOf("DejaVu Sans Book", 30))};
    table[0].Spec().color = 0xFF0000FF;
    TextRunParam param;
    param.fontCount = 1;
    param.fonts = table;
    C32BitColorBitmapGraphicsContext scratch(engine, KWidth, KHeight);
    const size_t start = RingPosition(engine);
    DrawText(engine, scratch, u"I\uF000I", 30, {10, 40}, param);

    C32BitColorBitmapGraphicsContext replayed(engine, KWidth, KHeight);
    const Color green(0xFF00FF00);
    replayed.SetColor(green);
    ASSERT_EQ(replayed.DrawQueuedGlyphs(start, RingPosition(engine)), Result::Success);
    EXPECT_EQ(replayed.GetPaint().color, green);

    const auto& ring = engine->Typefaces().DrawnGlyphs();
    ASSERT_EQ(RingPosition(engine), start + 2);
    const Bitmap& bitmap = *replayed.GetBitmap();
    // The middle of each letter's stem, fully covered.
    auto stemMiddle = [&](size_t record) {
        const Bitmap& image = *ring[record].image;
        int32_t best = 0;
        int32_t bestX = 0;
        const int32_t row = image.Height() / 2;
        for (int32_t x = 0; x < image.Width(); ++x) {
            if (image.Row(row)[x] > best) {
                best = image.Row(row)[x];
                bestX = x;
            }
        }
        return ColorAt(bitmap, ring[record].left + bestX, ring[record].top + row);
    };
    EXPECT_EQ(stemMiddle(start), green);
    EXPECT_EQ(stemMiddle(start + 1), Color(0xFF0000FF));
}

TEST(DrawQueuedGlyphs, NothingFromTheEndOrOutsideTheRing) {
    auto engine = EngineWith({KDejaVuSans});
    C32BitColorBitmapGraphicsContext scratch(engine, KWidth, KHeight);
    const size_t start = RingPosition(engine);
    DrawText(engine, scratch, u"Text", 16, {4, 30});
    const size_t end = RingPosition(engine);
    C32BitColorBitmapGraphicsContext replayed(engine, KWidth, KHeight);
    EXPECT_EQ(replayed.DrawQueuedGlyphs(end, end), Result::Success);
    EXPECT_EQ(replayed.DrawQueuedGlyphs(CTypefaceStore::KRingSize, end), Result::Success);
    EXPECT_EQ(replayed.DrawQueuedGlyphs(start, CTypefaceStore::KRingSize), Result::Success);
    EXPECT_EQ(CountInked(*replayed.GetBitmap()), 0);
}

// Glyphs queued after the end position (a text icon placed with its label)
// are not drawn again.
TEST(DrawQueuedGlyphs, StopsAtTheEndPosition) {
    auto engine = EngineWith({KDejaVuSans});
    C32BitColorBitmapGraphicsContext drawn(engine, KWidth, KHeight);
    const size_t start = RingPosition(engine);
    DrawText(engine, drawn, u"Text", 16, {4, 30});
    const size_t end = RingPosition(engine);
    C32BitColorBitmapGraphicsContext scratch(engine, KWidth, KHeight);
    DrawText(engine, scratch, u"More", 16, {80, 30});
    ASSERT_NE(RingPosition(engine), end);

    C32BitColorBitmapGraphicsContext replayed(engine, KWidth, KHeight);
    ASSERT_EQ(replayed.DrawQueuedGlyphs(start, end), Result::Success);
    EXPECT_GT(CountInked(*replayed.GetBitmap()), 50);
    EXPECT_TRUE(Testing::SamePixels(*replayed.GetBitmap(), *drawn.GetBitmap()));
}

// The handed bitmap holds the glyphs and their shadow, which is cast up and to
// the left here: its room on every side counts the offset by its size, else
// the shadow and the glyphs' left edge would be cut off.
TEST(DrawQueuedGlyphs, LabelHandlerGetsTheGlyphsWithTheirShadow) {
    auto engine = EngineWith({KDejaVuSans});
    C32BitColorBitmapGraphicsContext scratch(engine, KWidth, KHeight);
    const size_t start = RingPosition(engine);
    DrawText(engine, scratch, u"Glow", 20, {40, 35});

    C32BitColorBitmapGraphicsContext labels(engine, KWidth, KHeight);
    TCollectingHandler handler;
    labels.SetLabelHandler(&handler);
    labels.SetShadow(Color(0xFFFFFFFF), 2, Point2<double>(-3, -1));
    ASSERT_EQ(labels.DrawQueuedGlyphs(start, RingPosition(engine)), Result::Success);
    ASSERT_EQ(handler.bitmaps.size(), 1u);

    Rect glyphs;
    engine->Typefaces().VisitDrawnSince(start, [&](const CTypefaceStore::DrawnGlyph& record) {
        if (record.image)
            glyphs.Combine(Rect(record.left, record.top, record.left + record.image->Width(),
                                record.top + record.image->Height()));
    });
    // max(ceil 1, ceil 3) for the offset and ceil 2 for the blur.
    const Rect& rect = handler.rects[0];
    EXPECT_EQ(rect, Rect(glyphs.minX - 5, glyphs.minY - 5, glyphs.maxX + 5, glyphs.maxY + 5));
    const Bitmap& handed = handler.bitmaps[0];
    ASSERT_EQ(handed.Width(), rect.Width());
    ASSERT_EQ(handed.Height(), rect.Height());

    // Drawn into the label bitmap as well, pixel for pixel as handed, and
    // nothing drawn there lies outside the handed rectangle.
    const Bitmap& drawn = *labels.GetBitmap();
    int inked = 0;
    for (int32_t y = 0; y < KHeight; ++y) {
        for (int32_t x = 0; x < KWidth; ++x) {
            const uint32_t pixel = PixelAt(drawn, x, y);
            const bool inside = x >= rect.minX && x < rect.maxX && y >= rect.minY && y < rect.maxY;
            if (!inside) {
                EXPECT_EQ(pixel, 0u) << x << "," << y;
                continue;
            }
            inked += pixel != 0;
            EXPECT_EQ(pixel, PixelAt(handed, x - rect.minX, y - rect.minY)) << x << "," << y;
        }
    }
    EXPECT_GT(inked, 100);

    // Without a handler nothing is handed.
    labels.SetLabelHandler(nullptr);
    ASSERT_EQ(labels.DrawQueuedGlyphs(start, RingPosition(engine)), Result::Success);
    EXPECT_EQ(handler.bitmaps.size(), 1u);
}

} // namespace
