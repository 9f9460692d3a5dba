// The scale text's number grouping, against the Unicode CLDR groupings of the
// locales it names (written by tools/make_grouping_table.py) and its own cases.

#include "api/legend/FormatNumberWithGrouping.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Converts to UTF-8 so that results compare directly with plain string literals; without a unit
// the text is the number alone.
std::string GroupingUtf8(int64_t number, std::string_view locale, std::string_view unit = {}) {
    return FormatNumberWithGrouping(number, locale, unit).ToUtf8();
}

} // namespace

TEST(FormatNumberWithGroupingTest, GroupsByLocale) {
    struct Case {
        int64_t number;
        std::string_view locale;
        std::string expected;
    };
    // Grouping starts at five digits, and the sign is not counted: 9999 and -9999 stay whole,
    // while 10000 becomes 10,000. An empty or unknown locale falls back to the thin space U+2009.
    // The smallest int64_t is here because its magnitude does not fit the type, so plain negation
    // would overflow.
    const Case cases[] = {
        {1234567, "en-IN", "12,34,567"},
        {1234567, "de-DE", "1.234.567"},
        {1234567, "en-GB", "1,234,567"},
        // Canada groups with a space, not a comma.
        {1234567, "en-CA", "1\u2009234\u2009567"},
        {1234567, "", "1\u2009234\u2009567"},
        {9999, "en-GB", "9999"},
        {9999, "en-IN", "9999"},
        {-9999, "de-DE", "-9999"},
        {10000, "en-GB", "10,000"},
        {-12345, "xx-YY", "-12\u2009345"},
        {-1234567, "en-IN", "-12,34,567"},
        {std::numeric_limits<int64_t>::min(), "en-GB", "-9,223,372,036,854,775,808"},
        {std::numeric_limits<int64_t>::max(), "de-DE", "9.223.372.036.854.775.807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + std::string(c.locale));
        EXPECT_EQ(GroupingUtf8(c.number, c.locale), c.expected);
    }
}

// The singular goes by the value, not the magnitude: 1 gives "mile", but 0 and -1 give "miles".
TEST(FormatNumberWithGroupingTest, UnitTakesPluralExceptForOne) {
    EXPECT_EQ(GroupingUtf8(1, "en-GB", "mile"), "1 mile");
    EXPECT_EQ(GroupingUtf8(2, "en-GB", "mile"), "2 miles");
    EXPECT_EQ(GroupingUtf8(0, "en-GB", "mile"), "0 miles");
    EXPECT_EQ(GroupingUtf8(-1, "en-GB", "mile"), "-1 miles");
    EXPECT_EQ(GroupingUtf8(12345, "en-GB", "metre"), "12,345 metres");
}

TEST(FormatNumberWithGroupingTest, MatchesCldrGroupings) {
    std::ifstream file(std::string(ZC_SOURCE_DIR) + "/tests/api/legend/data/cldr-grouping.tsv");
    ASSERT_TRUE(file);
    std::string row;
    int rows = 0;
    while (std::getline(file, row)) {
        if (row.empty() || row[0] == '#')
            continue;
        std::istringstream fields(row);
        std::string locale, first, second, firstText, secondText;
        // A row holds the locale, two numbers, then their two expected texts in the same order.
        // The last read runs to the row's end, and a missing or empty last field fails the test.
        ASSERT_TRUE(std::getline(fields, locale, '\t') && std::getline(fields, first, '\t') &&
                    std::getline(fields, second, '\t') && std::getline(fields, firstText, '\t') &&
                    std::getline(fields, secondText, '\t'))
            << row;
        SCOPED_TRACE(locale);
        EXPECT_EQ(GroupingUtf8(std::stoll(first), locale), firstText);
        EXPECT_EQ(GroupingUtf8(std::stoll(second), locale), secondText);
        ++rows;
    }
    // Without this count, a table holding only comments or cut short would pass unnoticed; at
    // least 21 rows must be compared.
    EXPECT_GT(rows, 20);
}
