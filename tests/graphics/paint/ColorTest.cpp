/*
 * Checks the arithmetic on packed colours, the table of colour names and the parser of colour
 * text. Results are compared as whole 32-bit words, with alpha in the top byte, then blue, green
 * and red in the lowest. The pieces build on each other: red+blue in the parser test must give the
 * very word that the weighted blend gives for the same pair. Rows run through a loop with a trace,
 * so a failure names its row.
 */
#include "graphics/paint/Color.h"

#include "foundation/core/String.h"
#include "graphics/paint/ColorNameTable.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

// The weight moves all four bytes, alpha included, toward the other colour. Zero and below keep
// the colour, 255 and above copy the other. At 127 blue falls from 0xFF to 0x81 while red rises
// from 0 to 0x7F; these add up to 256, not 255, so a change in rounding shows up here.
TEST(ColorTest, BlendWeighted) {
    struct Case {
        const char* name;
        uint32_t color;
        uint32_t other;
        int weight;
        uint32_t expected;
    };
    const Case cases[] = {
        {"up by half", 0x00000000, 0xFFFFFFFF, 128, 0x80808080},
        {"down by half", 0xFFFFFFFF, 0x00000000, 128, 0x80808080},
        {"weight 0 keeps", 0x12345678, 0xFFFFFFFF, 0, 0x12345678},
        {"negative weight keeps", 0x12345678, 0xFFFFFFFF, -7, 0x12345678},
        {"weight 255 copies", 0x12345678, 0x9ABCDEF0, 255, 0x9ABCDEF0},
        {"weight above 255 copies", 0x12345678, 0x9ABCDEF0, 1000, 0x9ABCDEF0},
        {"blue toward red by 127 (red+blue)", 0xFFFF0000, 0xFF0000FF, 127, 0xFF81007F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Color color(c.color);
        color.BlendWeighted(Color(c.other), c.weight);
        EXPECT_EQ(c.expected, color.Word());
    }
}

// Here the other colour's alpha acts as the weight and the target's own alpha survives. White at
// alpha 0x80 over opaque black gives 0x80 in each colour channel, with alpha still 0xFF.
TEST(ColorTest, BlendKeepsThisAlpha) {
    struct Case {
        const char* name;
        uint32_t color;
        uint32_t other;
        uint32_t expected;
    };
    const Case cases[] = {
        {"transparent stays transparent", 0x00000000, 0xFFFFFFFF, 0x00000000},
        {"transparent other changes nothing", 0xFF0000FF, 0x00FF0000, 0xFF0000FF},
        {"opaque other replaces colour", 0x800000FF, 0xFFFF0000, 0x80FF0000},
        {"half other moves halfway", 0xFF000000, 0x80FFFFFF, 0xFF808080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Color color(c.color);
        color.Blend(Color(c.other));
        EXPECT_EQ(c.expected, color.Word());
    }
}

TEST(ColorTest, MultiplyAlphaAndPremultiply) {
    Color opaque(0xFF336699);
    // Scaling touches the top byte alone: by 128 alpha goes from 0xFF to 0x80, and even a factor
    // of 0 leaves 336699 in place.
    EXPECT_EQ(0xFF336699u, opaque.MultiplyAlpha(255));
    EXPECT_EQ(0x80336699u, opaque.MultiplyAlpha(128));
    EXPECT_EQ(0x00336699u, Color(0x10336699).MultiplyAlpha(0));

    struct Case {
        const char* name;
        uint32_t color;
        uint32_t expected;
    };
    const Case cases[] = {
        {"opaque unchanged", 0xFF336699, 0xFF336699},
        {"transparent loses colour", 0x00FFFFFF, 0x00000000},
        {"half alpha halves", 0x80FFFFFF, 0x80808080},
        {"alpha 128 red 255", 0x800000FF, 0x80000080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Color color(c.color);
        // Premultiplying works in place and scales each colour channel by alpha / 255, so 255 at
        // alpha 128 becomes 128.
        color.Premultiply();
        EXPECT_EQ(c.expected, color.Word());
    }
}

// The table must hold every keyword of the outside list with its value, sorted,
// plus the six names of our own.
TEST(ColorTest, NameTableMatchesTheKeywordList) {
    std::ifstream list(std::string(ZC_SOURCE_DIR) + "/data/svg-color-names.txt");
    ASSERT_TRUE(list.good());
    std::string line;
    size_t keywords = 0;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, hex;
        fields >> name >> hex;
        SCOPED_TRACE(name);
        std::u16string name16(name.begin(), name.end());
        const ColorName* entry = FindColorName(name16);
        ASSERT_NE(nullptr, entry);
        // The first character of the value is dropped before the hexadecimal digits are read.
        uint32_t rgb = uint32_t(std::stoul(hex.substr(1), nullptr, 16));
        // The shifted values still carry higher bits, so FromChannels has to keep just the low
        // eight of each argument. The list has red first, while the word has it last: f0f8ff
        // becomes 0xFFFFF8F0.
        EXPECT_EQ(Color::FromChannels(rgb >> 16, rgb >> 8, rgb).Word(), entry->word);
        ++keywords;
    }
    // Without this count an empty or shortened list would pass, since the loop checks just the
    // lines it reads.
    EXPECT_EQ(147u, keywords);
    EXPECT_EQ(0xFFFFF8F0u, FindColorName(u"aliceblue")->word);
    EXPECT_EQ(0xFF0000FFu, FindColorName(u"red")->word);
    EXPECT_EQ(0xFFBD8700u, FindColorName(u"ncsblue")->word);
    EXPECT_EQ(0u, FindColorName(u"transparent")->word);
    EXPECT_EQ(nullptr, FindColorName(u"rebeccapurple"));
    // The strict comparison rules out duplicates as well as wrong order.
    for (size_t i = 1; i < ColorNameCount; ++i)
        EXPECT_LT(ColorNameTable[i - 1].name, ColorNameTable[i].name);
}

// Parse returns how many units it could read and sets the colour. If text is left over the colour
// becomes opaque black, yet the count still tells how far reading got: "red " gives 3 and black.
// Empty text is the exception and gives transparent.
TEST(ColorTest, ParseColourText) {
    struct Case {
        const char16_t* text;
        uint32_t color;
        size_t used;
    };
    // A number after the plus sign is the share of the colour that follows. Up to 1 it is a
    // fraction, above that it counts out of 255, and a missing number means one half. So
    // red+64#0000ff keeps 191 parts of red, 0xBF. Chains are mixed from left to right.
    const Case cases[] = {
        {u"", 0x00000000, 0},
        {u"black", 0xFF000000, 5},
        {u"aliceblue", 0xFFFFF8F0, 9},
        {u"none", 0x00000000, 4},
        {u"transparent", 0x00000000, 11},
        {u"#f00", 0xFF0000FF, 4},
        {u"#f008", 0x880000FF, 5},
        {u"#A0b1C2", 0xFFC2B1A0, 7},
        {u"#ff000080", 0x800000FF, 9},
        {u"#12345", 0xFF000000, 0},
        {u"#1", 0xFF000000, 0},
        {u"#", 0xFF000000, 0},
        {u"#123456789", 0xFF000000, 9},
        {u"#112233 ", 0xFF000000, 7},
        {u"#12g", 0xFF000000, 0},
        {u"Red", 0xFF000000, 0},
        {u" red", 0xFF000000, 0},
        {u"red ", 0xFF000000, 3},
        {u"reddish", 0xFF000000, 0},
        {u"red+blue", 0xFF81007F, 8},
        {u"red+1blue", 0xFFFF0000, 9},
        {u"red+0blue", 0xFF0000FF, 9},
        {u"red+0.5blue", 0xFF81007F, 11},
        {u"red+300blue", 0xFFFF0000, 11},
        {u"red+-5blue", 0xFF0000FF, 10},
        {u"red+0e400blue", 0xFF0000FF, 13}, // a zero weight, whatever its exponent
        {u"red+1e400blue", 0xFFFF0000, 13}, // an infinite weight is clamped to 255
        {u"red+-1e400blue", 0xFF0000FF, 14},
        {u"red+64#0000ff", 0xFF4100BF, 13},
        {u"red+blue+#00ff00", 0xFF408140, 16},
        {u"#ff000000+#0000ff", 0x8181007F, 17},
        {u"red+0.5", 0xFF000000, 3},
        {u"red+xyz", 0xFF000000, 3},
        {u"red+", 0xFF000000, 3},
        {u"red+blue+", 0xFF000000, 8},
        {u"red-blue", 0xFF000000, 3},
    };
    for (const Case& c : cases) {
        Text text(c.text);
        SCOPED_TRACE(text.ToUtf8());
        // The odd starting value proves that Parse writes the colour in failing rows too.
        Color color(0x12345678);
        EXPECT_EQ(c.used, color.Parse(text));
        EXPECT_EQ(c.color, color.Word());
    }
    EXPECT_EQ(0xFF00FF00u, Color(String(u"lime")).Word());
    EXPECT_EQ(0xFF000000u, Color(String(u"lime!")).Word());
}
