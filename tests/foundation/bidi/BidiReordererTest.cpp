#include "foundation/bidi/BidiReorderer.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fribidi.h>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Hebrew alef, bet, gimel, dalet; Arabic beh, teh, theh, jeem, lam, alef.
constexpr char16_t Alef = 0x05D0, Bet = 0x05D1, Gimel = 0x05D2, Dalet = 0x05D3;
const std::u16string AlefBet = {Alef, Bet};
const std::u16string BetAlef = {Bet, Alef};

std::u16string Reordered(std::u16string text, BidiMode mode = BidiMode::AutoLeftToRight) {
    String s(text);
    s.ReorderBidi(mode, nullptr, String::ReorderNewParagraph);
    return std::u16string(s.View());
}

std::string Hex(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%04X ", unsigned(unit));
        out += buffer;
    }
    return out;
}

// The isolated presentation forms of single Arabic letters (and of the lam-alef
// ligatures, which map to their final form - 1 here too) from UnicodeData.txt.
const std::map<char16_t, char16_t>& IsolatedForms() {
    static const std::map<char16_t, char16_t> forms = [] {
        std::map<char16_t, char16_t> result;
        std::ifstream data(ZC_SOURCE_DIR "/data/unicode-5.1.0/UnicodeData.txt");
        std::string line;
        while (std::getline(data, line)) {
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, ';');)
                fields.push_back(field);
            if (fields.size() < 6 || fields[5].rfind("<isolated> ", 0) != 0)
                continue;
            const std::string base = fields[5].substr(11);
            if (base.find(' ') == std::string::npos)
                result[char16_t(std::stoul(fields[0], nullptr, 16))] = char16_t(std::stoul(base, nullptr, 16));
        }
        return result;
    }();
    return forms;
}

// Display order from FriBidi, with its mirroring and Arabic shaping. FriBidi
// writes a letter that joins on neither side as its isolated presentation form
// where the engine keeps the letter itself, so those are mapped back; the filler
// it leaves behind a lam-alef ligature is dropped.
std::u16string FriBidiVisual(const std::u16string& text, BidiMode mode) {
    std::vector<FriBidiChar> logical(text.begin(), text.end());
    std::vector<FriBidiChar> visual(text.size() + 1);
    FriBidiParType direction = FRIBIDI_PAR_WLTR;
    if (mode == BidiMode::AutoRightToLeft)
        direction = FRIBIDI_PAR_WRTL;
    else if (mode == BidiMode::LeftToRight)
        direction = FRIBIDI_PAR_LTR;
    else if (mode == BidiMode::RightToLeft)
        direction = FRIBIDI_PAR_RTL;
    fribidi_log2vis(logical.data(), FriBidiStrIndex(logical.size()), &direction, visual.data(), nullptr, nullptr,
                    nullptr);
    std::u16string result;
    for (size_t i = 0; i < text.size(); ++i)
        if (visual[i] != 0xFEFF && visual[i] != 0x200B) {
            const auto isolated = IsolatedForms().find(char16_t(visual[i]));
            result += isolated == IsolatedForms().end() ? char16_t(visual[i]) : isolated->second;
        }
    return result;
}

} // namespace

TEST(ReorderBidi, AgreesWithFriBidiOnMixedTexts) {
    struct Case {
        const char* name;
        std::u16string text;
        BidiMode mode;
    };
    const std::u16string hebrew = {Alef, Bet, Gimel};
    const std::u16string arabic = u"\u0628\u062A\u062B\u062C";
    const Case cases[] = {
        {"Latin then Hebrew", u"abc " + hebrew, BidiMode::AutoLeftToRight},
        {"Hebrew then Latin", hebrew + u" abc", BidiMode::AutoLeftToRight},
        {"Hebrew words", hebrew + u" " + hebrew + u"  " + hebrew, BidiMode::AutoLeftToRight},
        {"digits in Hebrew", hebrew + u" 123 " + hebrew, BidiMode::AutoLeftToRight},
        {"number with separators", hebrew + u" 1,234.5 " + hebrew, BidiMode::AutoLeftToRight},
        {"currency after digits", hebrew + u" 50% " + hebrew, BidiMode::AutoLeftToRight},
        {"parentheses", hebrew + u" (" + hebrew + u") " + hebrew, BidiMode::AutoLeftToRight},
        {"Latin in Hebrew paragraph", hebrew + u" abc def " + hebrew, BidiMode::AutoLeftToRight},
        {"forced right-to-left", u"abc " + hebrew + u" def", BidiMode::RightToLeft},
        {"forced left-to-right", hebrew + u" abc", BidiMode::LeftToRight},
        {"neutral start, right-to-left fallback", u"123 " + hebrew, BidiMode::AutoRightToLeft},
        {"Arabic word", arabic, BidiMode::AutoLeftToRight},
        {"Arabic words and Latin", u"Cairo " + arabic + u" " + arabic + u" street", BidiMode::AutoLeftToRight},
        {"Arabic with digits", arabic + u" 42", BidiMode::AutoLeftToRight},
        {"lam alef", u"\u0633\u0644\u0627\u0645", BidiMode::AutoLeftToRight},
        {"Hebrew with punctuation", hebrew + u", " + hebrew + u"!", BidiMode::AutoLeftToRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string ours = Reordered(c.text, c.mode);
        const std::u16string theirs = FriBidiVisual(c.text, c.mode);
        EXPECT_EQ(ours, theirs) << "ours " << Hex(ours) << "\nFriBidi " << Hex(theirs);
    }
}

TEST(ReorderBidi, RunsAndLevels) {
    const std::u16string hebrew = {Alef, Bet, Gimel};
    const std::u16string reversed = {Gimel, Bet, Alef};
    EXPECT_EQ(Reordered(u"Main Street (north)"), u"Main Street (north)");
    EXPECT_EQ(Reordered(hebrew), reversed);
    EXPECT_EQ(Reordered(u"abc" + hebrew), u"abc" + reversed);
    // One space joins the Hebrew words into one run; reversed as a whole.
    EXPECT_EQ(Reordered(hebrew + u" " + std::u16string{Dalet}), std::u16string{Dalet} + u" " + reversed);
    // Parentheses in a right-to-left run are mirrored, so they still face the word.
    EXPECT_EQ(Reordered(u"(" + hebrew + u")"), u"(" + reversed + u")");
    // A purely right-to-left text of one run: the trailing space stays with the run
    // and moves to the front (the line rule for trailing white space is not applied).
    EXPECT_EQ(Reordered(hebrew + u" "), u" " + reversed);
}

TEST(ReorderBidi, ExplicitEmbeddingsCarryAcrossLines) {
    BidiReorderer reorderer;
    // RLE, Hebrew, PDF, Latin on a left-to-right paragraph.
    String line(u"ab\u202B" + AlefBet + u"\u202Ccd");
    line.ReorderBidi(BidiMode::AutoLeftToRight, &reorderer, String::ReorderNewParagraph);
    EXPECT_EQ(std::u16string(line.View()), u"ab" + BetAlef + u"cd");
    EXPECT_EQ(reorderer.CurrentLevel(), 0);

    // An embedding left open continues on the next line when it is not reset.
    String first(u"\u202B" + std::u16string{Alef} + u" xy");
    first.ReorderBidi(BidiMode::AutoLeftToRight, &reorderer, String::ReorderNewParagraph);
    // The embedding is the first strong character, so the paragraph is right-to-left
    // (level 1) and the embedding opens level 3.
    EXPECT_EQ(reorderer.CurrentLevel(), 3);
    String next(u"uv " + std::u16string{Bet});
    next.ReorderBidi(BidiMode::AutoLeftToRight, &reorderer, 0);
    EXPECT_EQ(std::u16string(next.View()), std::u16string{Bet} + u" uv");
    EXPECT_EQ(reorderer.ParagraphLevel(), 1);

    // A reset starts over.
    String fresh(u"xy " + std::u16string{Bet});
    fresh.ReorderBidi(BidiMode::AutoLeftToRight, &reorderer, String::ReorderNewParagraph);
    EXPECT_EQ(std::u16string(fresh.View()), u"xy " + std::u16string{Bet});
    EXPECT_EQ(reorderer.CurrentLevel(), 0);
}

TEST(ReorderBidi, EmbeddingLevelsStopAt61) {
    // Alternating RLE and LRE raise the level by one each, identical ones only once.
    std::u16string text;
    for (int i = 0; i < 40; ++i)
        text += u"\u202B\u202A";
    text += u"\u202B\u202B\u202B";
    text += std::u16string{Alef};
    BidiReorderer reorderer;
    String s(text);
    s.ReorderBidi(BidiMode::AutoLeftToRight, &reorderer, String::ReorderNewParagraph);
    EXPECT_EQ(reorderer.CurrentLevel(), 61);
    EXPECT_EQ(std::u16string(s.View()), std::u16string{Alef}); // the formatting characters are gone

    String runOfThree(u"\u202B\u202B\u202B" + std::u16string{Alef});
    runOfThree.ReorderBidi(BidiMode::AutoLeftToRight, &reorderer, String::ReorderNewParagraph);
    EXPECT_EQ(reorderer.CurrentLevel(), 3); // paragraph level 1, one push to 3
}

TEST(ReorderBidi, DigitsAfterArabicAreArabicNumbers) {
    // beh then 12: the digits become AN and stay in their order left of the letter.
    EXPECT_EQ(Reordered(u"\u0628 12"), u"12 \u0628");
    // In Hebrew, digits keep their order too.
    EXPECT_EQ(Reordered(std::u16string{Alef} + u" 123"), u"123 " + std::u16string{Alef});
}

TEST(ReorderBidi, HarakatBelongToTheirLetter) {
    // Display order as FriBidi gives it, except that the marks stay before their
    // letter: the units of a right-to-left run are reversed strictly.
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"letters join across harakat", u"\u0628\u064E\u062A\u0650\u062B\u062C",
         u"\uFE9E\uFE9C\u0650\uFE98\u064E\uFE91"},
        // The digits after the marked letter are Arabic numbers, so the percent
        // sign is no part of the number and falls to the paragraph direction.
        {"haraka then a percentage", u"\u0628\u064E 50%", u"%50 \u064E\u0628"},
        {"haraka then a sum", u"\u0628\u064E1+2", u"2+1\u064E\u0628"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string ours = Reordered(c.text);
        EXPECT_EQ(ours, c.expected) << Hex(ours);
    }
}

TEST(ReorderBidi, ArabicShapingAndLamAlef) {
    // beh teh theh jeem: initial, medial, medial, final; display order puts the final form leftmost.
    EXPECT_EQ(Reordered(u"\u0628\u062A\u062B\u062C"), u"\uFE9E\uFE9C\uFE98\uFE91");
    // lam alef becomes one unit.
    EXPECT_EQ(Reordered(u"\u0644\u0627"), u"\uFEFB");
    // With markers the parallel values drop the alef's value with it.
    String marked(u"\uF001\u0644\u0627\uF002\u0628\u0628");
    marked.ReorderBidi(BidiMode::AutoLeftToRight, nullptr, String::ReorderNewParagraph | String::ReorderKeepMarkers);
    // The markers are left-to-right units, so the two Arabic runs keep their order.
    EXPECT_EQ(std::u16string(marked.View()), u"\uF001\uFEFB\uF002\uFE90\uFE91");
}

TEST(ReorderBidi, MarkersFollowTheirUnits) {
    // Marker 1 styles "ab", marker 2 the Hebrew word: after reordering each
    // marker still stands before its units.
    String text(u"\uF001ab \uF002" + AlefBet);
    text.ReorderBidi(BidiMode::AutoLeftToRight, nullptr, String::ReorderNewParagraph | String::ReorderKeepMarkers);
    EXPECT_EQ(std::u16string(text.View()), u"\uF001ab \uF002" + BetAlef);

    // Without the flag the markers are ordinary left-to-right units.
    String plain(u"\uF001" + AlefBet);
    plain.ReorderBidi(BidiMode::AutoLeftToRight, nullptr, String::ReorderNewParagraph);
    EXPECT_EQ(std::u16string(plain.View()), u"\uF001" + BetAlef);
}

TEST(ReorderBidi, FailuresAndNoWork) {
    Text view(u"abc");
    try {
        view.ReorderBidi(BidiMode::AutoLeftToRight, nullptr, String::ReorderNewParagraph);
        FAIL() << "a read-only text must be refused";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::UnmodifiableText);
    }
    // Explicit left-to-right formatting without a right-to-left character is left alone.
    EXPECT_EQ(Reordered(u"a\u202Db\u202C"), u"a\u202Db\u202C");
    EXPECT_EQ(Reordered(u""), u"");
}

TEST(ReverseArrays, InPlace) {
    char16_t units[] = {1, 2, 3};
    ReverseUtf16(units, 3);
    EXPECT_EQ(units[0], 3);
    int32_t values[] = {7};
    ReverseUtf32(values, 1);
    EXPECT_EQ(values[0], 7);
    ReverseUtf16(nullptr, 0);
}
