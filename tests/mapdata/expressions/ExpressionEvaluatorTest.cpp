/*
 * Runs programs in reverse Polish order through the evaluator and checks their text, number and
 * truth, their failures, their binary form and the effects on variables and repeated texts. Many
 * programs are built by hand from raw operation codes, which reaches malformed sequences that the
 * compiler would not give; others are compiled from expression text or evaluated directly from it.
 * One helper reduces a run to a single string, the result or "#" with the failure code, so that
 * tables of cases can be compared simply. Evaluators keep state between runs, so it matters
 * whether a test shares one or makes a new one.
 */
#include "mapdata/expressions/ExpressionEvaluator.h"

#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/expressions/RpnExpression.h"
#include "support/ExpressionTestSupport.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// One instruction of a hand-built program: a code, a number and an optional text.
struct TStep {
    // Kept as a plain integer so that codes outside the known operations, such as 41 and -1, can
    // be put into a program.
    int32_t op;
    // Depends on the operation: the value of a constant, the index of a variable with -1 for a
    // lookup by name, or the distance of a jump. Other operations ignore it.
    double number = 0;
    // Null means that no text is given at all, which is a different call from giving an empty one.
    const char16_t* text = nullptr;
};

// Appends the steps in the order written, with no check of its own, so that malformed programs
// reach the evaluator unchanged.
RpnExpression Program(std::initializer_list<TStep> steps) {
    RpnExpression program;
    for (const TStep& step : steps) {
        if (step.text)
            program.Append(RpnOp(step.op), step.number, Text(step.text));
        else
            program.Append(RpnOp(step.op), step.number);
    }
    return program;
}

// Marks a string constant whose number has to be read from its text. "12" with this mark plus 1
// gives 13, while a text "x" that carries the number 7 gives 8.
constexpr double KNotGiven = RpnInstruction::KNumberNotGiven;

// Runs a program and describes the result as the language writes it, or the
// failure as "#" and its code.
std::string RunProgram(const RpnExpression& program, MVariableDictionary* dictionary = nullptr) {
    TOutcome outcome;
    outcome.error = ResultOf([&] {
        // A new evaluator for each run keeps the unique texts of one table row from affecting the
        // next.
        CExpressionEvaluator evaluator(dictionary);
        String text;
        evaluator.EvaluateRpn(program, nullptr, &text, &outcome.truth);
        // Comes after the run, so a program that fails leaves the text of the outcome unset and
        // just its error is described.
        outcome.text = text.ToUtf8();
    });
    return Describe(outcome);
}

std::vector<uint8_t> BinaryForm(const RpnExpression& program) {
    MemoryOutputStream stream;
    WriteRpnExpression(program, stream);
    return stream.Bytes();
}

TEST(ExpressionEvaluatorTest, EveryOperationCode) {
    struct TCase {
        const char* name;
        // Operands come before their operation, so {0, 1}, {0, 4}, {7} is 1 / 4.
        RpnExpression program;
        // The result as text, or "#" and a code: "#34" is the division by zero.
        const char* result;
    };
    // Sets and ranges put the value first, then the members or bounds, then their count. In code
    // 23 the value 2 is sought among 1, 2 and 3 with the count 3; in code 27 the value 7 is sought
    // in 1 to 3 and 5 to 9 with the count 2, which counts pairs. The number of a jump is how many
    // steps it skips: {35, 1} after a true value skips {0, 4} and leaves 3, but after 0 drops that
    // value and goes on to 4.
    const TCase cases[] = {
        {"0 number constant", Program({{0, 5}}), "5"},
        {"1 string constant", Program({{1, KNotGiven, u"ab"}}), "ab"},
        {"1 string constant without text", Program({{1, KNotGiven}}), ""},
        {"1 string keeps its number", Program({{1, 7, u"x"}, {0, 1}, {10}}), "8"},
        {"1 string not given a number reads its text", Program({{1, KNotGiven, u"12"}, {0, 1}, {10}}), "13"},
        {"2 unknown variable", Program({{2, -1, u"u"}}), ""},
        {"3 negate", Program({{0, 5}, {3}}), "-5"},
        {"4 bitwise not", Program({{0, 5}, {4}}), "-6"},
        {"5 logical not", Program({{0, 5}, {5}}), "0"},
        {"6 multiply", Program({{0, 6}, {0, 7}, {6}}), "42"},
        {"7 divide", Program({{0, 1}, {0, 4}, {7}}), "0.25"},
        {"7 divide by zero", Program({{0, 1}, {0, 0}, {7}}), "#34"},
        {"8 remainder", Program({{0, 7}, {0, -3}, {8}}), "1"},
        {"8 remainder by zero", Program({{0, 7}, {0, 0}, {8}}), "#34"},
        {"9 round", Program({{0, 2.345}, {0, 1}, {9}}), "2.3"},
        {"10 add", Program({{0, 2}, {0, 3}, {10}}), "5"},
        {"11 subtract", Program({{0, 2}, {0, 3}, {11}}), "-1"},
        {"12 shift left", Program({{0, 3}, {0, 2}, {12}}), "12"},
        {"13 shift right", Program({{0, -12}, {0, 2}, {13}}), "-3"},
        {"14 less", Program({{0, 1}, {0, 2}, {14}}), "1"},
        {"15 less or equal", Program({{0, 2}, {0, 2}, {15}}), "1"},
        {"16 equal", Program({{1, KNotGiven, u"a"}, {1, KNotGiven, u"a"}, {16}}), "1"},
        {"17 not equal", Program({{0, 1}, {0, 2}, {17}}), "1"},
        {"18 greater or equal", Program({{0, 1}, {0, 2}, {18}}), "0"},
        {"19 greater", Program({{0, 3}, {0, 2}, {19}}), "1"},
        {"20 bitwise and", Program({{0, 6}, {0, 3}, {20}}), "2"},
        {"21 exclusive or", Program({{0, 6}, {0, 3}, {21}}), "5"},
        {"22 bitwise or", Program({{0, 6}, {0, 3}, {22}}), "7"},
        {"23 in set", Program({{0, 2}, {0, 1}, {0, 2}, {0, 3}, {0, 3}, {23}}), "1"},
        {"23 in the empty set", Program({{0, 2}, {0, 0}, {23}}), "0"},
        {"24 not in set", Program({{0, 2}, {0, 1}, {0, 2}, {0, 3}, {0, 3}, {24}}), "0"},
        {"25 in range", Program({{0, 2}, {0, 1}, {0, 3}, {25}}), "1"},
        {"26 not in range", Program({{0, 2}, {0, 1}, {0, 3}, {26}}), "0"},
        {"27 in the second of two ranges", Program({{0, 7}, {0, 1}, {0, 3}, {0, 5}, {0, 9}, {0, 2}, {27}}), "1"},
        {"27 in none of two ranges", Program({{0, 4}, {0, 1}, {0, 3}, {0, 5}, {0, 9}, {0, 2}, {27}}), "0"},
        {"27 with no ranges", Program({{0, 4}, {0, 0}, {27}}), "0"},
        {"28 in none of two ranges", Program({{0, 4}, {0, 1}, {0, 3}, {0, 5}, {0, 9}, {0, 2}, {28}}), "1"},
        {"28 in the first range", Program({{0, 2}, {0, 1}, {0, 3}, {0, 5}, {0, 9}, {0, 2}, {28}}), "0"},
        {"29 equal ignoring case", Program({{1, KNotGiven, u"ABC"}, {1, KNotGiven, u"abc"}, {29}}), "1"},
        {"30 equal ignoring accents", Program({{1, KNotGiven, u"\u00c9t\u00e9"}, {1, KNotGiven, u"ete"}, {30}}), "1"},
        {"31 equal loosely", Program({{1, KNotGiven, u"St. Ann's"}, {1, KNotGiven, u"st anns"}, {31}}), "1"},
        {"32 wildcard match", Program({{1, KNotGiven, u"Park Road"}, {1, KNotGiven, u"P?rk*"}, {32}}), "1"},
        {"33 concatenate", Program({{1, KNotGiven, u"a"}, {0, 1}, {33}}), "a1"},
        {"33 concatenate with the empty text", Program({{1, KNotGiven, u"a"}, {1, KNotGiven, u""}, {33}}), "a"},
        {"34 argument", Program({{0, 2}, {34}, {2, -1, u"u"}}), ""},
        {"35 or-jump taken", Program({{0, 3}, {35, 1}, {0, 4}}), "3"},
        {"35 or-jump not taken", Program({{0, 0}, {35, 1}, {0, 4}}), "4"},
        {"36 and-jump taken", Program({{0, 0}, {36, 1}, {0, 4}}), "0"},
        {"36 and-jump not taken", Program({{0, 3}, {36, 1}, {0, 4}}), "4"},
        {"37 text continues", Program({{1, KNotGiven, u"Main"}, {37, 2}, {1, KNotGiven, u" St"}, {33}}), "Main St"},
        {"37 no text skips", Program({{2, -1, u"u"}, {37, 2}, {1, KNotGiven, u" St"}, {33}}), ""},
        {"37 empty text skips", Program({{1, KNotGiven, u""}, {37, 2}, {1, KNotGiven, u" St"}, {33}}), ""},
        {"38 unique text", Program({{1, KNotGiven, u"a"}, {38}}), "a"},
        {"38 leaves numbers alone", Program({{0, 5}, {38}}), "5"},
        {"39 to text", Program({{0, 0.1}, {39}}), "0.1"},
        {"39 undefined to text", Program({{2, -1, u"u"}, {39}}), ""},
        {"40 join if both", Program({{1, KNotGiven, u"a"}, {1, KNotGiven, u"b"}, {40}}), "ab"},
        {"40 with the empty text", Program({{1, KNotGiven, u"a"}, {1, KNotGiven, u""}, {40}}), ""},
        {"40 with a number", Program({{0, 5}, {1, KNotGiven, u"b"}, {40}}), ""},
        {"codes beyond 40 are skipped", Program({{0, 3}, {41}, {-1}}), "3"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RunProgram(row.program), row.result);
    }
}

TEST(ExpressionEvaluatorTest, MalformedProgramsAreCorrupt) {
    struct TCase {
        const char* name;
        RpnExpression program;
    };
    // A program must end with exactly one value, and an operation may not take more than the stack
    // holds. Two ranges need four bounds and a value, so three values below the count are too few.
    // The count 2147483647 would pass the 32-bit limit when doubled for its bounds. A jump must
    // skip at least one step and no more than follow it: {35, 1} as the last step is refused,
    // though with one step after it the same jump is valid.
    const TCase cases[] = {
        {"empty program", Program({})},
        {"two values left", Program({{0, 1}, {0, 2}})},
        {"add alone", Program({{10}})},
        {"negate alone", Program({{3}})},
        {"range with two values", Program({{0, 1}, {0, 2}, {25}})},
        {"set count above the values", Program({{0, 5}, {0, 1}, {0, 2}, {23}})},
        {"negative set count", Program({{0, 5}, {0, -1}, {23}})},
        {"set count alone", Program({{0, 0}, {24}})},
        {"set without count", Program({{23}})},
        {"ranges count above the bounds", Program({{0, 5}, {0, 1}, {0, 2}, {0, 2}, {27}})},
        {"huge ranges count", Program({{0, 5}, {0, 2147483647}, {28}})},
        {"argument alone", Program({{34}})},
        {"argument leaves nothing", Program({{0, 1}, {34}})},
        {"jump distance 0", Program({{0, 1}, {35, 0}, {0, 2}})},
        {"negative jump distance", Program({{0, 1}, {36, -1}, {0, 2}})},
        {"jump to the end", Program({{0, 1}, {35, 1}})},
        {"jump beyond the end", Program({{0, 1}, {37, 5}, {0, 2}})},
        {"jump of NaN", Program({{0, 1}, {35, std::numeric_limits<double>::quiet_NaN()}, {0, 2}})},
        {"jump on nothing", Program({{35, 1}, {0, 2}})},
        {"unique text alone", Program({{38}})},
        {"to text alone", Program({{39}})},
        {"join with one value", Program({{1, KNotGiven, u"a"}, {40}})},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Code 10 is Result::Corrupt, given for each of these faults alike, so the trace name is
        // what tells the rows apart.
        EXPECT_EQ(RunProgram(row.program), "#10");
    }
}

TEST(ExpressionEvaluatorTest, FailedRunsLeaveTheOutputsAsTheyWereSet) {
    CExpressionEvaluator evaluator(nullptr);
    // The three outputs start with values that differ from those expected after the failure, so
    // the checks show that the run has reset them.
    double number = 0;
    String text(u"before");
    bool truth = true;
    const RpnExpression division = Program({{0, 1}, {0, 0}, {7}});
    EXPECT_EQ(ResultOf([&] { evaluator.EvaluateRpn(division, &number, &text, &truth); }), Result::DivideByZero);
    // The number is reset to the mark for "not given" and not to 0, which could be mistaken for a
    // result.
    EXPECT_EQ(number, KNotGiven);
    EXPECT_TRUE(text.Empty());
    EXPECT_FALSE(truth);

    // The label text is left empty too, though joins had written into it.
    const RpnExpression joinThenFail =
        Program({{1, KNotGiven, u"a"}, {1, KNotGiven, u"b"}, {33}, {0, 1}, {0, 0}, {7}, {10}});
    // By the time 1 / 0 fails, "a" and "b" have been joined to "ab", and the final add is not
    // reached. Neither "ab" nor "old" may remain.
    String label(u"old");
    EXPECT_EQ(ResultOf([&] { evaluator.EvaluateRpnToText(joinThenFail, label); }), Result::DivideByZero);
    EXPECT_TRUE(label.Empty());
}

TEST(ExpressionEvaluatorTest, OutputsOfARun) {
    CExpressionEvaluator evaluator(nullptr);
    double number = 0;
    String text;
    bool truth = false;
    // One string constant fills the three outputs: its own number 12, its text and a true value.
    evaluator.EvaluateRpn(Program({{1, 12, u"x"}}), &number, &text, &truth);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(text.View(), u"x");
    EXPECT_TRUE(truth);
    // With no dictionary the variable is undefined, which shows as NaN, an empty text and false,
    // and is not a failure.
    evaluator.EvaluateRpn(Program({{2, -1, u"u"}}), &number, &text, &truth);
    EXPECT_TRUE(std::isnan(number));
    EXPECT_TRUE(text.Empty());
    EXPECT_FALSE(truth);
    // An empty program is corrupt when a truth value is asked for, whereas the label form accepts
    // it and gives an empty text.
    EXPECT_EQ(ResultOf([&] { evaluator.EvaluateRpnBoolean(RpnExpression()); }), Result::Corrupt);
}

// More than 12 pushes move the value stack to the heap; results must not change.
TEST(ExpressionEvaluatorTest, LongProgramsUseTheHeapStack) {
    // The counts 11, 12 and 13 lie on both sides of the limit, and 40 goes far beyond it.
    for (int terms : {11, 12, 13, 40}) {
        SCOPED_TRACE(terms);
        // Adding from left to right needs no more than two values at a time, so here the number of
        // pushes grows but not the depth.
        std::u16string text = u"1";
        for (int i = 1; i < terms; ++i)
            text += u" + 1";
        // Also a program whose stack really grows: nested right operands.
        std::u16string deep = u"1";
        // Three terms give "1 + (1 + (1))". No addition can run before the innermost bracket is
        // reached, so each term waits on the stack and 13 terms need 13 places.
        for (int i = 1; i < terms; ++i)
            deep = u"1 + (" + deep + u")";
        const std::string expected = std::to_string(terms);
        EXPECT_EQ(Describe(CompiledOutcome(text, nullptr)), expected);
        EXPECT_EQ(Describe(CompiledOutcome(deep, nullptr)), expected);
        // The direct evaluation of the same text must agree with the compiled program.
        EXPECT_EQ(Describe(DirectOutcome(deep, nullptr)), expected);
    }
}

TEST(ExpressionEvaluatorTest, VariablesByIndexAndByName) {
    TRecordingDictionary dictionary;
    // The variable at index 3 is set apart from the named ones. The first run below has both an
    // index and a name, and must use the index.
    dictionary.SetIndexed(3, 42);
    dictionary.SetNumber(u"a", 1);
    EXPECT_EQ(RunProgram(Program({{2, 3, u"ignored"}}), &dictionary), "42");
    EXPECT_EQ(RunProgram(Program({{2, -1, u"a"}}), &dictionary), "1");
    // The size is asserted first because the next checks read both entries.
    ASSERT_EQ(dictionary.calls.size(), 2u);
    EXPECT_EQ(dictionary.calls[0].index, 3);
    EXPECT_EQ(dictionary.calls[1].name, u"a");

    // Arguments go to the next variable only.
    dictionary.calls.clear();
    // The 2 is turned into an argument and goes to the variable a. The variable b is not set, so 1
    // plus an undefined value gives "nan".
    EXPECT_EQ(RunProgram(Program({{0, 2}, {34}, {2, -1, u"a"}, {2, -1, u"b"}, {10}}), &dictionary), "nan");
    ASSERT_EQ(dictionary.calls.size(), 2u);
    // The dictionary records the arguments as text, hence "2" in quotes.
    EXPECT_EQ(dictionary.calls[0].arguments, (std::vector<std::string>{"2"}));
    EXPECT_TRUE(dictionary.calls[1].arguments.empty());
}

TEST(ExpressionEvaluatorTest, UniqueTextsBelongToOneEvaluator) {
    // The three texts differ in case, in an accent and in hyphens for blanks, yet count as the
    // same text. The first one is let through and the later ones come out as false.
    const RpnExpression first = Program({{1, KNotGiven, u"Rue de la Paix"}, {38}});
    const RpnExpression second = Program({{1, KNotGiven, u"RUE DE LA PAIX"}, {38}});
    const RpnExpression third = Program({{1, KNotGiven, u"Rue-de-la-P\u00e2ix"}, {38}});
    CExpressionEvaluator evaluator(nullptr);
    String text;
    EXPECT_TRUE(evaluator.EvaluateRpnBoolean(first));
    EXPECT_FALSE(evaluator.EvaluateRpnBoolean(second));
    EXPECT_FALSE(evaluator.EvaluateRpnBoolean(third));
    // One entry is kept, in the spelling that came first; the rejected forms are not added.
    ASSERT_EQ(evaluator.ProducedTexts().size(), 1u);
    EXPECT_EQ(evaluator.ProducedTexts()[0].View(), u"Rue de la Paix");

    // A new evaluator has seen no texts, so the spelling refused above is accepted here.
    CExpressionEvaluator fresh(nullptr);
    EXPECT_TRUE(fresh.EvaluateRpnBoolean(second));
}

TEST(ExpressionEvaluatorTest, LabelTextsJoinInsideTheOutput) {
    TRecordingDictionary dictionary;
    dictionary.SetText(u"name", u"Elm");
    dictionary.SetText(u"ref", u"A1");
    CExpressionEvaluator evaluator(&dictionary);
    RpnExpression program;
    // The program is compiled once and run twice with different variable values, as the names are
    // looked up during the run.
    evaluator.Compile(String(u"name .. ' (' .. ref .. ')'"), program);
    String label;
    evaluator.EvaluateRpnToText(program, label);
    EXPECT_EQ(label.View(), u"Elm (A1)");

    // Too long for the output's room: the joins get strings of their own.
    const std::u16string longName(100, u'x');
    // The joined result is 100 + 5 = 105 characters long. The label also still holds "Elm (A1)"
    // from the first run, which must be replaced and not extended.
    dictionary.SetText(u"name", longName);
    evaluator.EvaluateRpnToText(program, label);
    EXPECT_EQ(label.View(), longName + u" (A1)");

    // No program means no label, so this is a valid call that clears the old text.
    evaluator.EvaluateRpnToText(RpnExpression(), label);
    EXPECT_TRUE(label.Empty());
    evaluator.EvaluateRpnToText(Program({{0, 2.5}}), label);
    EXPECT_EQ(label.View(), u"2.5");
}

TEST(ExpressionEvaluatorTest, EvaluateBooleanIgnoresWhatFollows) {
    CExpressionEvaluator evaluator(nullptr);
    // Evaluation stops after the first complete expression, here the 1, and the rest is not looked
    // at. Compile needs the whole text to be one expression and so refuses the same input.
    EXPECT_TRUE(evaluator.EvaluateBoolean(String(u"1 garbage")));
    RpnExpression program;
    EXPECT_EQ(ResultOf([&] { evaluator.Compile(String(u"1 garbage"), program); }), Result::Corrupt);
}

TEST(ExpressionEvaluatorTest, CompiledLogicalChainsJumpToTheirEnd) {
    RpnExpression program;
    // "and" binds tighter than "or", so this is a or (b and c) or d, with the steps at positions 0
    // to 6. The jump at 1 skips 5 steps and ends the program. The jump at 3 skips c and lands on
    // the jump at 5, where a false b is tested as part of the or-chain and leads on to d.
    CExpressionEvaluator(nullptr).Compile(String(u"a or b and c or d"), program);
    // a J1 b J2 c J3 d: J1 and J3 belong to the or-chain, J2 to the and-chain.
    const std::vector<std::pair<RpnOp, double>> expected = {
        {RpnOp::Variable, -1}, {RpnOp::OrJump, 5}, {RpnOp::Variable, -1}, {RpnOp::AndJump, 1},
        {RpnOp::Variable, -1}, {RpnOp::OrJump, 1}, {RpnOp::Variable, -1},
    };
    ASSERT_EQ(program.Size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(program[i].Op(), expected[i].first);
        EXPECT_EQ(program[i].Number(), expected[i].second);
    }
}

TEST(ExpressionEvaluatorTest, BinaryForm) {
    struct TCase {
        const char* name;
        RpnExpression program;
        // The first byte is the number of instructions. Each one then starts with a varint of the
        // code times 8, plus 4 if a text follows, 2 for a number stored as a double or 1 for an
        // integer. The variable x is thus 2 * 8 + 4 + 1 = 0x15.
        std::vector<uint8_t> bytes;
    };
    // Integers are stored in zigzag form: 5 becomes 0x0A, -1 becomes 0x01 and -3 becomes 0x05. The
    // jump code 35 gives 35 * 8 + 1 = 281, which needs the two bytes 0x99 0x02. Doubles have their
    // highest byte first, and the length of a text counts UTF-8 bytes, so the single letter of the
    // last row has the length 2. A zero is left out for constants but written for a variable,
    // where 0 is a real index.
    const TCase cases[] = {
        {"the number 5", Program({{0, 5}}), {0x01, 0x01, 0x0A}},
        {"the variable x by name", Program({{2, -1, u"x"}}), {0x01, 0x15, 0x01, 0x01, 0x78}},
        {"0.5 as a double", Program({{0, 0.5}}), {0x01, 0x02, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}},
        {"the number 0 writes no number", Program({{0, 0}}), {0x01, 0x00}},
        {"a variable by index 0 writes its number",
         Program({{2, 0, u"@type"}}),
         {0x01, 0x15, 0x00, 0x05, '@', 't', 'y', 'p', 'e'}},
        {"an operation writes no number", Program({{0, -3}, {3}}), {0x02, 0x01, 0x05, 0x18}},
        {"a string constant with its number", Program({{1, 12, u"12"}}), {0x01, 0x0D, 0x18, 0x02, '1', '2'}},
        {"an empty text is not written", Program({{1, 0, u""}}), {0x01, 0x08}},
        {"a string whose number is not given",
         Program({{1, KNotGiven, u"a"}}),
         {0x01, 0x0E, 0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 'a'}},
        {"a jump", Program({{0, 1}, {35, 1}, {0, 2}}), {0x03, 0x01, 0x02, 0x99, 0x02, 0x02, 0x01, 0x04}},
        {"UTF-8 text", Program({{1, 0, u"\u00e9"}}), {0x01, 0x0C, 0x02, 0xC3, 0xA9}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BinaryForm(row.program), row.bytes);
    }
}

} // namespace
