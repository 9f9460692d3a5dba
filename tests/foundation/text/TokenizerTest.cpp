/*
 * Reads short UTF-16 strings through the tokenizer and compares the tokens with lists written out
 * by hand. A table covers separators, single-character tokens and quoting through repeated calls
 * of Next; the other tests look at where a token's characters live, the quoting flag, Split,
 * NextRequired and Advance. A tokenizer keeps its position from call to call, so the order of
 * calls inside a test decides what each one sees.
 */
#include "foundation/text/Tokenizer.h"

#include "foundation/core/Result.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Calls Next exactly count times without asking More, so reads past the end become part of what is
// compared. Each token is copied into its own string because a Text can be a view.
std::vector<std::u16string> Tokens(Tokenizer& tokenizer, int count) {
    std::vector<std::u16string> tokens;
    for (int i = 0; i < count; ++i)
        tokens.emplace_back(tokenizer.Next().View());
    return tokens;
}

TEST(Tokenizer, Splitting) {
    struct Case {
        const char* name;
        std::u16string text;
        const char16_t* separators;
        const char16_t* singles;
        bool quoting;
        std::vector<std::u16string> expected; // read until two empty tokens past the last
    };
    // In the escapes row a backslash before a quote or another backslash is dropped, while \n
    // stays as two characters.
    const Case cases[] = {
        {"separators", u" a, b ,,c ", u" ,", nullptr, false, {u"a", u"b", u"c", u"", u""}},
        {"single-character tokens", u"12-20, 5", u" ", u"-,", false, {u"12", u"-", u"20", u",", u"5", u""}},
        {"single beats separator", u"a,,b", u",", u",", false, {u"a", u",", u",", u"b", u""}},
        {"quoted with a space", u"x 'a b'", u" ", nullptr, true, {u"x", u"a b", u""}},
        {"escapes", u"\"say \\\"hi\\\" \\\\ \\n\" y", u" ", nullptr, true, {u"say \"hi\" \\ \\n", u"y", u""}},
        {"unterminated quote runs to the end", u"'a b", u" ", nullptr, true, {u"a b", u""}},
        {"quote inside a token is ordinary", u"it's x", u" ", nullptr, true, {u"it's", u"x", u""}},
        {"quotes are ordinary without quoting", u"'a b'", u" ", nullptr, false, {u"'a", u"b'", u""}},
        {"no separators", u"ab c", nullptr, nullptr, false, {u"ab c", u""}},
        {"only separators", u"  ,  ", u" ,", nullptr, false, {u""}},
        {"empty", u"", u" ", nullptr, false, {u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String text(c.text);
        Tokenizer tokenizer(text, c.separators, c.singles, c.quoting);
        // The length of the expected list sets the number of reads, so a trailing u"" checks that
        // Next gives an empty token at the end.
        EXPECT_EQ(Tokens(tokenizer, int(c.expected.size())), c.expected);
        EXPECT_FALSE(tokenizer.More());
    }
}

TEST(Tokenizer, EscapedTokenIsACopyAndFlagsQuoting) {
    String text(u"\"a\\\"b\" 'cd' e");
    Tokenizer tokenizer(text, u" ", nullptr, true);
    Text escaped = tokenizer.Next();
    EXPECT_EQ(escaped.View(), u"a\"b");
    // Dropping the backslash leaves characters that no longer lie side by side in the source, so
    // this token must point outside text's buffer.
    EXPECT_FALSE(escaped.Data() >= text.Data() && escaped.Data() < text.Data() + text.Length());
    EXPECT_TRUE(tokenizer.LastWasQuoted());
    Text plain = tokenizer.Next();
    // The first token with its quotes fills units 0 to 5, the space is 6 and the opening quote 7,
    // so c is at 8.
    EXPECT_EQ(plain.Data(), text.Data() + 8); // a view between the quotes
    EXPECT_TRUE(tokenizer.LastWasQuoted());
    EXPECT_EQ(tokenizer.Next().View(), u"e");
    EXPECT_FALSE(tokenizer.LastWasQuoted());
}

TEST(Tokenizer, SetsGivenAsStrings) {
    String text(u"a;b|c");
    String separators(u";");
    String singles(u"|");
    Tokenizer tokenizer(text, &separators, &singles, false);
    // The separator is dropped but the single is a token itself: a, b, | and c make four.
    std::vector<String> tokens = tokenizer.Split();
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[2].View(), u"|");
}

TEST(Tokenizer, SplitStopsAtEmptyQuotedToken) {
    String text(u"a '' b");
    Tokenizer tokenizer(text, u" ", nullptr, true);
    // Split ends at the first empty token, even a quoted one with text behind it, so b is still
    // unread and More stays true.
    std::vector<String> tokens = tokenizer.Split();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].View(), u"a");
    EXPECT_TRUE(tokenizer.More());
}

TEST(Tokenizer, NextRequired) {
    String text(u"x ''");
    Tokenizer tokenizer(text, u" ", nullptr, true);
    EXPECT_EQ(tokenizer.NextRequired().View(), u"x");
    for (int i = 0; i < 2; ++i) { // the empty quoted token, then the end
        SCOPED_TRACE(i);
        try {
            tokenizer.NextRequired();
            ADD_FAILURE() << "an empty token must throw";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), Result::Corrupt);
        }
    }
    EXPECT_FALSE(tokenizer.More());
}

TEST(Tokenizer, Advance) {
    String text(u"one  two");
    Tokenizer tokenizer(text, u" ", nullptr, false);
    tokenizer.Advance(Tokenizer::SkipToken);
    tokenizer.Advance(Tokenizer::SkipSeparators);
    EXPECT_EQ(tokenizer.Next().View(), u"two");
}

} // namespace
} // namespace ZandrivelCore
