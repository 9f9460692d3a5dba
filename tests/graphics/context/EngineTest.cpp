/*
 * Checks who may draw with an engine and when, and how the engine's word lists change text. The
 * threading tests render one fixed scene to bytes and compare them with a reference picture, so
 * drawing state disturbed by another thread or left over from an earlier scene shows up as
 * differing pixels. Drawing scopes are tested directly: they nest on one thread, and in debug
 * builds a second thread entering ends the process. The remaining tests run tables of strings
 * through the abbreviation dictionary and the title-case words of a default engine.
 */
#include "graphics/context/Engine.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/text/AbbreviationDictionary.h"
#include "foundation/text/TextConversion.h"
#include "geometry/stroke/StrokeParam.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextRun.h"
#include "support/RasterTestSupport.h"
#include "support/TextTestSupport.h"

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace ZandrivelCore::TextTest;

namespace {

// Everything that touches an engine's drawing state: a fill (scan converter),
// a stroke (stroke buffer) and text (glyph cache, typeface sizes, drawn-glyph
// ring). Returns the picture's bytes.
std::vector<uint8_t> DrawScene(const std::shared_ptr<CEngine>& engine) {
    C32BitColorBitmapGraphicsContext context(engine, 120, 40);
    const Outline square = MakeOutline({PixelSquare(2, 2, 30, 30)});
    // The checks in this function are EXPECT, not ASSERT: a fatal assertion returns without a
    // value, which a function returning bytes can't do.
    EXPECT_EQ(context.FillPath(square), Result::Success);
    StrokeParam stroke;
    stroke.width = 3;
    stroke.lineCap = LineCap::Square;
    context.SetStrokeParam(stroke);
    // Contour coordinates are in 1/64 pixel, so this line runs from pixel (40, 5) to (110, 35),
    // clear of the square.
    const Outline line = MakeOutline({MakeContour({40 * 64, 5 * 64, 110 * 64, 35 * 64}, false)});
    EXPECT_EQ(context.StrokePath(line, nullptr, true), Result::Success);
    Font font(engine, SpecOf("DejaVu Sans Book", 14));
    TextRunResult result;
    // Needs an engine that has this typeface; both tests calling here build theirs with
    // KDejaVuSans.
    EXPECT_EQ(DrawTextRun(font, &context, String(u"Zandrivel"), Point2<double>{35, 30}, TextRunParam(), result),
              Result::Success);
    const Bitmap& bitmap = *context.GetBitmap();
    std::vector<uint8_t> bytes;
    // Copies row by row, taking just the visible 120 * 4 = 480 bytes of each of the 40 rows, so
    // the result is 19,200 bytes whatever the spacing of rows in the bitmap.
    for (int32_t y = 0; y < bitmap.Height(); y++)
        bytes.insert(bytes.end(), bitmap.Row(y), bitmap.Row(y) + size_t(bitmap.Width()) * 4);
    return bytes;
}

TEST(CEngine, DrawingScopesNestOnOneThread) {
    CEngine engine;
    {
        CEngine::TDrawingScope outer(engine);
        {
            CEngine::TDrawingScope inner(engine);
            EXPECT_TRUE(engine.InDrawingScope());
        }
        EXPECT_TRUE(engine.InDrawingScope()) << "leaving the inner scope keeps the outer";
    }
#ifndef NDEBUG
    // Checked only where NDEBUG is undefined, while the two expectations above must hold in both
    // kinds of build.
    EXPECT_FALSE(engine.InDrawingScope());
#endif
}

TEST(CEngine, ThreadsTakeTurnsWithOneEngine) {
    // One engine handed from thread to thread, each finished (joined) before
    // the next begins, as the design allows.
    const auto engine = EngineWith({KDejaVuSans});
    // Drawn first on the test's own thread, so each later turn meets an engine already used by a
    // different thread and must still give the same bytes.
    const std::vector<uint8_t> reference = DrawScene(engine);
    for (int turn = 0; turn < 3; turn++) {
        SCOPED_TRACE(turn);
        std::vector<uint8_t> drawn;
        // Joining in the same statement ends the thread before `drawn` is read and before the next
        // turn touches the engine.
        std::thread([&] { drawn = DrawScene(engine); }).join();
        EXPECT_EQ(drawn, reference);
    }
}

TEST(CEngine, EnginesOfTheirOwnDrawAtOnce) {
    // Threads drawing at the same time, each with its own engine, share no
    // drawing state: the ThreadSanitizer build runs this one.
    const auto reference = DrawScene(EngineWith({KDejaVuSans}));
    constexpr int KThreads = 3;
    // Sized before the threads start: each writes its own element, and the outer vector never
    // reallocates under them.
    std::vector<std::vector<uint8_t>> drawn(KThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < KThreads; i++) {
        // `i` is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&drawn, i] {
            const auto engine = EngineWith({KDejaVuSans});
            // Repeated rounds lengthen the overlap between threads; each overwrites the last, so
            // the fifth picture is the one compared.
            for (int round = 0; round < 5; round++)
                drawn[size_t(i)] = DrawScene(engine);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& bytes : drawn)
        EXPECT_EQ(bytes, reference);
}

TEST(CEngineDeathTest, SecondThreadEnteringFailsInDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "release builds do not track drawing threads";
#else
    // The child process starts its own owner thread instead of inheriting a
    // forked copy of one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CEngine engine;
    std::promise<void> entered;
    std::promise<void> release;
    std::thread owner([&] {
        CEngine::TDrawingScope drawing(engine);
        entered.set_value();
        release.get_future().wait();
    });
    // Without this wait the main thread could reach the checks below before the owner holds its
    // scope, and there would be no conflict to detect.
    entered.get_future().wait();
    // The answer is per thread: the owner is inside a scope at this moment, yet the calling thread
    // is not.
    EXPECT_FALSE(engine.InDrawingScope());
    // The statement runs in a child process, so the abort leaves this process and its engine
    // untouched; the text is matched against what the child writes to stderr.
    EXPECT_DEATH({ CEngine::TDrawingScope second(engine); }, "two threads draw with one engine at once");
    // Must come before the join, since the owner stays blocked inside its scope until the promise
    // is set.
    release.set_value();
    owner.join();
#endif
}

// The dictionary holds every built-in language; where two languages abbreviate
// the same word at the same position, the later one in the engine's order wins.
TEST(CEngine, AbbreviatesWithTheWordsOfEveryLanguage) {
    const CEngine engine;
    const struct {
        const char* name;
        const char16_t* text;
        AbbreviationMode mode;
        const char16_t* expected;
    } KCases[] = {
        {"English first and last words", u"North Main Street", AbbreviationMode::Abbreviate, u"N Main St"},
        {"English last word", u"Park Avenue", AbbreviationMode::Abbreviate, u"Park Ave"},
        {"French first word", u"Avenue Foch", AbbreviationMode::Abbreviate, u"Av. Foch"},
        {"French after English for the same first word", u"Saint Denis", AbbreviationMode::Abbreviate, u"St. Denis"},
        {"Spanish", u"Calle Mayor", AbbreviationMode::Abbreviate, u"C. Mayor"},
        {"German suffix", u"Hauptstra\u00DFe", AbbreviationMode::Abbreviate, u"Hauptstr."},
        {"German abbreviation stays", u"Hauptstr.", AbbreviationMode::Abbreviate, u"Hauptstr."},
        {"Catalan", u"Avinguda Diagonal", AbbreviationMode::Abbreviate, u"Av. Diagonal"},
        {"Danish", u"Nordre Ringvej", AbbreviationMode::Abbreviate, u"Ndr Ringvej"},
        {"Swedish suffix", u"Storgatan", AbbreviationMode::Abbreviate, u"Storg."},
        {"small words deleted", u"The Old Mill", AbbreviationMode::Delete, u"Old Mill"},
    };
    // Fatal, because with an empty dictionary the rows below would fail one after another for the
    // same reason.
    ASSERT_FALSE(engine.Abbreviations().Empty());
    for (const auto& row : KCases) {
        SCOPED_TRACE(row.name);
        String text(row.text);
        text.Abbreviate(engine.Abbreviations(), row.mode);
        EXPECT_EQ(text.ToUtf8(), String(row.expected).ToUtf8());
    }
}

TEST(CEngine, TitleCaseKeepsItsWordsOutOfTitles) {
    const CEngine engine;
    const TitleCaseExceptions& words = engine.TitleCaseWords();
    // The 25 small words in lower and upper case, and the 14 kept as they are.
    EXPECT_EQ(words.words.size(), 64u);
    // The same word is looked up in both spellings because each is a key of its own; `at` throws
    // if one is missing.
    EXPECT_EQ(words.words.at(String(u"within")), TitleCaseExceptions::LowerUnlessFirst);
    EXPECT_EQ(words.words.at(String(u"WITHIN")), TitleCaseExceptions::LowerUnlessFirst);
    EXPECT_EQ(words.words.at(String(u"VIII")), TitleCaseExceptions::Unchanged);
    const struct {
        const char16_t* text;
        const char* expected;
    } KCases[] = {
        {u"o'neill of the glen", "O'Neill of the Glen"},   {u"MILL OF THE GLEN", "Mill of the Glen"},
        {u"the mill on the hill", "The Mill on the Hill"}, {u"KING GEORGE III", "King George III"},
        {u"king george iii", "King George Iii"},           {u"rue de la paix", "Rue De La Paix"},
    };
    for (const auto& row : KCases) {
        SCOPED_TRACE(row.expected);
        String text(row.text);
        // Matching depends on the spelling: "III" stays as it is, while "iii" is treated as an
        // ordinary word and becomes "Iii". A small word is still capitalised in first place, as in
        // "The Mill on the Hill", and the French "de" and "la" get capitals like ordinary words.
        text.SetCase(LetterCase::Title, &words);
        EXPECT_EQ(text.ToUtf8(), row.expected);
    }
}

} // namespace
