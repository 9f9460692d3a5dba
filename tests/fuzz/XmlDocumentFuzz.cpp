// The rapidxml adaptor against rapidxml on its own, over any text.
//
// Promises checked: the adaptor parses a text exactly when rapidxml does and
// its elements nest no deeper than the limit, into the same tree; a text it
// refuses for its nesting is one rapidxml nests deeper or refuses too; any
// other refusal has rapidxml's message and position.

#include "foundation/core/Result.h"
#include "foundation/xml/XmlDocument.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <rapidxml/rapidxml.hpp>

using namespace ZandrivelCore;

namespace {

// rapidxml alone recurses once per level, three calls deep: inputs this
// small nest at most some 2,700 levels, which the stack holds with room to
// spare, and still nest well beyond the limit.
constexpr size_t KMaxInput = 8192;

using TNode = rapidxml::xml_node<char>;

size_t ElementDepth(const TNode& node) {
    size_t deepest = 0;
    for (const TNode* child = node.first_node(); child; child = child->next_sibling())
        deepest = std::max(deepest, ElementDepth(*child));
    return node.type() == rapidxml::node_element ? deepest + 1 : deepest;
}

std::string_view NameOf(const TNode& node) { return {node.name(), node.name_size()}; }
std::string_view ValueOf(const TNode& node) { return {node.value(), node.value_size()}; }

bool SameTree(const TNode& a, const TNode& b) {
    if (a.type() != b.type() || NameOf(a) != NameOf(b) || ValueOf(a) != ValueOf(b))
        return false;
    const rapidxml::xml_attribute<char>* x = a.first_attribute();
    const rapidxml::xml_attribute<char>* y = b.first_attribute();
    for (; x && y; x = x->next_attribute(), y = y->next_attribute()) {
        if (std::string_view(x->name(), x->name_size()) != std::string_view(y->name(), y->name_size()) ||
            std::string_view(x->value(), x->value_size()) != std::string_view(y->value(), y->value_size()))
            return false;
    }
    if (x || y)
        return false;
    const TNode* c = a.first_node();
    const TNode* d = b.first_node();
    for (; c && d; c = c->next_sibling(), d = d->next_sibling()) {
        if (!SameTree(*c, *d))
            return false;
    }
    return !c && !d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    rapidxml::xml_document<char> alone;
    bool parsedAlone = false;
    std::string messageAlone;
    size_t offsetAlone = 0;
    try {
        alone.parse<rapidxml::parse_default>(buffer.data());
        parsedAlone = true;
    } catch (const rapidxml::parse_error& error) {
        messageAlone = error.what();
        offsetAlone = size_t(error.where<char>() - buffer.data());
    }
    const bool deepAlone = parsedAlone && ElementDepth(alone) > CXmlDocument::KMaxNesting;

    XmlParseError error;
    try {
        const CXmlDocument document(text, &error);
        Fuzz::Require(parsedAlone && !deepAlone, "the adaptor parses only what rapidxml parses within the limit");
        Fuzz::Require(SameTree(document.Tree(), alone), "the adaptor builds rapidxml's tree");
    } catch (const Result& result) {
        Fuzz::Require(result.Code() == Result::Corrupt, "a refusal is Result::Corrupt");
        if (error.message == "too deeply nested") {
            Fuzz::Require(!parsedAlone || deepAlone, "a text refused for its nesting nests too deeply");
        } else {
            Fuzz::Require(!parsedAlone && error.message == messageAlone && error.offset == offsetAlone,
                          "any other refusal is rapidxml's");
        }
    }
    return 0;
}
