/*
 * Tests the iterators that deliver code points one by one from UTF-8, UTF-16 and plain integers,
 * and the folding iterator that filters and folds what another iterator delivers. Callers pull
 * values with Next until it stops returning Success; Back undoes a step where it is supported.
 * ReadAll drains any of them through their common base, so the tables can compare whole sequences.
 * The last tests cover the match flags that steer the folding.
 */
#include "foundation/core/CodePointIterator.h"

#include "foundation/text/FoldingIterator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Reads every value up to the end.
std::vector<int> ReadAll(MIter<int>& iterator) {
    std::vector<int> values;
    // The limit turns an iterator that never reports its end into a failed test instead of a hang.
    // Input must therefore stay below 100 values.
    for (int guard = 0; guard < 100; ++guard) {
        int c = 0;
        Result result = iterator.Next(c);
        // Any code but Success ends the reading, so tests that care which one it was call Next
        // themselves.
        if (result.Code() != Result::Success)
            return values;
        values.push_back(c);
    }
    ADD_FAILURE() << "iterator never ended";
    return values;
}

TEST(Utf8ToUtf32, Decoding) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> expected;
    };
    // The decoder joins payload bits without judging them: C3 A9 gives 3 * 64 + 0x29 = 0xE9, and
    // the overlong C0 AF still gives 0x2F. A stray 0x80 is taken as the lead of two bytes and
    // swallows the 'A' after it, leaving 0x01. A sequence cut short delivers nothing and ends the
    // reading.
    const Case cases[] = {
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"lead byte alone", "\xC3", {}},
        {"stray continuation as lead", "\x80\x41", {0x01}},
        {"overlong slash", "\xC0\xAF", {0x2F}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"above U+10FFFF delivered", "\xF4\x90\x80\x80", {0x110000}},
        {"six bytes", "\xFD\xBF\xBF\xBF\xBF\xBF", {0x7FFFFFFF}},
        {"cut inside three bytes", "a\xE2\x82", {'a'}},
        {"zero byte inside", std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Utf8ToUtf32 iterator(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(ReadAll(iterator), c.expected);
    }
    // Without a length the text stops at its first zero; with one, as in the last row above, a
    // zero is an ordinary value.
    Utf8ToUtf32 zeroTerminated("ab\0c");
    EXPECT_EQ(ReadAll(zeroTerminated), (std::vector<int>{'a', 'b'}));
}

TEST(Utf8ToUtf32, BackUndoesNext) {
    Utf8ToUtf32 iterator("x\xC3\xA9");
    int c = 0;
    EXPECT_EQ(iterator.Next(c).Code(), Result::Success);
    EXPECT_EQ(iterator.Next(c).Code(), Result::Success);
    EXPECT_EQ(c, 0xE9);
    EXPECT_EQ(iterator.Next(c).Code(), Result::EndOfData);
    iterator.Back(); // only clears the end
    EXPECT_EQ(iterator.Position(), 3u);
    // With the end cleared, this call moves back over both bytes of U+00E9, from 3 to 1.
    iterator.Back();
    EXPECT_EQ(iterator.Position(), 1u);
    EXPECT_EQ(iterator.Next(c).Code(), Result::Success);
    EXPECT_EQ(c, 0xE9);
    // From position 3 these calls reach 1, then 0, and the third has nowhere left to go.
    iterator.Back();
    iterator.Back();
    iterator.Back(); // never before the start
    EXPECT_EQ(iterator.Position(), 0u);
}

TEST(Utf16ToUtf32, Decoding) {
    struct Case {
        const char* name;
        std::u16string units;
        std::vector<int> expected;
    };
    // A pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner
    // is delivered as its own value, and the unit after it is still read separately.
    const Case cases[] = {
        {"pair", u"\xD83D\xDE00", {0x1F600}},
        {"reversed pair stays apart", u"\xDE00\xD83D", {0xDE00, 0xD83D}},
        {"high surrogate at the end", u"a\xD800", {'a', 0xD800}},
        {"high before a non-surrogate", u"\xD800z", {0xD800, 'z'}},
        {"empty", u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Utf16ToUtf32 iterator(c.units.data(), c.units.size());
        EXPECT_EQ(ReadAll(iterator), c.expected);
    }
}

TEST(Utf16ToUtf32, BackAfterTheEndOnlyClearsIt) {
    String text(u"a\xD83D\xDE00");
    Utf16ToUtf32 iterator(text);
    int c = 0;
    iterator.Next(c);
    iterator.Next(c);
    EXPECT_EQ(iterator.Next(c).Code(), Result::EndOfData);
    iterator.Back();
    EXPECT_EQ(iterator.Position(), 3u);
    // Reaching the end again at once shows that the Back before it moved nothing. The end is now
    // set once more, so it takes one Back to clear it and another to step over the pair.
    EXPECT_EQ(iterator.Next(c).Code(), Result::EndOfData);
    iterator.Back();
    iterator.Back(); // over the whole pair
    EXPECT_EQ(iterator.Position(), 1u);
    EXPECT_EQ(iterator.Next(c).Code(), Result::Success);
    EXPECT_EQ(c, 0x1F600);
}

TEST(Utf32Iter, NextAndBack) {
    // The negative value shows that integers pass through unchecked: only the result code marks
    // the end, not the value.
    const int values[] = {1, -2, 0x110000};
    Utf32Iter iterator(values, 3);
    EXPECT_EQ(ReadAll(iterator), (std::vector<int>{1, -2, 0x110000}));
    // ReadAll left the end set, so the first Back clears it and the second returns to the last
    // value.
    iterator.Back();
    iterator.Back();
    int c = 0;
    EXPECT_EQ(iterator.Next(c).Code(), Result::Success);
    EXPECT_EQ(c, 0x110000);
}

TEST(FoldingIterator, FlagsSkipAndFold) {
    struct Case {
        const char* name;
        std::u16string text;
        StringMatchFlags flags;
        std::u16string expected;
    };
    // Ignored code points vanish from the output, while the folds replace a code point by another.
    // The two kinds work independently: accents alone turn U+00C9 into a capital E, and case
    // folding must still lower that E when both are asked for.
    const Case cases[] = {
        {"symbols skipped, white space kept",
         u"A-b c!",
         {StringMatchFlags::IgnoreSymbols, StringMatchFlags::FoldCase},
         u"ab c"},
        {"symbols and white space skipped",
         u"A-b c!",
         {StringMatchFlags::IgnoreSymbols, StringMatchFlags::IgnoreWhitespace, StringMatchFlags::FoldCase},
         u"abc"},
        {"white space alone", u"a -\u3000b", StringMatchFlags::IgnoreWhitespace, u"a-b"},
        {"accent before case", u"\u00C9T\u00C9", StringMatchFlags::Fold, u"ete"},
        {"accents alone keep case", u"\u00C9\u0142", StringMatchFlags::FoldAccents, u"El"},
        {"loose", u"St. John's", StringMatchFlags::Loose, u"stjohns"},
        {"no flags", u"A-b", StringMatchFlags::None, u"A-b"},
        {"Greek capital with prosgegrammeni", u"\u1F88", StringMatchFlags::FoldCase, u"\u1F80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Utf16ToUtf32 source(c.text.data(), c.text.size());
        FoldingIterator folding(source, c.flags);
        std::vector<int> read = ReadAll(folding);
        // Each value is narrowed to one UTF-16 unit here, so rows must stay within the BMP.
        EXPECT_EQ(std::u16string(read.begin(), read.end()), c.expected);
    }
}

TEST(FoldingIterator, EndAndBack) {
    // Loose drops the only character, so the very first Next runs through to the end and sets the
    // value to -1.
    Utf16ToUtf32 source(u"!");
    FoldingIterator folding(source, StringMatchFlags::Loose);
    int c = 0;
    EXPECT_EQ(folding.Next(c).Code(), Result::EndOfData);
    EXPECT_EQ(c, -1);
    try {
        folding.Back();
        FAIL() << "Back must not be supported";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::Unimplemented);
    }
}

TEST(FoldingIterator, ContinuesOverACopy) {
    Utf16ToUtf32 source(u"ABC");
    FoldingIterator folding(source, StringMatchFlags::FoldCase);
    int c = 0;
    folding.Next(c);
    // The folding iterator reads through a source that it does not own alone, so a copy needs a
    // source of its own at the same position. Draining the copy must leave the first one still at
    // 'b'.
    Utf16ToUtf32 sourceCopy = source;
    FoldingIterator copy(folding, sourceCopy);
    EXPECT_EQ(ReadAll(copy), (std::vector<int>{'b', 'c'}));
    EXPECT_EQ(ReadAll(folding), (std::vector<int>{'b', 'c'}));
}

TEST(StringMatchFlags, Presets) {
    // Fold is 16 + 4, Loose adds 32 and 2 to it, and Fuzzy a further 8.
    EXPECT_EQ(StringMatchFlags(StringMatchFlags::Fold).Bits(), 20);
    EXPECT_EQ(StringMatchFlags(StringMatchFlags::Loose).Bits(), 54);
    EXPECT_EQ(StringMatchFlags(StringMatchFlags::Fuzzy).Bits(), 62);
    StringMatchFlags flags(StringMatchFlags::Prefix, StringMatchFlags::FoldCase);
    EXPECT_EQ(flags.Bits(), 17);
    // One set flag among those asked for is enough; FoldCase is set here, AllowEdits is not.
    EXPECT_TRUE(flags.TestAny(StringMatchFlags::AllowEdits, StringMatchFlags::FoldCase));
    EXPECT_FALSE(flags.TestAny(StringMatchFlags::AllowEdits, StringMatchFlags::IgnoreSymbols));
}

TEST(StringMatchIgnores, OnlySymbolAndWhitespaceFlagsCount) {
    EXPECT_FALSE(StringMatchIgnores(StringMatchFlags::Fold, '-'));
    EXPECT_TRUE(StringMatchIgnores(StringMatchFlags::IgnoreSymbols, '-'));
    EXPECT_FALSE(StringMatchIgnores(StringMatchFlags::IgnoreSymbols, ' '));
    EXPECT_TRUE(StringMatchIgnores(StringMatchFlags::IgnoreWhitespace, ' '));
    EXPECT_FALSE(StringMatchIgnores(StringMatchFlags::IgnoreWhitespace, '-'));
    EXPECT_TRUE(StringMatchIgnores({StringMatchFlags::IgnoreSymbols, StringMatchFlags::IgnoreWhitespace}, ' '));
    // A letter with an accent is neither symbol nor white space, so even Loose keeps it.
    EXPECT_FALSE(StringMatchIgnores(StringMatchFlags::Loose, 0x00E9));
}

} // namespace
} // namespace ZandrivelCore
