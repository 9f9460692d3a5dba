#pragma once

#include "support/zrm1/Zrm1Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// The object records and object trees of ZRM1 layers, laid out as a test
// describes them; like the file writer, nothing is checked, so that tests can
// also write what no sound file holds.

struct Zrm1Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Zrm1Point&, const Zrm1Point&) = default;
};

// Minimum x, minimum y, maximum x, maximum y.
using Zrm1Box = std::array<int32_t, 4>;

// The bits of a record's flags byte.
enum Zrm1RecordFlag : uint8_t {
    KZrm1DeltaCoded = 4,
    KZrm1HasFeatureInfo = 8,
    KZrm1HasAttributes = 16,
    KZrm1Several = 32,
    KZrm1TwoByteCounts = 64,
    KZrm1FourByteCounts = 128,
};

// One object record.
struct Zrm1ObjectSpec {
    // 0 point, 1 line, 2 polygon, 3 array.
    uint8_t type = 0;
    // Several contours (or several points of a point object): the record
    // holds a contour count and end indices.
    bool several = false;
    bool delta = false;
    // 1, 2 or 4.
    uint8_t countWidth = 1;
    std::vector<std::vector<Zrm1Point>> contours;
    std::optional<uint32_t> featureInfo;
    // The attribute block in UTF-8: the label, then each part after a zero byte.
    std::optional<std::string> attributes;
    // The stored corners; by default those of the points (the first point's
    // corner alone for a single point).
    std::optional<Zrm1Box> box;
    // The array block of type 3 (EncodeZrm1Array).
    Bytes arrayBlock;
    // Replaces the record length, the flags byte, the contour count or the end
    // indices as stored.
    std::optional<uint32_t> length;
    std::optional<uint8_t> flags;
    std::optional<uint32_t> contourCount;
    std::optional<std::vector<uint32_t>> ends;

    // A single point.
    static Zrm1ObjectSpec Point(int32_t x, int32_t y);
    // A line or polygon of one contour.
    static Zrm1ObjectSpec Shape(uint8_t type, std::vector<Zrm1Point> points);
};

// The flags byte the spec gives.
uint8_t Zrm1Flags(const Zrm1ObjectSpec& spec);
// The stored corners of the spec (a single point stores only its minimum).
Zrm1Box Zrm1StoredBox(const Zrm1ObjectSpec& spec);
// The box a reader makes of the record: a single point, or a box without
// width, gets one unit (across x first).
Zrm1Box Zrm1ReadBox(const Zrm1ObjectSpec& spec);
Bytes EncodeZrm1Object(const Zrm1ObjectSpec& spec);

// An array block.
struct Zrm1ArraySpec {
    uint32_t kind = 0;
    int32_t bytesPerSample = 1;
    int32_t columns = 0;
    int32_t rows = 0;
    // Kinds 2 and 3.
    uint32_t paletteIndex = 0;
    // The samples as the array holds them; kind 1 stores their byte
    // differences, kinds 1 and 3 compressed with zlib.
    Bytes samples;
    // Replaces the data length as stored.
    std::optional<uint32_t> dataLength = std::nullopt;
    // Replaces the stored data (after compression).
    std::optional<Bytes> data = std::nullopt;
};
Bytes EncodeZrm1Array(const Zrm1ArraySpec& spec);
// The bytes compressed with zlib.
Bytes Zrm1Compress(const Bytes& bytes);

// A node of a layer's object tree.
struct Zrm1Node {
    // Written with position 0 in its parent.
    bool absent = false;
    // One per child; empty for a leaf.
    std::vector<int32_t> bounds;
    std::vector<Zrm1Node> children;
    std::vector<Bytes> records;
    // A tag per record, by which the file reports where it went; without
    // tags a record's tag is its place in the order written.
    std::vector<size_t> tags;
    // Replaces the stored split count and object count.
    std::optional<uint16_t> splitCount;
    std::optional<uint32_t> objectCount;
    // Replaces the stored position of each child (absent children keep 0).
    std::vector<std::optional<uint64_t>> childPositions;
};

// A leaf holding the objects' records, in order.
Zrm1Node Zrm1Leaf(const std::vector<Zrm1ObjectSpec>& objects);

// A tree as bytes: each node before its children, in order.
struct Zrm1EncodedTree {
    Bytes bytes;
    // Where each record starts in the bytes, in the order written, and its tag.
    std::vector<size_t> records;
    std::vector<size_t> tags;
    // Where each node starts in the bytes, in the order written.
    std::vector<size_t> nodes;
};
// The tree laid out for a level whose data starts at base from its table's
// start (node positions count from there); positions take width bytes.
Zrm1EncodedTree EncodeZrm1Tree(const Zrm1Node& root, size_t base, size_t width);

// How BuildZrm1Tree splits.
struct Zrm1TreeRules {
    // Files of version 5.1 and later split each node along its longer side
    // (y when square); older ones alternate from y at the root.
    bool shapeAxis = true;
    // Nodes with more objects than this are split.
    size_t capacity = 8;
    // 1 or 2: two or three children.
    uint16_t splits = 1;
};

// An object for BuildZrm1Tree: its record and the box a reader makes of it;
// the record's tag is its index in the list.
struct Zrm1TreeObject {
    Zrm1Box box;
    Bytes record;
};

// A tree over the extent, each object placed in the deepest node whose
// rectangle, as a reader computes it, holds the object's box; children
// without objects are absent.
Zrm1Node BuildZrm1Tree(const std::vector<Zrm1TreeObject>& objects, const Zrm1Box& extent, const Zrm1TreeRules& rules);

} // namespace ZandrivelCore::Testing
