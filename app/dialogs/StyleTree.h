#pragma once

// The style-sheet editor's tree without any window: reading a style sheet
// into nodes, writing nodes back as XML, their labels and the sample layers
// drawn for them. The fuzz build compiles this unit on its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What an XML node of the tree is.
enum class StyleNodeKind {
    Element,
    // Text inside an element, kept without the blanks around it.
    Data,
    CData,
};

// Whether written XML is laid out with line feeds and four spaces a level.
enum class StyleXmlLayout {
    Compact,
    Indented,
};

// The object type a node's sample is drawn as (the legend's numbers).
enum class StyleSampleType : int32_t {
    None = -1,
    Line = 1,
    Polygon = 2,
};

// The content of one node.
struct TStyleItem {
    StyleNodeKind kind = StyleNodeKind::Element;
    // The element name; empty for data and CDATA nodes.
    std::string name;
    // Attribute name to value, ordered by name byte by byte.
    std::map<std::string, std::string> attributes;
    // The text of a data or CDATA node.
    std::string text;
    // An svg element printed whole; its written form. Empty for other nodes.
    std::string svgText;
};

// Names of the general entities a style sheet's document type declares.
using TEntityNames = std::set<std::string, std::less<>>;

// The entities the style compiler declares itself for every sheet it reads.
const TEntityNames& CompilerEntityNames();

// One node of a style tree as the writer and the sample maker walk it.
class MStyleTreeNode {
public:
    virtual const TStyleItem& TreeItem() const = 0;
    // Null for the root.
    virtual const MStyleTreeNode* TreeParent() const = 0;
    virtual size_t TreeChildCount() const = 0;
    // The child at the index, below TreeChildCount.
    virtual const MStyleTreeNode* TreeChild(size_t index) const = 0;

protected:
    virtual ~MStyleTreeNode() = default;
};

// A node as read from the text.
class CStyleTreeNode final : public MStyleTreeNode {
public:
    const TStyleItem& TreeItem() const override { return item; }
    const MStyleTreeNode* TreeParent() const override { return parent; }
    size_t TreeChildCount() const override { return children.size(); }
    const MStyleTreeNode* TreeChild(size_t index) const override { return children[index].get(); }

    TStyleItem item;
    CStyleTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<CStyleTreeNode>> children;
};

// A style sheet read into a tree, or why it could not be.
struct TStyleDocument {
    // Empty when the text was read: else the parser's words or "not a Zandrivel style sheet".
    std::string errorMessage;
    // Up to 32 bytes of the text from where the parser stopped.
    std::string errorContext;
    // The text before the root element (declaration, comments, document type), verbatim.
    std::string prolog;
    // The entities the prolog's document type declares.
    TEntityNames entities;
    // The root element; null when the text was not read.
    std::unique_ptr<CStyleTreeNode> root;
};

// Reads a style sheet: a byte-order mark is skipped, the first top-level
// element must be "ZandrivelStyleSheet", every node below it becomes a node
// of the tree except the content of svg elements, which stays in their
// printed text. Never throws for any text.
TStyleDocument ReadStyleTree(std::string_view text);

// Reads SVG text as the SVG editor returns it: the first top-level svg
// element as a node without children; null when the text cannot be parsed
// or holds none.
std::unique_ptr<CStyleTreeNode> ReadSvgElement(std::string_view text, const TEntityNames& entities);

// The node and its subtree as XML; indented text starts with four spaces a
// level of depth and ends with a line feed. An svg node gives its printed text.
std::string StyleNodeXml(const MStyleTreeNode& node, StyleXmlLayout layout, int depth, const TEntityNames& entities);

// The whole style sheet: the kept prolog, then the root indented.
std::string WriteStyleSheetText(const TStyleDocument& document, const MStyleTreeNode& root);

// The text the tree shows for the node: its name with a detail from its
// attributes and the names of the layers below it.
std::string StyleNodeLabel(const MStyleTreeNode& node);

// What a node's sample is drawn as: lines and shapes only.
StyleSampleType SampleTypeOf(const TStyleItem& item);

// The temporary layer a line or shape is drawn in: the node with its
// siblings and the drawing elements of its ancestors up to its layer.
std::string SampleLayerXml(const MStyleTreeNode& node, const TEntityNames& entities);

// The opened style sheet with the sample layer before its end tag; empty
// when the text holds no "</ZandrivelStyleSheet>" to put it before.
std::string SampleStyleSheet(const std::string& openedText, const std::string& sampleLayer);

// True for a layer whose enableDefault is on beside condition elements: its
// default style matches every object first, so no condition is ever used.
bool HasUnreachableConditions(const MStyleTreeNode& node);
