/*
 * Runs small scripts embedded in a rules document and checks what they leave behind: committed
 * attributes, text on standard error, or one reported error with its position. Most tests go
 * through one helper that reads the document into a fresh rule set, applies it once to a fake
 * input and gathers the result code, attributes and log messages. The tests about globals keep one
 * rule set and apply it repeatedly, because the state they check must survive between runs. The
 * remaining cases push scripts into the interpreter's limits and expect an ordinary evaluation
 * error.
 */
#include "foundation/core/Result.h"
#include "importrules/script/ScriptLimits.h"
#include "support/ImportRulesTestSupport.h"

#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore::ImportRules {
namespace {

using Testing::ApplyOnce;
using Testing::ReadableAttributes;
using Testing::ReadRules;
using Testing::ScriptDocument;
using Testing::TFakeInput;
using Testing::TRecordingLog;

// What one script leaves: the committed object's attributes ("label|k=v|..."),
// or the code the application failed with and what the reporter received.
struct TLanguageOutcome {
    // 0 means the script ran through. ~0u means the document could not be read, so the script
    // never ran.
    uint32_t code = 0;
    // Stays empty unless the run committed exactly one object, so a script that commits none or
    // several cannot match a non-empty expectation.
    std::string attributes;
    std::vector<Testing::TLoggedMessage> messages;
};

// Builds a new rule set per call, so no global or logged message leaks from one case to the next.
// The log is declared before the set and therefore destroyed after it, which matters because the
// run reports through the log handed over at reading time.
TLanguageOutcome RunLanguageScript(const std::string& script) {
    TRecordingLog log;
    CRuleSet set;
    TLanguageOutcome outcome;
    if (ReadRules(set, ScriptDocument(script), &log) != 0) {
        // This path returns before the messages are copied, so a failed read shows up as this code
        // with an empty message list.
        outcome.code = ~0u;
        return outcome;
    }
    TFakeInput input{{"highway", "primary"}};
    const auto applied = ApplyOnce(*set.FileTypeRules().at(0), input);
    outcome.code = applied.code;
    // The size check guards the index below: a failed run may have no output at all.
    if (applied.outputs.size() == 1)
        outcome.attributes = ReadableAttributes(applied.outputs[0]->attributes);
    // The same log serves reading and applying, so a test that expects exactly one message also
    // requires that reading logged nothing.
    outcome.messages = log.messages;
    return outcome;
}

// One script that must succeed, with the exact attribute text it must leave. The expected pairs
// are listed in key order, not in the order the script sets them.
struct TLanguageCase {
    const char* name;
    const char* script;
    const char* attributes;
};

TEST(ScriptLanguage, ScriptsLeaveTheirAttributes) {
    // The expected values follow C++ arithmetic. In the compound case x goes 10, 7, 14, 3, 48, 49,
    // 33, 33 and ends as 33 % 10 = 3. In the wrapping case -1 < 1u is false because -1 turns into
    // 4294967295 first. The attrib loop counts one entry and adds 4 + 5 to reach 10, so the
    // input's highway tag is not part of attrib.
    const TLanguageCase cases[] = {
        {"block scopes hide and end", R"(var a = "outer"; { var a = "inner"; set("i", a) } set("o", a))",
         "|i=inner|o=outer"},
        {"is_var_undef", R"(var x; set("a", to_string(is_var_undef(x))); x = 1; set("b", to_string(is_var_undef(x))))",
         "|a=true|b=false"},
        {"integer division and promotion",
         R"(set("a", 7 / 2); set("b", 7 / 2.0); set("c", -7 / 2); set("d", -7 % 3); set("e", 3 / 2 * 2.0))",
         "|a=3|b=3.5|c=-3|d=-1|e=2"},
        {"unsigned and signed wrapping, char and long",
         R"(set("u", 1u - 2); set("i", to_string(2147483647 + 1)); set("c", 'a' + 1); set("l", 5000000000 * 2); set("m", to_string(-1 < 1u)))",
         "|c=98|i=-2147483648|l=10000000000|m=false|u=4294967295"},
        {"escapes", R"(set("a", "tab\there"); set("b", "q\"\\"); set("c", "\x41\u00e9"); set("d", "\${n}"))",
         "|a=tab\there|b=q\"\\|c=A\xC3\xA9|d=${n}"},
        {"interpolation", R"(var n = 3; set("a", "n=${n + 1}!"); set("b", "${"x" + "y"}${n}"))", "|a=n=4!|b=xy3"},
        {"short-circuit skips the right side",
         R"(var hits = 0; if (false && (++hits > 0)) { } if (true || (++hits > 0)) { } if (true && (++hits > 0)) { } set("hits", hits))",
         "|hits=1"},
        {"bitwise operations on words",
         R"(var w = 0xF00Fu; set("and", w & 0xFF); set("or", w | 0x100); set("xor", w ^ 0xF); set("shl", 1u << 31); set("shr", w >> 12); set("not", ~0u))",
         "|and=15|not=4294967295|or=61711|shl=2147483648|shr=15|xor=61440"},
        {"ranged for over a map in key order",
         R"(var m = ["b": 2, "a": 1]; var keys = ""; var sum = 0; for (e : m) { keys += e.first; sum += e.second } set("keys", keys); set("sum", sum))",
         "|keys=ab|sum=3"},
        {"ranged for over attrib and a vector",
         R"(attrib["x"] = "1"; var n = 0; for (e : attrib) { ++n } for (v : [4, 5]) { n += v } set("n", n))",
         "|n=10|x=1"},
        {"auto, the long suffixes and the trims",
         R"(auto a = 5l; set("a", a + 1); set("b", 4000000000ul); set("c", 3ll * 2); set("t", trim(" x y \t")); set("s", trim_start(" x ")); set("e", trim_end(" x ")))",
         "|a=6|b=4000000000|c=6|e= x|s=x |t=x y"},
        {"method-call syntax",
         R"(set("len", "hello".size()); var v = [1]; v.push_back(2); set("n", v.size()); set("sub", "abcdef".substr(1, 3)); set("pos", "abc".find("c")))",
         "|len=5|n=2|pos=2|sub=bcd"},
        {"conversions",
         R"(set("a", to_int("42") + 1); set("b", to_double("2.5") * 2); set("c", to_string(7) + "x"); set("d", int(3.9)); set("e", double(1) / 4))",
         "|a=43|b=5|c=7x|d=3|e=0.25"},
        {"loops with break and continue",
         R"(var s = 0; for (var i = 0; i < 10; ++i) { if (i == 5) { break } if (i % 2 == 0) { continue } s += i } var k = 0; while (k < 3) { k++ } set("s", s); set("k", k))",
         "|k=3|s=4"},
        {"compound assignments",
         R"(var x = 10; x -= 3; x *= 2; x /= 4; x <<= 4; x |= 1; x ^= 16; x &= 0x21; x %= 10; set("x", x))", "|x=3"},
        {"reading a missing map key makes a void entry",
         R"(var m = Map(); var x = m["missing"]; set("n", m.size()); set("v", to_string(is_var_undef(x))))",
         "|n=1|v=true"},
        {"statements end at line ends; comments", "var a = 1 // one\nvar b = a +\n 1 /* two */\nset(\"b\", b)", "|b=2"},
        {"else on the next line and else if",
         "var r = \"\"\nif (1 > 2) { r = \"a\" }\nelse if (2 > 1) { r = \"b\" }\nelse { r = \"c\" }\nset(\"r\", r)",
         "|r=b"},
        {"ternary and string comparison", R"(set("t", "abc" < "abd" ? "less" : "more"))", "|t=less"},
        {"vectors by value: a copy does not change the original",
         R"(var v = [1, 2]; var w = v; w.push_back(3); v[0] = 9; set("v", to_string(v)); set("w", to_string(w)))",
         "|v=[9, 2]|w=[1, 2, 3]"},
        {"a function changes the variable it is called on",
         R"(var m = Map(); m["k"] = "v"; m.erase("k"); var s = "ab"; s.clear(); set("n", m.size()); set("s", s.size()))",
         "|n=0|s=0"},
        {"global re-declared assigns", R"(global g = 1; global g = 2; global g; set("g", g))", "|g=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TLanguageOutcome outcome = RunLanguageScript(c.script);
        // Stops the whole test at the first script that fails, since its attributes would say
        // nothing. The message list can be empty after a failed read, hence the check before
        // taking its first text.
        ASSERT_EQ(outcome.code, 0u) << (outcome.messages.empty() ? "" : outcome.messages[0].text);
        EXPECT_EQ(outcome.attributes, c.attributes);
    }
}

// Shows that print ends its text with a newline and puts does not: 1 and 2.5 run together as
// "12.5", and the vector follows directly. Strings inside a vector are written without quotes.
TEST(ScriptLanguage, PrintAndPutsWriteToStandardError) {
    testing::internal::CaptureStderr();
    const TLanguageOutcome outcome = RunLanguageScript(R"(print("line"); puts(1); puts(2.5); puts([1, "a"]))");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.code, 0u);
    EXPECT_EQ(written, "line\n12.5[1, a]");
}

TEST(ScriptLanguage, GlobalsLastAcrossRunsAndObjects) {
    CRuleSet set;
    // The var of an earlier run is gone, so declaring it again is no redefinition.
    ASSERT_EQ(ReadRules(set, ScriptDocument(
                                 R"(global n; if (is_var_undef(n)) { n = 0 } n += 1; var local = n; set("n", local))")),
              0u);
    // The three runs share this one rule array; reading the document again for each run would not
    // test whether the global lasts.
    CRuleArrayForFile& rules = *set.FileTypeRules().at(0);
    for (const char* expected : {"|n=1", "|n=2", "|n=3"}) {
        SCOPED_TRACE(expected);
        // The expected text doubles as the tag value, so each run sees a different object while n
        // still counts 1, 2, 3.
        TFakeInput input{{"ref", expected}};
        const auto outcome = ApplyOnce(rules, input);
        ASSERT_EQ(outcome.outputs.size(), 1u);
        EXPECT_EQ(ReadableAttributes(outcome.outputs[0]->attributes), expected);
    }
}

// One failing script: the reason and where the description places it.
struct TErrorCase {
    const char* name;
    const char* script;
    const char* reason;
    uint32_t line;
    uint32_t column;
};

// The script text starts after the "{" the reader puts before it, so the first
// character of its first line stands in column 2.
TEST(ScriptLanguage, ErrorsCarryTheirLineAndColumn) {
    // The position depends on the kind of error: a failing operator or assignment is placed at its
    // sign, an unknown or wrongly called function at its name, an index at its opening bracket,
    // and a redefinition at the second var.
    const TErrorCase cases[] = {
        {"syntax error", R"(set("a", ))", "Unexpected token ')'", 1, 11},
        {"unknown function", "frobnicate(1)", "Can not find object: frobnicate", 1, 2},
        {"division by zero on line 2", "var a = 1\nset(\"b\", a / 0)", "Arithmetic error: divide by zero", 2, 12},
        {"non-numeric string", "var x = 1\n  to_int(\"abc\")", "Cannot convert \"abc\" to a number", 2, 3},
        {"variable out of its scope", "{ var hidden = 1 }\nset(\"x\", hidden)", "Can not find object: hidden", 2, 10},
        {"condition not boolean", "if (1) { }", "Condition not boolean", 1, 6},
        {"layer holds text", "layer = 5", "Mismatched types in equation: this variable holds a string", 1, 8},
        {"constants", "POINT = 3", "Error, cannot assign to constant value.", 1, 8},
        {"redefinition", "var a = 1; var a = 2", "Variable redefined: a", 1, 13},
        {"index out of bounds", "var v = [1]\nv[3]", "Out of bounds exception", 2, 2},
        {"wrong argument kind", "set_level(\"x\")", "Error with function dispatch for function 'set_level'", 1, 2},
        {"unclosed string", "set(\"a", "Unclosed quoted string", 1, 6},
        {"increment of a value", "++5", "Cannot assign to this expression", 1, 4},
        {"assignment into a temporary", "[1][0] = 2", "Cannot assign to this expression", 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TLanguageOutcome outcome = RunLanguageScript(c.script);
        EXPECT_EQ(outcome.code, uint32_t(Result::Corrupt));
        // Must hold before the first message is read below; it also pins that one failure is
        // reported once.
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages[0].level, 3);
        EXPECT_EQ(outcome.messages[0].status, uint32_t(Result::ErrorMessage));
        EXPECT_EQ(outcome.messages[0].text, "ChaiScript Error: \"" + std::string(c.reason) +
                                                "\" during evaluation at (__EVAL__ " + std::to_string(c.line) + ", " +
                                                std::to_string(c.column) + ")");
    }
}

// A rules document may come from anywhere: its scripts reach nothing but the
// script API, and no script can hang a tile thread, overflow the stack or fill
// the memory. Each limit ends the run as an evaluation error.
TEST(ScriptSafety, LoadingAndEvaluatingCodeAreUnknownFunctions) {
    // Each name must fail with the same text as a misspelled function, which shows that the name
    // is not registered at all, rather than registered and refusing its argument.
    for (const char* name : {"load_module", "use", "eval_file", "eval"}) {
        SCOPED_TRACE(name);
        const TLanguageOutcome outcome = RunLanguageScript(std::string(name) + "(\"libc.so.6\")");
        EXPECT_EQ(outcome.code, uint32_t(Result::Corrupt));
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages[0].text, "ChaiScript Error: \"Can not find object: " + std::string(name) +
                                                "\" during evaluation at (__EVAL__ 1, 2)");
    }
}

TEST(ScriptSafety, EachLimitEndsTheRun) {
    const std::string brackets = std::string(10000, '(') + "1" + std::string(10000, ')');
    // The chain has no brackets, yet it must hit the same nesting limit: each further addition
    // takes the previous sum as its left operand, so the expression deepens by one level per term.
    std::string chain = "var x = 1";
    for (int i = 0; i < 10000; ++i)
        chain += " + 1";
    // The scripts are std::string here because several are assembled at run time; a const char*
    // into those temporaries would dangle once the table is built.
    const struct {
        const char* name;
        std::string script;
        const char* reason;
    } cases[] = {
        {"endless loop", "while (true) { }", "Step limit reached: the script runs too long"},
        {"endless for", "for (;;) { var a = 1 }", "Step limit reached: the script runs too long"},
        {"10,000 nested brackets", "var x = " + brackets, "Nesting too deep"},
        {"10,000 nested blocks", std::string(10000, '{') + std::string(10000, '}'), "Nesting too deep"},
        {"10,000 unary minus", "var x = " + std::string(10000, '-') + "1", "Nesting too deep"},
        {"a chain of 10,000 additions", chain, "Nesting too deep"},
        {"10,000 nested vectors", "var v = " + std::string(10000, '[') + std::string(10000, ']'), "Nesting too deep"},
        {"a vector nested in a loop", "var v = []; while (true) { v = [v] }", "Nesting too deep"},
        {"start_group in a loop", "while (true) { start_group() }", "Group limit reached: too many groups open"},
        {"a string doubled in a loop", R"(var s = "x"; while (true) { s = s + s })", "String longer than the limit"},
        {"a string grown in place", R"(var s = "x"; while (true) { s += s })", "String longer than the limit"},
        {"a vector of copies of a long string",
         R"(var s = "x"; while (s.size() < 1000000) { s = s + s } var v = []; while (true) { v.push_back(s) })",
         "Memory limit reached: the script holds too much"},
        {"a vector of many elements", "var v = []; while (true) { v.push_back(1) }", "Container larger than the limit"},
        {"a map of many keys", "var m = Map(); var i = 0; while (true) { m[to_string(++i)] }",
         "Container larger than the limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TLanguageOutcome outcome = RunLanguageScript(c.script);
        EXPECT_EQ(outcome.code, uint32_t(Result::Corrupt));
        ASSERT_EQ(outcome.messages.size(), 1u);
        // Compares only the beginning, up to the quote that closes the reason, so the place where
        // a limit strikes is left open.
        EXPECT_TRUE(outcome.messages[0].text.starts_with("ChaiScript Error: \"" + std::string(c.reason) + "\""))
            << outcome.messages[0].text;
    }
}

// Globals outlive runs, so what they hold counts against each later run's
// memory: runs cannot add up past the total.
TEST(ScriptSafety, GlobalsCountAgainstLaterRuns) {
    TRecordingLog log;
    CRuleSet set;
    // Doubling from one character stops at 1048576, the first power of two not below 1000000, so
    // the 16 copies pushed by a run hold 16 MiB. The is_var_undef check creates the vector once
    // and lets later runs add to it.
    ASSERT_EQ(
        ReadRules(set,
                  ScriptDocument(
                      R"(global keep; if (is_var_undef(keep)) { keep = [] } var s = "x"; )"
                      R"(while (s.size() < 1000000) { s = s + s } for (var i = 0; i < 16; ++i) { keep.push_back(s) })"),
                  &log),
        0u);
    CRuleArrayForFile& rules = *set.FileTypeRules().at(0);
    size_t succeeded = 0;
    for (int run = 0; run < 8; ++run) {
        TFakeInput input;
        // The comparison yields 0 or 1, so this counts the runs that ended without an error.
        succeeded += ApplyOnce(rules, input).code == 0;
    }
    // Each run adds 16 MiB to the global: the third run would hold 48 MiB of
    // it and make 2 MiB more before copying, so it passes; the fourth fails.
    EXPECT_LT(succeeded, 8u);
    // Guards the call to back() below, which is undefined on an empty vector.
    ASSERT_FALSE(log.messages.empty());
    EXPECT_TRUE(log.messages.back().text.starts_with("ChaiScript Error: \"Memory limit reached"));
}

} // namespace
} // namespace ZandrivelCore::ImportRules
