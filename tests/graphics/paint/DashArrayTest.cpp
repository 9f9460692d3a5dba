/*
 * Checks the reading of dash lengths from text and the search for a list entry by one of the
 * tokens in its key. Bad dash text is reported by an exception carrying a Result, while a search
 * without a match returns null.
 */
#include "graphics/paint/DashArray.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "graphics/paint/FindEntryWithToken.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Lengths are separated by white space or a single comma. One trailing comma is accepted, but a
// leading or doubled one, a unit or a letter fails.
TEST(DashArray, ReadsDashText) {
    struct Case {
        const char16_t* text;
        std::vector<double> expected; // empty and failing rows use `fails`
        bool fails;
    };
    const Case cases[] = {
        {u"10 5", {10, 5}, false},
        {u"10,5", {10, 5}, false},
        {u" 1.5\t2\r\n3 , 4 ", {1.5, 2, 3, 4}, false},
        {u"3,", {3}, false},
        {u"", {}, false},
        {u",3", {}, true},
        {u"3,,4", {}, true},
        {u"5px", {}, true},
        {u"a", {}, true},
        // A zero length stays zero whatever its exponent; it must not become NaN.
        {u"4 0e600", {4, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).ToUtf8());
        try {
            const DashArray dashes{Text(c.text)};
            // Reached just when the constructor did not throw, so a failing row that is accepted
            // gets caught here.
            EXPECT_FALSE(c.fails);
            EXPECT_EQ(dashes.Lengths(), c.expected);
        } catch (const Result& r) {
            EXPECT_TRUE(c.fails);
            EXPECT_EQ(r.Code(), uint32_t(Result::Corrupt));
        }
    }
}

// Commas and spaces both separate tokens in a key. Entries are tried in order, so road/ in the
// second entry wins over the exact road/minor in the third, while roads matches neither.
TEST(FindEntryWithToken, MatchesTokensAsLayerPatterns) {
    const std::vector<std::pair<String, int>> entries = {
        {String(u"water, land"), 1},
        {String(u"rail,road/ path"), 2},
        {String(u"road/minor"), 3},
    };
    const auto* found = FindEntryWithToken(entries, Text(u"road/minor"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->second, 2) << "road/ matches the layers below it";
    EXPECT_EQ(FindEntryWithToken(entries, Text(u"land"))->second, 1);
    EXPECT_EQ(FindEntryWithToken(entries, Text(u"roads")), nullptr);
    EXPECT_EQ(FindEntryWithToken(std::vector<std::pair<String, int>>(), Text(u"land")), nullptr);
}

} // namespace
