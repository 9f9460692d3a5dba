/*
 * Checks how label elements of a style sheet compile into label styles. Each test builds a sheet
 * from a few elements, compiles it at some scale, and reads the finished fields through
 * EntryStyle, so nothing is drawn. The cases follow the scale limits, how extra labels are chained
 * and copied into bridges and tunnels, the units of sizes, the defaults that depend on other
 * attributes, and the sharing of compiled label formats. Sheets that must not compile are judged
 * by their result code instead.
 */
#include "foundation/core/Result.h"
#include "mapdata/expressions/RpnExpression.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "support/StyleSheetTestSupport.h"

#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;

namespace {

// The reference points into the style, so the caller has to keep the compiled style alive while
// using it. The at() calls throw on a missing layer or entry, which fails the test instead of
// reading out of bounds.
const TDrawingStyle& EntryStyle(const CMapStyle& style, size_t entry = 0, size_t layer = 0) {
    return style.layers.at(layer)->styles.at(entry).style;
}

} // namespace

TEST(LabelStyle, ScaleLimits) {
    // The range is half open: minScale itself is inside, maxScale itself is outside. With maxScale
    // 50000, 49999 draws the label and 50000 does not. Entry 0 belongs to the outer condition and
    // entry 1 to the nested one, whose own label gives no limit.
    const struct Case {
        const char* name;
        const char* body;
        double scale;
        size_t entry;
        bool enabled;
    } cases[] = {
        {"below maxScale", "<label maxScale='50000'/>", 49999, 0, true},
        {"at maxScale", "<label maxScale='50000'/>", 50000, 0, false},
        {"below minScale", "<label minScale='20000'/>", 19999, 0, false},
        {"at minScale", "<label minScale='20000'/>", 20000, 0, true},
        {"a nested condition keeps the limits",
         "<condition exp='1'><label maxScale='50000'/>"
         "<condition exp='2'><label/></condition></condition>",
         50000, 1, false},
        {"and is enabled within them",
         "<condition exp='1'><label maxScale='50000'/>"
         "<condition exp='2'><label/></condition></condition>",
         49999, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(LayerSheet(c.body), c.scale);
        const TDrawingStyle& drawing = EntryStyle(*style, c.entry);
        EXPECT_EQ(drawing.label.enabled, c.enabled);
        // Outside its range a label leaves no trace: hasLabel is false and no expression is
        // compiled, unlike a label with enable='no', which still sets hasLabel.
        EXPECT_EQ(drawing.hasLabel, c.enabled);
        EXPECT_EQ(drawing.label.expression != nullptr, c.enabled);
    }
}

// A second label element does not overwrite the first but hangs from it as extraLabel. It starts
// from the defaults, so its size is 12 and not the first label's 14.
TEST(LabelStyle, ASecondLabelIsAnExtraLabel) {
    auto style = CompileStyle(LayerSheet("<label color='red' font-size='14'/><label color='blue'/>"));
    const TLabelStyle& label = EntryStyle(*style).label;
    EXPECT_EQ(label.color.Word(), 0xFF0000FFu);
    EXPECT_DOUBLE_EQ(label.font.size, 14);
    ASSERT_NE(label.extraLabel, nullptr);
    EXPECT_EQ(label.extraLabel->color.Word(), 0xFFFF0000u);
    EXPECT_DOUBLE_EQ(label.extraLabel->font.size, 12) << "from defaults";
    EXPECT_TRUE(label.extraLabel->enabled);
}

// Outside a bridge or tunnel an extra label starts from the defaults; inside one, the label and
// the extra label start as copies of the object's own. The copies are separate objects, so changes
// made within the bridge do not reach the object's label.
TEST(LabelStyle, ExtraLabelsInsideBridgesStartFromTheObjects) {
    auto style = CompileStyle(LayerSheet("<label color='red'/><extraLabel color='#00FF00' font-size='10'/>"
                                         "<extraLabel color='#00FF00'/>"
                                         "<bridge><label font-size='20'/><extraLabel opacity='0.5'/></bridge>"
                                         "<tunnel><extraLabel/></tunnel>"));
    const TDrawingStyle& drawing = EntryStyle(*style);
    ASSERT_NE(drawing.label.extraLabel, nullptr);
    // The second extraLabel gives no size; had it started from the first one, this would be 10.
    EXPECT_DOUBLE_EQ(drawing.label.extraLabel->font.size, 12) << "outside bridges an extra label starts afresh";
    const std::shared_ptr<TLabelStyle>& bridge = drawing.bridge.label;
    ASSERT_NE(bridge, nullptr);
    EXPECT_DOUBLE_EQ(bridge->font.size, 20);
    EXPECT_EQ(bridge->color.Word(), 0xFF0000FFu) << "a copy of the object's label";
    ASSERT_NE(bridge->extraLabel, nullptr);
    // The green comes from the object's extra label, and the bridge's opacity of 0.5 turns its
    // alpha into 0x80, which is 128.
    EXPECT_EQ(bridge->extraLabel->color.Word(), 0x8000FF00u) << "a copy of the object's extra label";
    ASSERT_NE(drawing.tunnel.label, nullptr);
    // The tunnel has no label element, so its label slot takes the copy of the object's extra
    // label, green, and not the red main label.
    EXPECT_EQ(drawing.tunnel.label->color.Word(), 0xFF00FF00u) << "an extra label alone fills the slot";
    EXPECT_EQ(drawing.label.color.Word(), 0xFF0000FFu) << "the object's label is left";
}

// Sizes are held between 5 and 512. A label raised to 5 keeps that size in its font but is
// disabled, while 6 is already large enough.
TEST(LabelStyle, FontSizes) {
    const struct Case {
        const char* name;
        const char* size;
        double expected;
        bool enabled;
    } cases[] = {
        {"3 is raised to 5 and too small to draw", "3", 5, false},
        {"6 is drawn", "6", 6, true},
        {"600 is held to 512", "600", 512, true},
        {"a percentage of the line width", "200%", 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line is 4 wide, so a font size of 200% is 8: the percentage refers to the line width
        // and not to another font size.
        auto style = CompileStyle(LayerSheet(std::string("<line width='4'/><label font-size='") + c.size + "'/>"));
        const TLabelStyle& label = EntryStyle(*style).label;
        EXPECT_DOUBLE_EQ(label.font.size, c.expected);
        EXPECT_EQ(label.enabled, c.enabled);
    }
}

// Sizes in em and percent resolve against the label's own font size: 0.5em of 20 is 10, and 10% of
// 20 is 2.
TEST(LabelStyle, EmSizesFollowTheLastFont) {
    auto style = CompileStyle(LayerSheet("<label font-size='20' glowWidth='0.5em' letter-spacing='10%'/>"
                                         "<extraLabel wrapWidth='1em'/>"));
    const TLabelStyle& label = EntryStyle(*style).label;
    EXPECT_DOUBLE_EQ(label.glowWidth, 10);
    EXPECT_DOUBLE_EQ(label.letterSpacing, 2);
    EXPECT_DOUBLE_EQ(label.extraLabel->wrapWidth, 12) << "the extra label's own default size";
}

// This is where enabled and hasLabel differ: the element was read and counts as a label, though it
// is switched off.
TEST(LabelStyle, EnableNoStillCountsAsALabel) {
    auto style = CompileStyle(LayerSheet("<label enable='no'/>"));
    EXPECT_FALSE(EntryStyle(*style).label.enabled);
    EXPECT_TRUE(EntryStyle(*style).hasLabel);
}

// Without a baseline attribute, the default depends on letter case and position together. Upper
// case, real or assumed, gives Alphabetic above the path and CentralCaps elsewhere; no case gives
// TextAfterEdge and Central. A baseline in the sheet wins over both.
TEST(LabelStyle, BaselineDefaults) {
    const struct Case {
        const char* name;
        const char* attributes;
        LabelBaseline baseline;
    } cases[] = {
        {"upper above the path", "case='upper' position='abovepath'", LabelBaseline::Alphabetic},
        {"upper elsewhere", "case='upper'", LabelBaseline::CentralCaps},
        {"assumed upper above the path", "case='assume-upper' position='abovepath'", LabelBaseline::Alphabetic},
        {"none above the path", "case='none' position='abovepath'", LabelBaseline::TextAfterEdge},
        {"none elsewhere", "", LabelBaseline::Central},
        {"given", "case='upper' baseline='hanging'", LabelBaseline::Hanging},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = CompileStyle(LayerSheet(std::string("<label ") + c.attributes + "/>"));
        EXPECT_EQ(EntryStyle(*style).label.baseline, c.baseline);
    }
    auto assumed = CompileStyle(LayerSheet("<label case='assume-title'/>"));
    // The assumed case does not ask for a conversion, so the text keeps its letters.
    EXPECT_EQ(EntryStyle(*assumed).label.letterCase, LabelCase::Unchanged);
}

// Half the line width is taken off the given offset: -1 - 6 / 2 = -4, negative being upwards.
TEST(LabelStyle, AbovePathLabelsRiseByHalfTheLine) {
    auto style = CompileStyle(LayerSheet("<line width='6'/><label position='abovepath' baselineOffset='-1'/>"));
    EXPECT_DOUBLE_EQ(EntryStyle(*style).label.baselineOffset, -4);
}

TEST(LabelStyle, Attributes) {
    auto style = CompileStyle(LayerSheet(
        "<label triangleSize='50%' glow='white' minPolygonSize='30.5' maxPolygonLabelLength='3' "
        "position='centralpath-h' iconLabelOffsetX='-2.5' shaping='force-right' priority='7' copy-fit='yes' "
        "duplicate='100' abbreviate='no' wrapLines='3' align='right' leading='2' allowOtherLabels='no' once='yes' "
        "colorAttrib='colour' labelFormat='ref'/>"));
    const TDrawingStyle& drawing = EntryStyle(*style);
    const TLabelStyle& label = drawing.label;
    // 50% of the default font size of 12.
    EXPECT_EQ(label.triangleSize, 6);
    EXPECT_EQ(label.glowColor.Word(), 0xFFFFFFFFu);
    // Halves round away from zero: 30.5 becomes 31, and the icon offset of -2.5 below becomes -3.
    EXPECT_EQ(label.minimumPolygonSize, 31);
    EXPECT_DOUBLE_EQ(label.maximumPolygonLabelLength, 3);
    EXPECT_EQ(label.position, LabelPosition::CentralPathHorizontal);
    EXPECT_EQ(label.iconLabelOffsetX, -3);
    // The one attribute force-right both turns shaping on and sets its direction.
    EXPECT_EQ(label.shaping, 1);
    EXPECT_EQ(label.shapingDirection, LabelShapingDirection::ForceRight);
    // The priority is kept on the drawing style, not on the label that gave it.
    EXPECT_EQ(drawing.priority, 7);
    EXPECT_DOUBLE_EQ(label.copyFit, 4);
    EXPECT_EQ(label.duplicate, 100);
    // Compared as a whole, so any further flag bit left set would fail.
    EXPECT_EQ(label.flags, uint32_t(Wrap));
    EXPECT_EQ(label.wrapLines, 3);
    EXPECT_EQ(label.align, LabelAlign::Right);
    EXPECT_EQ(label.leading, 2);
    EXPECT_FALSE(label.allowOtherLabels);
    EXPECT_EQ(label.once, TLabelStyle::KOnceYes);
    EXPECT_EQ(label.colorAttribute.ToUtf8(), "colour");
    ASSERT_NE(label.expression, nullptr);
    EXPECT_FALSE(label.expression->Empty());
}

// Comparing shared pointers tests identity: layers a and b must hold the very same expression
// object. Both the format and the font decide the sharing, so a font size of 13 alone is enough to
// get another object.
TEST(LabelStyle, LayersShareCompiledFormats) {
    auto style = CompileStyle(StyleSheet("<layer name='a'><label labelFormat='name;ref'/></layer>"
                                         "<layer name='b'><label labelFormat='name;ref'/></layer>"
                                         "<layer name='c'><label labelFormat='name;ref' font-size='13'/></layer>"
                                         "<layer name='d'><label labelFormat='ref'/></layer>"));
    const auto& a = EntryStyle(*style, 0, 0).label.expression;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(EntryStyle(*style, 0, 1).label.expression, a);
    EXPECT_NE(EntryStyle(*style, 0, 2).label.expression, a) << "another font";
    EXPECT_NE(EntryStyle(*style, 0, 3).label.expression, a) << "another format";
}

TEST(LabelStyle, TheSheetsFormatIsTheDefault) {
    auto style = CompileStyle("<ZandrivelStyleSheet labelFormat='ref'><layer name='a'><label/></layer>"
                              "<layer name='b'><label labelFormat='ref'/></layer></ZandrivelStyleSheet>");
    // Sharing serves as the proof here: layer a can hold the same expression as b only if its
    // missing format was filled in from the sheet's.
    EXPECT_EQ(EntryStyle(*style, 0, 0).label.expression, EntryStyle(*style, 0, 1).label.expression);
}

// The spans stand inside the format text, so it is compiling the label that adds their fonts and
// box styles to the style.
TEST(LabelStyle, StyleSpansAddTheStylesFonts) {
    auto style =
        CompileStyle(LayerSheet("<label labelFormat='{font-weight:bold}name + {[background-color:red}ref{]}'/>"));
    // The bold span and the box's text, which starts from the label's font.
    EXPECT_EQ(style->fonts.size(), 2u);
    EXPECT_EQ(style->boxStyles.size(), 1u);
}

// Only the top byte of a code is compared, since the lower 24 bits may differ from one error to
// the next. The last check reuses the broken format of the first case, so its success shows that
// the format was never parsed.
TEST(LabelStyle, Failures) {
    const struct Case {
        const char* name;
        std::string sheet;
    } cases[] = {
        {"a format with a syntax error", LayerSheet("<label labelFormat='name +'/>")},
        {"a brace without its end", LayerSheet("<label labelFormat='{font-weight:bold'/>")},
        {"a label outside layers", StyleSheet("<label/>")},
        {"an extra label outside layers", StyleSheet("<extraLabel/>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t code = StyleCompileCode(c.sheet);
        EXPECT_EQ(code & 0xFF000000u, uint32_t(Result::XmlErrorBase)) << std::hex << code;
    }
    // A label outside its scale range is not compiled.
    EXPECT_EQ(StyleCompileCode(LayerSheet("<label maxScale='100' labelFormat='name +'/>")), uint32_t(Result::Success));
}
