/*
 * Runs ParseCoordinate over a table of texts and the angles in degrees they stand for, with an
 * empty optional where the text must be rejected.
 */
#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"

#include <optional>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

TEST(ParseCoordinate, Table) {
    struct Case {
        const char* name;
        const char16_t* text;
        std::optional<double> degrees;
    };
    // Each further number counts sixtieths of the one before: "0 7 39 W" is 7/60 + 39/3600 =
    // 0.1275, and W turns the sign. Two such letters cancel out, so "S 10 W" is +10.
    const Case cases[] = {
        {"degrees and minutes, north", u"51 30 N", 51.5},
        {"one decimal number", u"51.5", 51.5},
        {"degrees, minutes and seconds, west", u"0 7 39 W", -0.1275},
        {"minus zero degrees: the minutes stay positive", u"-0 30", 0.5},
        {"negative degrees make the minutes negative", u"-1 30", -1.5},
        {"a fourth number counts sixtieths of a second", u"10 0 0 36", 10 + 36.0 / (60 * 60 * 60)},
        {"degree, minute and second signs", u"51\u00B0 30\u2032 36\u2033", 51.51},
        {"a sign outside the basic plane after a number", u"12\U0001D53B", 12},
        {"the letter first, lower case", u"s 33 52.2", -33.87},
        {"east and north change nothing", u"e 12 n", 12},
        {"two letters turning the sign", u"S 10 W", 10},
        {"tab, no-break space and an ideographic space between numbers", u"\t51\u00A030\u3000 0 N", 51.5},
        {"zero is an angle", u"0", 0.0},
        {"empty text: no angle", u"", std::nullopt},
        {"white space alone", u" \t ", std::nullopt},
        {"letters alone", u"N", std::nullopt},
        {"a word", u"abc", std::nullopt},
        {"a number followed by two units", u"51 30ab", std::nullopt},
        {"a number followed by a unit and half a surrogate pair", u"12x\xD835", std::nullopt},
        {"a number after a letter in one token", u"N51", std::nullopt},
        {"a sign without a number", u"- 30", std::nullopt},
        {"too large for a double", u"1e400", std::nullopt},
        {"infinities of both signs", u"-1e400 1e400", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<double> degrees = ParseCoordinate(String(c.text));
        // ASSERT leaves the test at the first row that disagrees, which also keeps the lines below
        // from dereferencing an empty optional.
        ASSERT_EQ(degrees.has_value(), c.degrees.has_value());
        if (degrees) {
            // Sixtieths are rarely exact in binary, so the sum is compared with a small tolerance.
            EXPECT_NEAR(*degrees, *c.degrees, 1e-12);
        }
    }
}

} // namespace
} // namespace ZandrivelCore
