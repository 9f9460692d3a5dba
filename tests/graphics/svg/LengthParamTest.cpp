/*
 * Checks how SVG length and opacity text turns into numbers, mostly through tables of cases. A row
 * of the first table changes a default TLengthParam and names either the expected value or the
 * Result code the parse must throw; 0 means no throw, and the value is compared just in that case.
 * A small converter answers for units the parser doesn't know. The later tests cover bounds
 * written after a value and how far the parser reports having read.
 */
#include "graphics/svg/LengthParam.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"

#include <functional>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Doubles every value given with the unit "qq"; refuses every other unit with Result::NotFound.
class TDoublingConverter final : public Svg::MUnitConverter {
public:
    void Convert(const MString& unit, double& value) override {
        // The table expects this code to come out of the parse unchanged, so NotFound tells a
        // converter's refusal from the parser's own Corrupt.
        if (unit != "qq")
            throw Result(Result::NotFound);
        // The number is changed in place: 3qq comes in as 3 and leaves as 6.
        value *= 2;
    }
};

// TLengthParam is given just a pointer to it, so it has to outlive the parse; it keeps no state,
// so rows can share it.
TDoublingConverter g_doubling;

// Starts from a fresh default for each row, so one row's settings can't reach the next.
TLengthParam With(const std::function<void(TLengthParam&)>& change) {
    TLengthParam param;
    change(param);
    return param;
}

TEST(SvgLength, NumbersWithUnits) {
    const auto plain = [](TLengthParam&) {};
    const auto percentOfFifty = [](TLengthParam& p) {
        p.percentagesAccepted = true;
        p.percentageBase = 50;
    };
    // Percentages are off by default, so this leaves both kinds off, and text after the number is
    // then ignored instead of refused.
    const auto noUnits = [](TLengthParam& p) { p.unitsAccepted = false; };
    const auto converter = [](TLengthParam& p) { p.unitConverter = &g_doubling; };
    const struct Case {
        const char* name;
        const char16_t* text;
        std::function<void(TLengthParam&)> change;
        double expected;
        uint32_t code;
    } cases[] = {
        {"plain number", u"12", plain, 12, 0},
        {"pixels", u"12px", plain, 12, 0},
        {"inch is 72 points", u"1in", plain, 72, 0},
        {"2.54 cm is an inch", u"2.54cm", plain, 72, 0},
        {"25.4 mm is an inch", u"25.4mm", plain, 72, 0},
        {"pica is 12 points", u"1pc", plain, 12, 0},
        {"points go through the factor", u"10pt", [](TLengthParam& p) { p.pointsFactor = 0.5; }, 5, 0},
        {"inches go through the factor", u"1in", [](TLengthParam& p) { p.pointsFactor = 0.5; }, 36, 0},
        {"em of an outermost state", u"1em", plain, 16, 0},
        {"ex of an outermost state", u"1ex", plain, 4, 0},
        {"em of a font size", u"1.5em", [](TLengthParam& p) { p.emSize = 20; }, 30, 0},
        {"percentage of the base", u"50%", percentOfFifty, 25, 0},
        {"percentage where none is accepted", u"50%", plain, 0, Result::Corrupt},
        {"unknown unit without converter", u"5xyz", plain, 0, Result::Corrupt},
        {"unknown two-letter unit without converter", u"5qq", plain, 0, Result::Corrupt},
        {"unit ignored with neither units nor percentages", u"5xyz", noUnits, 5, 0},
        {"known unit ignored with neither", u"1in", noUnits, 1, 0},
        {"units still read when only percentages are on", u"1in",
         [](TLengthParam& p) {
             // With percentages on, units are read in spite of this flag, so 1in is 72 here but 1
             // with both off.
             p.unitsAccepted = false;
             p.percentagesAccepted = true;
         },
         72, 0},
        {"unknown unit goes to the converter", u"3qq", converter, 6, 0},
        {"converter's refusal passes out", u"3zz", converter, 0, Result::NotFound},
        {"space before the unit", u"12 px", plain, 12, 0},
        {"no number reads as 0", u"px", plain, 0, 0},
        {"empty text", u"", plain, 0, 0},
        {"negative", u"-3.5", plain, -3.5, 0},
        {"limited to the maximum", u"5000", [](TLengthParam& p) { p.maximum = 100; }, 100, 0},
        {"limited to the minimum", u"-5", [](TLengthParam& p) { p.minimum = 0; }, 0, 0},
        {"beyond the 32-bit range", u"1e12", plain, 2147483647.0, 0},
        // The unit text runs to the next space, so a second number is read as a unit.
        {"a second number is an unknown unit", u"10 20", plain, 0, Result::Corrupt},
        {"text after a space following the unit is not read", u"10px 20", plain, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double value = 0;
        EXPECT_EQ(ResultOf([&] { value = ParseSvgLength(With(c.change), Text(c.text)); }), c.code);
        if (c.code == 0) {
            // 2.54 and 25.4 have no exact binary form, so the conversions are compared with a
            // tolerance.
            EXPECT_NEAR(value, c.expected, 1e-9);
        }
    }
}

// A list is value, lower bound, upper bound. For -10,4,8 the magnitude 10 is limited to 8 and the
// sign put back, giving -8; for -1,4 the magnitude 1 is raised to 4, giving -4.
TEST(SvgLength, ValueListsBoundTheMagnitude) {
    TLengthParam param;
    param.valueListsAccepted = true;
    const struct Case {
        const char* name;
        const char16_t* text;
        double expected;
        uint32_t code;
    } cases[] = {
        {"upper bound", u"10pt,4,8", 8, 0},
        {"inside both bounds", u"5,4,8", 5, 0},
        {"lower bound", u"2,4", 4, 0},
        {"bounds act on the magnitude, the sign is kept", u"-10,4,8", -8, 0},
        {"lower bound of a negative length", u"-1,4", -4, 0},
        {"bounds with their own units", u"1in,10,1in", 72, 0},
        {"spaces before a comma", u"10 ,4 ,8", 8, 0},
        {"trailing comma ends the list", u"10,", 10, 0},
        {"negative bound", u"10,-1", 0, Result::Corrupt},
        {"third bound is not read", u"10,4,8,1", 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double value = 0;
        EXPECT_EQ(ResultOf([&] { value = ParseSvgLength(param, Text(c.text)); }), c.code);
        if (c.code == 0) {
            EXPECT_NEAR(value, c.expected, 1e-9);
        }
    }
    // The comma ends the unit even here: otherwise pt,4,8 would be an unknown unit and fail.
    TLengthParam noLists;
    EXPECT_EQ(ParseSvgLength(noLists, Text(u"10pt,4,8")), 10) << "without value lists the bounds are not read";
}

TEST(SvgLength, UnitsUsedStopAtTheEndOfTheUnit) {
    TLengthParam param;
    size_t used = 0;
    EXPECT_EQ(ParseSvgLength(param, Text(u"12px rest"), &used), 12);
    EXPECT_EQ(used, 4u);
    param.valueListsAccepted = true;
    // 3 is raised to the lower bound 4. The count covers 3,4,8px, which is 7 units, and stops
    // before the comma of the fourth value.
    EXPECT_EQ(ParseSvgLength(param, Text(u"3,4,8px,9"), &used), 4);
    EXPECT_EQ(used, 7u);
}

TEST(SvgLength, NumberWithUnitMovesPastTheUnit) {
    TLengthParam param;
    const Text text(u"-2in,5");
    const char16_t* position = text.Data();
    bool negative = false;
    // The returned value has its unit applied, -2 * 72 = -144, and position goes from the sign to
    // the comma, 4 units on.
    EXPECT_EQ(ParseNumberWithUnit(param, position, text.Data() + text.Length(), negative), -144);
    EXPECT_TRUE(negative);
    EXPECT_EQ(position - text.Data(), 4);
}

// The result is on a scale of 0 to 255, limited to that range and rounded: 0.5 * 255 = 127.5 gives
// 128, 25% gives 63.75 and so 64, and 7 counts as 1.
TEST(SvgOpacity, NumbersAndPercentagesLimitedToOne) {
    const struct Case {
        const char* name;
        const char16_t* text;
        int expected;
        uint32_t code;
    } cases[] = {
        {"half rounds up", u"0.5", 128, 0},
        {"opaque", u"1", 255, 0},
        {"transparent", u"0", 0, 0},
        {"below 0", u"-1", 0, 0},
        {"above 1", u"7", 255, 0},
        {"percentage", u"50%", 128, 0},
        {"percentage above 100", u"200%", 255, 0},
        {"text after the unit", u"25% of it", 64, 0},
        {"unknown unit", u"0.5xyz", 0, Result::Corrupt},
        {"a word after the number is its unit", u"0.5 x", 0, Result::Corrupt},
        {"no number", u"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int value = -1;
        EXPECT_EQ(ResultOf([&] { value = ParseOpacity(Text(c.text)); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(value, c.expected);
        }
    }
}

} // namespace
