#pragma once

#include "geometry/shapes/Rect.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace ZandrivelCore {

// Guttman's R-tree with the quadratic split over 32-bit integer rectangles: at
// most 8 branches a node and, after a removal, at least 4 in every node but the
// root. Leaves point at items the tree does not own. Nodes come from a pool of
// spare nodes that the owner fills before each change (ReserveSpareNodes), so
// that no change allocates half-way and leaves the tree torn. The tree holds no
// lock; its owner serialises every call.
//
// Every choice the tree makes (which branch takes a rectangle, how a full node
// splits) compares the cover measure of rectangles, so equal input gives the
// same tree bit for bit.
template <typename TItem>
class TRTree {
public:
    static constexpr int32_t KMaxBranches = 8;
    static constexpr int32_t KMinFill = 4;
    // Enough for a split at every level of any tree that fits in memory.
    static constexpr int32_t KSpareNodes = 32;
    // The literal the measure has always used. It is not float(pi)
    // (3.1415927410125732) but the float above it; splits depend on it.
    static constexpr double KCoverPi = 3.1415929794311523;

    // What VisitNodes shows of one node.
    struct TNodeInfo {
        // 0 for a leaf.
        int32_t level;
        // 0 for the root.
        int32_t depth;
        int32_t count;
        // The rectangle of the parent's branch that leads here; null for the root.
        const Rect* parentRect;
        // The union of the node's branch rectangles; meaningless for no branches.
        Rect cover;
    };

    TRTree() noexcept = default;
    // Frees every node, in the tree and spare.
    ~TRTree();
    TRTree(const TRTree&) = delete;
    TRTree& operator=(const TRTree&) = delete;

    // The area measure: the area of the circle round the rectangle's
    // half-diagonal, in this order of operations so that equal rectangles give
    // bit-equal measures.
    static double CoverMeasure(const Rect& rect) noexcept {
        const double halfWidth = double(int64_t(rect.maxX) - rect.minX) / 2;
        const double halfHeight = double(int64_t(rect.maxY) - rect.minY) / 2;
        const double radius = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
        return radius * radius * KCoverPi;
    }
    // True when the rectangles overlap or touch.
    static bool Overlap(const Rect& a, const Rect& b) noexcept {
        return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
    }

    // Brings the spare list to exactly KSpareNodes nodes, freeing or allocating;
    // throws std::bad_alloc with the tree unchanged.
    void ReserveSpareNodes();
    // Frees spare nodes beyond KSpareNodes; never allocates.
    void TrimSpareNodes() noexcept;
    int32_t SpareNodeCount() const noexcept { return m_spareCount; }

    // False before the first insertion and after Clear.
    bool HasRoot() const noexcept { return m_root != nullptr; }
    // The root's level: 0 while the root is a leaf; -1 without a root.
    int32_t RootLevel() const noexcept { return m_root ? m_root->level : -1; }
    // The union of the root's branch rectangles; nothing when the root has none.
    std::optional<Rect> RootCover() const noexcept;

    // Adds a leaf entry; the first insertion makes an empty leaf root. The
    // rectangle should have positive area so that the measures tell entries
    // apart.
    void Insert(const Rect& rect, TItem* item) {
        TBranch branch;
        branch.rect = rect;
        branch.item = item;
        InsertAtLevel(branch, 0);
    }
    // Takes off the entry of the item, searching the branches that overlap the
    // rectangle; the item alone identifies the entry. Nodes left with fewer than
    // 4 branches are dissolved and their entries inserted again; a root left
    // with one child gives way to it. False when the item was not found.
    bool Remove(const Rect& rect, TItem* item);
    // Returns every node to the spare list; the tree has no root afterwards.
    void Clear() noexcept;

    // Calls back with each item whose rectangle overlaps or touches the
    // rectangle, counting each hit; false when the callback (bool(TItem*))
    // ended the search by returning false.
    template <typename TCallback>
    bool SearchOverlapping(const Rect& rect, TCallback&& callback, uint64_t& hits) const {
        return !m_root || SearchOverlappingIn(*m_root, rect, callback, hits);
    }
    // Calls back with each item whose rectangle lies within the tolerance of the
    // query on every side (each minimum and each maximum differ by at most the
    // tolerance), counting each hit; false when the callback ended the search.
    template <typename TCallback>
    bool SearchNearEqual(int32_t tolerance, const Rect& query, TCallback&& callback, uint64_t& hits) const {
        return !m_root || SearchNearEqualIn(*m_root, tolerance, query, callback, hits);
    }

    // Shows every node, parents before their children, for checks of the
    // tree's shape.
    template <typename TVisitor>
    void VisitNodes(TVisitor&& visit) const {
        if (m_root)
            VisitNodesIn(*m_root, 0, nullptr, visit);
    }

private:
    struct TNode;
    struct TBranch {
        Rect rect;
        // The child in an internal node, the item in a leaf.
        union {
            TNode* child;
            TItem* item;
        };
    };
    struct TNode {
        int32_t count = 0;
        // -1 while the node is being filled.
        int32_t level = -1;
        TBranch branches[KMaxBranches];
        // Chains the node into the spare list or the list of dissolved nodes.
        TNode* link = nullptr;
    };
    static constexpr int32_t KSplitEntries = KMaxBranches + 1;

    static Rect Combine(const Rect& a, const Rect& b) noexcept {
        return Rect(a.minX < b.minX ? a.minX : b.minX, a.minY < b.minY ? a.minY : b.minY,
                    a.maxX > b.maxX ? a.maxX : b.maxX, a.maxY > b.maxY ? a.maxY : b.maxY);
    }
    static Rect Cover(const TNode& node) noexcept {
        Rect cover = node.branches[0].rect;
        for (int32_t i = 1; i < node.count; ++i)
            cover = Combine(cover, node.branches[i].rect);
        return cover;
    }
    static void Disconnect(TNode& node, int32_t index) noexcept {
        node.branches[index] = node.branches[node.count - 1];
        --node.count;
    }

    TNode* TakeNode();
    void FreeNode(TNode* node) noexcept;
    void FreeSubtree(TNode* node) noexcept;
    static void DeleteSubtree(TNode* node) noexcept;

    void InsertAtLevel(const TBranch& branch, int32_t level);
    bool InsertInto(TNode& node, const TBranch& branch, int32_t level, TNode*& sibling);
    bool AddBranch(TNode& node, const TBranch& branch, TNode*& sibling);
    static int32_t ChooseBranch(const Rect& rect, const TNode& node) noexcept;
    void Split(TNode& node, const TBranch& extra, TNode& sibling) noexcept;
    bool RemoveFrom(TNode& node, const Rect& rect, TItem* item, TNode*& dissolved) noexcept;

    template <typename TCallback>
    static bool SearchOverlappingIn(const TNode& node, const Rect& rect, TCallback& callback, uint64_t& hits);
    template <typename TCallback>
    static bool SearchNearEqualIn(const TNode& node, int64_t tolerance, const Rect& query, TCallback& callback,
                                  uint64_t& hits);
    template <typename TVisitor>
    static void VisitNodesIn(const TNode& node, int32_t depth, const Rect* parentRect, TVisitor& visit);

    TNode* m_root = nullptr;
    TNode* m_spare = nullptr;
    int32_t m_spareCount = 0;
};

template <typename TItem>
TRTree<TItem>::~TRTree() {
    DeleteSubtree(m_root);
    while (m_spare) {
        TNode* next = m_spare->link;
        delete m_spare;
        m_spare = next;
    }
}

template <typename TItem>
void TRTree<TItem>::DeleteSubtree(TNode* node) noexcept {
    if (!node)
        return;
    if (node->level > 0)
        for (int32_t i = 0; i < node->count; ++i)
            DeleteSubtree(node->branches[i].child);
    delete node;
}

template <typename TItem>
void TRTree<TItem>::ReserveSpareNodes() {
    while (m_spareCount < KSpareNodes) {
        TNode* node = new TNode;
        node->link = m_spare;
        m_spare = node;
        ++m_spareCount;
    }
    TrimSpareNodes();
}

template <typename TItem>
void TRTree<TItem>::TrimSpareNodes() noexcept {
    while (m_spareCount > KSpareNodes) {
        TNode* next = m_spare->link;
        delete m_spare;
        m_spare = next;
        --m_spareCount;
    }
}

template <typename TItem>
typename TRTree<TItem>::TNode* TRTree<TItem>::TakeNode() {
    TNode* node = m_spare;
    if (node) {
        m_spare = node->link;
        --m_spareCount;
    } else {
        // Only an owner that skipped ReserveSpareNodes gets here.
        node = new TNode;
    }
    node->count = 0;
    node->level = -1;
    node->link = nullptr;
    return node;
}

template <typename TItem>
void TRTree<TItem>::FreeNode(TNode* node) noexcept {
    node->link = m_spare;
    m_spare = node;
    ++m_spareCount;
}

template <typename TItem>
void TRTree<TItem>::FreeSubtree(TNode* node) noexcept {
    if (node->level > 0)
        for (int32_t i = 0; i < node->count; ++i)
            FreeSubtree(node->branches[i].child);
    FreeNode(node);
}

template <typename TItem>
void TRTree<TItem>::Clear() noexcept {
    if (m_root)
        FreeSubtree(m_root);
    m_root = nullptr;
}

template <typename TItem>
std::optional<Rect> TRTree<TItem>::RootCover() const noexcept {
    if (!m_root || m_root->count == 0)
        return std::nullopt;
    return Cover(*m_root);
}

template <typename TItem>
void TRTree<TItem>::InsertAtLevel(const TBranch& branch, int32_t level) {
    if (!m_root) {
        m_root = TakeNode();
        m_root->level = 0;
    }
    TNode* sibling = nullptr;
    if (!InsertInto(*m_root, branch, level, sibling))
        return;
    TNode* root = TakeNode();
    root->level = m_root->level + 1;
    root->branches[0].rect = Cover(*m_root);
    root->branches[0].child = m_root;
    root->branches[1].rect = Cover(*sibling);
    root->branches[1].child = sibling;
    root->count = 2;
    m_root = root;
}

template <typename TItem>
bool TRTree<TItem>::InsertInto(TNode& node, const TBranch& branch, int32_t level, TNode*& sibling) {
    assert(node.level >= level);
    if (node.level == level)
        return AddBranch(node, branch, sibling);
    TBranch& chosen = node.branches[ChooseBranch(branch.rect, node)];
    TNode* childSibling = nullptr;
    if (!InsertInto(*chosen.child, branch, level, childSibling)) {
        chosen.rect = Combine(branch.rect, chosen.rect);
        return false;
    }
    chosen.rect = Cover(*chosen.child);
    TBranch added;
    added.rect = Cover(*childSibling);
    added.child = childSibling;
    return AddBranch(node, added, sibling);
}

template <typename TItem>
bool TRTree<TItem>::AddBranch(TNode& node, const TBranch& branch, TNode*& sibling) {
    if (node.count < KMaxBranches) {
        node.branches[node.count++] = branch;
        return false;
    }
    sibling = TakeNode();
    Split(node, branch, *sibling);
    return true;
}

template <typename TItem>
int32_t TRTree<TItem>::ChooseBranch(const Rect& rect, const TNode& node) noexcept {
    int32_t best = 0;
    double bestIncrease = 0;
    double bestArea = 0;
    for (int32_t i = 0; i < node.count; ++i) {
        const Rect& candidate = node.branches[i].rect;
        const double area = CoverMeasure(candidate);
        const double increase = CoverMeasure(Combine(rect, candidate)) - area;
        if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
            best = i;
            bestIncrease = increase;
            bestArea = area;
        }
    }
    return best;
}

template <typename TItem>
void TRTree<TItem>::Split(TNode& node, const TBranch& extra, TNode& sibling) noexcept {
    TBranch entries[KSplitEntries];
    for (int32_t i = 0; i < KMaxBranches; ++i)
        entries[i] = node.branches[i];
    entries[KMaxBranches] = extra;
    const int32_t level = node.level;
    double measures[KSplitEntries];
    Rect cover = entries[0].rect;
    for (int32_t i = 0; i < KSplitEntries; ++i) {
        measures[i] = CoverMeasure(entries[i].rect);
        cover = Combine(cover, entries[i].rect);
    }
    node.count = 0;
    node.level = -1;

    int32_t group[KSplitEntries];
    for (int32_t& g : group)
        g = -1;
    Rect groupCover[2];
    double groupMeasure[2] = {0, 0};
    int32_t groupCount[2] = {0, 0};
    int32_t assigned = 0;
    auto classify = [&](int32_t entry, int32_t g) {
        group[entry] = g;
        groupCover[g] = groupCount[g] == 0 ? entries[entry].rect : Combine(entries[entry].rect, groupCover[g]);
        groupMeasure[g] = CoverMeasure(groupCover[g]);
        ++groupCount[g];
        ++assigned;
    };

    // Seeds: the pair that would waste the most area together.
    double worst = -CoverMeasure(cover) - 1;
    int32_t seed0 = 0;
    int32_t seed1 = 1;
    for (int32_t a = 0; a < KSplitEntries - 1; ++a)
        for (int32_t b = a + 1; b < KSplitEntries; ++b) {
            const double waste = CoverMeasure(Combine(entries[a].rect, entries[b].rect)) - measures[a] - measures[b];
            if (waste > worst) {
                worst = waste;
                seed0 = a;
                seed1 = b;
            }
        }
    classify(seed0, 0);
    classify(seed1, 1);

    constexpr int32_t KMaxGroup = KSplitEntries - KMinFill;
    while (assigned < KSplitEntries && groupCount[0] < KMaxGroup && groupCount[1] < KMaxGroup) {
        double biggest = -1;
        int32_t chosen = 0;
        int32_t chosenGroup = 0;
        for (int32_t i = 0; i < KSplitEntries; ++i) {
            if (group[i] >= 0)
                continue;
            const double growth0 = CoverMeasure(Combine(entries[i].rect, groupCover[0])) - groupMeasure[0];
            const double growth1 = CoverMeasure(Combine(entries[i].rect, groupCover[1])) - groupMeasure[1];
            double diff = growth1 - growth0;
            int32_t preferred = 0;
            if (diff < 0) {
                preferred = 1;
                diff = -diff;
            }
            if (diff > biggest) {
                biggest = diff;
                chosen = i;
                chosenGroup = preferred;
            } else if (diff == biggest && groupCount[preferred] < groupCount[chosenGroup]) {
                chosen = i;
                chosenGroup = preferred;
            }
        }
        classify(chosen, chosenGroup);
    }
    if (assigned < KSplitEntries) {
        const int32_t rest = groupCount[0] >= KMaxGroup ? 1 : 0;
        for (int32_t i = 0; i < KSplitEntries; ++i)
            if (group[i] < 0)
                classify(i, rest);
    }

    node.level = level;
    sibling.level = level;
    for (int32_t i = 0; i < KSplitEntries; ++i) {
        TNode& target = group[i] == 0 ? node : sibling;
        target.branches[target.count++] = entries[i];
    }
}

template <typename TItem>
bool TRTree<TItem>::Remove(const Rect& rect, TItem* item) {
    if (!m_root)
        return false;
    TNode* dissolved = nullptr;
    if (!RemoveFrom(*m_root, rect, item, dissolved))
        return false;
    // The node dissolved last comes first: each goes back at its own level.
    while (dissolved) {
        TNode* node = dissolved;
        dissolved = node->link;
        for (int32_t i = 0; i < node->count; ++i)
            InsertAtLevel(node->branches[i], node->level);
        FreeNode(node);
    }
    if (m_root->count == 1 && m_root->level > 0) {
        TNode* child = m_root->branches[0].child;
        FreeNode(m_root);
        m_root = child;
    }
    return true;
}

template <typename TItem>
bool TRTree<TItem>::RemoveFrom(TNode& node, const Rect& rect, TItem* item, TNode*& dissolved) noexcept {
    if (node.level == 0) {
        for (int32_t i = 0; i < node.count; ++i)
            if (node.branches[i].item == item) {
                Disconnect(node, i);
                return true;
            }
        return false;
    }
    for (int32_t i = 0; i < node.count; ++i) {
        TBranch& branch = node.branches[i];
        if (!Overlap(rect, branch.rect) || !RemoveFrom(*branch.child, rect, item, dissolved))
            continue;
        if (branch.child->count >= KMinFill) {
            branch.rect = Cover(*branch.child);
        } else {
            branch.child->link = dissolved;
            dissolved = branch.child;
            Disconnect(node, i);
        }
        return true;
    }
    return false;
}

template <typename TItem>
template <typename TCallback>
bool TRTree<TItem>::SearchOverlappingIn(const TNode& node, const Rect& rect, TCallback& callback, uint64_t& hits) {
    for (int32_t i = 0; i < node.count; ++i) {
        const TBranch& branch = node.branches[i];
        if (!Overlap(rect, branch.rect))
            continue;
        if (node.level > 0) {
            if (!SearchOverlappingIn(*branch.child, rect, callback, hits))
                return false;
        } else {
            ++hits;
            if (!callback(branch.item))
                return false;
        }
    }
    return true;
}

template <typename TItem>
template <typename TCallback>
bool TRTree<TItem>::SearchNearEqualIn(const TNode& node, int64_t tolerance, const Rect& query, TCallback& callback,
                                      uint64_t& hits) {
    for (int32_t i = 0; i < node.count; ++i) {
        const TBranch& branch = node.branches[i];
        const Rect& r = branch.rect;
        if (node.level > 0) {
            // The branch widened by the tolerance must hold the query.
            if (r.minX - tolerance <= query.minX && r.maxX + tolerance >= query.maxX &&
                r.minY - tolerance <= query.minY && r.maxY + tolerance >= query.maxY &&
                !SearchNearEqualIn(*branch.child, tolerance, query, callback, hits))
                return false;
            continue;
        }
        auto near = [tolerance](int32_t a, int32_t b) { return std::abs(int64_t(a) - b) <= tolerance; };
        if (near(r.minX, query.minX) && near(r.maxX, query.maxX) && near(r.minY, query.minY) &&
            near(r.maxY, query.maxY)) {
            ++hits;
            if (!callback(branch.item))
                return false;
        }
    }
    return true;
}

template <typename TItem>
template <typename TVisitor>
void TRTree<TItem>::VisitNodesIn(const TNode& node, int32_t depth, const Rect* parentRect, TVisitor& visit) {
    visit(TNodeInfo{node.level, depth, node.count, parentRect, node.count > 0 ? Cover(node) : Rect()});
    if (node.level > 0)
        for (int32_t i = 0; i < node.count; ++i)
            VisitNodesIn(*node.branches[i].child, depth + 1, &node.branches[i].rect, visit);
}

} // namespace ZandrivelCore
