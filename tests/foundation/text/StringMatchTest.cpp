/*
 * Covers searching and pattern matching within texts: folded search, word boundaries, wildcards,
 * layer names and the graded match used for names with house numbers. The parts share one
 * convention, that positions count UTF-16 units and an end lies one past the last matched unit.
 * The graded match combines several of these ideas, since it tells whole texts, whole words,
 * fragments and near misses apart.
 */
#include "foundation/text/StringCompare.h"

#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

TEST(StringFind, PlainAndFolded) {
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        uint16_t flags;
        size_t start;
        size_t end;
    };
    // Positions refer to the original text, not to the folded one. In the last row the astral
    // character takes two units, so 'b' is found at 3.
    const Case cases[] = {
        {u"x-ab", u"ab", StringMatchFlags::Loose, 1, 4}, // the skipped hyphen belongs to the match
        {u"x-ab", u"ab", StringMatchFlags::None, 2, 4},
        {u"x-ab", u"ab", StringMatchFlags::Prefix, 2, 4}, // the prefix flag does not change a search
        {u"Grand Café Royal", u"cafe", StringMatchFlags::Fold, 6, 10},
        {u"ab-cd", u"b", StringMatchFlags::Loose, 1, 3}, // a skipped character after the match belongs to it
        {u"aab", u"ab", StringMatchFlags::FoldCase, 1, 3},
        {u"AAB", u"ab", StringMatchFlags::FoldCase, 1, 3},
        {u"abc", u"abcd", StringMatchFlags::FoldCase, NotFound, NotFound},
        {u"abc", u"x", StringMatchFlags::None, NotFound, NotFound},
        {u"abc", u"", StringMatchFlags::None, NotFound, NotFound},
        {u"abc", u"--", StringMatchFlags::Loose, NotFound, NotFound}, // nothing left of the pattern
        {u"a\U0001F600b", u"b", StringMatchFlags::FoldCase, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).ToUtf8() + " / " + String(c.pattern).ToUtf8());
        // An arbitrary start value shows that Find writes the end on a failed search as well,
        // where NotFound is expected in both places.
        size_t end = 12345;
        EXPECT_EQ(String(c.text).Find(String(c.pattern), c.flags, &end), c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST(WordBoundary, CharactersAndDigits) {
    // The index names the gap before that unit. A change between letter and digit is a boundary,
    // two digits or two word characters are not, and both ends of the text count as boundaries.
    EXPECT_TRUE(IsWordBoundary(String(u"a1"), 1));
    EXPECT_TRUE(IsWordBoundary(String(u"1a"), 1));
    EXPECT_FALSE(IsWordBoundary(String(u"12"), 1));
    EXPECT_FALSE(IsWordBoundary(String(u"a'"), 1));
    EXPECT_TRUE(IsWordBoundary(String(u"a b"), 1));
    EXPECT_TRUE(IsWordBoundary(String(u"ab"), 0));
    EXPECT_TRUE(IsWordBoundary(String(u"ab"), 2));
    EXPECT_FALSE(IsWordBoundary(String(u"\u05D0\u05D1"), 1)); // Hebrew letters join
    EXPECT_FALSE(IsWordBoundary(String(u"a\u00D7"), 1));      // the whole Latin-1 range counts
    EXPECT_TRUE(IsWordBoundary(String(u"a\u00B7"), 1));
    // U+2019 doubles as the apostrophe, so it joins a word; the opening quote U+2018 does not.
    EXPECT_TRUE(IsWordChar(0x2019));
    EXPECT_TRUE(IsWordChar(0x0301)); // a combining mark
    EXPECT_FALSE(IsWordChar('5'));
    EXPECT_FALSE(IsWordChar(0x2018));
}

TEST(WildMatch, Patterns) {
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        bool matches;
    };
    // A star matches any run, the empty one included, and a question mark one unit. In "a*bc*bc"
    // the first "bc" takes units 1 and 2 of "abcbc" and the last one is held to the end at 3;
    // "abc" has only one "bc" and cannot serve both segments.
    const Case cases[] = {
        {u"roads/minor", u"roads/*", true},
        {u"roads/minor", u"*minor", true},
        {u"roads/minor", u"r?ads*", true},
        {u"abc", u"a*b", false}, // the last segment is anchored at the end
        {u"abc", u"a*c", true},
        {u"abc", u"abc", true},
        {u"abcd", u"abc", false},
        {u"abc", u"abcd", false},
        {u"abc", u"*", true},
        {u"", u"*", true},
        {u"", u"", true},
        {u"a", u"", false},
        {u"abc", u"a**c", true},
        {u"abcbc", u"a*bc*bc", true},
        {u"abc", u"a*bc*bc", false},
        {u"ab", u"a*b*", true},
        {u"aXbXc", u"*X*X*", true},
        {u"ab", u"a*ab", false},     // an end segment may not overlap the start segment
        {u"Roads", u"roads", false}, // no case folding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).ToUtf8() + " / " + String(c.pattern).ToUtf8());
        EXPECT_EQ(String(c.text).WildMatch(String(c.pattern)), c.matches);
    }
}

TEST(LayerMatch, TrailingSlashMatchesTheLayerAndBelow) {
    EXPECT_TRUE(String(u"roads").LayerMatch("roads/"));
    EXPECT_TRUE(String(u"roads/minor").LayerMatch("roads/"));
    // After the layer name only the end of the text or a slash will do, so a longer name with the
    // same start is refused.
    EXPECT_FALSE(String(u"roadside").LayerMatch(String(u"roads/")));
    EXPECT_TRUE(String(u"route/start").LayerMatch("route*"));
    // A null pattern acts like an empty one and matches only empty text. The cast selects the char
    // pointer overload.
    EXPECT_FALSE(String(u"route").LayerMatch(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(String(u"").LayerMatch(static_cast<const char*>(nullptr)));
}

TEST(GetMatchType, GradesAndHouseNumbers) {
    struct Case {
        const char16_t* text;
        const char16_t* search;
        MatchType expected;
    };
    // A search number inside a range counts as a word: 15 lies in 12-20, whatever its parity, and
    // 8 lies in 7-9, but 10 falls between the entries of "3, 7-9; 11". House numbers compare by
    // value, which is why "02147483647" matches despite its leading zero. A range whose upper end
    // is above 2147483647 is no range, so 9 is not found in "7-2147483648". "Hihg Stret" has 10
    // units and two edits, more than so short a search allows.
    const Case cases[] = {
        {u"High Street", u"high street", MatchWhole},
        {u"High Street", u"HIGH-STREET", MatchWhole},
        {u"High Street", u"street", MatchWords},
        {u"High Street", u"treet", MatchInside},
        {u"High Street", u"Hihg Street", MatchWithEdits},
        {u"High Street", u"Hihg Stret", NoMatch},                     // two edits in a short search text
        {u"Hauptstrasse Nord", u"Hauptsrtasse Nrod", MatchWithEdits}, // two edits allowed from 12 units
        {u"High Street", u"", NoMatch},
        {u"High Street", u"low", NoMatch},
        {u"12-20 High Street", u"15", MatchWords},
        {u"12-20 High Street", u"20", MatchWords},
        {u"12-20 High Street", u"25", NoMatch},
        {u"12-20 High Street", u"12", MatchWords},
        {u"5\u043A2", u"5", MatchWords},
        {u"\u043A2", u"2", MatchWords},
        {u"\u04412", u"2", MatchWords},
        {u"123", u"2", NoMatch}, // the match splits a number
        {u"123", u"12", NoMatch},
        {u"3, 7-9; 11", u"8", MatchWords},
        {u"3, 7-9; 11", u"10", NoMatch},
        {u"Main Street 99999999999999999999999", u"7", NoMatch},
        // Digits too long for a house number are none; in 64 bits they wrapped
        // round onto small numbers: 2^64 + 1, 2^64 + 4 and 2^64 + 2.
        {u"18446744073709551617", u"1", NoMatch},
        {u"1", u"18446744073709551617", NoMatch},
        {u"1-18446744073709551620", u"3", NoMatch},
        {u"\u043A18446744073709551618", u"2", NoMatch},
        {u"2147483647", u"02147483647", MatchWords},   // the largest house number
        {u"7, 2147483648", u"2147483648", MatchWords}, // found as words, no house number
        {u"7-2147483648", u"9", NoMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).ToUtf8() + " / " + String(c.search).ToUtf8());
        EXPECT_EQ(GetMatchType(String(c.text), String(c.search)), c.expected);
    }
}
