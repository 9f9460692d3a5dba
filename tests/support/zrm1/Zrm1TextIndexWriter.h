#pragma once

#include "support/zrm1/Zrm1Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// A record of a layer's first level by its tag (see Zrm1Node::tags).
struct Zrm1RecordRef {
    size_t layer = 0;
    size_t tag = 0;
};

// One key of a text index: the layer number, the key number (0 for the
// label, k for key name k - 1) and the text, with the records filed under it.
struct Zrm1IndexEntry {
    uint16_t layer = 0;
    uint16_t key = 0;
    std::u16string text;
    // Record positions as stored.
    std::vector<uint64_t> positions = {};
    // Records of the layer's first level by their tag (see Zrm1Node::tags),
    // placed after the positions once the file is laid out.
    std::vector<size_t> records = {};
    // Records of any layer, placed after those.
    std::vector<Zrm1RecordRef> layerRecords = {};
    // Replaces the text, once the file is laid out, by the position of this
    // record packed into UTF-16 units (Zrm1PackedKey): the keys of a second
    // text index, which files street records under their places.
    std::optional<Zrm1RecordRef> packedKey = std::nullopt;
};

// The units of a value, 16 bits each, most significant first, without the
// leading groups that are 0 (the lowest group always written).
std::u16string Zrm1PackedKey(uint64_t value);

// A text index table: a trie over the keys whose single-child chains are
// merged into one node, children sorted by their first unit.
struct Zrm1TextIndexSpec {
    std::vector<std::string> keyNames;
    std::vector<Zrm1IndexEntry> entries;
    // Every node then ends with a count: here the number of values in its subtree.
    bool withCounts = false;
};

// The table as bytes, with where its nodes start (from the table's start),
// each node before its children.
struct Zrm1EncodedTextIndex {
    Bytes bytes;
    std::vector<size_t> nodes;
};

// Lays out the table for the position it starts at; entries give their
// positions followed by the resolved records.
Zrm1EncodedTextIndex EncodeZrm1TextIndex(const Zrm1TextIndexSpec& spec, size_t tableStart, size_t width);

} // namespace ZandrivelCore::Testing
