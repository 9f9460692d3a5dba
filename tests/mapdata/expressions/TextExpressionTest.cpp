/*
 * Compiles label texts into RPN programs and checks the programs, the styles they create and the
 * text they show for a map object. On the full path CompileTextExpression fills a program and
 * appends the styles of its spans to a label style context, then LabelOf runs the program against
 * an object built from an attribute block. Styles appear in the shown text as single code units
 * that stand for places in the context's lists, so a program belongs with the context it was
 * compiled with. Malformed texts and full style lists are checked by the code that compiling fails
 * with.
 */
#include "foundation/core/Result.h"
#include "graphics/text/FontSpec.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/LabelStyleContext.h"
#include "mapdata/expressions/MapObjectDictionary.h"
#include "mapdata/expressions/RpnExpression.h"
#include "mapdata/expressions/TextExpressionParser.h"
#include "mapdata/objects/BasicMapObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace std::literals;

namespace {

// The code units of the first text and box styles that a label text adds to
// an empty context, and of the box end and line break.
constexpr char16_t F0 = LabelCode::TextStyle;
// A style is written as the base code plus its index in the context's list, so the second text
// style of a fresh context is TextStyle + 1.
constexpr char16_t F1 = LabelCode::TextStyle + 1;
constexpr char16_t B0 = LabelCode::BoxStyle;
// The box end and the line break carry no index. A line break is still followed by a text style
// code, as in {Break, F0}.
constexpr char16_t BoxEnd = LabelCode::BoxEnd;
constexpr char16_t Break = LabelCode::LineBreak;

// The code a compile failed with, or Result::Success.
uint32_t CompileCode(TLabelStyleContext& context, const std::u16string& text, RpnExpression& program) {
    // A failed compile reaches the tests as a code instead of an exception. The context is the
    // caller's and keeps the styles that were added before the failure.
    return ResultOf([&] { CompileTextExpression(context, String(text), program); });
}

// What the program shows for an object whose attribute block is the given
// one (the label, then a zero unit and name=value per attribute), as label
// drawing runs it: one new evaluator per label.
std::u16string LabelOf(const RpnExpression& program, const std::u16string& attributes) {
    auto object = NewBasicMapObject(std::make_shared<const String>("roads"), MapObjectType::Line, nullptr, 1, 0);
    object->SetStringAttributes(String(attributes));
    CMapObjectDictionary dictionary(*object, nullptr, nullptr, nullptr);
    // The evaluator gets a pointer to the dictionary, so the dictionary is declared first and is
    // destroyed after it.
    CExpressionEvaluator evaluator(&dictionary);
    String text;
    evaluator.EvaluateRpnToText(program, text);
    // text is a local, so its code units are copied into a string that the caller owns.
    return std::u16string(text.View());
}

// Makes style codes readable in a failed comparison. Units outside printable ASCII become their
// number in decimal, not hexadecimal: a line feed gives <U+10>. A label that really contained the
// characters "<U+10>" would look the same, so test texts should not use them.
std::string Visible(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F)
            out += char(unit);
        else
            out += "<U+" + std::to_string(unsigned(unit)) + ">";
    }
    return out;
}

// attributes needs the s suffix on its literals: a plain literal would end at its first zero unit
// and lose the attributes. u"Main\0name=Elm Road"s is the label Main with one attribute, and a
// leading zero unit means an empty label.
struct TLabelCase {
    const char* name;
    std::u16string text;
    std::u16string attributes;
    std::u16string expected;
};

TEST(CompileTextExpression, LabelTextsGiveTheirTexts) {
    // Parts side by side form one item, which vanishes when an attribute in it is missing, while
    // "+" joins items that stand or fall alone. Without a ref, name + ' (' ref ')' leaves "Elm
    // Road", but name ' (' ref ')' leaves nothing. ";" moves on to the next alternative when the
    // one before is empty, but a quoted literal after it is joined instead, so name;'x' gives
    // "Nx". Equal texts are matched without regard to case, which is why ELM ROAD is dropped after
    // Elm Road.
    const TLabelCase KCases[] = {
        {"alternative takes the name", u"name;ref", u"\0name=Elm Road\0ref=A1"s, u"Elm Road"},
        {"alternative falls back to the ref", u"name;ref", u"\0ref=A1"s, u"A1"},
        {"alternatives with neither give nothing", u"name;ref", u"\0lanes=2"s, u""},
        {"joins keep both parts", u"name + ' ' + ref", u"\0name=Elm Road\0ref=A1"s, u"Elm Road A1"},
        {"a join keeps the literal without the ref", u"name + ' ' + ref", u"\0name=Elm Road"s, u"Elm Road "},
        {"adjacent parts stand together", u"name + ' (' ref ')'", u"\0name=Elm Road\0ref=A1"s, u"Elm Road (A1)"},
        {"adjacent parts fall together", u"name + ' (' ref ')'", u"\0name=Elm Road"s, u"Elm Road"},
        {"an item without its ref gives nothing at all", u"name ' (' ref ')'", u"\0name=Elm Road"s, u""},
        {"the label comes first", u"$;name", u"Main\0name=Elm Road"s, u"Main"},
        {"an empty label gives the name", u"$;name", u"\0name=Elm Road"s, u"Elm Road"},
        {"an empty first alternative is the label", u";ref", u"Main\0ref=A1"s, u"Main"},
        {"after an empty label the ref", u";ref", u"\0ref=A1"s, u"A1"},
        {"an empty text is the label", u"", u"Main"s, u"Main"},
        {"a style span joins its code to the name", u"{font-weight:bold}name", u"\0name=Elm Road"s,
         std::u16string(1, F0) + u"Elm Road"},
        {"a style span without the name gives nothing", u"{font-weight:bold}name", u"\0ref=A1"s, u""},
        {"a box wraps the ref", u"{[border-width:1pt}ref{]}", u"\0ref=A1"s, std::u16string{B0, F0} + u"A1" + BoxEnd},
        {"a box without the ref gives nothing at all", u"{[border-width:1pt}ref{]}", u"\0name=Elm Road"s, u""},
        {"a second equal text is dropped", u"name + ' ' + name:en", u"\0name=Elm Road\0name:en=ELM ROAD"s,
         u"Elm Road "},
        {"a line-break span", u"name + {-}ref", u"\0name=Elm Road\0ref=A1"s,
         u"Elm Road" + std::u16string{Break, F0} + u"A1"},
        {"two spans make two text styles", u"{font-weight:bold}name + {font-style:italic}ref",
         u"\0name=Elm Road\0ref=A1"s, F0 + u"Elm Road"s + F1 + u"A1"},
        {"an expression in parentheses as text", u"name + ' ' + (lanes * 2)", u"\0name=Elm Road\0lanes=2"s,
         u"Elm Road 4"},
        {"an expression continues after its parenthesis", u"(lanes .. 'x')+name", u"\0name=N\0lanes=2"s, u"2xN"},
        {"an alternative after an expression", u"(ref);name", u"\0name=Elm Road"s, u"Elm Road"},
        {"an escaped quote in a literal", u"name + ' it\\'s'", u"\0name=N"s, u"N it's"},
        {"a literal after an alternative joins it", u"name;'x'", u"\0name=N"s, u"Nx"},
        // Tabs, line feeds and carriage returns where a token begins count as spaces.
        {"a tab before a token", u"\tname", u"\0name=N"s, u"N"},
        {"white space of indented XML between tokens", u"name\n\t+\r\n' '\t+ ref", u"\0name=N\0ref=A1"s, u"N A1"},
        {"a word ends at a tab", u"name\tref", u"\0name=N\0ref=A1"s, u"NA1"},
        {"white space only is the label", u"\t\r\n ", u"Main"s, u"Main"},
    };
    for (const TLabelCase& row : KCases) {
        SCOPED_TRACE(row.name);
        // A fresh context for each row keeps the first style codes at F0 and B0. With a shared one
        // the codes would climb from row to row.
        TLabelStyleContext context;
        RpnExpression program;
        ASSERT_EQ(CompileCode(context, row.text, program), Result::Success);
        EXPECT_EQ(Visible(LabelOf(program, row.attributes)), Visible(row.expected));
    }
}

TEST(CompileTextExpression, MalformedTextsFail) {
    // Result::Corrupt covers errors in the label text, in an expression in parentheses and in a
    // span alike. Full style lists have codes of their own, which a later test checks.
    const struct {
        const char* name;
        std::u16string text;
        uint32_t code;
    } KCases[] = {
        {"no token after a plus", u"name +", Result::Corrupt},
        {"only white space after a plus", u"name + \t", Result::Corrupt},
        {"no token after an opening parenthesis", u"name + (", Result::Corrupt},
        {"no closing parenthesis", u"(lanes * 2", Result::Corrupt},
        {"an error inside the parentheses", u"(lanes * )", Result::Corrupt},
        {"an unterminated quoted string", u"name + ' ", Result::Corrupt},
        {"a lone opening brace", u"{", Result::Corrupt},
        // A span without its "}" would lose its last unit as if that were the "}".
        {"an opening brace without its closing brace", u"{font-weight:bold", Result::Corrupt},
        {"a span with its brace missing later", u"name + {font-weight:bold name", Result::Corrupt},
        {"a box end with no box", u"name {]}", Result::Corrupt},
        {"a style span that is not a style text", u"{bold}name", Result::Corrupt},
    };
    for (const auto& row : KCases) {
        SCOPED_TRACE(row.name);
        TLabelStyleContext context;
        RpnExpression program;
        // Compiling alone has to fail, so no object is needed, and EXPECT lets the remaining rows
        // run after a mismatch.
        EXPECT_EQ(CompileCode(context, row.text, program), row.code);
    }
}

TEST(CompileTextExpression, RepeatedLabelAlternativeCompilesOnce) {
    TLabelStyleContext context;
    RpnExpression program;
    ASSERT_EQ(CompileCode(context, u"$;name;$", program), Result::Success);
    // The label, an or-jump onto the unique-text instruction, the name; the
    // second label leaves nothing, not even the jump before it.
    ASSERT_EQ(program.Size(), 4u);
    EXPECT_EQ(program[0].Op(), RpnOp::Variable);
    EXPECT_EQ(program[0].TextView().View(), u"$");
    EXPECT_EQ(program[1].Op(), RpnOp::OrJump);
    // The distance counts from the instruction after the jump: 1 + 1 + 1 = 3. A label that is not
    // empty therefore skips the name at index 2.
    EXPECT_EQ(program[1].Number(), 1);
    EXPECT_EQ(program[2].Op(), RpnOp::Variable);
    EXPECT_EQ(program[2].TextView().View(), u"name");
    EXPECT_EQ(program[3].Op(), RpnOp::UniqueText);
}

TEST(CompileTextExpression, StyleSpansAppendToTheContext) {
    TLabelStyleContext context;
    context.baseTextStyle.name = String("Base");
    context.baseTextStyle.size = 10;
    RpnExpression program;
    ASSERT_EQ(
        CompileCode(context, u"{font-weight:bold;text-color:#0000FF}name + {[background-color:red}ref{]}", program),
        Result::Success);
    // The box span sets no text property, yet it adds a text style along with its box style. That
    // makes two text styles and one box style from two spans.
    ASSERT_EQ(context.textStyles.size(), 2u);
    ASSERT_EQ(context.boxStyles.size(), 1u);
    // Copies of the base style with the span applied.
    EXPECT_EQ(context.textStyles[0].name.View(), u"Base");
    EXPECT_EQ(context.textStyles[0].style, uint32_t(FontStyleBold));
    // A colour word holds alpha in the top byte, then blue, green and red. The blue #0000FF
    // becomes 0xFFFF0000, and the red of the box below becomes 0xFF0000FF.
    EXPECT_EQ(context.textStyles[0].color, 0xFFFF0000u);
    // Each span starts from the base style again, so the bold of the first span does not carry
    // over into the second.
    EXPECT_EQ(context.textStyles[1].style, 0u);
    EXPECT_EQ(context.boxStyles[0].backgroundColor, Color(0xFF0000FF));
    // The box code comes before the text style of the same span.
    EXPECT_EQ(Visible(LabelOf(program, u"\0name=N\0ref=A1"s)),
              Visible(F0 + u"N"s + std::u16string{char16_t(LabelCode::BoxStyle), F1} + u"A1" + BoxEnd));
}

TEST(CompileTextExpression, BlendColorsRecolourWhatSpansCreate) {
    TLabelStyleContext context;
    // Half-transparent white over every colour the spans set.
    context.blend = TLabelBlendColors{Color(0x80FFFFFF), Color(0x80FFFFFF), Color(0x80FFFFFF)};
    RpnExpression program;
    ASSERT_EQ(
        CompileCode(context, u"{[background-color:#000000;border-color:#000000}{text-color:#000000}ref{]}", program),
        Result::Success);
    ASSERT_EQ(context.boxStyles.size(), 1u);
    // The box span adds textStyles[0] and the text span textStyles[1], so the blended text colour
    // is looked for at index 1.
    ASSERT_EQ(context.textStyles.size(), 2u);
    // White with alpha 0x80 over black gives 255 * 128 / 255 = 128 in each channel, which is 0x80.
    // The result stays opaque.
    const Color grey(0xFF808080);
    EXPECT_EQ(context.boxStyles[0].backgroundColor, grey);
    EXPECT_EQ(context.boxStyles[0].borderColor, grey);
    EXPECT_EQ(context.textStyles[1].color, grey.Word());
    // The box span sets no text colour, and an unset colour stays unset.
    EXPECT_EQ(context.textStyles[0].color, 0u);
}

// The limit holds for each list separately, and each list has its own failure code. Resizing fills
// a list with default styles, which reaches the limit without compiling a thousand spans.
TEST(CompileTextExpression, FullStyleListsRefuseFurtherSpans) {
    {
        SCOPED_TRACE("1023 text styles");
        TLabelStyleContext context;
        context.textStyles.resize(TLabelStyleContext::KMaxStyles);
        RpnExpression program;
        EXPECT_EQ(CompileCode(context, u"{font-weight:bold}name", program), Result::TooManyFonts);
        // A line break needs a text style of its own, so the full list refuses it too.
        EXPECT_EQ(CompileCode(context, u"{-}name", program), Result::TooManyFonts);
    }
    {
        SCOPED_TRACE("1023 box styles");
        TLabelStyleContext context;
        context.boxStyles.resize(TLabelStyleContext::KMaxStyles);
        RpnExpression program;
        EXPECT_EQ(CompileCode(context, u"{[border-width:1pt}ref{]}", program), Result::TooManyBoxStyles);
        // The box style is refused before the text style of the same span is added, so the text
        // list is left untouched.
        EXPECT_TRUE(context.textStyles.empty());
    }
    {
        SCOPED_TRACE("one place left");
        TLabelStyleContext context;
        context.textStyles.resize(TLabelStyleContext::KMaxStyles - 1);
        RpnExpression program;
        ASSERT_EQ(CompileCode(context, u"{font-weight:bold}name", program), Result::Success);
        // The span takes index 1022, the last of the 1023 places, so its code is TextStyle + 1022.
        // This pins the limit from the side where compiling still succeeds.
        EXPECT_EQ(LabelOf(program, u"\0name=N"s), std::u16string(1, char16_t(LabelCode::TextStyle + 1022)) + u"N");
    }
}

// Styles are appended while the text is parsed and are not taken back on failure. By the time
// {bold} is refused, the bold span has added one text style and the box span a text style and a
// box style. A caller that compiles again with the same context starts with those places used.
TEST(CompileTextExpression, FailureKeepsTheStylesMadeBefore) {
    TLabelStyleContext context;
    RpnExpression program;
    EXPECT_EQ(CompileCode(context, u"{font-weight:bold}name + {[width:10}ref + {bold}x{]}", program), Result::Corrupt);
    EXPECT_EQ(context.textStyles.size(), 2u);
    EXPECT_EQ(context.boxStyles.size(), 1u);
}

// Boxes nest as deep as the box-style list allows; each level is a recursion
// of the parser, which must not run out of stack.
TEST(CompileTextExpression, DeepestBoxNesting) {
    std::u16string text;
    for (size_t i = 0; i < TLabelStyleContext::KMaxStyles; ++i)
        text += u"{[width:1}";
    text += u"ref";
    for (size_t i = 0; i < TLabelStyleContext::KMaxStyles; ++i)
        text += u"{]}";
    TLabelStyleContext context;
    RpnExpression program;
    ASSERT_EQ(CompileCode(context, text, program), Result::Success);
    // Each box adds a text style as well, so both lists arrive at their limit together and one
    // more level would be refused.
    EXPECT_EQ(context.boxStyles.size(), TLabelStyleContext::KMaxStyles);
    const std::u16string shown = LabelOf(program, u"\0ref=A1"s);
    // Each box writes three units, its box code, its text style code and its end, and the ref adds
    // the two units of A1: 1023 * 3 + 2 = 3071.
    EXPECT_EQ(shown.size(), TLabelStyleContext::KMaxStyles * 3 + 2);
    // Without a ref the innermost box is empty, which empties the box around it and so on
    // outwards. Not even a style code may be left over.
    EXPECT_EQ(LabelOf(program, u"\0name=N"s), u"");
}

} // namespace
