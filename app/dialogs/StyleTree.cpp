/*
 * Turns style-sheet text into a tree of nodes that own their strings, and turns such a tree back
 * into text. ReadStyleTree lets the parser build its own nodes, copies them into the tree and then
 * drops the parser's document. The entity names gathered while reading go along into the writers,
 * where they decide which "&name;" stays a reference and which "&" is escaped. An svg element is a
 * leaf that carries its printed XML. Writing, labels and samples walk the tree through
 * MStyleTreeNode alone, so they also serve trees that were not read here.
 */
#include "dialogs/StyleTree.h"

#include "foundation/core/Result.h"
#include "foundation/xml/XmlDocument.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

namespace {

using TStyleXmlNode = rapidxml::xml_node<char>;

constexpr std::string_view KStyleRootName = "ZandrivelStyleSheet";
// SampleStyleSheet looks for exactly these bytes, so the name in here has to stay the same as
// KStyleRootName.
constexpr std::string_view KStyleEndTag = "</ZandrivelStyleSheet>";
constexpr std::string_view KSvgName = "svg";
constexpr size_t KStyleErrorContextBytes = 32;
// Data labels show the start of the text only, so that a long text keeps the tree readable.
constexpr size_t KStyleDataLabelBytes = 60;
// No entity name the writer keeps as a reference is longer: the search for
// the ';' of a reference stays short on long values full of '&'.
constexpr size_t KStyleEntityNameLimit = 256;

bool IsStyleXmlBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the same memory, not a copy; TrimSvgTexts relies on this when it hands
// the shortened text back to the parser's node.
std::string_view WithoutStyleBlanks(std::string_view text) noexcept {
    while (!text.empty() && IsStyleXmlBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsStyleXmlBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The view points at characters the parser's node refers to, so it must not be kept longer than
// the parser's document.
std::string_view NameOf(const TStyleXmlNode& node) { return {node.name(), node.name_size()}; }

std::string_view ValueOf(const TStyleXmlNode& node) { return {node.value(), node.value_size()}; }

// A text shorter than three bytes is compared as it is and simply differs.
bool StartsWithByteOrderMark(std::string_view text) noexcept { return text.substr(0, 3) == "\xEF\xBB\xBF"; }

// The general entities declared in the text: parameter entities ("%") serve
// only the declarations and are never referred to from content.
TEntityNames DeclaredEntities(std::string_view prolog) {
    constexpr std::string_view KDeclaration = "<!ENTITY";
    TEntityNames names;
    // The search goes on one byte after each hit, so a declaration that is passed over does not
    // end it. From "<!ENTITY blue '#00f'>" the name "blue" is taken: start stops at the "b", end
    // at the blank before the quote.
    for (size_t at = prolog.find(KDeclaration); at != std::string_view::npos; at = prolog.find(KDeclaration, at + 1)) {
        size_t start = at + KDeclaration.size();
        // Without a blank after it, the keyword is only the beginning of some longer word.
        if (start >= prolog.size() || !IsStyleXmlBlank(prolog[start]))
            continue;
        while (start < prolog.size() && IsStyleXmlBlank(prolog[start]))
            ++start;
        if (start >= prolog.size() || prolog[start] == '%')
            continue;
        size_t end = start;
        while (end < prolog.size() && !IsStyleXmlBlank(prolog[end]) && prolog[end] != '"' && prolog[end] != '\'' &&
               prolog[end] != '>')
            ++end;
        // DeclaredReferenceLength looks no further than this limit, so a longer name kept here
        // could never be matched. The set holds a name declared twice only once.
        if (end > start && end - start <= KStyleEntityNameLimit)
            names.emplace(prolog.substr(start, end - start));
    }
    return names;
}

// The length of "&name;" at the start of the text when the name is declared; else 0.
size_t DeclaredReferenceLength(std::string_view text, const TEntityNames& entities) {
    // The window is the limit plus two, for the "&" and the ";" around the longest name. The first
    // character is skipped without being looked at, which LaidOutSvg makes use of. For "&scale;"
    // the semicolon is at 6, the name is the 5 characters from 1, and the result is 7; "&;" has no
    // name and gives 0.
    const size_t semicolon = text.substr(0, KStyleEntityNameLimit + 2).find(';', 1);
    if (semicolon == std::string_view::npos || semicolon == 1)
        return 0;
    return entities.find(text.substr(1, semicolon - 1)) != entities.end() ? semicolon + 1 : 0;
}

// Control characters other than blanks become character references: a raw
// zero byte would end the text when it is read again.
bool AppendAsCharacterReference(std::string& out, char c) {
    // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
    // negative, count as below 0x20 and be torn into references. The byte 1 becomes "&#1;".
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
        return false;
    out += "&#";
    out += std::to_string(static_cast<int>(c));
    out += ';';
    return true;
}

// The text escaped for an attribute value or element content; a reference
// to a declared entity stays a reference, so that it keeps its meaning.
void AppendStyleEscaped(std::string& out, std::string_view value, const TEntityNames& entities) {
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '&': {
                const size_t length = DeclaredReferenceLength(value.substr(i), entities);
                if (length > 0) {
                    out.append(value.substr(i, length));
                    // The loop adds the last step itself: for "&scale;" the index moves by 6 here
                    // and by 1 there, to the character after the ";".
                    i += length - 1;
                } else {
                    out += "&amp;";
                }
                break;
            }
            // StyleNodeXml puts attribute values between single quotes, so a raw apostrophe would
            // end the value early.
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                if (!AppendAsCharacterReference(out, c))
                    out += c;
        }
    }
}

// rapidxml prints the text of an element with further children on lines of
// its own; blanks around it would grow by the indentation at each round, and
// a text of blanks alone would not be read again.
void TrimSvgTexts(TStyleXmlNode& element) {
    // Settled before the loop, so that removing blank texts on the way does not change how the
    // remaining ones are treated. An element whose only child is a text keeps that text with its
    // blanks.
    const bool textOnOwnLine = element.first_node() && element.first_node()->next_sibling();
    for (TStyleXmlNode* child = element.first_node(); child;) {
        // Fetched first, because the child may be unlinked from its siblings below.
        TStyleXmlNode* next = child->next_sibling();
        if (child->type() == rapidxml::node_element) {
            TrimSvgTexts(*child);
        } else if (textOnOwnLine && child->type() == rapidxml::node_data) {
            // CDATA is not touched, since its blanks are content. The shortened view still lies in
            // the parser's memory, so the node can refer to it without a copy.
            const std::string_view text = WithoutStyleBlanks(ValueOf(*child));
            if (text.empty())
                element.remove_node(child);
            else
                child->value(text.data(), text.size());
        }
        child = next;
    }
}

// The printer's tab indentation becomes four spaces a level; its "&amp;"
// before a declared entity's name becomes the reference again.
std::string LaidOutSvg(std::string_view printed, const TEntityNames& entities) {
    std::string out;
    out.reserve(printed.size());
    bool lineStart = true;
    for (size_t i = 0; i < printed.size(); ++i) {
        const char c = printed[i];
        // Only tabs at the start of a line count as indentation; the flag stays set through a run
        // of them, so two tabs give eight spaces. A tab further along the line is copied.
        if (lineStart && c == '\t') {
            out += "    ";
            continue;
        }
        lineStart = c == '\n';
        if (c == '&' && printed.substr(i, 5) == "&amp;") {
            // The rest starts at the ";" of "&amp;", which stands where DeclaredReferenceLength
            // expects the "&".
            const std::string_view rest = printed.substr(i + 4);
            const size_t length = DeclaredReferenceLength(rest, entities);
            if (length > 0) {
                out += '&';
                out.append(rest.substr(1, length - 1));
                // Together with the loop's own step this passes the whole reference: "&amp;scale;"
                // has 11 characters, the length found is 7, and 4 + 7 - 1 + 1 is 11.
                i += 4 + length - 1;
                continue;
            }
        }
        if (!AppendAsCharacterReference(out, c))
            out += c;
    }
    return out;
}

// Trims the parser's nodes in place before printing, so the element no longer has its original
// blanks afterwards. LaidOutSvg then replaces the tabs that rapidxml indents with by default.
std::string PrintedSvg(TStyleXmlNode& element, const TEntityNames& entities) {
    TrimSvgTexts(element);
    std::string printed;
    rapidxml::print(std::back_inserter(printed), element, 0);
    return LaidOutSvg(printed, entities);
}

// Expects a fresh item: attributes are added to those already there, while the other fields are
// set or cleared. Names and values are copied, so the item stays valid once the parser's document
// is gone. Data loses its outer blanks, whereas CDATA is taken byte for byte.
void FillItem(TStyleXmlNode& xml, TStyleItem& item, const TEntityNames& entities) {
    item.svgText.clear();
    switch (xml.type()) {
        case rapidxml::node_data:
            item.kind = StyleNodeKind::Data;
            item.name.clear();
            item.text = WithoutStyleBlanks(ValueOf(xml));
            return;
        case rapidxml::node_cdata:
            item.kind = StyleNodeKind::CData;
            item.name.clear();
            item.text = ValueOf(xml);
            return;
        default:
            break;
    }
    item.kind = StyleNodeKind::Element;
    item.name = NameOf(xml);
    item.text.clear();
    // Should a name occur twice, the later value stays.
    for (const rapidxml::xml_attribute<char>* attribute = xml.first_attribute(); attribute;
         attribute = attribute->next_attribute())
        item.attributes.insert_or_assign(std::string(attribute->name(), attribute->name_size()),
                                         std::string(attribute->value(), attribute->value_size()));
    if (item.name == KSvgName)
        item.svgText = PrintedSvg(xml, entities);
}

// Recursion is bounded: the document refused texts nested deeper than its limit.
std::unique_ptr<CStyleTreeNode> BuildStyleTreeNode(TStyleXmlNode& xml, CStyleTreeNode* parent,
                                                   const TEntityNames& entities) {
    // Each node is held by its own unique_ptr, so the parent pointers given to the children stay
    // right while the vector of siblings grows and moves its pointers.
    auto node = std::make_unique<CStyleTreeNode>();
    node->parent = parent;
    FillItem(xml, node->item, entities);
    // FillItem has already printed everything inside an svg element, so its children would
    // otherwise be kept twice.
    if (xml.type() != rapidxml::node_element || node->item.name == KSvgName)
        return node;
    for (TStyleXmlNode* child = xml.first_node(); child; child = child->next_sibling()) {
        // Blanks between two tags are only layout; as nodes they would show up as empty entries in
        // the tree. CDATA made of blanks is kept.
        if (child->type() == rapidxml::node_data && WithoutStyleBlanks(ValueOf(*child)).empty())
            continue;
        node->children.push_back(BuildStyleTreeNode(*child, node.get(), entities));
    }
    return node;
}

// The offset is limited to the size because substr throws beyond it; an offset at or past the end
// gives an empty context. The text is also cut at the first zero byte.
std::string ErrorContextAt(std::string_view text, size_t offset) {
    std::string_view context = text.substr(std::min(offset, text.size()), KStyleErrorContextBytes);
    return std::string(context.substr(0, context.find('\0')));
}

// Null means the attribute is missing, which differs from one with an empty value. The pointer
// refers into the item and must not outlive that attribute.
const std::string* FindAttribute(const TStyleItem& item, std::string_view name) {
    const auto found = item.attributes.find(std::string(name));
    return found == item.attributes.end() ? nullptr : &found->second;
}

// For callers to whom a missing attribute and an empty one are the same.
std::string AttributeOrEmpty(const TStyleItem& item, std::string_view name) {
    const std::string* value = FindAttribute(item, name);
    return value ? *value : std::string();
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Each blank becomes one space, so a line feed cannot break the label. After a cut, trailing
// continuation bytes are taken off and then their lead byte. If "é" (C3 A9) starts at the 60th
// byte, only C3 is inside and is dropped; if it ends exactly there, both bytes go. A text of 60
// bytes or fewer is left whole.
std::string ShortenedDataLabel(std::string_view text) {
    std::string label;
    for (const char c : text.substr(0, KStyleDataLabelBytes))
        label += IsStyleXmlBlank(c) ? ' ' : c;
    if (text.size() > KStyleDataLabelBytes) {
        // No half character at the cut.
        while (!label.empty() && (static_cast<unsigned char>(label.back()) & 0xC0) == 0x80)
            label.pop_back();
        if (!label.empty() && static_cast<unsigned char>(label.back()) >= 0xC0)
            label.pop_back();
        label += "...";
    }
    return label;
}

// The count is shared by the whole recursion, so only the first name opens the bracket: layers "a"
// and "b", one of them inside an "if", give " (a, b". The caller has to close the bracket when the
// count is above 0. Layers inside a found layer are not listed, nor are layers without a name.
void AppendLayerNames(const MStyleTreeNode& node, std::string& label, int& count) {
    for (size_t i = 0; i < node.TreeChildCount(); ++i) {
        const MStyleTreeNode& child = *node.TreeChild(i);
        const TStyleItem& item = child.TreeItem();
        if (item.kind != StyleNodeKind::Element)
            continue;
        if (item.name == "layer") {
            if (const std::string* name = FindAttribute(item, "name")) {
                label += count++ == 0 ? " (" : ", ";
                label += *name;
            }
        } else if (IsOneOf(item.name, {"scale", "zoom", "if"})) {
            AppendLayerNames(child, label, count);
        }
    }
}

// With min 100 and max 5000 the detail is "100...5000"; with min alone "100..."; with max alone
// "0...5000". With neither it is empty, and the label then gets no colon.
std::string ScaleRangeDetail(const TStyleItem& item) {
    const std::string* min = FindAttribute(item, "min");
    const std::string* max = FindAttribute(item, "max");
    if (min && max)
        return *min + "..." + *max;
    if (min)
        return *min + "...";
    if (max)
        return "0..." + *max;
    return {};
}

// Writes the node's children except pathChild, which only marks the point where output moves from
// one string to the other; SampleLayerXml writes what lies on the path itself. Unless all is set,
// only the four drawing elements are taken, and texts drop out because their name is empty.
void AppendChildrenXml(const MStyleTreeNode& node, std::string& before, std::string& after,
                       const MStyleTreeNode* pathChild, bool all, const TEntityNames& entities) {
    std::string* target = &before;
    for (size_t i = 0; i < node.TreeChildCount(); ++i) {
        const MStyleTreeNode* child = node.TreeChild(i);
        if (child == pathChild) {
            target = &after;
            continue;
        }
        if (all || IsOneOf(child->TreeItem().name, {"line", "shape", "icon", "label"}))
            *target += StyleNodeXml(*child, StyleXmlLayout::Compact, 0, entities);
    }
}

// Looks at every depth and also through nested layers, and stops at the first condition found.
bool ContainsCondition(const MStyleTreeNode& node) {
    for (size_t i = 0; i < node.TreeChildCount(); ++i) {
        const MStyleTreeNode& child = *node.TreeChild(i);
        const TStyleItem& item = child.TreeItem();
        if (item.kind == StyleNodeKind::Element && (item.name == "condition" || ContainsCondition(child)))
            return true;
    }
    return false;
}

} // namespace

// Built once at the first call and kept until the program ends, so the reference may be held.
// ReadStyleTree adds these names to the declared ones.
const TEntityNames& CompilerEntityNames() {
    static const TEntityNames KNames{"scale", "zoom", "night"};
    return KNames;
}

// On each failure the root stays null and errorMessage is set, so callers can test either. Only a
// parser failure also fills errorContext.
TStyleDocument ReadStyleTree(std::string_view text) {
    TStyleDocument document;
    ZandrivelCore::XmlParseError error;
    std::unique_ptr<ZandrivelCore::CXmlDocument> xml;
    try {
        xml = std::make_unique<ZandrivelCore::CXmlDocument>(text, &error);
    } catch (const ZandrivelCore::Result&) {
        document.errorMessage = error.message;
        document.errorContext = ErrorContextAt(text, error.offset);
        return document;
    }
    TStyleXmlNode* first = xml->Tree().first_node();
    if (!first || first->type() != rapidxml::node_element || NameOf(*first) != KStyleRootName) {
        document.errorMessage = "not a Zandrivel style sheet";
        return document;
    }
    // The parser works in place, so the root's name lies in the text right after its "<".
    const size_t rootStart = static_cast<size_t>(first->name() - xml->Text()) - 1;
    // The root's offset was measured in the parser's text but is applied to the caller's, so both
    // must have the same bytes at the same places, the byte-order mark included. With a mark and
    // the root's "<" at 43, the prolog is the 40 bytes from 3. As the mark is left out here,
    // WriteStyleSheetText does not write it either.
    const size_t prologStart = StartsWithByteOrderMark(text) ? 3 : 0;
    document.prolog = std::string(text.substr(prologStart, rootStart - prologStart));
    document.entities = DeclaredEntities(document.prolog);
    // References to the compiler's own entities are references too, though no sheet declares them.
    document.entities.insert(CompilerEntityNames().begin(), CompilerEntityNames().end());
    // The entity set has to be complete before this call, because svg elements are printed during
    // the build and their references are settled then.
    document.root = BuildStyleTreeNode(*first, nullptr, document.entities);
    return document;
}

// The node comes back without a parent, so whoever puts it into a tree sets that link. The
// entities should be those of the sheet it goes into, or references to them in the SVG are written
// with "&amp;".
std::unique_ptr<CStyleTreeNode> ReadSvgElement(std::string_view text, const TEntityNames& entities) {
    std::unique_ptr<ZandrivelCore::CXmlDocument> xml;
    try {
        xml = std::make_unique<ZandrivelCore::CXmlDocument>(text);
    } catch (const ZandrivelCore::Result&) {
        return nullptr;
    }
    for (TStyleXmlNode* top = xml->Tree().first_node(); top; top = top->next_sibling()) {
        if (top->type() != rapidxml::node_element || NameOf(*top) != KSvgName)
            continue;
        auto node = std::make_unique<CStyleTreeNode>();
        FillItem(*top, node->item, entities);
        return node;
    }
    return nullptr;
}

std::string StyleNodeXml(const MStyleTreeNode& node, StyleXmlLayout layout, int depth, const TEntityNames& entities) {
    const TStyleItem& item = node.TreeItem();
    // Layout and depth do not apply here: the printed text has its own indentation and line ends.
    if (!item.svgText.empty())
        return item.svgText;
    const bool indented = layout == StyleXmlLayout::Indented;
    std::string out;
    if (indented)
        out.append(static_cast<size_t>(std::max(depth, 0)) * 4, ' ');
    switch (item.kind) {
        case StyleNodeKind::Data:
            // Indented, a text stands on a line of its own with blanks around it. Reading strips
            // these again, so repeated saving does not make the text grow.
            AppendStyleEscaped(out, item.text, entities);
            break;
        // Between these marks nothing is escaped, since XML reads no references there; escaping
        // would change the content.
        case StyleNodeKind::CData:
            out += "<![CDATA[";
            out += item.text;
            out += "]]>";
            break;
        case StyleNodeKind::Element:
            out += '<';
            out += item.name;
            for (const auto& [name, value] : item.attributes) {
                out += ' ';
                out += name;
                out += "='";
                AppendStyleEscaped(out, value, entities);
                out += '\'';
            }
            if (node.TreeChildCount() == 0) {
                out += "/>";
                break;
            }
            // This line feed is written in the compact layout too. Compact leaves out only the
            // indentation and the line feed after each node.
            out += ">\n";
            for (size_t i = 0; i < node.TreeChildCount(); ++i)
                out += StyleNodeXml(*node.TreeChild(i), layout, depth + 1, entities);
            if (indented)
                out.append(static_cast<size_t>(std::max(depth, 0)) * 4, ' ');
            out += "</";
            out += item.name;
            out += '>';
            break;
    }
    if (indented)
        out += '\n';
    return out;
}

// The document supplies the prolog and the entities, and the root may come from another tree. Both
// belong together: a reference left in the content needs its declaration in the prolog.
std::string WriteStyleSheetText(const TStyleDocument& document, const MStyleTreeNode& root) {
    return document.prolog + StyleNodeXml(root, StyleXmlLayout::Indented, 0, document.entities);
}

// Builds the name, a suffix, a detail after a colon and then the layers below in brackets. An icon
// with id "x" reads "icon definition: x", and one with only ref "y" reads "icon reference: y";
// with both, the id decides.
std::string StyleNodeLabel(const MStyleTreeNode& node) {
    const TStyleItem& item = node.TreeItem();
    if (item.kind == StyleNodeKind::Data)
        return ShortenedDataLabel(item.text);
    if (item.kind == StyleNodeKind::CData)
        return "CDATA: " + ShortenedDataLabel(item.text);
    std::string detail;
    std::string_view suffix;
    if (item.name == "layer" || item.name == KStyleRootName) {
        detail = AttributeOrEmpty(item, "name");
    } else if (IsOneOf(item.name, {"icon", "macro", "def", "rampGradient"})) {
        const std::string id = AttributeOrEmpty(item, "id");
        const std::string ref = AttributeOrEmpty(item, "ref");
        detail = id.empty() ? ref : id;
        suffix = !id.empty() ? " definition" : !ref.empty() ? " reference" : "";
    } else if (item.name == "scale" || item.name == "zoom") {
        detail = ScaleRangeDetail(item);
    } else if (item.name == "condition" || item.name == "if") {
        if (const std::string* expression = FindAttribute(item, "exp"))
            detail = " " + *expression;
    }
    std::string label = item.name;
    label += suffix;
    if (!detail.empty())
        label += ": " + detail;
    // The root would otherwise list the layers of the whole sheet in its own label.
    if (item.name != KStyleRootName) {
        int count = 0;
        AppendLayerNames(node, label, count);
        if (count > 0)
            label += ')';
    }
    return label;
}

// A shape is sampled as a polygon. Icons and labels have no sample of their own, though
// SampleLayerXml does write them as surroundings of a line or shape.
StyleSampleType SampleTypeOf(const TStyleItem& item) {
    if (item.kind != StyleNodeKind::Element)
        return StyleSampleType::None;
    if (item.name == "line")
        return StyleSampleType::Line;
    if (item.name == "shape")
        return StyleSampleType::Polygon;
    return StyleSampleType::None;
}

// For a line in a "scale" in a layer, the path ends up as layer, scale, line. The layer then gives
// only its drawing elements, while the scale, being the direct parent, gives all its other
// children. The enclosing elements themselves are not written, so the scale's limits do not apply
// to the sample.
std::string SampleLayerXml(const MStyleTreeNode& node, const TEntityNames& entities) {
    // From the node up to its layer; the node alone when no layer holds it.
    std::vector<const MStyleTreeNode*> path{&node};
    for (const MStyleTreeNode* up = node.TreeParent(); up; up = up->TreeParent()) {
        path.push_back(up);
        if (up->TreeItem().name == "layer")
            break;
    }
    // The walk reached the root without meeting a layer, so the ancestors collected are dropped.
    // With only the node left, the loop below does not run and no surroundings are written.
    if (path.back()->TreeItem().name != "layer")
        path.resize(1);
    std::reverse(path.begin(), path.end());
    std::string before;
    std::string after;
    for (size_t i = 0; i + 1 < path.size(); ++i)
        AppendChildrenXml(*path[i], before, after, path[i + 1], i + 2 == path.size(), entities);
    return "<layer name='_temp'>" + before + StyleNodeXml(node, StyleXmlLayout::Compact, 0, entities) + after +
           "</layer>";
}

// Works on the text instead of the tree, so the sheet's prolog and all its definitions stay in
// place for the sample to refer to. The layer goes in before the first end tag found.
std::string SampleStyleSheet(const std::string& openedText, const std::string& sampleLayer) {
    const size_t end = openedText.find(KStyleEndTag);
    if (end == std::string::npos)
        return {};
    std::string text = openedText;
    text.insert(end, sampleLayer);
    return text;
}

// Only "yes" and "true" in exactly this spelling count as on; a missing attribute counts as off.
bool HasUnreachableConditions(const MStyleTreeNode& node) {
    const TStyleItem& item = node.TreeItem();
    if (item.kind != StyleNodeKind::Element || item.name != "layer")
        return false;
    const std::string enableDefault = AttributeOrEmpty(item, "enableDefault");
    return (enableDefault == "yes" || enableDefault == "true") && ContainsCondition(node);
}
