/*
 * Checks the settings a style sheet is compiled with and the object that holds a sheet's text.
 * Variables go into a dictionary by name and come back as expression values, and a context writes
 * its scale, zoom and night flag into such a dictionary as text. Sheet text comes from memory,
 * from a path or from an open descriptor, and failures are read as result codes from constructors
 * run inside ResultOf.
 */
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/style/VariableDictionary.h"
#include "support/FileTestSupport.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

TEST(VariableDictionary, ValuesReadAsTextAndLenientNumbers) {
    // One dictionary serves all cases, so each Set under "v" also has to replace the value left by
    // the case before.
    VariableDictionary variables;
    const struct {
        const char* value;
        double number;
    } cases[] = {
        {"abc", 0}, {"0x10", 16}, {"#10", 16}, {"true", 1}, {"false", 0}, {"12.5", 12.5}, {"-3", -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        variables.Set(String("v"), String(c.value));
        TExpressionValue value;
        ASSERT_TRUE(variables.Find(String("v"), value));
        EXPECT_TRUE(value.IsString());
        EXPECT_EQ(String(value.TextView()).ToUtf8(), c.value);
        EXPECT_EQ(value.Number(), c.number);
        // Only the by-name slot answers.
        EXPECT_FALSE(variables.VariableByIndex(0, value, nullptr, 0));
        EXPECT_TRUE(variables.VariableByName(String("v"), value, nullptr, 0));
    }
    TExpressionValue value;
    EXPECT_FALSE(variables.Find(String("V"), value)) << "names are exact";
}

TEST(VariableDictionary, EmptyValuesRemoveAndNamesKeepTheirOrder) {
    VariableDictionary variables;
    // In code units the space is 0x20, B is 0x42, a is 0x61, b is 0x62 and the accented letter
    // 0xE9, so the expected order differs from this insertion order.
    for (const char16_t* name : {u"b", u"ab", u"a", u"B", u"\u00E9", u"a b"})
        variables.Set(String(name), String("1"));
    // An empty value erases an existing name and does nothing for an unknown one. Neither may
    // leave an entry behind in the listing below.
    variables.Set(String("a b"), String());
    variables.Set(String("never set"), String());
    std::vector<std::string> names;
    for (const auto& [name, value] : variables.Entries())
        names.push_back(name.ToUtf8());
    // By UTF-16 units, a proper prefix first.
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
    EXPECT_EQ(variables.Value(String("a b")), nullptr);
}

TEST(StyleSheetContext, ScaleZoomAndNightVariables) {
    TStyleSheetContext context;
    context.variables.Set(String("scale"), String("stale"));
    // The text rounds halves away from zero, so 10000.5 gives 10001 and -2.5 gives -3. Zero and
    // negative scales have no logarithm to derive a zoom from, yet the variable must still exist
    // and reads 30.
    const struct {
        double scale;
        const char* text;
        const char* zoom;
    } cases[] = {
        {10000.5, "10001", "16"},
        {-2.5, "-3", "30"},
        {27083.6, "27084", "15"},
        {0, "0", "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        context.SetScale(c.scale);
        // Rounding is confined to the variable's text; the field keeps the exact scale.
        EXPECT_EQ(context.scale, c.scale);
        EXPECT_EQ(context.variables.Value(String("scale"))->ToUtf8(), c.text);
        EXPECT_EQ(context.variables.Value(String("zoom"))->ToUtf8(), c.zoom);
    }
    context.night = true;
    // The variable is brought into line by this call, so it is repeated after each change of the
    // flag. By day the name is removed rather than set to 0.
    context.SetNightVariable();
    EXPECT_EQ(context.variables.Value(String("night"))->ToUtf8(), "1");
    context.night = false;
    context.SetNightVariable();
    EXPECT_EQ(context.variables.Value(String("night")), nullptr);
}

TEST(StyleSheetData, FromText) {
    // The zero byte sits inside the text, so the length has to be passed: sizeof counts 10 with
    // the terminator, which leaves 9 bytes of sheet.
    const char text[] = "<a>\0\xFF</a>";
    StyleSheetData sheet(text, sizeof text - 1);
    EXPECT_EQ(sheet.Text(), std::string(text, sizeof text - 1)) << "kept byte for byte";
    EXPECT_TRUE(sheet.FileName().empty());
    EXPECT_EQ(ResultOf([] { StyleSheetData(nullptr, 5); }), Result::InvalidArgument);
    EXPECT_EQ(ResultOf([] { StyleSheetData("x", 0); }), Result::InvalidArgument);
}

class StyleSheetDataFile : public Testing::FileTest {};

TEST_F(StyleSheetDataFile, ReadsTheWholeFileAndKeepsItsName) {
    const Testing::Bytes bytes = Testing::RandomBytes(200000, 7);
    const std::string path = Put("sheet.zrstyle", bytes);
    StyleSheetData sheet(path, FileNameForms::PathsOnly);
    EXPECT_EQ(sheet.Text(), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(sheet.FileName(), path);
}

TEST_F(StyleSheetDataFile, Failures) {
    // A file that exists but holds no bytes gets a different code from an empty name. For a
    // missing file the exact code is left open.
    const std::string empty = Put("empty.zrstyle", {});
    EXPECT_EQ(ResultOf([&] { StyleSheetData(empty, FileNameForms::PathsOnly); }), Result::General);
    EXPECT_EQ(ResultOf([&] { StyleSheetData(std::string(), FileNameForms::PathsOnly); }), Result::InvalidArgument);
    EXPECT_NE(ResultOf([&] { StyleSheetData(PathOf("missing.zrstyle"), FileNameForms::PathsOnly); }), Result::Success);
}

TEST_F(StyleSheetDataFile, DescriptorsOnlyWhenAsked) {
    const std::string path = Put("sheet.zrstyle", {'<', 'a', '/', '>'});
    const int descriptor = open(path.c_str(), O_RDONLY);
    // A failed open returns -1, which would otherwise turn into the name ":-1" below.
    ASSERT_GE(descriptor, 0);
    const std::string name = ":" + std::to_string(descriptor);
    StyleSheetData sheet(name, FileNameForms::WithDescriptors);
    EXPECT_EQ(sheet.Text(), "<a/>");
    EXPECT_TRUE(sheet.FileName().empty()) << "a descriptor is not a name to keep";
    // As a plain path ":N" names a file in the working folder, which is not there.
    EXPECT_NE(ResultOf([&] { StyleSheetData(name, FileNameForms::PathsOnly); }), Result::Success);
    close(descriptor);
}
