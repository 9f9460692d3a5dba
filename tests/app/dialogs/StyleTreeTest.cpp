// The style editor's tree without windows: reading, writing, labels and the
// sample layers.

#include "dialogs/StyleTree.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Reads the text and writes its root back, the round trip that most writing tests compare. A
// failed read is recorded with the reader's own message and doesn't stop the test; the null root
// then gives an empty string instead of being dereferenced.
std::string RewrittenStyleSheet(const std::string& text) {
    const TStyleDocument document = ReadStyleTree(text);
    EXPECT_EQ(document.errorMessage, "");
    return document.root ? WriteStyleSheetText(document, *document.root) : std::string();
}

// The first node below the root of a sheet made of the XML.
const CStyleTreeNode& FirstStyleRow(const TStyleDocument& document) { return *document.root->children.at(0); }

} // namespace

TEST(StyleTreeReading, AByteOrderMarkReadsAsWithoutIt) {
    const std::string sheet = "<ZandrivelStyleSheet a='1'><layer name='x'/></ZandrivelStyleSheet>";
    // The three bytes in front are the UTF-8 byte order mark. Comparing two rewritten sheets keeps
    // the expectation free of the writer's layout, and the helper reports an error if either read
    // fails, so two empty results can't pass.
    EXPECT_EQ(RewrittenStyleSheet("\xEF\xBB\xBF" + sheet), RewrittenStyleSheet(sheet));
}

TEST(StyleTreeReading, TextsThatAreNoStyleSheet) {
    // Nothing at all, blanks, a comment or a declaration alone have no element to be the root. In
    // the last text a proper root follows a foreign one, and the first element decides.
    const char* const texts[] = {"", " \r\n\t", "<!-- only a comment -->", "<?xml version='1.0'?>",
                                 "<other/><ZandrivelStyleSheet/>"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const TStyleDocument document = ReadStyleTree(text);
        EXPECT_EQ(document.errorMessage, "not a Zandrivel style sheet");
        // There is no position in the text to point at here, so the context stays empty, unlike
        // with the parse errors below.
        EXPECT_EQ(document.errorContext, "");
        EXPECT_EQ(document.root, nullptr);
    }
}

TEST(StyleTreeReading, ParseErrorsGiveTheParsersWordsAndUpTo32BytesOfContext) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
        std::string context;
    };
    // The context starts at the byte where the parser stopped. The first text is only 23 bytes
    // long and comes back whole; the truncated one stops at its end, so nothing is left to show.
    // In the last the parser wants a quote and meets the 2 of the width: from there "2 " (2
    // bytes), "color='" (7) and "a very long colour name" (23) make exactly 32, and the rest is
    // dropped.
    const Case cases[] = {
        {"text before the root", "x<ZandrivelStyleSheet/>", "expected <", "x<ZandrivelStyleSheet/>"},
        {"truncated", "<ZandrivelStyleSheet><layer name='a'>", "unexpected end of data", ""},
        {"long context cut", "<ZandrivelStyleSheet><line width=2 color='a very long colour name indeed'/>",
         "expected ' or \"", "2 color='a very long colour name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TStyleDocument document = ReadStyleTree(c.text);
        EXPECT_EQ(document.errorMessage, c.message);
        EXPECT_EQ(document.errorContext, c.context);
        EXPECT_LE(document.errorContext.size(), 32u);
        EXPECT_EQ(document.root, nullptr);
    }
}

TEST(StyleTreeReading, DeepNestingIsRefusedWithoutRunningTheStackOut) {
    std::string text = "<ZandrivelStyleSheet>";
    // None of the 100000 elements is closed. The expected message is the one about nesting and not
    // "unexpected end of data", so the depth has to be refused before the parser gets to the end
    // of the text.
    for (int i = 0; i < 100000; ++i)
        text += "<if>";
    const TStyleDocument document = ReadStyleTree(text);
    EXPECT_EQ(document.errorMessage, "too deeply nested");
    EXPECT_EQ(document.root, nullptr);
}

TEST(StyleTreeWriting, EscapesAttributesInNameOrderFourSpacesALevel) {
    // The input has road before name and double quotes; the output sorts the attributes by name
    // and puts them in single quotes, which is why an apostrophe in a value must be written as an
    // entity. The line element is two levels down and so gets eight spaces.
    EXPECT_EQ(RewrittenStyleSheet("<ZandrivelStyleSheet><layer road=\"it&apos;s\" name=\"a&amp;b\">"
                                  "<line width=\"2\" color=\"red\"/></layer></ZandrivelStyleSheet>"),
              "<ZandrivelStyleSheet>\n"
              "    <layer name='a&amp;b' road='it&apos;s'>\n"
              "        <line color='red' width='2'/>\n"
              "    </layer>\n"
              "</ZandrivelStyleSheet>\n");
}

TEST(StyleTreeWriting, AnEmptyRootIsAnEmptyElementAndALineFeed) {
    // The line feed between the tags is blank text and makes no node, so the root counts as empty
    // and is closed in its own tag.
    EXPECT_EQ(RewrittenStyleSheet("<ZandrivelStyleSheet border='#000'>\n</ZandrivelStyleSheet>"),
              "<ZandrivelStyleSheet border='#000'/>\n");
}

TEST(StyleTreeWriting, AnSvgElementIsOneNodeWhosePrintedTextComesBackVerbatim) {
    // The printed form has double quotes although the input has single ones: svg text doesn't
    // follow the quoting of the style sheet's own elements.
    const std::string svg = "<svg width=\"2\" height=\"2\">\n    <g>\n        <circle r=\"1\"/>\n"
                            "        <text>a &amp; b</text>\n    </g>\n</svg>\n";
    const TStyleDocument document = ReadStyleTree("<ZandrivelStyleSheet><icon id='i'><svg width='2' height='2'>"
                                                  "<g><circle r='1'/><text>a &amp; b</text></g></svg></icon>"
                                                  "</ZandrivelStyleSheet>");
    // Stops the test here, since the next lines dereference the root.
    ASSERT_NE(document.root, nullptr);
    const CStyleTreeNode& svgNode = *FirstStyleRow(document).children.at(0);
    EXPECT_EQ(svgNode.item.svgText, svg) << "four spaces a level in place of the printer's tabs";
    EXPECT_TRUE(svgNode.children.empty()) << "the content of an svg element is no node";
    // The svg text goes in as it is, starting at column zero and not indented below its icon. It
    // ends with its own line feed, so the icon's end tag follows directly.
    EXPECT_EQ(WriteStyleSheetText(document, *document.root), "<ZandrivelStyleSheet>\n"
                                                             "    <icon id='i'>\n" +
                                                                 svg + "    </icon>\n</ZandrivelStyleSheet>\n");
}

// The prolog (declaration, comment, document type with an entity, a processing
// instruction) comes back verbatim, the entity's references stay references,
// and element text and CDATA sections have a written form.
TEST(StyleTreeWriting, PrologEntityReferencesTextAndCDataComeBack) {
    const std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- mine -->\n"
                               "<!DOCTYPE ZandrivelStyleSheet [\n<!ENTITY roadColour \"#FF0000\">\n"
                               "<!ENTITY % unused \"x\">\n]>\n<?tool keep?>\n";
    // Only roadColour is declared in the prolog. The reference to other has no declaration, so it
    // is plain text whose ampersand must be escaped on writing.
    const std::string written =
        RewrittenStyleSheet(prolog + "<ZandrivelStyleSheet><layer name='r'>\n  some text &amp; more\n"
                                     "<line color='&roadColour;' width='3' desc='&other;'/>"
                                     "<![CDATA[ raw <b> ]]></layer></ZandrivelStyleSheet>");
    // The element text loses its surrounding blanks and gets the indentation of its level, while
    // the CDATA section keeps its inner blanks and its bare markup.
    EXPECT_EQ(written, prolog + "<ZandrivelStyleSheet>\n"
                                "    <layer name='r'>\n"
                                "        some text &amp; more\n"
                                "        <line color='&roadColour;' desc='&amp;other;' width='3'/>\n"
                                "        <![CDATA[ raw <b> ]]>\n"
                                "    </layer>\n"
                                "</ZandrivelStyleSheet>\n");
    // Written text must be a fixed point: reading and writing it again changes nothing. Otherwise
    // each save would alter the sheet further, for example by escaping the ampersand before other
    // a second time.
    EXPECT_EQ(RewrittenStyleSheet(written), written);
}

// The variables the compiler declares for every sheet stay references, with
// or without a document type of the sheet's own.
TEST(StyleTreeWriting, TheCompilersVariablesStayReferences) {
    // The sheet is already in the writer's layout, so it can be compared with its own rewriting.
    // It declares nothing itself; scale, zoom and night still stay references, while other stands
    // for an undeclared name and keeps its escaped ampersand.
    const std::string sheet = "<ZandrivelStyleSheet>\n"
                              "    <def id='s' string='&scale; &zoom; &night; &amp;other;'/>\n"
                              "</ZandrivelStyleSheet>\n";
    EXPECT_EQ(RewrittenStyleSheet(sheet), sheet);
}

TEST(StyleTreeLabels, LabelsByElement) {
    struct Case {
        const char* element;
        const char* label;
    };
    // Layer names in brackets are gathered through scale and if elements as well, which is how
    // paths gets beside roads, and a layer without a name is left out. An id makes a definition
    // even when a ref is there too. A range without min starts at 0, one without max stays open,
    // and one with neither shows the element name alone. The labels of condition and if have two
    // blanks after the colon.
    const Case cases[] = {
        {"<layer name='main'><layer name='roads'/><line/><scale min='1'><if><layer name='paths'/></if></scale></layer>",
         "layer: main (roads, paths)"},
        {"<layer/>", "layer"},
        {"<layerGroup><layer name='a'/><layer/></layerGroup>", "layerGroup (a)"},
        {"<icon id='pin' ref='x'/>", "icon definition: pin"},
        {"<def ref='pin'/>", "def reference: pin"},
        {"<macro/>", "macro"},
        {"<scale min='1000' max='5000'/>", "scale: 1000...5000"},
        {"<zoom min='12'/>", "zoom: 12..."},
        {"<scale max='5000'/>", "scale: 0...5000"},
        {"<zoom/>", "zoom"},
        {"<condition exp='Type eq 1'/>", "condition:  Type eq 1"},
        {"<if exp='night'><layer name='n'/></if>", "if:  night (n)"},
        {"<line width='2'/>", "line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const TStyleDocument document =
            ReadStyleTree(std::string("<ZandrivelStyleSheet>") + c.element + "</ZandrivelStyleSheet>");
        ASSERT_NE(document.root, nullptr);
        EXPECT_EQ(StyleNodeLabel(FirstStyleRow(document)), c.label);
    }
    const TStyleDocument named =
        ReadStyleTree("<ZandrivelStyleSheet name='day'><layer name='x'/></ZandrivelStyleSheet>");
    EXPECT_EQ(StyleNodeLabel(*named.root), "ZandrivelStyleSheet: day") << "the root names no layers";
}

TEST(StyleTreeSamples, ALineDirectlyUnderTheRootIsDrawnAlone) {
    const TStyleDocument document =
        ReadStyleTree("<ZandrivelStyleSheet><label/><line width='2'/><shape/></ZandrivelStyleSheet>");
    // Index 1 is the line, after the label. The root is no layer, so the label and the shape
    // beside the line are left out of the sample.
    EXPECT_EQ(SampleLayerXml(*document.root->children.at(1), document.entities),
              "<layer name='_temp'><line width='2'/></layer>");
}

TEST(StyleTreeSamples, ALineInAScaleInALayerComposesItsLayerInOrder) {
    // The sample first takes what precedes the scale in the layer (shape a, label t), then the
    // scale's lines up to the target. The rest of the layer comes next (icon i2, line after), and
    // what follows the target inside the scale (shape s2) comes last. The condition and the macro
    // are left out.
    const TStyleDocument document =
        ReadStyleTree("<ZandrivelStyleSheet><layer name='L'><shape fill='a'/><label text='t'/><condition exp='e'/>"
                      "<scale min='1'><line width='b1'/><line width='target'/><shape fill='s2'/></scale>"
                      "<icon id='i2'/><line width='after'/><macro id='m'/></layer></ZandrivelStyleSheet>");
    // The scale is the fourth child of the layer, after the shape, the label and the condition;
    // the target is the second child of the scale.
    const CStyleTreeNode& scale = *FirstStyleRow(document).children.at(3);
    EXPECT_EQ(SampleLayerXml(*scale.children.at(1), document.entities),
              "<layer name='_temp'><shape fill='a'/><label text='t'/><line width='b1'/><line width='target'/>"
              "<icon id='i2'/><line width='after'/><shape fill='s2'/></layer>");
}

TEST(StyleTreeSamples, TheLayerGoesBeforeTheEndTagOrNowhere) {
    // The layer is put directly before the end tag. In the second sheet a blank inside that tag is
    // enough for no place to be found, and the result is empty, not the sheet unchanged.
    EXPECT_EQ(SampleStyleSheet("<ZandrivelStyleSheet></ZandrivelStyleSheet>", "<layer/>"),
              "<ZandrivelStyleSheet><layer/></ZandrivelStyleSheet>");
    EXPECT_EQ(SampleStyleSheet("<ZandrivelStyleSheet></ZandrivelStyleSheet >", "<layer/>"), "");
}

TEST(StyleTreeSamples, UnreachableConditionsBesideAnEnabledDefault) {
    struct Case {
        const char* layer;
        bool unreachable;
    };
    // It takes both an enabled default, written yes or true, and a condition somewhere below the
    // layer; the first case has it inside a scale. A default that is off or absent, or a layer
    // without conditions, gives false.
    const Case cases[] = {
        {"<layer name='x' enableDefault='yes'><scale max='5'><condition exp='1'/></scale></layer>", true},
        {"<layer name='x' enableDefault='true'><condition exp='1'/></layer>", true},
        {"<layer name='x' enableDefault='no'><condition exp='1'/></layer>", false},
        {"<layer name='x' enableDefault='yes'><line/></layer>", false},
        {"<layer name='x'><condition exp='1'/></layer>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        const TStyleDocument document =
            ReadStyleTree(std::string("<ZandrivelStyleSheet>") + c.layer + "</ZandrivelStyleSheet>");
        EXPECT_EQ(HasUnreachableConditions(FirstStyleRow(document)), c.unreachable);
    }
}
