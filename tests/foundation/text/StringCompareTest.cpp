/*
 * Pins down the result codes of the text comparisons: 0 for a match, 1 or -1 when one text ends
 * before the other, 2 or -2 when a code point or unit differs, negative when the first text sorts
 * lower. Tables cover folding, skipped characters, prefixes and eight-bit text. The edit-tolerant
 * comparison is also checked on random words against a simple full-matrix distance, which serves
 * as the reference.
 */
#include "foundation/text/StringCompare.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

int Compare(const char16_t* a, const char16_t* b, StringMatchFlags flags) {
    return String(a).Compare(String(b), flags);
}

int Fuzzy(const std::u16string& a, const std::u16string& b, int maxEdits) {
    // Each call builds fresh iterators, so both comparisons start at the first code point.
    Utf16ToUtf32 x(a.data(), a.size());
    Utf16ToUtf32 y(b.data(), b.size());
    return FuzzyCompare(x, y, maxEdits);
}

// Optimal-string-alignment distance by the textbook full matrix.
int OsaDistance(const std::u16string& a, const std::u16string& b) {
    const size_t n = a.size();
    const size_t m = b.size();
    // d[i][j] is the distance between the first i units of a and the first j units of b. The extra
    // row and column stand for the empty prefix.
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    // Turning i units into nothing takes i deletions; the first row below holds the matching
    // insertions.
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The choices are to delete from a, to insert from b, or to keep or replace the last
            // unit. The loop order has filled all three neighbours by now.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two swapped neighbours cost one edit: "ab" against "ba" gives d[0][0] + 1 = 1, where
            // substitutions alone would need 2. The guards on i and j keep the unsigned indexes
            // from wrapping below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + cost);
        }
    return d[n][m];
}

} // namespace

TEST(CompareCodePoints, FlagsAndPresets) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        uint16_t flags;
        int expected;
    };
    // In "St. John" against "stjohn", ignoring symbols drops the full stop but keeps the space,
    // which sorts below 'j', hence -2; Loose skips both. The Ł of "Łódź" has no Unicode
    // decomposition, so folding it to 'l' takes more than stripping combining marks.
    // "Hxuptstrxssx" needs three substitutions, one more than Fuzzy forgives, and 2 reports that
    // 'x' is above 'a' at the first difference.
    const Case cases[] = {
        {u"Strasse", u"strasse", StringMatchFlags::None, -2},
        {u"Strasse", u"strasse", StringMatchFlags::FoldCase, 0},
        {u"Café", u"cafe", StringMatchFlags::Fold, 0},
        {u"Café", u"cafe", StringMatchFlags::FoldCase, 2},
        {u"Café", u"Cafe", StringMatchFlags::FoldAccents, 0},
        {u"St. John", u"stjohn", StringMatchFlags::Loose, 0},
        {u"St. John", u"st john", StringMatchFlags::IgnoreSymbols | StringMatchFlags::FoldCase, 0},
        {u"St. John", u"stjohn", StringMatchFlags::IgnoreSymbols | StringMatchFlags::FoldCase, -2},
        {u"a b", u"ab", StringMatchFlags::IgnoreWhitespace, 0},
        {u"a-b", u"ab", StringMatchFlags::IgnoreWhitespace, -2},
        {u"Main Street", u"Main", StringMatchFlags::Prefix, 0},
        {u"Main", u"Main Street", StringMatchFlags::Prefix, -1},
        {u"Main Street", u"Main", StringMatchFlags::None, 1},
        {u"abc", u"abd", StringMatchFlags::None, -2},
        {u"abd", u"abc", StringMatchFlags::None, 2},
        {u"", u"", StringMatchFlags::None, 0},
        {u"Łódź", u"lodz", StringMatchFlags::Fold, 0},
        {u"Hauptstrase", u"Hauptstrasse", StringMatchFlags::Fuzzy, 0},
        {u"Hauptsrtasse", u"Hauptstrasse", StringMatchFlags::Fuzzy, 0},
        {u"Hxuptstrxssx", u"Hauptstrasse", StringMatchFlags::Fuzzy, 2},
        {u"haupt-strasse", u"HAUPTSTRASE", StringMatchFlags::Fuzzy, 0},
        // Under prefix and edits, a second text within two edits of a prefix of the first counts as equal.
        {u"Hauptstrasse 12", u"Hauptsrasse", StringMatchFlags::Fuzzy | StringMatchFlags::Prefix, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.a).ToUtf8() + " / " + String(c.b).ToUtf8() + " flags " + std::to_string(c.flags));
        EXPECT_EQ(Compare(c.a, c.b, c.flags), c.expected);
    }
}

TEST(CompareCodePoints, SurrogatePairsCompareAsCodePoints) {
    // U+1F600 is above U+FFFD as a code point although its first unit is smaller.
    EXPECT_EQ(Compare(u"\U0001F600", u"\uFFFD", StringMatchFlags::None), 2);
    // CompareText goes by UTF-16 units, so the high surrogate 0xD83D sorts below 0xFFFD and the
    // sign is the reverse of the line above.
    EXPECT_EQ(CompareText(String(u"\U0001F600"), String(u"\uFFFD")), -2);
}

TEST(FuzzyCompare, AgreesWithFullEditDistance) {
    // Random short words over a small alphabet, so that edits of every kind occur.
    std::mt19937 random(12345);
    // Lengths start at 0, so empty words take part too.
    std::uniform_int_distribution<int> length(0, 8);
    std::uniform_int_distribution<int> letter(0, 3);
    for (int round = 0; round < 3000; ++round) {
        std::u16string a;
        std::u16string b;
        // The length is drawn once, in the loop's initializer; the condition only counts it down.
        for (int k = length(random); k > 0; --k)
            a += char16_t(u'a' + letter(random));
        for (int k = length(random); k > 0; --k)
            b += char16_t(u'a' + letter(random));
        for (int limit = 1; limit <= 2; ++limit) {
            SCOPED_TRACE(String(a).ToUtf8() + " / " + String(b).ToUtf8());
            // Comparing the two truth values catches both a missed match and a false one. The sign
            // of a mismatch is not checked here.
            EXPECT_EQ(Fuzzy(a, b, limit) == 0, OsaDistance(a, b) <= limit) << "limit " << limit;
        }
    }
}

TEST(FuzzyCompare, WindowMovesAlongLongTexts) {
    struct Case {
        std::u16string a;
        std::u16string b;
        int expected;
    };
    // The texts are 16 or more code points long and the limit is one edit, so an edit placed late
    // shows whether the comparison still tracks both texts correctly far from the start. In the
    // last two rows four extra code points exceed the limit, and the sign tells which text ended
    // first.
    const Case cases[] = {
        {u"abcdefghijklmnop", u"abcdefghijklmnop", 0},
        {u"abcdefghijklmnop", u"abcdefghijkXmnop", 0},   // one substitution past the ninth code point
        {u"abcdefghijklmnop", u"abcdefghijkmnop", 0},    // one deletion late
        {u"abcdefghijklmnop", u"abcdefghijklnmop", 0},   // one transposition late
        {u"abcdefghijklmnop", u"abcdefghijkXYZnop", -1}, // three edits late; the first ended first
        {u"abcdefghijklmnop", u"abcdefghijklmnopqrst", -1},
        {u"abcdefghijklmnopqrst", u"abcdefghijklmnop", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.a).ToUtf8() + " / " + String(c.b).ToUtf8());
        EXPECT_EQ(Fuzzy(c.a, c.b, 1), c.expected);
    }
}

TEST(FuzzyCompare, HugeDecodedValuesDoNotOverflow) {
    // Six-byte UTF-8 sequences decode to values up to 0x7FFFFFFF; the first
    // difference 0x7FFFFFFF - (-1) against the end marker must not overflow (the
    // sanitizer build of the tests reports signed overflow).
    const char huge[] = "\xFD\xBF\xBF\xBF\xBF\xBF";
    Utf8ToUtf32 a(huge);
    Utf8ToUtf32 b("");
    // Deleting the single huge code point leaves the empty text, which is one edit and within the
    // limit.
    EXPECT_EQ(FuzzyCompare(a, b, 1), 0);
    Utf8ToUtf32 c("");
    Utf8ToUtf32 d(huge);
    EXPECT_EQ(FuzzyCompare(c, d, 1), 0);
    Utf8ToUtf32 e(huge);
    Utf8ToUtf32 f("xy");
    // Against "xy" one substitution and one insertion are needed, so the limit of 1 is exceeded;
    // the first text ends first, hence -1.
    EXPECT_EQ(FuzzyCompare(e, f, 1), -1);
}

TEST(FuzzyCompare, NoEditsIsPlainComparison) {
    // One substitution would make these equal, but with no edits allowed the plain order of 'c'
    // and 'd' decides. A negative limit, as in the last line, behaves like 0.
    EXPECT_EQ(Fuzzy(u"abc", u"abd", 0), -2);
    EXPECT_EQ(Fuzzy(u"abc", u"ab", 0), 1);
    EXPECT_EQ(Fuzzy(u"abc", u"abc", -1), 0);
}

TEST(StringCompare, EightBitText) {
    struct Case {
        const char16_t* text;
        const char* bytes;
        uint16_t flags;
        int expected;
    };
    // Without flags each byte stands for the unit of the same value, so "\xE9" equals é while
    // "\xC3\xA9" starts with 0xC3, below 0xE9, and gives 2. In the folding rows the bytes are read
    // as UTF-8 instead, and the same two bytes equal é.
    const Case cases[] = {
        {u"é", "\xE9", StringMatchFlags::None, 0},
        {u"é", "\xC3\xA9", StringMatchFlags::None, 2},
        {u"é", "\xC3\xA9", StringMatchFlags::FoldAccents, 0},
        {u"abc", "ab", StringMatchFlags::None, 1},
        {u"ab", "abc", StringMatchFlags::None, -1},
        {u"Main", "MAIN", StringMatchFlags::FoldCase, 0},
        {u"Main", "MAIN!", StringMatchFlags::FoldCase, -1},
        {u"Mainz", "MAIN", StringMatchFlags::FoldCase, 1},
        {u"Mbin", "MAIN", StringMatchFlags::FoldCase, 2},
        {u"[", "a", StringMatchFlags::FoldCase, 2}, // '[' is above 'A' once 'a' folds to upper case
        {u"Ärger", "\xC3\xA4rger", StringMatchFlags::FoldCase, 0},
        {u"Straße", "STRAßE", StringMatchFlags::FoldCase, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(String(c.text).Compare(c.bytes, UntilZero, c.flags), c.expected);
    }
    EXPECT_TRUE(String(u"Roads").EqualsCaseInsensitive("rOADS"));
    EXPECT_FALSE(String(u"Roads").EqualsCaseInsensitive("road"));
}

TEST(CompareText, PlainUnits) {
    EXPECT_EQ(CompareText(String(u"ab"), String(u"abc")), -1);
    EXPECT_EQ(CompareText(String(u"abc"), String(u"ab")), 1);
    // No case is folded: 'B' is 0x42 and 'a' is 0x61, so capitals sort before small letters.
    // StringLessThan below must give the same order.
    EXPECT_EQ(CompareText(String(u"B"), String(u"a")), -2);
    EXPECT_EQ(CompareText(String(u"b"), String(u"a")), 2);
    EXPECT_EQ(CompareText(String(u"x"), String(u"x")), 0);
    EXPECT_TRUE(StringLessThan()(String(u"B"), String(u"a")));
}
