/*
 * Encodes map objects, sample arrays and the trees that hold them as big-endian bytes. An object
 * becomes a length-prefixed record whose flags tell which fields follow; BuildZrm1Tree spreads
 * such records over nested rectangles, and EncodeZrm1Tree lays the nodes out, each before its
 * children. Child positions are written before the children exist, so the size functions must
 * agree byte for byte with the encoder. Optional fields in the specs replace computed values as
 * they are, which lets a caller write records that contradict themselves.
 */
#include "support/zrm1/Zrm1ObjectWriter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <zlib.h>

namespace ZandrivelCore::Testing {

namespace {

// Trees deeper than this stop splitting: the boxes are then too crowded.
constexpr size_t KMaxBuildDepth = 40;

// A single point is stored with its minimum corner alone; several points, or any other type, store
// both corners.
bool HasMaximum(const Zrm1ObjectSpec& spec) { return spec.type != 0 || spec.several; }

size_t PointCount(const Zrm1ObjectSpec& spec) {
    size_t count = 0;
    for (const auto& contour : spec.contours)
        count += contour.size();
    return count;
}

// Only the very first point is absolute under delta coding; the difference carries on across
// contour borders. It is taken unsigned and cut to 16 bits, so a step from 1000 to 900 is written
// as 0xFF9C, while a step beyond 16 bits loses its high part.
void AppendPoints(Bytes& bytes, const Zrm1ObjectSpec& spec) {
    bool first = true;
    Zrm1Point previous;
    for (const auto& contour : spec.contours) {
        for (const Zrm1Point& point : contour) {
            if (!spec.delta || first) {
                AppendBigEndian(bytes, uint32_t(point.x), 4);
                AppendBigEndian(bytes, uint32_t(point.y), 4);
            } else {
                AppendBigEndian(bytes, uint16_t(uint32_t(point.x) - uint32_t(previous.x)), 2);
                AppendBigEndian(bytes, uint16_t(uint32_t(point.y) - uint32_t(previous.y)), 2);
            }
            previous = point;
            first = false;
        }
    }
}

void AppendGeometry(Bytes& bytes, const Zrm1ObjectSpec& spec) {
    if (spec.type == 3) {
        bytes.insert(bytes.end(), spec.arrayBlock.begin(), spec.arrayBlock.end());
        return;
    }
    // The box already holds the position of a single point, so no geometry follows.
    if (spec.type == 0 && !spec.several)
        return;
    // Only several contours of a line or polygon need a list of ends. Several points of type 0 are
    // written as one count of all points.
    const bool contourList = spec.several && spec.type != 0;
    if (contourList) {
        AppendBigEndian(bytes, spec.contourCount.value_or(uint32_t(spec.contours.size())), spec.countWidth);
        std::vector<uint32_t> ends;
        uint32_t end = 0;
        // Ends are running totals: contours of 3, 3 and 4 points give 3, 6 and 10.
        for (const auto& contour : spec.contours)
            ends.push_back(end += uint32_t(contour.size()));
        for (uint32_t value : spec.ends ? *spec.ends : ends)
            AppendBigEndian(bytes, value, spec.countWidth);
    } else {
        AppendBigEndian(bytes, spec.contourCount.value_or(uint32_t(PointCount(spec))), spec.countWidth);
    }
    AppendPoints(bytes, spec);
}

// Adding in unsigned arithmetic lets the largest value wrap to the smallest instead of overflowing
// a signed integer.
int32_t PlusOne(int32_t value) { return int32_t(uint32_t(value) + 1u); }

// The rectangle of child i as a reader computes it; previous holds the
// previous child's minimum and maximum on the split axis.
Zrm1Box ChildRect(const Zrm1Box& rect, bool splitY, bool shapeAxis, size_t splits, size_t i,
                  std::pair<int32_t, int32_t>& previous, int32_t bound) {
    const size_t lowIndex = splitY ? 1 : 0;
    int32_t low = i == 0 ? rect[lowIndex] : previous.second;
    // The third child starts halfway between the parent's and the second child's minimum. For 0 to
    // 300 with bounds 100, 200 and 300 it covers 50 to 300, so it overlaps all of the second
    // child.
    if (!shapeAxis && splits == 2 && i == 2)
        low = int32_t((int64_t(previous.first) + rect[lowIndex]) / 2);
    Zrm1Box child = rect;
    child[lowIndex] = low;
    child[lowIndex + 2] = bound;
    previous = {low, bound};
    return child;
}

// Edges count as inside, so a box that touches the border of a rectangle still belongs to it.
bool Holds(const Zrm1Box& rect, const Zrm1Box& box) {
    return rect[0] <= box[0] && rect[1] <= box[1] && box[2] <= rect[2] && box[3] <= rect[3];
}

// Tags are indices from first, the start of the caller's list.
Zrm1Node BuildNode(std::vector<const Zrm1TreeObject*> objects, const Zrm1Box& rect, bool splitY,
                   const Zrm1TreeRules& rules, size_t depth, const Zrm1TreeObject* first) {
    Zrm1Node node;
    // Under this rule the longer side is split, whatever axis the caller passed; a square is split
    // on y.
    if (rules.shapeAxis)
        splitY = int64_t(rect[2]) - rect[0] <= int64_t(rect[3]) - rect[1];
    const size_t lowIndex = splitY ? 1 : 0;
    const int64_t low = rect[lowIndex];
    const int64_t high = rect[lowIndex + 2];
    // Besides a full enough node and the depth limit, a side shorter than 4 units ends the
    // splitting. All objects left then stay in this node, even beyond its capacity.
    if (objects.size() <= rules.capacity || depth >= KMaxBuildDepth || high - low < 4) {
        for (const Zrm1TreeObject* object : objects) {
            node.records.push_back(object->record);
            node.tags.push_back(size_t(object - first));
        }
        return node;
    }
    const size_t childCount = size_t(rules.splits) + 1;
    std::vector<std::vector<const Zrm1TreeObject*>> placed(childCount);
    std::vector<Zrm1Box> rects;
    std::pair<int32_t, int32_t> previous;
    // Bounds divide the side evenly, with the product in 64 bits: 0 to 10 with one split gives 5
    // and 10. Each rectangle depends on the one before, so the children must be taken in order.
    for (size_t i = 0; i < childCount; ++i) {
        const int32_t bound =
            i + 1 == childCount ? int32_t(high) : int32_t(low + (high - low) * int64_t(i + 1) / int64_t(childCount));
        node.bounds.push_back(bound);
        rects.push_back(ChildRect(rect, splitY, rules.shapeAxis, rules.splits, i, previous, bound));
    }
    for (const Zrm1TreeObject* object : objects) {
        // The last child that holds the box, so that the third child of an
        // older file, which reaches back into the second, gets its share.
        size_t chosen = childCount;
        for (size_t i = 0; i < childCount; ++i)
            if (Holds(rects[i], object->box))
                chosen = i;
        // A box that crosses a border fits no child and stays with this node.
        if (chosen == childCount) {
            node.records.push_back(object->record);
            node.tags.push_back(size_t(object - first));
        } else
            placed[chosen].push_back(object);
    }
    for (size_t i = 0; i < childCount; ++i) {
        // An empty child still takes its slot, so that children and bounds keep the same index.
        if (placed[i].empty()) {
            node.children.push_back(Zrm1Node{});
            node.children.back().absent = true;
        } else {
            node.children.push_back(BuildNode(std::move(placed[i]), rects[i], !splitY, rules, depth + 1, first));
        }
    }
    return node;
}

// Covers the split count, the object count, a bound and a position per child, and the node's own
// records. Two children at width 4 and no records give 6 + 16 = 22 bytes.
size_t NodeHeaderSize(const Zrm1Node& node, size_t width) {
    size_t size = 2 + 4;
    if (!node.children.empty())
        size += node.children.size() * (4 + width);
    for (const Bytes& record : node.records)
        size += record.size();
    return size;
}

size_t TreeSize(const Zrm1Node& node, size_t width) {
    size_t size = NodeHeaderSize(node, width);
    for (const Zrm1Node& child : node.children)
        if (!child.absent)
            size += TreeSize(child, width);
    return size;
}

// Writes a node, then its children in turn. The nodes, records and tags collected in the tree
// follow this order, and records are offsets within the tree's bytes, without base.
void EncodeNode(const Zrm1Node& node, size_t base, size_t width, Zrm1EncodedTree& tree) {
    const size_t start = tree.bytes.size();
    tree.nodes.push_back(start);
    Bytes& bytes = tree.bytes;
    // The count is of splits, not children: two children are stored as 1, a leaf as 0.
    const uint16_t splits = node.children.empty() ? 0 : uint16_t(node.children.size() - 1);
    AppendBigEndian(bytes, node.splitCount.value_or(splits), 2);
    // The first present child begins right after this node's records, and each later one after the
    // whole subtree of its predecessor. With a node of 22 bytes and a first subtree of 50, the
    // children start 22 and 72 bytes past this node's start.
    size_t next = start + NodeHeaderSize(node, width);
    for (size_t i = 0; i < node.children.size(); ++i) {
        const Zrm1Node& child = node.children[i];
        AppendBigEndian(bytes, uint32_t(i < node.bounds.size() ? node.bounds[i] : 0), 4);
        uint64_t position = child.absent ? 0 : base + next;
        // A given position replaces only the stored number; the child is still written in its
        // usual place.
        if (i < node.childPositions.size() && node.childPositions[i])
            position = *node.childPositions[i];
        AppendBigEndian(bytes, position, width);
        if (!child.absent)
            next += TreeSize(child, width);
    }
    AppendBigEndian(bytes, node.objectCount.value_or(uint32_t(node.records.size())), 4);
    for (size_t r = 0; r < node.records.size(); ++r) {
        // Nodes built by hand may have no tags; their records then take their running number in
        // the tree.
        tree.tags.push_back(r < node.tags.size() ? node.tags[r] : tree.records.size());
        tree.records.push_back(bytes.size());
        bytes.insert(bytes.end(), node.records[r].begin(), node.records[r].end());
    }
    // This order must match the loop that computed the positions, absent children skipped in both.
    for (const Zrm1Node& child : node.children)
        if (!child.absent)
            EncodeNode(child, base, width, tree);
}

} // namespace

Zrm1ObjectSpec Zrm1ObjectSpec::Point(int32_t x, int32_t y) {
    Zrm1ObjectSpec spec;
    spec.contours = {{{x, y}}};
    return spec;
}

Zrm1ObjectSpec Zrm1ObjectSpec::Shape(uint8_t type, std::vector<Zrm1Point> points) {
    Zrm1ObjectSpec spec;
    spec.type = type;
    spec.contours = {std::move(points)};
    return spec;
}

// Given flags replace the whole byte, so they may disagree with the fields that are written.
// Counts of one byte have no flag.
uint8_t Zrm1Flags(const Zrm1ObjectSpec& spec) {
    if (spec.flags)
        return *spec.flags;
    uint8_t flags = spec.type;
    if (spec.delta)
        flags |= KZrm1DeltaCoded;
    if (spec.featureInfo)
        flags |= KZrm1HasFeatureInfo;
    if (spec.attributes)
        flags |= KZrm1HasAttributes;
    if (spec.several)
        flags |= KZrm1Several;
    if (spec.countWidth == 2)
        flags |= KZrm1TwoByteCounts;
    if (spec.countWidth == 4)
        flags |= KZrm1FourByteCounts;
    return flags;
}

Zrm1Box Zrm1StoredBox(const Zrm1ObjectSpec& spec) {
    if (spec.box)
        return *spec.box;
    // The box starts inside out so that the first point sets all four sides; without points it
    // stays that way.
    Zrm1Box box = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                   std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    for (const auto& contour : spec.contours) {
        for (const Zrm1Point& point : contour) {
            box = {std::min(box[0], point.x), std::min(box[1], point.y), std::max(box[2], point.x),
                   std::max(box[3], point.y)};
        }
    }
    // A single point takes its box from the first point alone, even if more are listed.
    if (!HasMaximum(spec) && !spec.contours.empty() && !spec.contours.front().empty()) {
        const Zrm1Point first = spec.contours.front().front();
        box = {first.x, first.y, first.x, first.y};
    }
    return box;
}

// The tree must be sorted by the box a reader sees, in which a flat box is widened by one unit. A
// point at 5000, 5000 reads as 5000, 5000, 5001, 5001; for other shapes only one axis is widened,
// x before y.
Zrm1Box Zrm1ReadBox(const Zrm1ObjectSpec& spec) {
    Zrm1Box box = Zrm1StoredBox(spec);
    if (!HasMaximum(spec))
        return {box[0], box[1], PlusOne(box[0]), PlusOne(box[1])};
    if (box[2] == box[0])
        box[2] = PlusOne(box[0]);
    else if (box[3] == box[1])
        box[3] = PlusOne(box[1]);
    return box;
}

Bytes EncodeZrm1Object(const Zrm1ObjectSpec& spec) {
    Bytes body;
    body.push_back(Zrm1Flags(spec));
    const Zrm1Box box = Zrm1StoredBox(spec);
    AppendBigEndian(body, uint32_t(box[0]), 4);
    AppendBigEndian(body, uint32_t(box[1]), 4);
    if (HasMaximum(spec)) {
        AppendBigEndian(body, uint32_t(box[2]), 4);
        AppendBigEndian(body, uint32_t(box[3]), 4);
    }
    if (spec.featureInfo)
        AppendBigEndian(body, *spec.featureInfo, 4);
    if (spec.attributes)
        AppendShortString(body, *spec.attributes);
    AppendGeometry(body, spec);
    Bytes record;
    // The length includes its own four bytes: a single point without feature info and attributes
    // has a body of 1 + 8 = 9 bytes and stores 13.
    AppendBigEndian(record, spec.length.value_or(uint32_t(body.size() + 4)), 4);
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

Bytes Zrm1Compress(const Bytes& bytes) {
    // The length goes in as the room available and comes back as the bytes used, hence the resize.
    uLongf length = compressBound(uLong(bytes.size()));
    Bytes out(length);
    if (compress(out.data(), &length, bytes.data(), uLong(bytes.size())) != Z_OK)
        throw std::runtime_error("zlib failed to compress");
    out.resize(length);
    return out;
}

Bytes EncodeZrm1Array(const Zrm1ArraySpec& spec) {
    Bytes data = spec.samples;
    if (spec.kind == 1) {
        // Runs from the end so that each byte is reduced by its still unchanged neighbour: 1, 2,
        // 3, 4 becomes 1, 1, 1, 1. Differences wrap within a byte and run on from one row to the
        // next.
        for (size_t i = data.size(); i-- > 1;)
            data[i] = uint8_t(data[i] - data[i - 1]);
    }
    if (spec.kind == 1 || spec.kind == 3)
        data = Zrm1Compress(data);
    // Given data is stored as it stands, neither differenced nor compressed.
    if (spec.data)
        data = *spec.data;
    const bool palette = spec.kind == 2 || spec.kind == 3;
    Bytes bytes;
    AppendBigEndian(bytes, spec.kind, 4);
    // The length covers the palette index as well, which for these kinds sits between the header
    // and the data.
    AppendBigEndian(bytes, spec.dataLength.value_or(uint32_t(data.size() + (palette ? 4 : 0))), 4);
    AppendBigEndian(bytes, uint32_t(spec.bytesPerSample), 4);
    AppendBigEndian(bytes, uint32_t(spec.columns), 4);
    AppendBigEndian(bytes, uint32_t(spec.rows), 4);
    if (palette)
        AppendBigEndian(bytes, spec.paletteIndex, 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Zrm1Node Zrm1Leaf(const std::vector<Zrm1ObjectSpec>& objects) {
    Zrm1Node node;
    for (const Zrm1ObjectSpec& object : objects)
        node.records.push_back(EncodeZrm1Object(object));
    return node;
}

// Base is where the tree will stand in the file; it is added to the child positions, so the bytes
// are valid only when placed there.
Zrm1EncodedTree EncodeZrm1Tree(const Zrm1Node& root, size_t base, size_t width) {
    Zrm1EncodedTree tree;
    EncodeNode(root, base, width, tree);
    return tree;
}

// Tags are indices into this list. The starting axis, y, matters only when the rules do not choose
// it by shape.
Zrm1Node BuildZrm1Tree(const std::vector<Zrm1TreeObject>& objects, const Zrm1Box& extent, const Zrm1TreeRules& rules) {
    std::vector<const Zrm1TreeObject*> all;
    for (const Zrm1TreeObject& object : objects)
        all.push_back(&object);
    return BuildNode(std::move(all), extent, true, rules, 0, objects.data());
}

} // namespace ZandrivelCore::Testing
