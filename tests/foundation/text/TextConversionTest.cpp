/*
 * Exercises conversions into and out of text: bytes and code points to UTF-16, letter case,
 * integers, doubles and distances, percent encoding, fields, line breaks and big-endian doubles.
 * The parsers share one contract, returning a value and reporting how many units they used, so the
 * tables check both. Doubles get the closest attention: exact round trips, exponents far out of
 * range, and the infinities that follow from them when distances are added up. Replacement tests
 * surround the target with other characters to show that only the given range changes.
 */
#include "foundation/text/TextConversion.h"

#include "foundation/core/CodePointIterator.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Comparing as UTF-8 strings lets a failing check print readable text instead of a list of units.
std::string Utf8(const MString& text) { return text.ToUtf8(); }

} // namespace

TEST(ReplaceWithChars, CodePagesAndUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        std::u16string expected;
    };
    // Code page 0 selects UTF-8. A code page without a table leaves the text as it was, even when
    // there are no bytes to insert, while an empty text under a known code page deletes the range.
    const Case cases[] = {
        {"1252 euro", "\x80", 1252, u"[\u20AC]"},
        {"1251 A", "\xC0", 1251, u"[\u0410]"},
        {"1256 alef", "\xC7", 1256, u"[\u0627]"},
        {"1252 unassigned passes through", "\x81", 1252, u"[\u0081]"},
        {"unsupported code page", "abc", 932, u"[xy]"},
        {"UTF-8", "a\xC3\xA9z", 0, u"[a\u00E9z]"},
        {"UTF-8 astral", "\xF0\x9F\x98\x80", 0, u"[\U0001F600]"},
        {"empty text deletes", "", 1252, u"[]"},
        {"empty UTF-8 text deletes", "", 0, u"[]"},
        {"empty text with an unknown code page changes nothing", "", 932, u"[xy]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String text(u"[xy]");
        // The range runs from unit 1 up to but not including unit 3, so "xy" is replaced and both
        // brackets must survive.
        text.ReplaceWithChars(1, 3, c.bytes.data(), c.bytes.size(), c.codePage);
        EXPECT_EQ(std::u16string(text.View()), c.expected);
    }
}

TEST(ReplaceWithChars, LongAsciiRunThenUtf8) {
    // The bytes decode to 300 letters and one é, and with the two angle brackets that makes 303
    // units. The é at 301 shows that no unit is lost or doubled where the plain ASCII run ends.
    std::string bytes(300, 'a');
    bytes += "\xC3\xA9";
    String text(u"<>");
    // Equal start and end replace nothing, so this is an insertion between the brackets.
    text.ReplaceWithChars(1, 1, bytes.data(), UntilZero, 0);
    ASSERT_EQ(text.Length(), 303u);
    EXPECT_EQ(text[0], u'<');
    EXPECT_EQ(text[300], u'a');
    EXPECT_EQ(text[301], u'\u00E9');
    EXPECT_EQ(text[302], u'>');
}

TEST(ReplaceWithChars, FixedCapacityKeepsWhatFits) {
    TextBuffer<8> text;
    // The capacity counts UTF-16 units, not bytes: three letters and five of the six é fill the
    // eight units, and the sixth é is dropped.
    text.ReplaceWithChars(0, 0, "abc\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", UntilZero, 0);
    EXPECT_EQ(Utf8(text), "abcéééé"
                          "é");
    // A Text over a literal is left unchanged by a replacement.
    Text view(u"abc");
    view.ReplaceWithChars(0, 3, "xyz");
    EXPECT_EQ(Utf8(view), "abc");
}

TEST(ReplaceFromIterator, BatchesAndErrors) {
    // 126 BMP code points and one astral one fill one batch of 128 units exactly.
    std::vector<int> codePoints(126, 'x');
    // 126 + 2 = 128 units fill the batch, and 'y' has to go into a second one. Behind the leading
    // '<' the surrogate pair lands at 127 and 128, so a pair torn apart or a batch lost at the
    // border would show there.
    codePoints.push_back(0x1F600);
    codePoints.push_back('y');
    Utf32Iter iter(codePoints.data(), codePoints.size());
    String text(u"<>");
    // Running out of code points is the normal end and is reported as success, unlike the failing
    // iterator further down.
    EXPECT_EQ(text.ReplaceFromIterator(1, 1, iter).Code(), Result::Success);
    ASSERT_EQ(text.Length(), 131u);
    EXPECT_EQ(text[127], 0xD83D);
    EXPECT_EQ(text[128], 0xDE00);
    EXPECT_EQ(text[129], u'y');
    EXPECT_EQ(text[130], u'>');

    const int values[] = {'a', 'b', 'c', 0x110000, -5};
    Utf32Iter limited(values, 5);
    String some(u"0123");
    // The last argument limits the code points taken: 'a' and 'b' replace "12", and the invalid
    // values behind them are not reached.
    some.ReplaceFromIterator(1, 3, limited, 2);
    EXPECT_EQ(std::u16string(some.View()), u"0ab3");
    // Starting at the fourth value leaves 0x110000, just above the last code point, and -5. Each
    // is written as one U+FFFF instead of being cut down to some other character.
    Utf32Iter invalid(values + 3, 2);
    String replaced;
    replaced.ReplaceFromIterator(0, 0, invalid);
    EXPECT_EQ(std::u16string(replaced.View()), u"\uFFFF\uFFFF");
}

namespace {

// Delivers two code points and then fails with a code other than the end.
class FailingIter final : public MIter<int> {
public:
    Result Next(int& codePoint) override {
        // The count is not advanced on failure, so further calls keep failing in the same way.
        if (m_count == 2) {
            codePoint = -1;
            return Result::Corrupt;
        }
        // Yields 'a', then 'b'.
        codePoint = 'a' + m_count++;
        return Result::Success;
    }
    // Steps back over nothing: m_count stays as it is.
    void Back() override {}

private:
    int m_count = 0;
};

} // namespace

TEST(ReplaceFromIterator, ErrorStopsWithoutWritingTheLastBatch) {
    FailingIter iter;
    String text(u"xyz");
    // 'a' and 'b' were delivered before the failure but sat in a batch not yet written, so even
    // the 'y' in the range to be replaced stays.
    EXPECT_EQ(text.ReplaceFromIterator(1, 2, iter).Code(), Result::Corrupt);
    EXPECT_EQ(std::u16string(text.View()), u"xyz");
}

TEST(SetCase, UpperLowerAndTitle) {
    // LowerUnlessFirst keeps a word small except at the start of the text, and Unchanged keeps its
    // spelling. A word not listed is capitalized, which is why "to" becomes "To" in the table.
    TitleCaseExceptions exceptions;
    exceptions.words.emplace(String(u"of"), TitleCaseExceptions::LowerUnlessFirst);
    exceptions.words.emplace(String(u"the"), TitleCaseExceptions::LowerUnlessFirst);
    exceptions.words.emplace(String(u"USA"), TitleCaseExceptions::Unchanged);
    struct Case {
        const char16_t* text;
        LetterCase letterCase;
        bool withExceptions;
        const char16_t* expected;
    };
    // ß grows to SS, so upper case can lengthen the text. The signs × and ÷ sit among the Latin-1
    // letters, 0x20 apart, and a plain offset would turn one into the other. Title case starts a
    // new capital after either apostrophe, and U+01C6 becomes U+01C5, the digraph with only its
    // first letter large.
    const Case cases[] = {
        {u"straße", LetterCase::Upper, false, u"STRASSE"},
        {u"a÷b", LetterCase::Upper, false, u"A÷B"},
        {u"A×B", LetterCase::Lower, false, u"a×b"},
        {u"ÀÉÎ ŁÓDŹ", LetterCase::Lower, false, u"àéî łódź"},
        {u"łódź straße", LetterCase::Upper, false, u"ŁÓDŹ STRASSE"},
        {u"\u0430\u0431\u0432", LetterCase::Upper, false, u"\u0410\u0411\u0412"},
        {u"o'neill of the glen", LetterCase::Title, true, u"O'Neill of the Glen"},
        {u"the glen", LetterCase::Title, true, u"The Glen"},
        {u"trip to the USA", LetterCase::Title, true, u"Trip To the USA"},
        {u"MAIN STREET", LetterCase::Title, false, u"Main Street"},
        {u"d\u2019arcy", LetterCase::Title, false, u"D\u2019Arcy"},
        {u"\u01C6emal", LetterCase::Title, false, u"\u01C5emal"},
        {u"unchanged", LetterCase::None, false, u"unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(String(c.text)));
        String text(c.text);
        text.SetCase(c.letterCase, c.withExceptions ? &exceptions : nullptr);
        EXPECT_EQ(Utf8(text), Utf8(String(c.expected)));
    }
}

TEST(SetCase, CapitalizeFirst) {
    String word(u"élan");
    word.CapitalizeFirst();
    EXPECT_EQ(Utf8(word), "Élan");
    // Unlike upper case for a whole text, capitalizing the first letter leaves ß alone and does
    // not turn it into SS.
    String sharp(u"ß");
    sharp.CapitalizeFirst();
    EXPECT_EQ(Utf8(sharp), "ß");
    String digraph(u"\u01C6");
    digraph.CapitalizeFirst();
    EXPECT_EQ(digraph[0], 0x01C5);
}

TEST(Integers, BasesSignsAndUnitsUsed) {
    struct Case {
        const char16_t* text;
        int base;
        int64_t value;
        size_t used;
    };
    // Neither a plus sign nor leading white space is accepted. A lone minus counts as one unit
    // used although no digit follows. Parsing stops at the first digit outside the base: "778" in
    // base 8 uses "77", which is 7 * 8 + 7 = 63. The last value is 2^32 + 1 and keeps only its low
    // 32 bits.
    const Case cases[] = {
        {u"-12ab", 10, -12, 3}, {u"-12ab", 16, -0x12AB, 5}, {u"-", 10, 0, 1},  {u"", 10, 0, 0},
        {u"x1", 10, 0, 0},      {u"+5", 10, 0, 0},          {u" 5", 10, 0, 0}, {u"777", 8, 511, 3},
        {u"778", 8, 63, 2},     {u"4294967297", 10, 1, 10}, // wraps in 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(String(c.text)));
        size_t used = 99;
        EXPECT_EQ(String(c.text).ToInt32(&used, c.base), int32_t(c.value));
        EXPECT_EQ(used, c.used);
    }
    // Negative text gives 0 and does not wrap to 4294967295.
    EXPECT_EQ(String(u"-1").ToUint32(), 0u);
    EXPECT_EQ(String(u"4294967295").ToUint32(), 4294967295u);
    // The magnitude 2^63 is one more than int64_t can hold as a positive number, so this value
    // tests the sign handling at the limit.
    EXPECT_EQ(String(u"-9223372036854775808").ToInt64(), INT64_MIN);
    EXPECT_EQ(String(u"FFFFFFFF").ToInt32(nullptr, 16), -1);
}

TEST(ParseNumberToDouble, MantissaExponentAndEnd) {
    struct Case {
        const char16_t* text;
        double value;
        size_t end;
    };
    // An exponent counts only if a digit follows it: "1e", "1ex" and "1e+" all end after the 1.
    // Leading white space is skipped and included in the end, so "  -12.5e2" ends at 9. The
    // expected value of the 20-digit row has only 18 digits; the missing 90 is small beside the
    // 2048 between neighbouring doubles of that size.
    const Case cases[] = {
        {u"  -12.5e2xyz", -1250, 9},
        {u"1e", 1, 1},
        {u"1ex", 1, 1},
        {u"1e+", 1, 1},
        {u"abc", 0, 0},
        {u".5", 0.5, 2},
        {u"1.2.3", 1.2, 3},
        {u"12345678901234567890", 123456789012345678e2, 20},
        // Zeros before the first other digit are no significant digits.
        {u"0.000000000000000000001234", 1.234e-21, 26},
        {u"0.000123456789012345678901", 1.23456789012345678e-4, 26},
        {u"+7", 7, 2},
        {u"\t\n3.25E-2", 0.0325, 9},
        {u"1e308", 1e308, 5},
        {u"123456789.123456789", 123456789.123456789, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(String(c.text)));
        const String text(c.text);
        // Starting at 99 shows that the parser sets the end even when it finds no number.
        size_t end = 99;
        const double value = ParseNumberToDouble(text.Data(), text.Length(), &end);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(end, c.end);
    }
    // Library calls do not reset errno to zero, so a leftover ERANGE would make the check below
    // pass for nothing.
    errno = 0;
    const String huge(u"1e600");
    EXPECT_TRUE(std::isinf(ParseNumberToDouble(huge.Data(), huge.Length())));
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    // The exponent has 23 digits, too many for a 64-bit integer, so it must be capped while it is
    // being read.
    const String endless(u"1e99999999999999999999999");
    EXPECT_TRUE(std::isinf(ParseNumberToDouble(endless.Data(), endless.Length())));
    EXPECT_EQ(errno, ERANGE);
    // The minus sign survives although no number follows it, which only signbit can tell from
    // plain zero.
    EXPECT_TRUE(std::signbit(String(u"-x").ToDouble()));
}

// The C library's printf writes doubles correctly rounded; 17 significant
// digits name each double alone, so each must read back as itself. Scaling the
// digits by binary powers of ten read about a quarter of them one bit off.
TEST(ParseNumberToDouble, SeventeenDigitDoublesReadBackExactly) {
    struct Case {
        const char* name;
        double value;
    };
    // The limits are the hard rows: the largest double must not round up to infinity, and
    // subnormals have fewer significant bits, so rounding must happen at a different place.
    const Case cases[] = {
        {"a turn angle", -121.13131380516671},
        {"a route distance in metres", 1848.4211680474587},
        {"a latitude", 51.507200000000005},
        {"a large mantissa", 10928588.983213553},
        {"a small exponent", -7.5719685560558675e-74},
        {"a large exponent", 1.4186613525849614e+134},
        {"the largest double", std::numeric_limits<double>::max()},
        {"the smallest normal double", std::numeric_limits<double>::min()},
        {"a subnormal double", 9.9998886718268301e-321},
        {"the smallest subnormal double", std::numeric_limits<double>::denorm_min()},
    };
    // The text the double is written as, empty when it reads back exactly.
    const auto misread = [](double value) -> std::string {
        // The longest output has 24 characters: sign, 17 digits, point and an exponent such as
        // e-308. With the closing zero it fits.
        char written[32];
        std::snprintf(written, sizeof written, "%.17g", value);
        const String text(written);
        size_t end = 0;
        const double read = ParseNumberToDouble(text.Data(), text.Length(), &end);
        // Comparing the bytes also tells -0.0 from 0.0, which == would call equal.
        if (end == text.Length() && std::memcmp(&read, &value, sizeof read) == 0)
            return {};
        return written;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(misread(c.value), "");
        EXPECT_EQ(misread(-c.value), "");
    }
    // Every bit pattern of a finite double is as likely as any other, so all
    // exponents, subnormals included, come up.
    std::mt19937_64 random(78);
    int misreadCount = 0;
    std::string first;
    for (int i = 0; i < 100000; ++i) {
        const uint64_t bits = random();
        double value = 0;
        // Copying the bytes reinterprets the bits without breaking the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        // Patterns with all exponent bits set are infinities or NaN and are skipped. That is one
        // in 2048, about 49 of the 100000 rounds.
        const std::string text = std::isfinite(value) ? misread(value) : "";
        // The counter moves only for a misread value, and only the first such text is kept for the
        // message.
        if (!text.empty() && misreadCount++ == 0)
            first = text;
    }
    EXPECT_EQ(misreadCount, 0) << "the first: " << first;
}

TEST(ParseNumberToDouble, ExponentsBeyondTheDoubleRange) {
    // 10^E is already infinite from E = 309, below the cap of 511, so each row
    // also goes through ToDouble and ToDistance, which parse the same way.
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        const char16_t* text;
        double value;
        bool outOfRange; // errno is ERANGE afterwards
    };
    // errno reports an exponent past the cap, not the size of the result. "1e400" is infinite yet
    // leaves errno alone, while "0e600" is zero and still sets it. A zero mantissa must stay zero,
    // because multiplying it by an infinite power of ten would give NaN.
    const Case cases[] = {
        {"zero with an exponent past the double range", u"0e400", 0, false},
        {"negative zero keeps its sign", u"-0e400", -0.0, false},
        {"zero with an exponent past the cap", u"0e600", 0, true},
        {"zero with many digits and an endless exponent", u"0.000e99999999999999999999", 0, true},
        {"zero with a negative exponent past the cap", u"0e-600", 0, true},
        {"overflow below the cap", u"1e400", Infinity, false},
        {"overflow past the cap", u"1e600", Infinity, true},
        {"negative overflow", u"-2.5e600", -Infinity, true},
        {"underflow past the cap", u"1e-600", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const String text(c.text);
        errno = 0;
        size_t end = 99;
        const double value = ParseNumberToDouble(text.Data(), text.Length(), &end);
        EXPECT_EQ(errno == ERANGE, c.outOfRange);
        EXPECT_EQ(value, c.value);
        // EXPECT_EQ takes -0.0 and 0.0 for equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        EXPECT_EQ(end, text.Length());
        size_t used = 99;
        EXPECT_EQ(text.ToDouble(&used), c.value);
        EXPECT_EQ(used, text.Length());
        used = 99;
        // A number without a unit counts as metres, so the distance equals the plain value.
        EXPECT_EQ(text.ToDistance(&used), c.value);
        EXPECT_EQ(used, text.Length());
    }
}

TEST(ToDistance, UnitsAndSums) {
    struct Case {
        const char16_t* text;
        double metres;
        size_t used;
    };
    // Feet and inches add up: 6 * 0.3048 + 2 * 0.0254 = 1.8796. An unknown unit right after the
    // first number gives 0 and nothing used, but a later part that cannot be added leaves the
    // earlier sum standing: "3 m 20 cm" gives 3 metres and 3 units used. An underscore may stand
    // between number and unit.
    const Case cases[] = {
        {u"2.5km", 2500, 5},    {u"1 km 200 m", 1200, 10}, {u"6'2\"", 1.8796, 4},
        {u"10 furlongs", 0, 0}, {u"3 m 20 cm", 3, 3},      {u"12", 12, 2},
        {u"1_mi", 1609.344, 4}, {u"2 nmi", 3704, 5},       {u"", 0, 0},
        {u"5 KM", 0, 0}, // unit words are case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(String(c.text)));
        size_t used = 99;
        EXPECT_NEAR(String(c.text).ToDistance(&used), c.metres, 1e-9);
        EXPECT_EQ(used, c.used);
    }
}

TEST(ToDistance, NeverSumsToNaN) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Adding infinities of opposite sign gives NaN, so the part that would do so is left out and
    // parsing stops before it. In the first row 7 units are used, the six of "-1e999" and the
    // space. A finite part after an infinity is harmless, and the third row is read to its end.
    const struct {
        const char* name;
        const char16_t* text;
        double metres;
        size_t used;
    } cases[] = {
        {"opposed infinities: the second ends the parse", u"-1e999 1e999", -infinity, 7},
        {"opposed infinities in feet and metres", u"1e999' -1e999 m", infinity, 6},
        {"an infinity and a number", u"1e999 km 5 m", infinity, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t used = 99;
        // NaN is unequal to any value, itself included, so this check would catch it.
        EXPECT_EQ(String(c.text).ToDistance(&used), c.metres);
        EXPECT_EQ(used, c.used);
    }
}

TEST(TextUtilities, PercentEncodeFileNamesAndFields) {
    // The underscore is encoded as well, although '-', '.' and '~' stay as they are. Text outside
    // ASCII is encoded byte by byte from its UTF-8 form.
    EXPECT_EQ(PercentEncode(String(u"a b_c")), "a%20b%5Fc");
    EXPECT_EQ(PercentEncode(String(u"é")), "%C3%A9");
    EXPECT_EQ(PercentEncode(String(u"A-z.0~")), "A-z.0~");

    // A dot in a directory name starts no extension, and neither does the leading dot of a hidden
    // file. Only the last dot of the file name counts, and both slash and backslash end a
    // directory.
    EXPECT_EQ(Utf8(String(u"dir.old/file").Extension()), "");
    EXPECT_EQ(Utf8(String(u"map.xml").Extension()), ".xml");
    EXPECT_EQ(Utf8(String(u".hidden").Extension()), "");
    EXPECT_EQ(Utf8(String(u"a.tar.gz").Extension()), ".gz");
    EXPECT_EQ(Utf8(String(u"C:\\maps\\x.map").FileName()), "x.map");
    EXPECT_EQ(Utf8(String(u"plain").FileName()), "plain");
    EXPECT_EQ(Utf8(String(u"dir/").FileName()), "");

    // Spaces around a field are trimmed, and an index past the last field gives empty text. When
    // separators are passed, each character in them separates.
    const String list(u"a, b ,c");
    EXPECT_EQ(Utf8(list.Field(0)), "a");
    EXPECT_EQ(Utf8(list.Field(1)), "b");
    EXPECT_EQ(Utf8(list.Field(2)), "c");
    EXPECT_EQ(Utf8(list.Field(3)), "");
    EXPECT_EQ(Utf8(list.Field(100)), "");
    EXPECT_EQ(Utf8(String(u"x;y|z").Field(2, u";|")), "z");
}

TEST(TextUtilities, AppendCommaSeparated) {
    String text;
    int count = 0;
    AppendCommaSeparated(text, String(), String(u"one"), count, 3);
    // An empty value is skipped along with its key and does not use up one of the three places.
    AppendCommaSeparated(text, String(u"k"), String(u""), count, 3);
    AppendCommaSeparated(text, String(u"k"), String(u"two"), count, 3);
    AppendCommaSeparated(text, String(), String(u"three"), count, 3);
    // The count has reached the limit of 3, so this value is dropped and the count stays.
    AppendCommaSeparated(text, String(), String(u"four"), count, 3);
    EXPECT_EQ(Utf8(text), "one, k=two, three");
    EXPECT_EQ(count, 3);
}

TEST(LineBreaks, LatinAndIdeographic) {
    const String latin(u"ab cd");
    // The break lies before the space, at 2. Searching from 3 finds no other and returns the end
    // of the text, while a start past the end gives NotFound.
    EXPECT_EQ(latin.NextLineBreak(0), 2u);
    EXPECT_EQ(latin.NextLineBreak(3), 5u); // not after the space
    EXPECT_EQ(latin.PreviousLineBreak(4), 2u);
    EXPECT_EQ(latin.PreviousLineBreak(1), NotFound);
    EXPECT_EQ(latin.NextLineBreak(6), NotFound);

    const String hyphen(u"north-east");
    // The hyphen stays on the first line, so the break comes after it, at 6.
    EXPECT_EQ(hyphen.NextLineBreak(1), 6u);

    const String han(u"\u5317\u4EAC\u3002\u5E02");
    // The start position itself may be the answer.
    EXPECT_EQ(han.NextLineBreak(1), 1u); // between two ideographs
    EXPECT_EQ(han.NextLineBreak(2), 4u); // none before the full stop U+3002 (nor after it)
    const String bracket(u"\u5317\u300C\u4EAC\u300D\u5E02");
    EXPECT_EQ(bracket.NextLineBreak(1), 1u);
    EXPECT_EQ(bracket.NextLineBreak(2), 5u); // none after an opening or before a closing bracket
    const String lines(u"a\nb");
    // The newline belongs to the line it ends, so the break is after it, at 2.
    EXPECT_EQ(lines.NextLineBreak(1), 2u);
}

TEST(ReadFourDoubles, BigEndianInOrder) {
    // 1.0, -2.0, 0.5 and 1024.0 as big-endian IEEE doubles.
    const uint8_t bytes[] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0, 0, 0, 0, 0, 0,
                             0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 0x40, 0x90, 0, 0, 0, 0, 0, 0};
    MemoryInputStream stream(bytes, sizeof bytes);
    const FourDoubles values = ReadFourDoubles(stream);
    EXPECT_EQ(values.values[0], 1.0);
    EXPECT_EQ(values.values[1], -2.0);
    EXPECT_EQ(values.values[2], 0.5);
    EXPECT_EQ(values.values[3], 1024.0);

    // Four bytes do not complete even the first double, so reading must end in an exception and
    // not in partly filled values.
    MemoryInputStream shortStream(bytes, 4);
    try {
        ReadFourDoubles(shortStream);
        // Reached only if nothing was thrown; without it the test would pass silently.
        FAIL() << "a short stream must throw";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::EndOfData);
    }
}
