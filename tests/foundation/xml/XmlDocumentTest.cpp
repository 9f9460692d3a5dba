// The rapidxml adaptor against rapidxml on its own: the same trees, the same
// errors, and a refusal exactly where elements nest deeper than the limit.

#include "foundation/xml/XmlDocument.h"

#include "foundation/core/Result.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

constexpr size_t KLimit = CXmlDocument::KMaxNesting;

// Counts levels of elements by recursion: an element adds one to its deepest child, while the
// document node and text add nothing, so a document holding <a><b/></a> gives 2. The call depth
// follows the tree, so the tree's nesting must be bounded.
size_t ElementDepth(const rapidxml::xml_node<char>& node) {
    size_t deepest = 0;
    for (const rapidxml::xml_node<char>* child = node.first_node(); child; child = child->next_sibling())
        deepest = std::max(deepest, ElementDepth(*child));
    return node.type() == rapidxml::node_element ? deepest + 1 : deepest;
}

// What rapidxml makes of the text by itself. Safe for the texts below: none
// nests more than a few hundred levels.
struct TReference {
    // When this is true, depth holds the result; when false, message and offset do.
    bool parsed = false;
    size_t depth = 0;
    std::string message;
    size_t offset = 0;
};

TReference ParseAlone(const std::string& text) {
    // rapidxml parses in place, writing into the text and pointing its nodes at it, so it gets a
    // copy of its own. The buffer is declared before the document and so outlives it.
    std::vector<char> buffer(text.begin(), text.end());
    // The parser takes no length and stops at a zero byte, so one has to follow the text.
    buffer.push_back(0);
    rapidxml::xml_document<char> document;
    TReference reference;
    try {
        document.parse<rapidxml::parse_default>(buffer.data());
        reference.parsed = true;
        reference.depth = ElementDepth(document);
    } catch (const rapidxml::parse_error& error) {
        reference.message = error.what();
        // The error holds a pointer into the buffer; it is turned into a byte offset here, while
        // the buffer still exists.
        reference.offset = size_t(error.where<char>() - buffer.data());
    }
    return reference;
}

std::string Repeated(const std::string& part, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += part;
    return text;
}

// The element depth equals levels: Nested(2, "x") gives <a><a>x</a></a>.
std::string Nested(size_t levels, const std::string& inside = "") {
    return Repeated("<a>", levels) + inside + Repeated("</a>", levels);
}

} // namespace

TEST(CXmlDocument, KeepsItsTreeAndTextWhenMoved) {
    CXmlDocument parsed("\xEF\xBB\xBF<?xml version='1.0'?><!-- note --><root id='r&amp;1'><child/>text</root>");
    CXmlDocument document = std::move(parsed);
    // With rapidxml's default flags the declaration and the comment leave no nodes, so the first
    // node is the root.
    const rapidxml::xml_node<char>* root = document.Tree().first_node();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(root->name()), "root");
    EXPECT_EQ(std::string(root->first_attribute("id")->value()), "r&1");
    EXPECT_EQ(std::string(root->first_node()->name()), "child");
    // An element's value is its first text, even when a child element stands before it.
    EXPECT_EQ(std::string(root->value()), "text");
    EXPECT_EQ(root->next_sibling(), nullptr);
}

TEST(CXmlDocument, AgreesWithRapidxmlAndRefusesDeepNesting) {
    // Each copy opens one element and closes none, since every </a> and /> in it sits inside a
    // value, comment, section, instruction or declaration. A scan that took one of them for real
    // markup would count too few levels.
    const std::string closers = "<a x='</a>' y=\"/>\"><!--</a>--><![CDATA[</a>]]><?p </a>?><!x </a>>";
    // The flag nestingRefused selects which error details a refused row must give; whether the
    // text is refused at all is worked out from rapidxml's own result. Rows with a zero byte pass
    // their length, because a plain literal would end there.
    const struct {
        const char* name;
        std::string text;
        bool nestingRefused;
    } cases[] = {
        // Whether the adaptor refuses the text for its nesting; otherwise it
        // gives what rapidxml gives.
        {"nesting at the limit", Nested(KLimit), false},
        {"nesting one level over the limit", Nested(KLimit + 1), true},
        {"unclosed levels over the limit", Repeated("<a>", KLimit + 1), true},
        {"over the limit after a byte-order mark, declaration, document type and comments",
         "\xEF\xBB\xBF<?xml version='1.0'?>\n<!DOCTYPE a [<!ELEMENT a ANY>]>" + Nested(KLimit + 1, "<!-- x -->"), true},
        {"at the limit beside them", "<?xml version='1.0'?><!DOCTYPE a [<!ELEMENT a ANY>]>" + Nested(KLimit), false},
        {"markup inside comments, sections, values and instructions opens nothing",
         "<r>" + Repeated("<!--<a>--><![CDATA[<a>]]><b v='<a>' w=\"<a>\"/><?p <a>?><!DOCTYPE d [<a>]>", 400) + "</r>",
         false},
        {"closing markup inside them closes nothing", Repeated(closers, KLimit + 1), true},
        {"closing markup inside them at the limit", Repeated(closers, KLimit) + Repeated("</a>", KLimit), false},
        {"siblings do not nest", "<r>" + Repeated("<a/><b></b >text", 5000) + "</r>", false},
        {"the text ends at a zero byte", std::string("<a/>\0<b", 7), false},
        {"text before the first element", "x<a/>", false},
        {"an element left open", "<a><b/>", false},
        {"an unquoted value", "<a x=1/>", false},
        {"a closing tag with nothing open", "</a>", false},
        {"an unterminated comment inside", "<a><!-- never", false},
        {"a zero byte inside an element", std::string("<a>\0</a>", 8), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TReference reference = ParseAlone(row.text);
        XmlParseError error;
        uint32_t code = Result::Success;
        size_t depth = 0;
        try {
            const CXmlDocument document(row.text, &error);
            // The tree belongs to the document, which ends with this block, so its depth is
            // measured here.
            depth = ElementDepth(document.Tree());
        } catch (const Result& result) {
            code = result.Code();
        }
        // Texts that rapidxml accepts are still refused above the limit: KLimit + 1 closed levels
        // parse alone, but must give Corrupt here.
        const bool refused = !reference.parsed || reference.depth > KLimit;
        EXPECT_EQ(code, refused ? Result::Corrupt : Result::Success);
        if (!refused) {
            EXPECT_EQ(depth, reference.depth);
        } else if (row.nestingRefused) {
            // Before rapidxml could report a late error of its own.
            EXPECT_EQ(error.message, "too deeply nested");
            EXPECT_LT(error.offset, row.text.size());
        } else {
            EXPECT_EQ(error.message, reference.message);
            // Both offsets count from the first byte of the text.
            EXPECT_EQ(error.offset, reference.offset);
        }
    }
}
