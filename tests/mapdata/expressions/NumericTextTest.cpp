/*
 * Checks how text from map data is read as a number, how a number is written back as text and how
 * a double becomes a 32-bit operand. Readings run from a table whose rows give the text, the
 * failure mode, the use of feature-type names and the expected value. Unit conversion has a test
 * of its own, because it needs a callback that records what it was handed. The tests share nothing
 * but constants, so they can run in any order.
 */
#include "mapdata/expressions/NumericText.h"

#include "foundation/core/Result.h"
#include "mapdata/objects/FeatureInfo.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// The same text can stand in two rows with different failure modes: "1,23" gives 0 under KZero and
// Result::Corrupt under KThrow.
struct TReadingCase {
    const char* name;
    std::u16string text;
    NumericFailure failure;
    FeatureTypeNames names;
    // The value, or NaN when Result::Corrupt is expected.
    double value;
};

// No row expects NaN as a reading, so it is free to mark a failure. It compares unequal even to
// itself, so the loop has to look for it with isnan and not with ==.
constexpr double KFails = std::numeric_limits<double>::quiet_NaN();
constexpr auto KZero = NumericFailure::GivesZero;
constexpr auto KThrow = NumericFailure::Throws;
constexpr auto KNoNames = FeatureTypeNames::Ignored;
constexpr auto KNames = FeatureTypeNames::Read;

// A comma is dropped where 3, 7 and so on units follow it, counted to the end of the whole text
// and not to the decimal point. In "1,234.5" five units follow, and the reading fails; in "1,2.4"
// three follow, and "12.4" is read. Hexadecimal wraps as a signed 32-bit value, so FFFFFFFF is -1.
const TReadingCase KReadingCases[] = {
    {"empty text", u"", KThrow, KNoNames, 0},
    {"integer", u"12", KThrow, KNoNames, 12},
    {"negative integer", u"-12", KThrow, KNoNames, -12},
    {"leading zeros", u"007", KThrow, KNoNames, 7},
    {"integer beyond 64 bits", u"123456789012345678901", KThrow, KNoNames, 1.2345678901234568e20},
    {"decimal", u"1.5", KThrow, KNoNames, 1.5},
    {"negative leading point", u"-.5", KThrow, KNoNames, -0.5},
    {"exponent", u"1e3", KThrow, KNoNames, 1000},
    {"signed exponent in a text", u"1e+5", KThrow, KNoNames, 100000},
    {"thousands comma", u"1,234", KThrow, KNoNames, 1234},
    {"two thousands commas", u"1,234,567", KThrow, KNoNames, 1234567},
    {"commas count from the end, so decimals hide them", u"1,234.5", KThrow, KNoNames, KFails},
    {"comma four units from the end of a decimal", u"1,2.4", KThrow, KNoNames, 12.4},
    {"comma that separates no thousands", u"1,23", KZero, KNoNames, 0},
    {"comma that separates no thousands fails", u"1,23", KThrow, KNoNames, KFails},
    {"spaces", u"12 345", KThrow, KNoNames, 12345},
    {"minus alone", u"-", KZero, KNoNames, 0},
    {"trailing letters", u"12ab", KThrow, KNoNames, KFails},
    {"0x hexadecimal", u"0x1F", KThrow, KNoNames, 31},
    {"0X hexadecimal", u"0X1f", KThrow, KNoNames, 31},
    {"# colour", u"#FF0000", KThrow, KNoNames, 16711680},
    {"# beyond 31 bits wraps", u"#FFFFFFFF", KThrow, KNoNames, -1},
    {"bad hexadecimal digit", u"#GG", KZero, KNoNames, 0},
    {"bad hexadecimal digit fails", u"0x1G", KThrow, KNoNames, KFails},
    {"0x without digits is decimal", u"0x", KThrow, KNoNames, KFails},
    {"true", u"true", KThrow, KNoNames, 1},
    {"false", u"false", KThrow, KNoNames, 0},
    {"True is no keyword", u"True", KZero, KNoNames, 0},
    {"word without names", u"motorway", KThrow, KNoNames, 0},
    {"feature-type name", u"motorway", KThrow, KNames, 0},
    {"unknown name", u"no such type", KZero, KNames, FeatureType::Missing},
    {"unknown name fails", u"no such type", KThrow, KNames, KFails},
};

TEST(NumericTextTest, Readings) {
    for (const TReadingCase& row : KReadingCases) {
        SCOPED_TRACE(row.name);
        double value = 0;
        // The lambda sets value by reference, and ResultOf turns a thrown Result into its code.
        // After a failure value still holds its initial 0, so that branch compares the code alone.
        const uint32_t error =
            ResultOf([&] { value = ParseNumericText(String(row.text), row.failure, row.names, nullptr); });
        if (std::isnan(row.value)) {
            EXPECT_EQ(error, Result::Corrupt);
        } else {
            // ASSERT leaves the whole test, so an unexpected failure here also skips the rows
            // after it.
            ASSERT_EQ(error, Result::Success);
            EXPECT_EQ(value, row.value);
        }
    }
}

TEST(NumericTextTest, UnitConversionSeesTheWholeText) {
    std::u16string seen;
    const UnitConversion inches = [&](const MString& text, size_t& used) {
        seen = text.View();
        size_t numberUnits = 0;
        const double number = text.ToDouble(&numberUnits);
        used = text.View().substr(numberUnits) == u"in" ? text.Length() : numberUnits;
        return number * 2.54;
    };
    EXPECT_EQ(ParseNumericText(String(u"2in"), KThrow, KNoNames, &inches), 2 * 2.54);
    EXPECT_EQ(seen, u"2in");
    // The second try, on the text without separators, still passes the
    // text as it was given.
    EXPECT_EQ(ParseNumericText(String(u"1,000in"), KZero, KNoNames, &inches), 0);
    // With the comma left in, the rest after the number is not "in", so used falls short of the
    // seven units and KZero turns the failure into 0.
    EXPECT_EQ(seen, u"1,000in");
    // A plain number never reaches the conversion.
    seen.clear();
    EXPECT_EQ(ParseNumericText(String(u"12"), KThrow, KNoNames, &inches), 12);
    EXPECT_TRUE(seen.empty());
    // The pointer to this conversion is not null, yet there is nothing in it to call. The text
    // must then fail like any other unreadable one.
    const UnitConversion empty;
    EXPECT_EQ(ResultOf([&] { ParseNumericText(String(u"2in"), KThrow, KNoNames, &empty); }), Result::Corrupt);
}

// The C library's "%.16g" is the outside reference for the language's numbers.
TEST(NumericTextTest, NumbersAsTextFollowPrintf) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so both sides see
    // 9007199254740992. 1e20 and 1e-7 lie past the limits where %g changes to an exponent.
    const double numbers[] = {0,
                              3,
                              -6,
                              0.1,
                              2.5,
                              1.0 / 3,
                              1099511627776.0,
                              1e20,
                              1e-7,
                              1e300,
                              -1e-300,
                              123456789.125,
                              9007199254740993.0,
                              std::numeric_limits<double>::infinity()};
    for (double number : numbers) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.16g", number);
        SCOPED_TRACE(expected);
        EXPECT_EQ(NumberToText(number).ToUtf8(), expected);
    }
    // NaN stays out of the loop because C libraries differ in how they print it, with or without a
    // sign.
    EXPECT_EQ(NumberToText(std::numeric_limits<double>::quiet_NaN()).ToUtf8(), "nan");
}

// A plain cast of a double outside the int32_t range is undefined in C++, so the limits, the
// infinities and NaN each need a defined result.
TEST(NumericTextTest, IntegerOperandsSaturate) {
    struct TCase {
        const char* name;
        double number;
        int32_t operand;
    };
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int
    // before the minus is applied.
    const TCase cases[] = {
        {"truncates toward zero", 3.9, 3},
        {"truncates negatives toward zero", -3.9, -3},
        {"highest", 2147483647, 2147483647},
        {"above the highest", 2147483648.0, 2147483647},
        {"lowest", -2147483648.0, -2147483647 - 1},
        {"below the lowest", -2147483649.0, -2147483647 - 1},
        {"infinity", std::numeric_limits<double>::infinity(), 2147483647},
        {"minus infinity", -std::numeric_limits<double>::infinity(), -2147483647 - 1},
        {"NaN gives the lowest", std::numeric_limits<double>::quiet_NaN(), -2147483647 - 1},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntegerOperand(row.number), row.operand);
    }
}

} // namespace
