// Style-sheet text as the style editor opens it: read into a tree, written
// back, read again.
//
// Promises checked: any text is read or refused with a message, never a
// crash, hang or stack overflow (the nesting is bounded before parsing); a
// refusal shows at most 32 bytes of context; a tree written back reads again,
// and writes the same text again, prolog and entity references included;
// labels and sample layers can be made for every node.

#include "dialogs/StyleTree.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxStyleTreeInput = 64 * 1024;

void VisitStyleTreeNodes(const MStyleTreeNode& node, const TEntityNames& entities, uint64_t& sum) {
    sum += StyleNodeLabel(node).size();
    sum += HasUnreachableConditions(node) ? 1u : 0u;
    if (SampleTypeOf(node.TreeItem()) != StyleSampleType::None)
        sum += SampleLayerXml(node, entities).size();
    for (size_t i = 0; i < node.TreeChildCount(); ++i)
        VisitStyleTreeNodes(*node.TreeChild(i), entities, sum);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxStyleTreeInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TStyleDocument first = ReadStyleTree(text);
    if (!first.root) {
        Fuzz::Require(!first.errorMessage.empty(), "a text not read says why");
        Fuzz::Require(first.errorContext.size() <= 32, "the error context is at most 32 bytes");
        return 0;
    }
    Fuzz::Require(first.errorMessage.empty(), "a text read has no error");
    uint64_t sum = 0;
    VisitStyleTreeNodes(*first.root, first.entities, sum);
    Fuzz::Keep(sum);

    const std::string written = WriteStyleSheetText(first, *first.root);
    const TStyleDocument second = ReadStyleTree(written);
    Fuzz::Require(second.root != nullptr, "a written tree reads again");
    Fuzz::Require(second.prolog == first.prolog, "the prolog comes back verbatim");
    Fuzz::Require(WriteStyleSheetText(second, *second.root) == written, "a written tree writes the same text again");

    for (size_t i = 0; i < first.root->TreeChildCount(); ++i) {
        const TStyleItem& item = first.root->TreeChild(i)->TreeItem();
        if (item.svgText.empty())
            continue;
        const auto svg = ReadSvgElement(item.svgText, first.entities);
        Fuzz::Require(svg && svg->item.svgText == item.svgText, "printed SVG reads back to the same text");
    }
    return 0;
}
