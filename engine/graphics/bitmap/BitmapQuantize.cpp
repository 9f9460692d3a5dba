/*
 * Turns a 24- or 32-bit bitmap into one index byte per pixel plus a colour table whose entry 0
 * stands for transparent pixels. A first pass gives each distinct colour its own entry. If they do
 * not fit, a tree that branches on the channels' leading bits takes in the visible pixels, is
 * collapsed until its leaves fit, and yields their average colours as entries. The tree's steps
 * build on each other: insert all pixels, reduce, number the leaves, and only then look up
 * indices. Bitmaps of other types are returned as a clone.
 */
#include "graphics/bitmap/Bitmap.h"

#include <array>
#include <functional>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <queue>

namespace ZandrivelCore {

namespace {

// Includes entry 0, so at most 255 visible colours fit and an index always fits one byte.
constexpr size_t MaxPaletteEntries = 256;
// Levels 0 to 4 branch on bits 7 to 3, so the low three bits of a channel never separate colours
// in the tree: 200 and 207 take the same branches.
constexpr uint32_t DeepestLevel = 5;

// The colour word of one pixel of a 24- or 32-bit colour bitmap.
Color SourceColor(const uint8_t* pixel, bool hasAlpha) noexcept {
    // Four-byte pixels lie as alpha, blue, green, red and three-byte pixels as blue, green, red,
    // while the arguments start with red.
    if (hasAlpha)
        return Color::FromChannels(pixel[3], pixel[2], pixel[1], pixel[0]);
    return Color::FromChannels(pixel[2], pixel[1], pixel[0]);
}

// Hands visit the colour of each source pixel and a reference to the index byte at the same
// position, so target needs one byte per pixel and at least the source's width and height.
template <typename Visit>
void ForEachPixel(const Bitmap& source, Bitmap& target, Visit&& visit) {
    bool hasAlpha = source.Type() == BitmapType::Color32;
    size_t bytesPerPixel = hasAlpha ? 4 : 3;
    for (int32_t y = 0; y < source.Height(); ++y) {
        const uint8_t* pixel = source.Row(y);
        uint8_t* index = target.Row(y);
        for (int32_t x = 0; x < source.Width(); ++x, pixel += bytesPerPixel)
            visit(SourceColor(pixel, hasAlpha), index[x]);
    }
}

// Gives every colour its own entry; false when more than 255 colours occur.
bool QuantizeExactly(const Bitmap& source, Bitmap& target, std::vector<Color>& entries) {
    std::unordered_map<uint32_t, uint8_t> indices;
    bool full = false;
    ForEachPixel(source, target, [&](Color color, uint8_t& index) {
        // Transparent pixels are skipped without a write, so target must come in zeroed for them
        // to refer to entry 0.
        if (full || color.Alpha() == 0)
            return;
        auto [found, added] = indices.try_emplace(color.Word(), uint8_t(entries.size()));
        if (added) {
            // With entry 0 present from the start, 255 colours take indices 1 to 255 and the next
            // one finds 256 entries. Its map value, 256 cut to 0, is never written to a pixel.
            if (entries.size() == MaxPaletteEntries) {
                full = true;
                return;
            }
            entries.push_back(color);
        }
        index = found->second;
    });
    return !full;
}

struct ColorNode {
    uint32_t level = 0;
    uint64_t count = 0;
    uint64_t sums[4] = {}; // red, green, blue, alpha
    // One slot for each combination of the four channel bits; the node owns its subtrees, so
    // resetting a child frees all below it.
    std::array<std::unique_ptr<ColorNode>, 16> children;
    uint8_t index = 0;
    size_t order = 0; // position in a depth-first walk, for ties

    bool HasChildren() const noexcept {
        for (const auto& child : children) {
            if (child)
                return true;
        }
        return false;
    }
    void Add(Color color) noexcept {
        ++count;
        sums[0] += color.Red();
        sums[1] += color.Green();
        sums[2] += color.Blue();
        sums[3] += color.Alpha();
    }
    // Packs one bit of each channel into a child number. At level 0, red 200, green 100, blue 50
    // and alpha 255 have top bits 1, 0, 0, 1, which gives slot 9; at level 1 the bits are 1, 1, 0,
    // 1 and the slot is 13.
    size_t Slot(Color color) const noexcept {
        uint32_t bit = 7 - level;
        return ((color.Red() >> bit) & 1) << 3 | ((color.Green() >> bit) & 1) << 2 | ((color.Blue() >> bit) & 1) << 1 |
               ((color.Alpha() >> bit) & 1);
    }
};

// A tree of colours by their leading bits, reduced to fewer than 256 leaves.
class ColorTree {
public:
    // Adds the colour to each node it passes and stops at the first missing child, which it
    // creates, or at the deepest level. Branches therefore grow by one level per pixel: in an
    // empty tree the first pixel of a colour ends at level 1 and a second equal one at level 2.
    void Insert(Color color) {
        ColorNode* node = &m_root;
        for (;;) {
            node->Add(color);
            if (node->level == DeepestLevel)
                return;
            auto& child = node->children[node->Slot(color)];
            if (!child) {
                child = std::make_unique<ColorNode>();
                child->level = node->level + 1;
                child->Add(color);
                return;
            }
            node = child.get();
        }
    }

    // Turns inner nodes into leaves by freeing their children until at most 255 leaves remain. A
    // collapsed node needs no new sums, because Insert already counted the pixels that went
    // through it.
    void Reduce() {
        size_t leaves = 0;
        std::vector<ColorNode*> inner;
        Walk(m_root, [&](ColorNode& node) {
            node.order = inner.size() + leaves;
            if (node.HasChildren())
                inner.push_back(&node);
            else if (&node != &m_root)
                ++leaves;
        });
        // The chosen node is always the one of smallest count, the earliest in
        // depth-first order on a tie; counts never change, so a heap with lazy
        // removal of collapsed subtrees picks the same node as a full search.
        using Candidate = std::tuple<uint64_t, size_t, ColorNode*>;
        std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> candidates;
        for (ColorNode* node : inner)
            candidates.emplace(node->count, node->order, node);
        std::unordered_set<const ColorNode*> removed;
        while (leaves >= MaxPaletteEntries && !candidates.empty()) {
            ColorNode* node = std::get<2>(candidates.top());
            candidates.pop();
            // Tested by address before the node is touched, since collapsing an ancestor frees it.
            if (removed.count(node))
                continue;
            size_t dropped = 0;
            for (auto& child : node->children) {
                if (child)
                    Walk(*child, [&](ColorNode& gone) {
                        removed.insert(&gone);
                        if (!gone.HasChildren())
                            ++dropped;
                    });
                child.reset();
            }
            // With 300 leaves, collapsing a node that has 5 leaves below it gives 300 - 5 + 1 =
            // 296. The root never counts as a leaf, as Number gives entries only to nodes below
            // it.
            leaves = leaves - dropped + (node == &m_root ? 0 : 1);
        }
    }

    // Numbers the leaves from 1 and returns their average colours after entry 0.
    std::vector<Color> Number() {
        std::vector<Color> entries{Color(0)};
        for (auto& child : m_root.children) {
            if (child)
                Walk(*child, [&](ColorNode& node) {
                    if (node.HasChildren())
                        return;
                    // Fits a byte only once Reduce has run. The count is at least 1, because
                    // Insert adds a colour to each node it creates, so the divisions below are
                    // defined.
                    node.index = uint8_t(entries.size());
                    uint64_t c = node.count;
                    entries.push_back(Color::FromChannels(uint32_t(node.sums[0] / c), uint32_t(node.sums[1] / c),
                                                          uint32_t(node.sums[2] / c), uint32_t(node.sums[3] / c)));
                });
        }
        return entries;
    }

    // Follows the colour's bits down as far as branches exist, so a colour whose branch was
    // collapsed gets the index of the leaf that absorbed it. Before Number has run, the indices
    // are still 0.
    uint8_t IndexOf(Color color) const noexcept {
        const ColorNode* node = &m_root;
        while (node->level < DeepestLevel) {
            const ColorNode* next = node->children[node->Slot(color)].get();
            if (!next)
                break;
            node = next;
        }
        // A pixel that ended its own branch where later pixels branched off
        // stops at an inner node, which has no entry: it follows the most
        // populated branch to a leaf rather than turning transparent.
        while (node->HasChildren()) {
            const ColorNode* largest = nullptr;
            for (const auto& child : node->children) {
                if (child && (!largest || child->count > largest->count))
                    largest = child.get();
            }
            node = largest;
        }
        return node->index;
    }

private:
    template <typename Visit>
    static void Walk(ColorNode& node, Visit&& visit) {
        visit(node);
        for (auto& child : node.children) {
            if (child)
                Walk(*child, visit);
        }
    }

    ColorNode m_root;
};

std::vector<Color> QuantizeByTree(const Bitmap& source, Bitmap& target) {
    ColorTree tree;
    ForEachPixel(source, target, [&](Color color, uint8_t&) {
        if (color.Alpha() != 0)
            tree.Insert(color);
    });
    tree.Reduce();
    std::vector<Color> entries = tree.Number();
    ForEachPixel(source, target,
                 [&](Color color, uint8_t& index) { index = color.Alpha() == 0 ? 0 : tree.IndexOf(color); });
    return entries;
}

} // namespace

Bitmap Bitmap::Quantize() const {
    if (m_type != BitmapType::Color32 && m_type != BitmapType::Color24)
        return Clone();
    std::vector<Color> entries{Color(0)};
    if (Empty())
        return Bitmap(BitmapType::Palette8, 0, 0, 0, ZandrivelCore::Palette::Create(std::move(entries)));
    Bitmap result(BitmapType::Palette8, m_width, m_height, uint32_t(m_width));
    // A failed exact pass leaves indices and entries partly filled, so the tree pass replaces
    // both.
    if (!QuantizeExactly(*this, result, entries)) {
        std::fill(result.m_storage.begin(), result.m_storage.end(), uint8_t(0));
        entries = QuantizeByTree(*this, result);
    }
    result.m_palette = ZandrivelCore::Palette::Create(std::move(entries));
    return result;
}

} // namespace ZandrivelCore
