/*
 * Files record positions under UTF-16 keys in a trie and turns the trie into the bytes of a text
 * index table. Insert grows the tree from keys made of layer number, key number and text,
 * splitting a node where two keys part. TEncoder then writes a node before its children, and
 * because the child positions come first, it works out subtree sizes ahead of the writing. The
 * size methods and Encode must therefore agree byte for byte.
 */
#include "support/zrm1/Zrm1TextIndexWriter.h"

#include <map>
#include <memory>

namespace ZandrivelCore::Testing {

namespace {

struct TrieNode {
    std::u16string text;
    std::vector<uint64_t> values;
    std::map<char16_t, std::unique_ptr<TrieNode>> children;
};

// The key is what remains after the texts of the nodes above. Entries with equal keys end at the
// same node, where their values are appended in entry order, duplicates included.
void Insert(TrieNode& node, std::u16string_view key, const std::vector<uint64_t>& values) {
    if (key.empty()) {
        node.values.insert(node.values.end(), values.begin(), values.end());
        return;
    }
    auto found = node.children.find(key[0]);
    if (found == node.children.end()) {
        auto child = std::make_unique<TrieNode>();
        child->text = std::u16string(key);
        child->values = values;
        node.children[key[0]] = std::move(child);
        return;
    }
    TrieNode& child = *found->second;
    // A child is filed under its first unit, so at least one unit matches and the recursion below
    // gets a shorter key. With a child "road" and the key "rope", common is 2: the child becomes
    // "ro" above "ad", and the recursion adds "pe" beside it.
    size_t common = 0;
    while (common < child.text.size() && common < key.size() && child.text[common] == key[common])
        ++common;
    if (common < child.text.size()) {
        // Split the child where the key leaves its text.
        auto rest = std::make_unique<TrieNode>();
        // The tail must be copied before the child's text is cut. Values and children go down with
        // it, since they belong to the longer key.
        rest->text = child.text.substr(common);
        rest->values = std::move(child.values);
        rest->children = std::move(child.children);
        child.text.resize(common);
        child.values.clear();
        child.children.clear();
        child.children[rest->text[0]] = std::move(rest);
    }
    Insert(child, key.substr(common), values);
}

// Each unit on its own as UTF-8 of one to three bytes, as the reader decodes it.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) {
        if (unit < 0x80) {
            out += char(unit);
        } else if (unit < 0x800) {
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        } else {
            out += char(0xE0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

size_t ShortStringSize(const std::string& text) { return (text.size() < 255 ? 1 : 5) + text.size(); }

// Counts the node's own values too, so the root's count is the number of positions in the whole
// index.
uint64_t SubtreeValues(const TrieNode& node) {
    uint64_t count = node.values.size();
    for (const auto& [unit, child] : node.children)
        count += SubtreeValues(*child);
    return count;
}

class TEncoder {
public:
    TEncoder(size_t tableStart, size_t width, bool counts) : m_start(tableStart), m_width(width), m_counts(counts) {}

    // Has to add up exactly what Encode writes for the node without its children; a difference
    // would shift the child positions computed from it.
    size_t NodeSize(const TrieNode& node, bool root) const {
        size_t size =
            ShortStringSize(Utf8(node.text)) + 4 + node.values.size() * m_width + 4 + node.children.size() * m_width;
        if (root)
            size += 4;
        if (m_counts)
            size += VarintSize(SubtreeValues(node));
        return size;
    }
    size_t TreeSize(const TrieNode& node, bool root) const {
        size_t size = NodeSize(node, root);
        for (const auto& [unit, child] : node.children)
            size += TreeSize(*child, false);
        return size;
    }
    void Encode(const TrieNode& node, bool root, Zrm1EncodedTextIndex& out) const {
        Bytes& bytes = out.bytes;
        const size_t at = bytes.size();
        out.nodes.push_back(at);
        AppendShortString(bytes, Utf8(node.text));
        AppendBigEndian(bytes, node.values.size(), 4);
        for (uint64_t value : node.values)
            AppendBigEndian(bytes, value, m_width);
        AppendBigEndian(bytes, node.children.size(), 4);
        // The first child starts right behind this node, and a sibling follows the whole subtree
        // before it. With a node of 30 bytes at offset 0 and a first subtree of 50 bytes, the
        // children start at 30 and 80.
        size_t next = at + NodeSize(node, root);
        for (const auto& [unit, child] : node.children) {
            AppendBigEndian(bytes, m_start + next, m_width);
            next += TreeSize(*child, false);
        }
        if (root)
            AppendBigEndian(bytes, m_counts ? 0xFFFFFFFF : 0, 4);
        if (m_counts)
            AppendVarint(bytes, SubtreeValues(node));
        for (const auto& [unit, child] : node.children)
            Encode(*child, false, out);
    }

private:
    size_t m_start;
    size_t m_width;
    bool m_counts;
};

} // namespace

std::u16string Zrm1PackedKey(uint64_t value) {
    std::u16string key;
    // The test looks at the whole remaining value, so a zero group below a higher one is kept:
    // 0x100000005 gives the units 1, 0, 5, and 0 gives the single unit 0.
    for (int shift = 48; shift >= 0; shift -= 16)
        if (value >> shift != 0 || shift == 0)
            key += char16_t(value >> shift);
    return key;
}

Zrm1EncodedTextIndex EncodeZrm1TextIndex(const Zrm1TextIndexSpec& spec, size_t tableStart, size_t width) {
    TrieNode root;
    for (const Zrm1IndexEntry& entry : spec.entries) {
        std::u16string key;
        // The two leading units keep layers and key names apart, even for an empty text. Just the
        // positions are read here, so records named by tag must already be resolved into them.
        key += char16_t(entry.layer);
        key += char16_t(entry.key);
        key += entry.text;
        Insert(root, key, entry.positions);
    }
    Zrm1EncodedTextIndex out;
    AppendBigEndian(out.bytes, spec.keyNames.size(), 4);
    for (const std::string& name : spec.keyNames)
        AppendShortString(out.bytes, name);
    const size_t rootAt = out.bytes.size();
    // Encode takes a node's offset from the size of its output, so the names are set aside and the
    // trie starts at 0. The encoder gets the root's file position instead, and the node offsets
    // are raised by rootAt afterwards.
    Bytes names = std::move(out.bytes);
    out.bytes.clear();
    TEncoder encoder(tableStart + rootAt, width, spec.withCounts);
    encoder.Encode(root, true, out);
    for (size_t& node : out.nodes)
        node += rootAt;
    names.insert(names.end(), out.bytes.begin(), out.bytes.end());
    out.bytes = std::move(names);
    return out;
}

} // namespace ZandrivelCore::Testing
