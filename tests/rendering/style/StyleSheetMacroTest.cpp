/*
 * Exercises macros, variables used as entities, and length units in style sheets. A macro body
 * kept in defs is replayed where a reference names it, after the reference's attributes have
 * replaced the ~name~ marks, and its elements act as if written there. Context variables are
 * declared to the XML parser as entities, so they work in the sheet and in replayed bodies alike.
 * Replays are limited in depth and volume, and errors inside them are reported at the outermost
 * reference. Unit cases call the handler's ParseLength directly, apart from one that goes through
 * a condition.
 */
#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/style/StyleSheetHandler.h"
#include "support/StyleSheetTestSupport.h"

#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;

namespace {

// A chain of macros m1 .. mN in which each refers to the next; m1 is replayed.
std::string MacroChain(int length) {
    // For length 2 the result is a macro m1 holding a reference to m2, a macro m2 holding the
    // definition of "end", and then a reference to m1. Finding "end" in the style therefore proves
    // that the whole chain was replayed.
    std::string defs = "<defs>";
    for (int i = 1; i <= length; ++i) {
        defs += "<macro id='m" + std::to_string(i) + "'>";
        if (i < length)
            defs += "<macro ref='m" + std::to_string(i + 1) + "'/>";
        else
            defs += "<def id='end' string='reached'/>";
        defs += "</macro>";
    }
    return defs + "</defs>\n  <macro ref='m1'/>";
}

} // namespace

TEST(StyleSheetMacros, ReplayedElementsActAtTheReference) {
    CMapStyle style(
        SheetsContext({StyleSheet("<defs><macro id='c'><condition exp='@type = ~t~'/></macro>"
                                  "<macro id='l'><layer name='~n~'><macro ref='c' t='2'/></layer></macro></defs>"
                                  "<layer name='a'><macro ref='c' t='1'/></layer><macro ref='l' n='b'/>")}),
        nullptr);
    // Layer "b" comes wholly from a macro that itself refers to "c". The same condition body must
    // take t='1' in one layer and t='2' in the other, so parameters belong to a single replay.
    ASSERT_EQ(style.layers.size(), 2u);
    EXPECT_EQ(style.layers[0]->name.ToUtf8(), "a");
    EXPECT_EQ(style.layers[0]->styles.size(), 1u);
    EXPECT_EQ(style.layers[0]->styles[0].conditionText.ToUtf8(), "@type = 1");
    EXPECT_EQ(style.layers[1]->name.ToUtf8(), "b");
    EXPECT_EQ(style.layers[1]->styles[0].conditionText.ToUtf8(), "@type = 2");
}

TEST(StyleSheetMacros, ParametersAndEntitiesInTheBody) {
    // The value mixes both kinds of substitution: ~v~ becomes ~w~, ~w~ becomes W, and the entity
    // &scale; is resolved to 25000 within the replayed body.
    TStyleSheetContext context =
        SheetsContext({StyleSheet("<defs><macro id='x'><def id='a' string='~ref~ ~v~ ~w~ &scale;'/>"
                                  "</macro></defs><macro ref='x' v='~w~' w='W'/>")},
                      25000);
    CMapStyle style(context, nullptr);
    // ref is no parameter; an inserted value is not scanned again.
    EXPECT_EQ(DefinitionOf(style, "a"), "~ref~ ~w~ W 25000");
}

TEST(StyleSheetMacros, ReplaysNestSixteenDeep) {
    // Sixteen replays may be open at once. With seventeen macros the last one exceeds that, and
    // the code names the place of m1's reference although the failure arises far inside the chain.
    EXPECT_EQ(DefinitionOf(CMapStyle(SheetsContext({StyleSheet(MacroChain(16))}), nullptr), "end"), "reached");
    XmlErrorLocation location;
    EXPECT_EQ(StyleCompileCode(SheetsContext({StyleSheet(MacroChain(17))}), &location), Result::Xml(0, 2, 2).Code())
        << "refused at the outermost reference";
    EXPECT_EQ(location.lineNumber, 2);
    EXPECT_EQ(location.columnNumber, 2);
}

// Sixteen macros that each replay the next one ten times would replay 10^16
// bodies, and a parameter used a thousand times in a body multiplies its text;
// replays and their text are bounded, so such sheets fail at their reference.
TEST(StyleSheetMacros, MacroBombsFailInsteadOfReplayingWithoutEnd) {
    // This chain is exactly 16 deep, which the nesting limit permits, so a bound on the number of
    // replays has to stop it.
    std::string nested = "<defs><macro id='m16'><def id='x' string='y'/></macro>";
    for (int i = 15; i >= 1; --i) {
        nested += "<macro id='m" + std::to_string(i) + "'>";
        for (int copy = 0; copy < 10; ++copy)
            nested += "<macro ref='m" + std::to_string(i + 1) + "'/>";
        nested += "</macro>";
    }
    nested += "</defs>\n <macro ref='m1'/>";
    std::string uses;
    for (int copy = 0; copy < 1000; ++copy)
        uses += "~p~";
    // A thousand uses of a 10000-character value make 10,000,000 characters for each replay,
    // although the sheet itself stays small.
    const std::string value(10000, 'v');
    const std::string multiplied = "<defs><macro id='m'><def string='" + uses +
                                   "'/></macro></defs>\n <macro ref='m' p='" + value + "'/><macro ref='m' p='" + value +
                                   "'/>";
    // The cast gives both pointers the same type, as nested is not const and the list could not be
    // deduced otherwise.
    for (const std::string* body : {static_cast<const std::string*>(&nested), &multiplied}) {
        SCOPED_TRACE(body == &nested ? "nested" : "multiplied");
        EXPECT_EQ(StyleCompileCode(SheetsContext({StyleSheet(*body)})) & 0xFF00FFFFu, Result::Xml(0, 2, 0).Code());
    }
}

TEST(StyleSheetMacros, MacrosBelongToTheirSheetDefinitionsToTheStyle) {
    const std::string first = StyleSheet("<defs><macro id='m'><def id='from' string='m'/></macro></defs>"
                                         "<def id='shared' string='first'/>");
    // The macro "m" is unknown in the second sheet, so the reference fails there. The mask keeps
    // the top byte, the kind of error, and ignores the place.
    EXPECT_EQ(StyleCompileCode(SheetsContext({first, StyleSheet("<macro ref='m'/>")})) & 0xFF000000u,
              uint32_t(Result::XmlErrorBase));
    CMapStyle style(SheetsContext({first, StyleSheet("<def id='shared' string='second'/>")}), nullptr);
    // Definitions are shared by all sheets of a style, and an id that is already taken keeps its
    // first text across sheets too.
    EXPECT_EQ(DefinitionOf(style, "shared"), "first");
}

TEST(StyleSheetMacros, ErrorsInsideNestedReplaysAreReportedAtTheReference) {
    struct Case {
        const char* name;
        std::string body;
        uint32_t code;
    } cases[] = {
        {"unknown element two macros deep",
         "<defs><macro id='in'>\n\n<bogus/></macro><macro id='out'><macro ref='in'/></macro></defs>\n   <macro "
         "ref='out'/>",
         Result::Xml(0, 4, 3).Code()},
        {"parameter that breaks the body's XML",
         "<defs><macro id='in'><def id='~v~'/></macro></defs>\n<macro ref='in' v=\"a'b\"/>",
         Result::Xml(4, 2, 0).Code()},
        {"too deep conditions inside a macro",
         "<defs><macro id='c'><condition exp=''><condition exp=''><condition exp=''><condition exp=''><condition "
         "exp=''><condition exp=''><condition exp=''><condition exp=''><condition exp=''><condition exp=''><condition "
         "exp=''><condition exp=''><condition exp=''><condition exp=''><condition exp=''><condition "
         "exp=''/></condition></condition></condition></condition></condition></condition></condition></condition></"
         "condition></condition></condition></condition></condition></condition></condition></macro></"
         "defs><layer><macro "
         "ref='c'/></layer>",
         Result::ConditionsTooDeep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StyleCompileCode(SheetsContext({StyleSheet(""), StyleSheet(c.body)})), c.code);
    }
}

TEST(StyleSheetEntities, VariablesAsEntities) {
    TStyleSheetContext context = SheetsContext({StyleSheet("<def id='s' string='&scale;'/><def id='z' string='&zoom;'/>"
                                                           "<def id='v' string='&my-var;'/>")},
                                               12345.5);
    // A hyphen is allowed inside an XML name, so this variable can be declared.
    context.variables.Set(String("my-var"), String("value"));
    CMapStyle style(context, nullptr);
    EXPECT_EQ(DefinitionOf(style, "s"), "12346") << "rounded half away from zero";
    // 1:12345.5 at 0.5-point pixels is zoom 16.13 of 256-pixel tiles.
    EXPECT_EQ(DefinitionOf(style, "z"), "16");
    EXPECT_EQ(DefinitionOf(style, "v"), "value");
}

TEST(StyleSheetEntities, NamesThatAreNotXmlNamesDeclareNothing) {
    VariableDictionary variables;
    // Written out unchecked, this name would close its own declaration and open another one for
    // "injected". The second name is refused because an XML name cannot start with a digit.
    variables.Set(String("x\"><!ENTITY injected 'y'"), String("1"));
    variables.Set(String("9lives"), String("1"));
    variables.Set(String("ok"), String("1"));
    std::string text;
    AppendEntityDeclarations(variables, text);
    EXPECT_EQ(text, "<!ENTITY ok \"1\">");

    // Behind the foreign DTD an undeclared entity in a value reads as nothing.
    TStyleSheetContext context = SheetsContext({StyleSheet("<def id='i' string='&injected;'/>")});
    context.variables = variables;
    // Had the first name got through, the definition would read "y" instead of being empty.
    EXPECT_EQ(DefinitionOf(CMapStyle(context, nullptr), "i"), "");
}

TEST(StyleSheetEntities, TheSheetCannotBringItsOwnExternalDtd) {
    const std::string sheet =
        "<!DOCTYPE ZandrivelStyleSheet SYSTEM 'other.dtd'>" + StyleSheet("<def id='s' string='&scale;'/>");
    // Only the top byte is compared, so the place of the error is left open.
    EXPECT_EQ(StyleCompileCode(SheetsContext({sheet})) & 0xFF000000u, Result::Xml(21, 0, 0).Code() & 0xFF000000u)
        << "external entity handling";
    // An internal subset beside the variables is the sheet's own business.
    CMapStyle style(SheetsContext({"<!DOCTYPE ZandrivelStyleSheet [<!ENTITY mine 'own'>]>" +
                                   StyleSheet("<def id='m' string='&mine;&scale;'/>")}),
                    nullptr);
    // The sheet's own entity and the context's &scale; resolve side by side in one value, so an
    // internal subset does not displace the variables.
    EXPECT_EQ(DefinitionOf(style, "m"), "own10000");
}

TEST(StyleSheetUnits, DimensionsInPixels) {
    CMapStyle style(SheetsContext({}), nullptr);
    TStyleSheetContext context = SheetsContext({}, 10000);
    CStyleSheetHandler handler(style, context, "");
    // One ground metre at 1:10000 with 0.5-point pixels (72 points an inch, 0.0254 m an inch).
    const double metre = 1 / (0.5 / 72 * 0.0254 * 10000);
    // With two pixels to a point, a pica of 12 points is 24 pixels and an inch of 72 points is
    // 144. In "1,2pt" the second number is a lower bound of 4 pixels that lifts the value 1; in
    // "10,2,3" the third is an upper bound. Under NumberOnly the unit is ignored, so "3m" is 3.
    struct Case {
        const char* name;
        const char* text;
        LengthSyntax syntax;
        double percentageBase;
        double pixels;
    } cases[] = {
        {"plain number", "2.5", LengthSyntax::UnitsAndLists, 0, 2.5},
        {"pixels", "3px", LengthSyntax::UnitsAndLists, 0, 3},
        {"points at two pixels a point", "3pt", LengthSyntax::UnitsAndLists, 0, 6},
        {"picas", "1pc", LengthSyntax::UnitsAndLists, 0, 24},
        {"inches", "1in", LengthSyntax::UnitsAndLists, 0, 144},
        {"em", "2em", LengthSyntax::UnitsAndLists, 0, 32},
        {"ex", "2ex", LengthSyntax::UnitsAndLists, 0, 8},
        {"ground metres", "10m", LengthSyntax::UnitsAndLists, 0, 10 * metre},
        {"percentage of the base", "50%", LengthSyntax::UnitsAndLists, 8, 4},
        {"lower bound of a value list", "1,2pt", LengthSyntax::UnitsAndLists, 0, 4},
        {"upper bound of a value list", "10,2,3", LengthSyntax::UnitsAndLists, 0, 3},
        {"units not allowed: the number alone", "3m", LengthSyntax::NumberOnly, 0, 3},
        {"clamped to the maximum", "1e9", LengthSyntax::UnitsAndLists, 0, 1000},
        {"clamped to the minimum", "-1e9", LengthSyntax::UnitsAndLists, 0, -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten metres are about 5.669 pixels here and keep their fraction, unlike interpolated
        // lengths. The limits of 1000 either way are applied to the final value.
        EXPECT_NEAR(handler.ParseLength(String(c.text), -1000, 1000, c.syntax, c.percentageBase), c.pixels, 1e-9);
    }
}

TEST(StyleSheetUnits, RefusedDimensions) {
    CMapStyle style(SheetsContext({}), nullptr);
    TStyleSheetContext context = SheetsContext({}, 10000);
    CStyleSheetHandler handler(style, context, "");
    // The codes are bare, without line or column, because the handler is called outside a parse. A
    // percentage with base 0 is refused as Corrupt, while malformed units and interpolations count
    // as sheet errors.
    struct Case {
        const char* name;
        const char* text;
        uint32_t code;
    } cases[] = {
        {"percentage where none is allowed", "50%", Result::Corrupt},
        {"unknown unit", "3furlong", Result::XmlErrorBase},
        {"interpolation without the underscore", "2m@10000", Result::XmlErrorBase},
        {"interpolation without the second m@", "2m@10000_6", Result::XmlErrorBase},
        {"interpolation without the second scale", "2m@10000_6m@", Result::XmlErrorBase},
        {"interpolation with text after the second scale", "2m@10000_6m@50000x", Result::XmlErrorBase},
        {"interpolation between equal scales", "2m@10000_6m@10000", Result::DivideByZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultOf([&] { handler.ParseLength(String(c.text), -1e9, 1e9, LengthSyntax::UnitsAndLists, 0); }),
                  c.code);
    }
}

TEST(StyleSheetUnits, ConditionLengthsGoThroughTheSameUnits) {
    // The > sign is written as an entity in the sheet and reaches the condition as a plain
    // character.
    for (auto [text, fails] : {std::pair{"height &gt; 3m", false}, {"height &gt; 3furlong", true}}) {
        SCOPED_TRACE(text);
        XmlErrorLocation location;
        const uint32_t code = StyleCompileCode(
            SheetsContext({StyleSheet(std::string("<layer>\n <condition exp='") + text + "'/></layer>")}), &location);
        EXPECT_EQ(code, fails ? Result::Xml(0, 2, 1).Code() : uint32_t(Result::Success));
    }
}
