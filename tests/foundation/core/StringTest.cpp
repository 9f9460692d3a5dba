/*
 * Pins the behaviour of the UTF-16 string types: the growing String, the fixed-capacity TextBuffer
 * and the read-only Text. The tests cover how capacity follows length, edits whose source lies in
 * the string being edited, cutting at a fixed capacity, and lengths that mean "up to the zero" or
 * can't be allocated. The rest fixes the exact rules of UTF-8 conversion, trimming, slicing and
 * comparison.
 */
#include "foundation/core/String.h"

#include "foundation/core/Result.h"

#include <new>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

TEST(String, CapacityFollowsLengthUpAndDown) {
    struct Case {
        size_t length;
        size_t capacity;
    };
    // Capacity is 32 at the least and otherwise the next power of two, so 33 gives 64 and 65 gives
    // 128. It falls again as well: from 100 units down to 40 it goes from 128 to 64.
    const Case cases[] = {{32, 32}, {33, 64}, {64, 64}, {65, 128}, {100, 128}, {40, 64}, {32, 32}, {3, 32}};
    String s;
    for (size_t i = 0; i < 100; ++i)
        s.AppendChar(char16_t(u'A' + i % 26));
    String reference = s;
    size_t valid = s.Length();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        s.SetLength(c.length);
        // The minimum runs over all steps so far: after the first case only 32 units are still
        // known, even when the length grows back to 100.
        valid = std::min(valid, c.length); // units added by growing are undefined
        EXPECT_EQ(s.MaxLength(), c.capacity);
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(s.First(valid).View(), reference.First(valid).View());
    }
}

TEST(String, SetAndAppendFromItself) {
    String s(u"0123456789");
    // Source and destination overlap, so the units have to be moved in an order that doesn't
    // overwrite what is still to be read.
    s.Set(s.Data() + 3, 4);
    EXPECT_EQ(s.View(), u"3456");
    s.Append(s);
    EXPECT_EQ(s.View(), u"34563456");
    String big(u"abcdefghijklmnopqrstuvwxyz0123456789");
    // 36 units fit a capacity of 64, but 72 need 128, so the old block must stay readable until
    // its units are copied.
    big.Append(big); // crosses into a new heap block while reading itself
    EXPECT_EQ(big.ToUtf8(), "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789");
}

TEST(String, MoveTakesOverStorage) {
    String heap(std::u16string(100, u'x'));
    const char16_t* block = heap.Data();
    String moved(std::move(heap));
    // 100 units exceed the 32 of an empty string, so the move hands over the block itself and the
    // source falls back to an empty string of capacity 32.
    EXPECT_EQ(moved.Data(), block);
    EXPECT_EQ(heap.Length(), 0u);
    EXPECT_EQ(heap.MaxLength(), 32u);
    String small(u"abc");
    moved = std::move(small);
    EXPECT_EQ(moved.View(), u"abc");
    // Taking over a short string also gives up the capacity that the 100 units needed.
    EXPECT_EQ(moved.MaxLength(), 32u);
}

TEST(String, Replace) {
    struct Case {
        size_t start, end;
        const char16_t* expected;
    };
    const Case cases[] = {
        {2, 4, u"abXYZef"},     // ordinary replacement
        {4, 2, u"abcdXYZef"},   // end before start: insertion at start
        {10, 12, u"abcdefXYZ"}, // start past the end: appended
        {0, 6, u"XYZ"},         // shrink
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        String s(u"abcdef");
        s.Replace(c.start, c.end, u"XYZ");
        EXPECT_EQ(s.View(), c.expected);
    }
    String self(u"abcdef");
    // The source "cde" lies in the part that shifts when one unit becomes three; the result is
    // "cde" followed by the untouched "bcdef".
    self.Replace(0, 1, self.Data() + 2, 3);
    EXPECT_EQ(self.View(), u"cdebcdef");
}

TEST(TextBuffer, KeepsWhatFits) {
    TextBuffer<8> b;
    b.Set(u"abcdefg");
    // Replacing one of 7 units by three would make 9. The 6 units kept leave room for 2, so the
    // inserted text is cut to "12" and the tail "cdefg" survives whole.
    b.Replace(1, 2, u"123");
    EXPECT_EQ(b.View(), u"a12cdefg");
    b.AppendChar(u'z');
    EXPECT_EQ(b.View(), u"a12cdefg");
    b.Set(u"0123456789ABCDEF");
    EXPECT_EQ(b.View(), u"01234567");
    TextBuffer<11> eleven;
    eleven.Set("hello, world");
    EXPECT_EQ(eleven.Length(), 11u);
}

TEST(TextBuffer, AppendKeepsTheFirstUnitsThatFit) {
    TextBuffer<8> b;
    b.Set(u"abcde");
    b.Append(String(u"XYZW"));
    EXPECT_EQ(b.View(), u"abcdeXYZ");
    b.Set(u"abcde");
    // 5 units are held and 3 more fit, so only "abc" of its own text is added.
    b.Append(b); // from itself, cut at the capacity
    EXPECT_EQ(b.View(), u"abcdeabc");
    // On a full buffer the two bytes of one character add nothing.
    b.Append(std::string_view("\xC3\xA9"));
    EXPECT_EQ(b.View(), u"abcdeabc");
}

TEST(String, LengthOfAllBitsMeansUpToTheZero) {
    const char16_t units[] = u"ab\0cd";
    struct Case {
        const char* name;
        std::u16string actual;
    };
    String replaced(u"xyz");
    replaced.Replace(1, 2, units, UntilZero);
    String set;
    set.Set(units, size_t(-1));
    String appended(u">");
    appended.Append(units, UntilZero);
    const Case cases[] = {
        {"String from units", std::u16string(String(units, UntilZero).View())},
        {"String from UTF-8", std::u16string(String("ab\0cd", UntilZero).View())},
        {"Text", std::u16string(Text(units, UntilZero).View())},
        {"Set", std::u16string(set.View())},
        {"Replace", std::u16string(replaced.View())},
        {"Append", std::u16string(appended.View())},
    };
    // Matched to the cases by index, so both arrays must keep the same order.
    const std::u16string expected[] = {u"ab", u"ab", u"ab", u"ab", u"xabz", u">ab"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].actual, expected[i]);
    }
}

// A length read from a file can be anything: it must fail like an allocation,
// which the API turns into Result::NoMemory, and leave the string as it was.
TEST(String, HostileLengthIsRefusedAsOutOfMemory) {
    // None of these has a capacity that can be allocated. Above 2^63 no power of two fits in 64
    // bits, and 2^62 + 1 rounds up to 2^63 units, which at two bytes each makes 2^64 bytes.
    const size_t lengths[] = {size_t(-1), size_t(-2), (size_t(1) << 63) + 1, (size_t(1) << 62) + 1};
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        String s(u"abc");
        EXPECT_EQ(ResultOf([&] { s.SetLength(length); }), Result::NoMemory);
        EXPECT_EQ(s.View(), u"abc");
        EXPECT_EQ(s.MaxLength(), 32u);
    }
}

TEST(String, Utf8Decoding) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    // Continuation bytes are masked to six bits without a check of their top bits: C3 41 gives (3
    // << 6) | 1 = 0xC1. A sequence cut short keeps the bits it has: E2 82 gives (2 << 6) | 2 =
    // 0x82.
    const Case cases[] = {
        {"ends inside a sequence", "\x41\xE2\x82", u"A\u0082"},
        {"above U+10FFFF dropped", "\xF4\x90\x80\x80", u""},
        {"astral pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"overlong accepted", "\xC0\xAF", u"/"},
        {"unchecked continuation", "\xC3\x41", std::u16string(1, char16_t(0xC1))},
        {"zero byte inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String s(c.bytes);
        EXPECT_EQ(s.View(), c.expected);
    }
    TUtf16Buffer partial("\x41\xE2\x82");
    // The string keeps what was decoded, while the buffer also reports that the input ended early.
    EXPECT_EQ(partial.Error(), Result::EndOfData);
}

TEST(String, Utf8Encoding) {
    // A surrogate without its partner is written as three bytes of its own, not replaced or
    // dropped; a proper pair becomes one four-byte sequence.
    EXPECT_EQ(String(u"\xD800").ToUtf8(), "\xED\xA0\x80");
    EXPECT_EQ(String(u"\xD83D\xDE00").ToUtf8(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(String(u"h\u00E9\u20AC").ToUtf8(), "h\xC3\xA9\xE2\x82\xAC");
    std::string long8(500, 'q');
    EXPECT_EQ(String(long8).ToUtf8(), long8);
}

TEST(String, Views) {
    String s(u" \t\r\n");
    EXPECT_EQ(s.Trimmed().Length(), 0u);
    // The no-break space and the form feed don't count as white space here.
    EXPECT_EQ(String(u"\u00A0x\f").Trimmed().Length(), 3u);
    EXPECT_EQ(String(u"  ab c ").Trimmed().View(), u"ab c");
    String abc(u"abcdef");
    // An empty slice has a null data pointer, so callers must go by its length. Counts past the
    // end are cut to what is there.
    EXPECT_EQ(abc.First(0).Data(), nullptr);
    EXPECT_EQ(abc.Last(0).Data(), nullptr);
    EXPECT_EQ(abc.First(2).View(), u"ab");
    EXPECT_EQ(abc.Last(10).View(), u"abcdef");
    EXPECT_EQ(abc.Mid(4, 10).View(), u"ef");
    EXPECT_EQ(abc.Mid(9, 1).Length(), 0u);
}

TEST(String, EqualityAndOrdering) {
    // The narrow text is compared byte by byte with the units, not decoded as UTF-8: 0xE9 equals
    // U+00E9.
    EXPECT_TRUE(String(u"\u00E9").Equals("\xE9"));
    EXPECT_FALSE(String(u"ab").Equals("a"));
    EXPECT_TRUE(String(u"ab").LessThan(String(u"abc")));
    EXPECT_TRUE(String(u"B").LessThan(String(u"a")));
    EXPECT_FALSE(String(u"a").LessThan(String(u"a")));
    EXPECT_TRUE(String(u"\xFFFF").LessThan(String(u"\xFFFF\x0001")));
    // Units compare as unsigned numbers; as a signed 16-bit value 0xFFFF would be -1 and sort
    // before 'a'.
    EXPECT_FALSE(String(u"\xFFFF").LessThan(String(u"a")));
}

TEST(Text, MutatorsDoNothing) {
    const char16_t units[] = u"fixed";
    Text t(units);
    t.Set(u"other");
    t.Append(String(u"x"));
    t.AppendChar(u'y');
    t.Replace(0, 1, u"z");
    t.Clear();
    EXPECT_EQ(t.View(), u"fixed");
    // Null tells a caller that there is nothing to write into.
    EXPECT_EQ(t.WritableData(), nullptr);
}

} // namespace
} // namespace ZandrivelCore
