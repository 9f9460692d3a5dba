/*
 * Compiles small sheets into a CMapStyle and looks at what comes out: layers, definitions, paints,
 * or the code and place of an error. A context carries the sheets, scale and variables in, and the
 * constructor of the style does the whole compilation, so settings must be in the context before
 * the style is built. Failing sheets go through StyleCompileCode, which yields the result code and
 * can fill in a location. Lengths are tried by calling the handler's ParseLength directly, without
 * a sheet.
 */
#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/style/StyleSheetHandler.h"
#include "support/StyleSheetTestSupport.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;

TEST(StyleSheetCompiler, SheetWithoutLayers) {
    CMapStyle style(SheetsContext({StyleSheet("")}), nullptr);
    EXPECT_TRUE(style.layers.empty());
    EXPECT_EQ(style.extentInPixels, 0);
    EXPECT_EQ(style.splitIndex, -1);
    // The top byte of a colour word is alpha, followed by blue, green and red. These are the
    // values that stand when no root attribute sets a border or background.
    EXPECT_EQ(style.borderPaint.color.Word(), 0xFFD3D3D3u);
    EXPECT_EQ(style.backgroundPaint.color.Word(), 0xFFE6D8ADu);
}

TEST(StyleSheetCompiler, ConditionsNestFifteenDeep) {
    // Fifteen open conditions are the most a layer accepts. The sixteenth gives a code of its own,
    // not one built from a line and column.
    for (int depth : {15, 16}) {
        SCOPED_TRACE(depth);
        std::string body;
        for (int i = 0; i < depth; ++i)
            body += "<condition exp=''>";
        for (int i = 0; i < depth; ++i)
            body += "</condition>";
        uint32_t code = StyleCompileCode(SheetsContext({StyleSheet("<layer name='a'>" + body + "</layer>")}));
        EXPECT_EQ(code, depth == 15 ? uint32_t(Result::Success) : uint32_t(Result::ConditionsTooDeep));
    }
}

TEST(StyleSheetCompiler, ScaleSectionsAtTheirBoundaries) {
    const std::string sheet = StyleSheet("<scale min='10000' max='50000'><def id='in' string='yes'/></scale>");
    // The range includes min and excludes max, so sections that meet at 50000 never both apply. A
    // styleScale of 0 leaves the decision to the context's scale; otherwise it replaces that
    // scale, as with 9999 and 20000, where the section is compiled.
    struct Case {
        const char* name;
        double scale;
        double styleScale;
        bool compiled;
    } cases[] = {
        {"lower bound", 10000, 0, true},
        {"below the upper bound", 49999, 0, true},
        {"upper bound", 50000, 0, false},
        {"below the lower bound", 9999, 0, false},
        {"style scale decides", 9999, 20000, true},
        {"style scale skips", 20000, 60000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStyleSheetContext context = SheetsContext({sheet}, c.scale);
        context.styleScale = c.styleScale;
        CMapStyle style(context, nullptr);
        EXPECT_EQ(DefinitionOf(style, "in"), c.compiled ? "yes" : "(none)");
    }
}

TEST(StyleSheetCompiler, DisabledDefaultGivesTheFirstConditionIndexZero) {
    CMapStyle style(SheetsContext({StyleSheet("<layer name='road/'><condition exp='@type==1'/></layer>")}), nullptr);
    ASSERT_EQ(style.layers.size(), 1u);
    ASSERT_EQ(style.layers[0]->styles.size(), 1u);
    // A layer starts with a default entry in front. It is not enabled here, so it is dropped once
    // conditions exist, and the remaining condition must move to index 0 for results to point at
    // the right entry.
    EXPECT_EQ(style.layers[0]->styles[0].condition.ResultIndex(), 0);
    EXPECT_NE(style.layers[0]->conditionList, nullptr);
    // The layer name matches, but a point is not of type 1 and no default entry is left to catch
    // it.
    EXPECT_EQ(style.FindStyle(nullptr, String(), MapObjectType::Point, String("road/minor"), FeatureInfo(), String()),
              nullptr);
}

TEST(StyleSheetCompiler, LayerWithoutConditionsMatchesByPattern) {
    CMapStyle style(SheetsContext({StyleSheet("<layer name='road/' road='yes'/>")}), nullptr);
    // The split index is the position of the first road layer, here the only one; it stays at -1
    // when there is none.
    EXPECT_EQ(style.splitIndex, 0);
    EXPECT_EQ(style.layers[0]->conditionList, nullptr);
    // The pattern "road/" covers the bare name as well as anything below it.
    for (const char* layer : {"road", "road/minor"})
        EXPECT_NE(style.FindStyle(nullptr, String(), MapObjectType::Line, String(layer), FeatureInfo(), String()),
                  nullptr)
            << layer;
    EXPECT_EQ(style.FindStyle(nullptr, String(), MapObjectType::Line, String("rail"), FeatureInfo(), String()),
              nullptr);
}

TEST(StyleSheetCompiler, EntitiesAndDefinitions) {
    // The id "s" is defined twice and the first definition stands, so the later "second" has no
    // effect.
    TStyleSheetContext context = SheetsContext({StyleSheet("<def id='s' string='&scale;'/><def id='q' string='&odd;'/>"
                                                           "<def id='s' string='second'/>")},
                                               12000);
    // A value that would end its declaration stays text.
    context.variables.Set(String("odd"), String("a\"&b<c%d"));
    // Variables reach the sheet as XML entities, and the quote, ampersand, less-than and percent
    // signs in "odd" have a meaning inside a declaration. They must come back unchanged.
    CMapStyle style(context, nullptr);
    EXPECT_EQ(DefinitionOf(style, "s"), "12000");
    EXPECT_EQ(DefinitionOf(style, "q"), "a\"&b<c%d");
}

TEST(StyleSheetCompiler, NightEntityOnlyAtNight) {
    const std::string sheet = StyleSheet("<def id='n' string='&night;'/>");
    TStyleSheetContext context = SheetsContext({sheet});
    context.night = true;
    context.SetNightVariable();
    EXPECT_EQ(DefinitionOf(CMapStyle(context, nullptr), "n"), "1");
    context.night = false;
    context.SetNightVariable();
    // Undeclared, the reference is skipped.
    EXPECT_EQ(DefinitionOf(CMapStyle(context, nullptr), "n"), "");
}

TEST(StyleSheetCompiler, MacrosWithParametersAndDuplicateIds) {
    // The reference passes name='first', which fills in ~name~. It has no attribute called other,
    // so ~other~ stays as written. Two macros sharing the id "x" are no error, and definitions
    // from both bodies are found.
    CMapStyle style(SheetsContext({StyleSheet("<defs><macro id='x'><def id='~name~' string='~other~'/></macro>"
                                              "<macro id='x'><def id='second' string='2'/></macro></defs>"
                                              "<macro ref='x' name='first'/>")}),
                    nullptr);
    EXPECT_EQ(DefinitionOf(style, "first"), "~other~");
    EXPECT_EQ(DefinitionOf(style, "second"), "2");
}

TEST(StyleSheetCompiler, NestedMacrosReadTheirOwnText) {
    // The inner reference comes first in the outer body, so the definition of "outer" shows that
    // reading resumes in the outer text after the inner replay.
    CMapStyle style(
        SheetsContext({StyleSheet("<defs><macro id='inner'><def id='inner' string='i'/></macro>"
                                  "<macro id='outer'><macro ref='inner'/><def id='outer' string='o'/></macro></defs>"
                                  "<macro ref='outer'/>")}),
        nullptr);
    EXPECT_EQ(DefinitionOf(style, "inner"), "i");
    EXPECT_EQ(DefinitionOf(style, "outer"), "o");
}

TEST(StyleSheetCompiler, ErrorsCarryTheirPlace) {
    // Lines count from 1 and columns from 0, so two spaces before a tag give column 2. For the
    // mismatched end tag the place is the name after the two characters of "</". Errors met while
    // replaying a macro carry the place of the reference in the sheet, not of the body.
    struct Case {
        const char* name;
        std::string second;
        uint32_t xmlError;
        int64_t line;
        int64_t column;
    } cases[] = {
        {"unknown element", "<ZandrivelStyleSheet>\n  <bogus/></ZandrivelStyleSheet>", 0, 2, 2},
        {"unclosed element", "<ZandrivelStyleSheet>\n<layer>\n</ZandrivelStyleSheet>", 7, 3, 2},
        {"self-referring macro at its reference",
         "<ZandrivelStyleSheet><defs><macro id='m'><macro ref='m'/></macro></defs>\n\n   <macro "
         "ref='m'/></ZandrivelStyleSheet>",
         0, 3, 3},
        {"error inside a macro at its reference",
         "<ZandrivelStyleSheet><defs><macro id='m'><bogus/></macro></defs>\n <macro ref='m'/></ZandrivelStyleSheet>", 0,
         2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlErrorLocation location;
        // The first sheet compiles without error, so the place must be counted within the second
        // sheet alone.
        uint32_t code = StyleCompileCode(SheetsContext({StyleSheet(""), c.second}), &location);
        EXPECT_EQ(code, Result::Xml(c.xmlError, uint32_t(c.line), uint32_t(c.column)).Code());
        EXPECT_EQ(location.lineNumber, c.line);
        EXPECT_EQ(location.columnNumber, c.column);
    }
}

TEST(StyleSheetCompiler, ValidatingCompileReadsSkippedSections) {
    TStyleSheetContext context = SheetsContext({StyleSheet("<scale min='1' max='2'><bogus/></scale>")});
    EXPECT_EQ(StyleCompileCode(context), uint32_t(Result::Success));
    context.validateAll = true;
    // The column is the offset of the bogus tag: 21 characters of the root tag and 23 of the scale
    // tag make 44.
    EXPECT_EQ(StyleCompileCode(context), Result::Xml(0, 1, 44).Code());
}

TEST(StyleSheetCompiler, GroundMetreUnits) {
    TStyleSheetContext context = SheetsContext({}, 10000);
    CMapStyle style(context, nullptr);
    // Each call builds its own context and handler, because the scale that turns metres into
    // pixels belongs to the context.
    auto pixelsAt = [&](double scale, const char* text) {
        TStyleSheetContext at = SheetsContext({}, scale);
        CStyleSheetHandler handler(style, at, "");
        return handler.ParseLength(String(text), -1e9, 1e9, LengthSyntax::UnitsAndLists, 0);
    };
    // A pixel is half a point wide, so at 1:10000 it covers about 1.764 m. Two metres are then
    // 1.13 pixels and are cut to 1; interpolated lengths come out as whole pixels.
    auto metres = [](double scale, double m) { return std::trunc(m / (0.5 / 2834.6456692913384 * scale)); };
    EXPECT_DOUBLE_EQ(pixelsAt(10000, "2m@10000_6m@50000"), metres(10000, 2));
    // Below the first scale the length is held at 2 m, not extrapolated.
    EXPECT_DOUBLE_EQ(pixelsAt(5000, "2m@10000_6m@50000"), metres(5000, 2));
    EXPECT_DOUBLE_EQ(pixelsAt(50000, "2m@10000_6m@50000"), metres(50000, 6));
    // The geometric mean of the two scales gives the arithmetic mean of 2 m and 6 m, so the length
    // runs linearly over the logarithm of the scale.
    EXPECT_DOUBLE_EQ(pixelsAt(std::sqrt(10000.0 * 50000), "2m@10000_6m@50000"), metres(std::sqrt(5e8), 4));
    // The numbers after the commas are a lower and an upper bound. At 1:100000 three metres are
    // 0.17 pixels and are raised to 1; at 1:100 they are 170 and are cut to 8. A negative length
    // is bounded by magnitude and keeps its sign.
    EXPECT_EQ(pixelsAt(100000, "3m,1,8"), 1);
    EXPECT_EQ(pixelsAt(100, "3m,1,8"), 8);
    EXPECT_EQ(pixelsAt(100, "-3m,1,8"), -8);
    // Equal scales leave no distance to interpolate over, which has its own code, apart from the
    // syntax error on the next line.
    EXPECT_EQ(ResultOf([&] { pixelsAt(100, "2m@10000_6m@10000"); }), uint32_t(Result::DivideByZero));
    EXPECT_EQ(ResultOf([&] { pixelsAt(100, "2m@10000-6m@10000"); }), uint32_t(Result::XmlErrorBase));
    // Heights in feet become a fraction in steps of 1/255, with 0 feet at 15/255. The cast to int
    // keeps the decimals of std::to_string out of the text.
    for (auto [feet, index] : {std::pair{0.0, 15}, {18100.0, 195}, {30000.0, 255}, {-2000.0, 1}})
        EXPECT_DOUBLE_EQ(pixelsAt(100, (std::to_string(int(feet)) + "ft-height").c_str()), index / 255.0) << feet;
}
