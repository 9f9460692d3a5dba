/*
 * Each expression text runs two ways, read directly and compiled into a program that is then run,
 * and both outcomes are held against expected ones. An outcome carries an error code, a text and a
 * truth value; Describe folds error and text into one string, so a failure and a result fit the
 * same table column. Variables come from a recording dictionary that also keeps the look-ups with
 * their arguments, which lets the subscript tests compare what the two ways asked for. Other tests
 * pass in a refusing dictionary, a unit conversion, deep nesting and very long texts.
 */
#include "foundation/core/Result.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/ExpressionParser.h"
#include "mapdata/expressions/RpnExpression.h"
#include "support/ExpressionTestSupport.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The variables every row may read: s a non-empty text, e the empty text,
// n the text 12, z and two numbers; u is unknown.
TRecordingDictionary MakeDictionary() {
    TRecordingDictionary dictionary;
    dictionary.SetText(u"s", u"Main");
    dictionary.SetText(u"e", u"");
    // The 12 is stored as text so that n * 2 giving 24 shows a variable's text being read as a
    // number.
    dictionary.SetText(u"n", u"12");
    dictionary.SetNumber(u"z", 0);
    dictionary.SetNumber(u"two", 2);
    return dictionary;
}

// One expression with an expected outcome for each way of running it, because the two may differ:
// s or 'default' gives 1 when read directly but Main when compiled.
struct TLanguageCase {
    const char* name;
    std::u16string text;
    // What reading directly and compiling then running give: the result as
    // text, or "#" and the Result code.
    const char* direct;
    // A compiled and or or stops at the operand that settles it. In 0 and 1/0 the division does
    // not run and the result is 0, while reading directly divides and gives #34.
    const char* compiled;
};

// The edge cases of the language, each read directly and compiled; where the
// two modes differ by design the row says so in its name.
const TLanguageCase KLanguageCases[] = {
    // Precedence and associativity.
    {"multiplication before addition", u"1 + 2 * 3", "7", "7"},
    {"round is multiplicative", u"2 * 3 round 0", "6", "6"},
    {"prefix minus binds tightest", u"-2 * -3", "6", "6"},
    {"remainder keeps the left sign", u"7 % -3", "1", "1"},
    {"remainder of a negative", u"-7 % 3", "-1", "-1"},
    {"shift left widens to 64 bits", u"1 << 40", "1099511627776", "1099511627776"},
    {"division", u"10 / 4", "2.5", "2.5"},
    {"subtraction is left-associative", u"10 - 4 - 3", "3", "3"},
    {"comparisons are left-associative", u"3 < 2 < 1", "1", "1"},
    {"and binds tighter than or", u"1 or 0 and 0", "1", "1"},
    {"bitwise below comparison", u"1 | 2 = 2", "1", "1"},
    {"shift below addition", u"2 + 3 << 1", "10", "10"},
    {"concatenation is additive", u"2 * 3 .. 4", "64", "64"},
    {"parentheses", u"2 * (3 + 4)", "14", "14"},
    {"exclusive or as ^ token", u"1 ^ 3", "2", "2"},
    {"bitand", u"6 bitand 3", "2", "2"},
    {"xor", u"6 xor 3", "5", "5"},
    {"bitor", u"6 bitor 3", "7", "7"},
    {"round to two decimals", u"3.14159 round 2", "3.14", "3.14"},
    {"round to tens", u"15 round -1", "20", "20"},
    {"repeated prefixes", u"- -3", "3", "3"},
    {"plus prefix", u"+ 3", "3", "3"},
    {"logical not", u"!0", "1", "1"},
    {"double logical not", u"!!5", "1", "1"},
    // Strings against numbers.
    {"strings compare by units", u"'abc' < 'abd'", "1", "1"},
    {"upper case sorts first", u"'B' < 'a'", "1", "1"},
    {"two strings compare as text", u"'10' < '9'", "1", "1"},
    {"string against number compares numbers", u"'10' < 9", "0", "0"},
    {"string equal to number by its reading", u"'1.0' = 1", "1", "1"},
    {"two strings equal only unit by unit", u"'1.0' = '1'", "0", "0"},
    {"plus adds a string's number", u"'2' + 3", "5", "5"},
    {"concatenation turns numbers into text", u"'2' .. 3", "23", "23"},
    {"empty left of concatenation", u"'' .. 'x'", "x", "x"},
    {"constant reads feature-type names", u"'motorway' + 0", "0", "0"},
    {"constant of an unknown name", u"'not a type' + 0", "32767", "32767"},
    {"true reads 1", u"'true' + 0", "1", "1"},
    {"variable text reads its number", u"n * 2", "24", "24"},
    {"equal ignoring case", u"'ABC' eqc 'abc'", "1", "1"},
    {"equal ignoring case and accents", u"'Caf\u00e9' eqa 'CAFE'", "1", "1"},
    {"equal loosely", u"'Main St.' eqf 'main st'", "1", "1"},
    {"wildcard match", u"'Park Road' eqw 'Park*'", "1", "1"},
    {"wildcard on numbers is equality", u"5 eqw 5", "1", "1"},
    // Saturating integer operands.
    {"integer operand saturates high", u"4294967296 | 0", "2147483647", "2147483647"},
    {"integer operand saturates low", u"-4294967296 | 0", "-2147483648", "-2147483648"},
    {"remainder of a saturated operand", u"5000000000 % 3", "1", "1"},
    {"remainder by a fraction below 1 divides by zero", u"5 % 0.5", "#34", "#34"},
    {"remainder of the lowest integer by -1", u"-2147483648 % -1", "0", "0"},
    {"bitwise not above 2^31 saturates first", u"~ 4294967296", "-2147483648", "-2147483648"},
    {"shift left by 64 uses the low six bits", u"1 << 64", "1", "1"},
    {"shift left by -1 is by 63", u"1 << -1", "-9.223372036854776e+18", "-9.223372036854776e+18"},
    {"arithmetic shift right", u"-8 >> 1", "-4", "-4"},
    {"shift right by 40 keeps the sign", u"-8 >> 40", "-1", "-1"},
    {"shift right by 40", u"8 >> 40", "0", "0"},
    {"shift right by 32", u"1 >> 32", "0", "0"},
    {"shift right by -1 is by 63", u"8 >> -1", "0", "0"},
    // The word ~5 is the operator with no operand after it.
    {"bitwise not with a space", u"~ 5", "-6", "-6"},
    {"bitwise not of a parenthesis", u"~(5)", "-6", "-6"},
    {"bitwise not joined to its operand", u"~5", "#10", "#10"},
    // Number tokens.
    {"hexadecimal 0x", u"0x1F", "31", "31"},
    {"hexadecimal #", u"#1F", "31", "31"},
    {"colour", u"#FF0000", "16711680", "16711680"},
    {"0x without digits", u"0x", "#10", "#10"},
    {"exponent", u"1e3", "1000", "1000"},
    {"exponent has no sign", u"1e+5", "#10", "#10"},
    {"leading point", u".5 + 1", "1.5", "1.5"},
    {"unit without a conversion", u"12pt", "#10", "#10"},
    {"thousands comma in a string", u"'1,234' + 0", "1234", "1234"},
    {"two thousands commas", u"'1,234,567' + 0", "1234567", "1234567"},
    {"comma that separates no thousands", u"'1,23' + 0", "0", "0"},
    {"space in a number string", u"'1 234' + 0", "1234", "1234"},
    // Division by zero and the logical operators.
    {"direct mode evaluates both operands of and", u"0 and 1/0", "#34", "0"},
    {"direct mode evaluates both operands of or", u"1 or 1/0", "#34", "1"},
    {"division by zero", u"1/0", "#34", "#34"},
    {"compiled or gives its first true operand", u"s or 'default'", "1", "Main"},
    {"compiled or passes an empty text", u"e or 'default'", "1", "default"},
    {"compiled or passes an undefined variable", u"u or 'default'", "1", "default"},
    {"compiled and gives its first false operand", u"z and two", "0", "0"},
    {"compiled and gives its last operand", u"two and s", "1", "Main"},
    {"chain of or", u"z or e or 7 or 8", "1", "7"},
    // Unknown variables are undefined.
    {"undefined is not equal to itself", u"u = u", "0", "0"},
    {"undefined differs from itself", u"u != u", "1", "1"},
    {"undefined is false", u"!u", "1", "1"},
    {"undefined as text", u"u", "", ""},
    {"arithmetic on undefined", u"u + 1", "nan", "nan"},
    // Escapes.
    {"escaped quote", u"'it\\'s'", "it's", "it's"},
    {"escaped backslash", u"'a\\\\b'", "a\\b", "a\\b"},
    {"other backslash stays", u"'a\\b'", "a\\b", "a\\b"},
    {"escaped double quote", u"\"say \\\"hi\\\"\"", "say \"hi\"", "say \"hi\""},
    {"other quote is no escape", u"'a\\\"b'", "a\\\"b", "a\\\"b"},
    {"two escaped strings", u"'a\\'' .. 'b\\''", "a'b'", "a'b'"},
    {"unclosed string", u"'abc", "#10", "#10"},
    // Sets and ranges.
    {"member of a set", u"two in {1, 2, 3}", "1", "1"},
    {"empty set", u"two in {}", "0", "0"},
    {"comma before the closing brace", u"two in {1, 2,}", "1", "1"},
    {"not in a set", u"two notin {1, 3}", "1", "1"},
    {"upper bound is inclusive", u"5 notin [1, 5]", "0", "0"},
    {"range of strings", u"'b' in ['a', 'c']", "1", "1"},
    {"set of strings is exact", u"'B' in {'a', 'b'}", "0", "0"},
    {"reversed range", u"two in [3, 1]", "0", "0"},
    {"membership then comparison", u"two in {1, 2} = 1", "1", "1"},
    {"membership without brackets", u"two in 3", "#10", "#10"},
    {"empty range", u"two in [ ]", "#10", "#10"},
    {"range without comma", u"two in [1 5]", "#10", "#10"},
    {"range without closing bracket", u"two in [1, 5", "#10", "#10"},
    {"set without comma", u"two in {1 2}", "#10", "#10"},
    {"in at the end", u"two in", "#10", "#10"},
    // Missing tokens.
    {"operator at the end", u"1 +", "#10", "#10"},
    {"unclosed parenthesis", u"(1 + 2", "#10", "#10"},
    // Left-over text: compiling refuses it, reading directly ignores it.
    {"two numbers", u"1 2", "1", "#10"},
    {"closing parenthesis left over", u"1 = 1 )", "1", "#10"},
    {"^ joined to a number is a word", u"1^2", "1", "#10"},
    {"empty text is the empty name", u"", "", ""},
    {"spaces only", u"   ", "", ""},
};

// Three rows traced. For 5000000000 % 3 the left operand is first limited to 2147483647, whose
// remainder is 1; without the limit it would be 2. For 5 % 0.5 the right operand becomes the
// integer 0, hence #34. For 1 | 2 = 2 the comparison runs first and gives 1, and 1 | 1 is 1;
// grouped the other way, 3 = 2 would give 0.
TEST(ExpressionLanguageTest, EdgeCasesDirectAndCompiled) {
    for (const TLanguageCase& row : KLanguageCases) {
        SCOPED_TRACE(row.name);
        TRecordingDictionary dictionary = MakeDictionary();
        EXPECT_EQ(Describe(DirectOutcome(row.text, &dictionary)), row.direct);
        EXPECT_EQ(Describe(CompiledOutcome(row.text, &dictionary)), row.compiled);
    }
}

// Truth depends on the type of a result and not just on its number: '0' is a non-empty string and
// so true, while the number 0 is false. u + 1 is not a number and still counts as true.
TEST(ExpressionLanguageTest, TruthOfResults) {
    struct TCase {
        const char* name;
        std::u16string text;
        // One value serves both ways, because the truth agrees even where the results differ: e or
        // s is 1 read directly and Main compiled.
        bool truth;
    };
    const TCase cases[] = {
        {"non-empty string", u"'0'", true},  {"empty string", u"''", false}, {"zero", u"0", false},
        {"not a number", u"u + 1", true},    {"undefined", u"u", false},     {"compiled or of texts", u"e or s", true},
        {"negative number", u"0 - 1", true},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        TRecordingDictionary dictionary = MakeDictionary();
        const TOutcome direct = DirectOutcome(row.text, &dictionary);
        const TOutcome compiled = CompiledOutcome(row.text, &dictionary);
        // A failed run has no meaningful truth, so the test ends here before comparing it.
        ASSERT_EQ(direct.error, Result::Success);
        ASSERT_EQ(compiled.error, Result::Success);
        EXPECT_EQ(direct.truth, row.truth);
        EXPECT_EQ(compiled.truth, row.truth);
    }
}

// Subscripts are collected as arguments and handed to the name in front of them once that name is
// looked up. Here a receives 1 and the comma, and b must not inherit them.
TEST(ExpressionLanguageTest, SubscriptsBecomeArgumentsOfTheNextVariable) {
    TRecordingDictionary dictionary;
    EXPECT_EQ(DirectOutcome(u"a[1][','] .. b", &dictionary).error, Result::Success);
    ASSERT_EQ(dictionary.calls.size(), 2u);
    EXPECT_EQ(dictionary.calls[0].name, u"a");
    EXPECT_EQ(dictionary.calls[0].arguments, (std::vector<std::string>{"1", ","}));
    EXPECT_EQ(dictionary.calls[1].name, u"b");
    EXPECT_TRUE(dictionary.calls[1].arguments.empty());

    // Compiled, the subscript's instructions and an argument come before the
    // variable, and the dictionary is still asked while compiling.
    TRecordingDictionary compiling;
    RpnExpression program;
    CExpressionEvaluator(&compiling).Compile(String(u"a[2]"), program);
    // a[2] becomes the constant 2, then Argument, which sets that value aside, then the variable
    // that takes it.
    ASSERT_EQ(program.Size(), 3u);
    EXPECT_EQ(program[0].Op(), RpnOp::NumberConstant);
    EXPECT_EQ(program[0].Number(), 2);
    EXPECT_EQ(program[1].Op(), RpnOp::Argument);
    EXPECT_EQ(program[2].Op(), RpnOp::Variable);
    // The number is -1 and the name is kept as the instruction's text, so this variable is
    // identified by name and not by an index.
    EXPECT_EQ(program[2].Number(), -1);
    EXPECT_EQ(program[2].TextView().View(), u"a");
    ASSERT_EQ(compiling.calls.size(), 1u);
    EXPECT_EQ(compiling.calls[0].arguments, (std::vector<std::string>{"2"}));
}

// Compiled programs once gave every argument waiting at a variable to it, so
// in ref[0][x] the x took ref's 0 and ref kept only x. Each variable must
// receive exactly its own subscripts, as when the text is read directly; the
// order of the look-ups may differ.
TEST(ExpressionLanguageTest, EachVariableTakesItsOwnSubscriptsCompiledAsDirectly) {
    // In a program for ref[0][x] the argument 0 is already waiting when x is looked up, and it
    // must stay there for ref. The row with logical operators uses operands for which both ways
    // agree: u is false and two is true, so the compiled form also reaches the right-hand sides,
    // and both ways pass 1 and 0.
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"a variable in a later subscript (found by fuzzing)", u"ref[0][x]"},
        {"a subscripted variable in a subscript", u"ref[x[0]]"},
        {"variables in several subscripts", u"a[b[1][2]][c][d[3] .. s]"},
        {"logical operators in subscripts", u"a[u or 1][two and z][n]"},
        {"subscripts on both sides of an operator", u"a[1][b] = c[d[2]][3]"},
    };
    // Takes the calls by value, so names and arguments can be moved out while the recording stays
    // whole. Sorting drops the order of the look-ups but keeps duplicates, so a variable asked for
    // once too often still fails the comparison.
    const auto sorted = [](std::vector<TRecordingDictionary::TCall> calls) {
        std::vector<std::pair<std::u16string, std::vector<std::string>>> pairs;
        for (TRecordingDictionary::TCall& call : calls)
            pairs.emplace_back(std::move(call.name), std::move(call.arguments));
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TRecordingDictionary direct = MakeDictionary();
        const TOutcome directOutcome = DirectOutcome(row.text, &direct);
        ASSERT_EQ(directOutcome.error, Result::Success);

        RpnExpression program;
        // Compiled without a dictionary, since compiling also asks for variables and only the
        // look-ups made by running the program are to be compared.
        CExpressionEvaluator(nullptr).Compile(String(row.text), program);
        TRecordingDictionary compiled = MakeDictionary();
        String text;
        bool truth = false;
        CExpressionEvaluator(&compiled).EvaluateRpn(program, nullptr, &text, &truth);
        EXPECT_EQ(sorted(compiled.calls), sorted(direct.calls));
        EXPECT_EQ(text.ToUtf8(), directOutcome.text);
        EXPECT_EQ(truth, directOutcome.truth);
    }
}

// A colon, a leading @ and letters beyond ASCII all belong to a name. The last check compiles its
// text, because reading directly ignores what is left over after name and would report no error.
TEST(ExpressionLanguageTest, VariableNamesTakeWholeWords) {
    TRecordingDictionary dictionary;
    dictionary.SetText(u"addr:street", u"Elm Road");
    dictionary.SetNumber(u"@feature_type", 4);
    dictionary.SetText(u"\u540d\u524d", u"x");
    EXPECT_EQ(Describe(DirectOutcome(u"addr:street", &dictionary)), "Elm Road");
    EXPECT_EQ(Describe(DirectOutcome(u"@feature_type + 1", &dictionary)), "5");
    EXPECT_EQ(Describe(DirectOutcome(u"\u540d\u524d", &dictionary)), "x");
    // A delimiter ends a name: name.en is the name, then ".", which cannot follow.
    EXPECT_EQ(Describe(CompiledOutcome(u"name.en", &dictionary)), "#10");
}

// A Result thrown by the dictionary ends the evaluation and comes out as the outcome's error with
// its own code, not as Corrupt or as an undefined variable.
TEST(ExpressionLanguageTest, DictionaryFailuresPassOut) {
    struct TRefusing final : MVariableDictionary {
        bool VariableByIndex(int32_t, TExpressionValue&, const TExpressionValue*, size_t) override { return false; }
        bool VariableByName(const MString&, TExpressionValue&, const TExpressionValue*, size_t) override {
            throw Result(Result::VariableNotAllowed);
        }
    } refusing;
    EXPECT_EQ(DirectOutcome(u"1 + @colour", &refusing).error, Result::VariableNotAllowed);
    EXPECT_EQ(CompiledOutcome(u"1 + @colour", &refusing).error, Result::VariableNotAllowed);
}

// The conversion multiplies before it divides: 12 * 96 / 72 is 1152 / 72, exactly 16, so the sum
// can be compared with 17 without a tolerance.
TEST(ExpressionLanguageTest, UnitConversionReadsNumbersWithUnits) {
    // Points to pixels at 96 dpi: the number and the two letters "pt".
    const UnitConversion points = [](const MString& text, size_t& used) {
        size_t numberUnits = 0;
        const double number = text.ToDouble(&numberUnits);
        // Tells the caller how much of the token was read. For 12em the text after the number is
        // not pt, so only the number's part is reported and the token is refused as Corrupt.
        used = numberUnits;
        if (text.View().substr(numberUnits) == u"pt") {
            used = text.Length();
            return number * 96 / 72;
        }
        return number;
    };
    CExpressionEvaluator evaluator(nullptr, points);
    RpnExpression program;
    evaluator.Compile(String(u"12pt + 1"), program);
    double number = 0;
    evaluator.EvaluateRpn(program, &number, nullptr, nullptr);
    EXPECT_EQ(number, 17);
    EXPECT_TRUE(evaluator.EvaluateBoolean(String(u"12pt = 16")));
    // A unit the conversion does not know still fails.
    EXPECT_EQ(ResultOf([&] { evaluator.EvaluateBoolean(String(u"12em")); }), Result::Corrupt);
}

// Fault: every parenthesis, subscript, set and prefix descended once more, so
// a few thousand "(" from a style sheet or the find dialog overflowed the stack.
TEST(ExpressionLanguageTest, NestingIsBoundedAt256Levels) {
    // Repeats open, then core, then close: depth 2 with parentheses around 1 gives ((1)). An empty
    // close builds prefixes and unclosed brackets.
    const auto nested = [](size_t depth, std::u16string open, std::u16string core, std::u16string close) {
        std::u16string text;
        for (size_t i = 0; i < depth; ++i)
            text += open;
        text += core;
        for (size_t i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    struct TCase {
        const char* name;
        std::u16string text;
        const char* outcome;
    };
    // The accepted rows have values that can be worked out. 256 minus signs cancel in pairs and
    // leave 1. The innermost 1 in [1, 3] gives 1, which becomes the lower bound of the range
    // around it, so each level gives 1 again. The nots are written with a space because ~ joined
    // to its operand is read as a word, which would fail for another reason than depth.
    const TCase cases[] = {
        {"256 parentheses", nested(256, u"(", u"1", u")"), "1"},
        {"257 parentheses", nested(257, u"(", u"1", u")"), "#10"},
        {"5000 parentheses", nested(5000, u"(", u"1", u")"), "#10"},
        {"5000 unclosed parentheses", nested(5000, u"(", u"", u""), "#10"},
        {"256 prefixes", nested(256, u"- ", u"1", u""), "1"},
        {"5000 prefixes", nested(5000, u"- ", u"1", u""), "#10"},
        {"5000 bitwise nots", nested(5000, u"~ ", u"1", u""), "#10"},
        {"5000 subscripts", nested(5000, u"a[", u"1", u"]"), "#10"},
        {"5000 sets", nested(5000, u"1 in {", u"1", u"}"), "#10"},
        {"256 ranges", nested(256, u"1 in [", u"1", u", 3]"), "1"},
        {"5000 ranges", nested(5000, u"1 in [", u"1", u", 3]"), "#10"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Describe(DirectOutcome(row.text, nullptr)), row.outcome);
        EXPECT_EQ(Describe(CompiledOutcome(row.text, nullptr)), row.outcome);
    }
}

// Long sequences at one level cost no depth.
TEST(ExpressionLanguageTest, LongFlatTextsAreNotNesting) {
    // 5000 additions on one level, so the result 5000 also shows that no term was dropped.
    std::u16string sum = u"0";
    std::u16string set = u"1 in {";
    for (int i = 0; i < 5000; ++i) {
        sum += u" + 1";
        set += u"2, ";
    }
    // The only member equal to 1 follows 5000 twos, so the membership holds only if the whole set
    // is kept.
    set += u"1}";
    EXPECT_EQ(Describe(DirectOutcome(sum, nullptr)), "5000");
    EXPECT_EQ(Describe(CompiledOutcome(sum, nullptr)), "5000");
    EXPECT_EQ(Describe(CompiledOutcome(set, nullptr)), "1");
}

// A string constant longer than an instruction can hold is cut to KMaxTextLength units without an
// error, so a program may hold less text than the expression it came from.
TEST(ExpressionLanguageTest, LongTextsAreCutInPrograms) {
    const std::u16string longText(70000, u'a');
    RpnExpression program;
    CExpressionEvaluator(nullptr).Compile(String(u"'" + longText + u"'"), program);
    ASSERT_EQ(program.Size(), 1u);
    EXPECT_EQ(program[0].TextView().Length(), RpnInstruction::KMaxTextLength);
}

} // namespace
