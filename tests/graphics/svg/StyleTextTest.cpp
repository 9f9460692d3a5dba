/*
 * Checks how style text and attribute lists become font and label box settings. SplitStyleText
 * cuts the text into a flat list of names and values; the other tests go through the calls that
 * apply such properties to a FontSpec or a TBoxStyle. Lengths in them follow the TLengthParam
 * passed in. The tests separate two kinds of odd input: unknown names and keywords are passed
 * over, while text that can't be split or measured throws Result::Corrupt.
 */
#include "graphics/svg/StyleText.h"

#include "foundation/core/Result.h"
#include "graphics/svg/LengthParam.h"
#include "graphics/text/FontSpec.h"
#include "support/SvgTestSupport.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// UTF-8 strings can be compared with the plain literals of the table.
std::vector<std::string> Narrow(const std::vector<Text>& texts) {
    std::vector<std::string> narrow;
    for (const Text& text : texts)
        narrow.push_back(text.ToUtf8());
    return narrow;
}

// Names and values alternate in the result, name first, so its length is even. A colon in first
// place is refused, but a space before it makes a name that is trimmed to empty and kept. One
// final semicolon is allowed; what follows it, even a space, has to be a full pair.
TEST(SvgStyleText, SplitsIntoTrimmedPairs) {
    const struct Case {
        const char* name;
        const char16_t* text;
        std::vector<std::string> expected;
        uint32_t code;
    } cases[] = {
        {"pairs with spaces and a final semicolon", u"fill:red; stroke : blue ;", {"fill", "red", "stroke", "blue"}, 0},
        {"one pair", u"a:b", {"a", "b"}, 0},
        {"tabs and line breaks are trimmed", u"\ta\r\n:\nb c\t", {"a", "b c"}, 0},
        {"empty text", u"", {}, 0},
        {"empty name stays", u" : x", {"", "x"}, 0},
        {"name without colon", u"fill", {}, Result::Corrupt},
        {"name and colon without a value", u"fill:", {}, Result::Corrupt},
        {"empty value before a semicolon", u"fill:;", {}, Result::Corrupt},
        {"colon first", u":red", {}, Result::Corrupt},
        {"two pairs without a semicolon", u"fill:red stroke:blue", {}, Result::Corrupt},
        {"two semicolons", u"a:b;;c:d", {}, Result::Corrupt},
        {"white space after the last semicolon is a name", u"a:b; ", {}, Result::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Text> pairs;
        EXPECT_EQ(ResultOf([&] { pairs = SplitStyleText(Text(c.text)); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(Narrow(pairs), c.expected);
        }
    }
}

TEST(SvgFontProperties, StyleTextChangesTheFontDescription) {
    const TLengthParam param;
    const struct Case {
        const char* name;
        const char16_t* text;
        // Flags set beforehand show which ones a property clears: sans-serif drops Serif but
        // leaves Bold.
        uint32_t startStyle;
        uint32_t style;
        std::string family;
        double size;
        double stretch; // the glyph transform's a
        // 0 is the untouched colour; #ff0000 has no alpha digits and comes out fully opaque.
        uint32_t color;
    } cases[] = {
        {"serif sets its flag", u"font-family:serif", 0, FontStyleSerif, "Start", 12, 1, 0},
        {"sans-serif clears it and keeps the name", u"font-family:sans-serif", FontStyleSerif | FontStyleBold,
         FontStyleBold, "Start", 12, 1, 0},
        {"cursive", u"font-family:cursive", 0, 8, "Start", 12, 1, 0},
        {"fantasy", u"font-family:fantasy", 0, 16, "Start", 12, 1, 0},
        {"monospace", u"font-family:monospace", 0, 32, "Start", 12, 1, 0},
        {"other family replaces the name and keeps the flags", u"font-family:DejaVu Sans", FontStyleSerif,
         FontStyleSerif, "DejaVu Sans", 12, 1, 0},
        {"italic", u"font-style:italic", 0, FontStyleItalic, "Start", 12, 1, 0},
        {"oblique", u"font-style:oblique", 0, FontStyleItalic, "Start", 12, 1, 0},
        {"normal style", u"font-style:normal", FontStyleItalic | FontStyleBold, FontStyleBold, "Start", 12, 1, 0},
        {"unknown style ignored", u"font-style:slanted", FontStyleItalic, FontStyleItalic, "Start", 12, 1, 0},
        {"bold", u"font-weight:bold", 0, FontStyleBold, "Start", 12, 1, 0},
        {"normal weight", u"font-weight:normal", FontStyleBold, 0, "Start", 12, 1, 0},
        {"numeric weight ignored", u"font-weight:700", 0, 0, "Start", 12, 1, 0},
        {"size", u"font-size:20", 0, 0, "Start", 20, 1, 0},
        {"size in ems", u"font-size:2em", 0, 0, "Start", 32, 1, 0},
        {"size below 1", u"font-size:0.5", 0, 0, "Start", 1, 1, 0},
        {"size above 10000", u"font-size:20000", 0, 0, "Start", 10000, 1, 0},
        {"size 0 is ignored", u"font-size:0", 0, 0, "Start", 12, 1, 0},
        {"normal stretch", u"font-stretch:normal", 0, 0, "Start", 12, 1, 0},
        {"condensed", u"font-stretch:condensed", 0, 0, "Start", 12, 4.0 / 6, 0},
        {"ultra-expanded", u"font-stretch:ultra-expanded", 0, 0, "Start", 12, 2, 0},
        {"unknown stretch is normal", u"font-stretch:wide", 0, 0, "Start", 12, 1, 0},
        {"stretch applies after the size, in either order", u"font-stretch:condensed;font-size:20", 0, 0, "Start", 20,
         4.0 / 6, 0},
        {"text colour", u"text-color:#ff0000", 0, 0, "Start", 12, 1, 0xFF0000FF},
        {"unknown names ignored", u"fill:red;stroke-width:3", 0, 0, "Start", 12, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new font for each row: the values 12, 1 and 0 in rows that set no size, stretch or
        // colour are its defaults.
        FontSpec font;
        font.style = c.startStyle;
        // A marker name, so that a row can tell a replaced family from one left alone.
        font.name = String("Start");
        ParseStyleText(font, Text(c.text), param);
        EXPECT_EQ(font.style, c.style);
        EXPECT_EQ(font.name.ToUtf8(), c.family);
        EXPECT_DOUBLE_EQ(font.size, c.size);
        // Condensed scales the glyphs to 4/6 of their width. Since reading a size resets this
        // transform, the stretch has to be applied last to survive font-size in either order.
        EXPECT_DOUBLE_EQ(font.transform.a, c.stretch);
        EXPECT_EQ(font.color, c.color);
    }
}

// The scale of 3 set here must be gone after a size is read, or the glyphs would be enlarged on
// top of the new size.
TEST(SvgFontProperties, SizeResetsTheGlyphTransformBeforeTheStretch) {
    FontSpec font;
    font.transform = AffineTransform(3, 0, 0, 3, 0, 0);
    ParseStyleText(font, Text(u"font-size:10"), TLengthParam());
    EXPECT_EQ(font.transform, AffineTransform());
    font.transform = AffineTransform(3, 0, 0, 3, 0, 0);
    ParseStyleText(font, Text(u"font-style:italic"), TLengthParam());
    EXPECT_EQ(font.transform, AffineTransform(3, 0, 0, 3, 0, 0)) << "no size read, the transform stays";
}

TEST(SvgFontProperties, PercentagesFollowTheParameters) {
    TLengthParam param;
    FontSpec font;
    EXPECT_EQ(ResultOf([&] { ParseStyleText(font, Text(u"font-size:50%"), param); }), Result::Corrupt);
    param.percentagesAccepted = true;
    // 50% of 12 gives the 6 expected below.
    param.percentageBase = 12;
    ParseStyleText(font, Text(u"font-size:50%"), param);
    EXPECT_DOUBLE_EQ(font.size, 6);
    EXPECT_EQ(ResultOf([&] { ParseStyleText(font, Text(u"font-size:12xy"), param); }), Result::Corrupt);
    EXPECT_EQ(ResultOf([&] { ParseStyleText(font, Text(u"font-size"), param); }), Result::Corrupt);
}

// The list takes effect in order, and a style attribute counts at its own place in it, so its
// parts mix with the plain attributes. The name x, which is no font property, is passed over.
TEST(SvgFontProperties, AttributesAndTheirStyleTexts) {
    const TAttributeList attributes{{u"font-weight", u"bold"},
                                    {u"x", u"10"},
                                    {u"style", u"font-style:italic;font-size:20;fill:red"},
                                    {u"font-family", u"serif"}};
    FontSpec font;
    ParseStyleAttribute(font, attributes, TLengthParam());
    EXPECT_EQ(font.style, uint32_t(FontStyleBold | FontStyleItalic | FontStyleSerif));
    EXPECT_DOUBLE_EQ(font.size, 20);
    // Had style text priority over attributes, 20 would win here.
    const TAttributeList later{{u"style", u"font-size:20"}, {u"font-size", u"30"}};
    ParseStyleAttribute(font, later, TLengthParam());
    EXPECT_DOUBLE_EQ(font.size, 30) << "the last size in document order wins";
    const TAttributeList broken{{u"style", u"font-size"}};
    EXPECT_EQ(ResultOf([&] { ParseStyleAttribute(font, broken, TLengthParam()); }), Result::Corrupt);
}

TEST(SvgBoxStyle, PropertiesOfALabelBox) {
    TLengthParam param;
    // Applies to points, not to bare numbers: padding 2pt becomes 4 while width 100 stays 100.
    param.pointsFactor = 2;
    TBoxStyle box;
    box.margin = 99;
    ParseBoxStyleText(box,
                      Text(u"width:100; padding:2pt; background-color:#fff; border-color:red; border-width:1.5; "
                           u"border-radius:4; color:blue"),
                      param);
    EXPECT_EQ(box.width, 100);
    EXPECT_EQ(box.padding, 4);
    EXPECT_EQ(box.margin, 0) << "the box is cleared first";
    EXPECT_EQ(box.backgroundColor, Color(0xFFFFFFFF));
    EXPECT_EQ(box.borderColor, Color(0xFF0000FF));
    EXPECT_EQ(box.borderWidth, 1.5);
    EXPECT_EQ(box.borderRadius, 4);
    // A second parse into the same box leaves nothing of the first: width and background fall back
    // to 0.
    ParseBoxStyleText(box, Text(u"margin:3"), param);
    EXPECT_EQ(box.margin, 3);
    EXPECT_EQ(box.width, 0);
    EXPECT_EQ(box.backgroundColor, Color(0));
    // Text without a number reads as 0, but x1 is then taken as its unit, which is unknown and so
    // refused.
    EXPECT_EQ(ResultOf([&] { ParseBoxStyleText(box, Text(u"padding:x1"), param); }), Result::Corrupt);
    EXPECT_EQ(ResultOf([&] { ParseBoxStyleText(box, Text(u"padding 1"), param); }), Result::Corrupt);
}

} // namespace
