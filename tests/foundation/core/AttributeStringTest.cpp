/*
 * Tests strings that pack a label and keyed parts into one run of units, with a zero unit before
 * each part after the label. The label answers to the empty key, and a part is either "key=value"
 * or a bare key. Lookup, positions, changes and iteration are checked on the same layout. The
 * tests write the zeros as '|' and Packed turns them into real ones.
 */
#include "foundation/core/String.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Zero units written as '|' for readability.
std::u16string Packed(std::u16string text) {
    for (char16_t& unit : text) {
        if (unit == u'|')
            unit = 0;
    }
    return text;
}

const std::u16string Sample = Packed(u"Main Street|ref=A1|name:fr=Rue Principale");

TEST(AttributeString, Lookup) {
    struct Case {
        const char16_t* key;
        std::u16string text;
        std::u16string expected;
    };
    // The first "=" ends the key, so "x=a=b" yields "a=b", and of two parts with the same key the
    // first wins. An absent key reads as empty, just like an empty value.
    const Case cases[] = {
        {u"", Sample, u"Main Street"},
        {u"ref", Sample, u"A1"},
        {u"name:fr", Sample, u"Rue Principale"},
        {u"name", Sample, u""}, // only a part with exactly the key counts
        {u"Ref", Sample, u""},  // case-sensitive
        {u"x", Packed(u"|x=a=b"), u"a=b"},
        {u"x", Packed(u"|x=1|x=2"), u"1"},
        {u"", Packed(u"|x=1"), u""},
        {u"k", u"", u""},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.key).ToUtf8() + " in " + String(c.text).ToUtf8());
        String s(c.text);
        EXPECT_EQ(s.Attribute(Text(c.key)).View(), c.expected);
        EXPECT_EQ(s.GetAttribute(Text(c.key)).View(), c.expected);
    }
}

TEST(AttributeString, FindReportsPositions) {
    String s(Sample);
    // "Main Street" fills units 0 to 10 and the zero is unit 11, so the key starts at 12, "=" is
    // at 15 and "A1" runs from 16 up to 18, the end being exclusive.
    MString::AttributePlace ref = s.FindAttribute(Text(u"ref"));
    EXPECT_EQ(ref.keyStart, 12u);
    EXPECT_EQ(ref.valueStart, 16u);
    EXPECT_EQ(ref.partEnd, 18u);
    MString::AttributePlace missing = s.FindAttribute(Text(u"lanes"));
    EXPECT_EQ(missing.keyStart, s.Length());
    EXPECT_EQ(missing.partEnd, s.Length());
    MString::AttributePlace bare = String(Packed(u"x|flag|y=1")).FindAttribute(Text(u"flag"));
    EXPECT_EQ(bare.valueStart, 6u); // no "=": the value starts at the key's end
    EXPECT_EQ(bare.partEnd, 6u);
}

TEST(AttributeString, Set) {
    struct Case {
        const char* name;
        std::u16string text;
        const char16_t* key;
        const char16_t* value;
        std::u16string expected;
    };
    // An empty value removes the part together with its zero. The label is different: its zero
    // stays, since otherwise "ref=A1" would move to the front and be read as the label.
    const Case cases[] = {
        {"replace a value", Sample, u"ref", u"B2", Packed(u"Main Street|ref=B2|name:fr=Rue Principale")},
        {"remove a part", Sample, u"ref", u"", Packed(u"Main Street|name:fr=Rue Principale")},
        {"append a part", Sample, u"lanes", u"2", Sample + Packed(u"|lanes=2")},
        {"replace the label", Sample, u"", u"High Street", Packed(u"High Street|ref=A1|name:fr=Rue Principale")},
        {"insert a missing label", Packed(u"|ref=A1"), u"", u"High Street", Packed(u"High Street|ref=A1")},
        {"remove the label", Sample, u"", u"", Packed(u"|ref=A1|name:fr=Rue Principale")},
        {"remove an absent key", Sample, u"lanes", u"", Sample},
        {"into an empty string", u"", u"ref", u"A1", Packed(u"|ref=A1")},
        {"remove a bare key", Packed(u"x|flag|y=1"), u"flag", u"", Packed(u"x|y=1")},
        // The first part with the key and an empty value is filled in place:
        // a second part behind it could never be read back.
        {"fill an empty value with =", Packed(u"x|ref=|y=1"), u"ref", u"A1", Packed(u"x|ref=A1|y=1")},
        {"fill a bare key", Packed(u"x|ref|y=1"), u"ref", u"A1", Packed(u"x|ref=A1|y=1")},
        {"fill a bare key in a short string", Packed(u"|ab"), u"ab", u"x", Packed(u"|ab=x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String s(c.text);
        s.SetAttribute(Text(c.key), Text(c.value));
        EXPECT_EQ(std::u16string(s.View()), c.expected);
        // Rows that remove something are judged by the whole string alone.
        if (*c.value) {
            EXPECT_EQ(s.Attribute(Text(c.key)).View(), c.value);
        }
    }
}

TEST(AttributeString, SetOnFixedAndReadOnlyStrings) {
    Text readOnly(Sample);
    readOnly.SetAttribute(Text(u"ref"), Text(u"B2"));
    EXPECT_EQ(readOnly.Attribute(Text(u"ref")).View(), u"A1");

    // "label" takes 5 of the 8 units, the zero one more, and "re" the last two, so the part is cut
    // in the middle of its key.
    TextBuffer<8> fixed;
    fixed.Set(u"label");
    fixed.SetAttribute(Text(u"ref"), Text(u"A1")); // keeps what fits
    EXPECT_EQ(std::u16string(fixed.View()), Packed(u"label|re"));
}

TEST(AttributeString, SetFromItsOwnUnits) {
    String s(Packed(u"x|a=hello"));
    // The value comes out of the very string that is about to grow, so SetAttribute must not lose
    // it while it rearranges its units.
    Text value = s.Attribute(Text(u"a"));
    s.SetAttribute(Text(u"b"), value);
    EXPECT_EQ(s.Attribute(Text(u"b")).View(), u"hello");
}

TEST(AttributeString, NextVisitsEveryPart) {
    String s(Packed(u"x|a=1|b"));
    std::vector<std::pair<std::u16string, std::u16string>> parts;
    size_t position = 0;
    Text key, value;
    // The label comes first, under the empty key. The position is the only cursor: it starts at 0
    // and ends at the length.
    while (s.NextAttribute(position, key, value))
        parts.emplace_back(key.View(), value.View());
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {{u"", u"x"}, {u"a", u"1"}, {u"b", u""}};
    EXPECT_EQ(parts, expected);
    EXPECT_EQ(position, s.Length());
    // The string has 7 units; a position far beyond them must end the walk instead of reading
    // there.
    position = 99;
    EXPECT_FALSE(s.NextAttribute(position, key, value));
}

} // namespace
} // namespace ZandrivelCore
