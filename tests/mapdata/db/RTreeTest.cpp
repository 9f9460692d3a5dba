/*
 * Checks an R-tree of numbered items against a linear scan over rectangles that the test keeps
 * itself. The fixture owns the items, their rectangles, the set of live numbers and the tree, and
 * its insert and remove change them together, so that both answers can be compared after a change.
 * A walk over the nodes checks the structure as well as the answers. Small cases with known
 * splits, touching edges and tolerances come first, and a seeded random run then grows, shrinks
 * and refills a tree of thousands of entries.
 */
#include "mapdata/db/RTree.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

using Tree = TRTree<int>;

// A tree over numbered items whose rectangles the test keeps, so that every
// search can be checked against a plain scan of the same rectangles.
class RTreeFixture : public ::testing::Test {
protected:
    // Upper limit on the insertions of one test. The tree holds pointers into m_items, so growing
    // past the reserved room would move the numbers and leave those pointers dangling. The largest
    // test here inserts 5000 + 2000 = 7000.
    static constexpr int KCapacity = 20000;

    RTreeFixture() {
        m_items.reserve(KCapacity);
        m_rects.reserve(KCapacity);
    }

    // An item's number is its index in both vectors, so m_rects[item] is the rectangle it was
    // inserted with. Removed items stay in the vectors and their numbers are not given out again.
    // The returned pointer is what the tree knows the item by.
    int* Insert(const Rect& rect) {
        m_items.push_back(int(m_items.size()));
        m_rects.push_back(rect);
        m_live.insert(m_items.back());
        m_tree.ReserveSpareNodes();
        m_tree.Insert(rect, &m_items.back());
        return &m_items.back();
    }
    // Takes a number that Insert gave out, since it indexes both vectors unchecked. The number
    // leaves m_live before the tree is asked, so the scans stop expecting the item whatever the
    // tree answers.
    bool Remove(int item) {
        m_live.erase(item);
        m_tree.ReserveSpareNodes();
        return m_tree.Remove(m_rects[size_t(item)], &m_items[size_t(item)]);
    }

    // The set alone would hide an item reported twice, so the result of each insertion is checked
    // too. The search returns true because the callback does not stop it.
    std::set<int> Overlapping(const Rect& query) const {
        std::set<int> found;
        uint64_t hits = 0;
        EXPECT_TRUE(m_tree.SearchOverlapping(
            query,
            [&](int* item) {
                EXPECT_TRUE(found.insert(*item).second) << "item " << *item << " reported twice";
                return true;
            },
            hits));
        EXPECT_EQ(hits, found.size());
        return found;
    }
    // A duplicate shows here as a hit count larger than the set.
    std::set<int> NearEqual(int32_t tolerance, const Rect& query) const {
        std::set<int> found;
        uint64_t hits = 0;
        EXPECT_TRUE(m_tree.SearchNearEqual(
            tolerance, query,
            [&](int* item) {
                found.insert(*item);
                return true;
            },
            hits));
        EXPECT_EQ(hits, found.size());
        return found;
    }

    // Uses the tree's own Overlap test, so a comparison with this scan checks the walk through the
    // nodes, not the meaning of overlap. TouchingRectanglesOverlap pins that meaning with fixed
    // cases.
    std::set<int> ScanOverlapping(const Rect& query) const {
        std::set<int> found;
        for (int item : m_live)
            if (Tree::Overlap(query, m_rects[size_t(item)]))
                found.insert(item);
        return found;
    }
    std::set<int> ScanNearEqual(int32_t tolerance, const Rect& query) const {
        std::set<int> found;
        // Widened to 64 bits before subtracting, as the difference of two 32-bit values can be as
        // large as 4294967295. The limit itself counts as near, and all four edges must pass.
        auto near = [&](int32_t a, int32_t b) { return std::abs(int64_t(a) - b) <= tolerance; };
        for (int item : m_live) {
            const Rect& r = m_rects[size_t(item)];
            if (near(r.minX, query.minX) && near(r.minY, query.minY) && near(r.maxX, query.maxX) &&
                near(r.maxY, query.maxY))
                found.insert(item);
        }
        return found;
    }

    // The shape every change must keep: leaves all at one depth, levels
    // counting down to 0, 4 to 8 branches in every node but the root, and
    // every branch rectangle holding what lies below it.
    void ExpectSoundShape() const {
        // Stays -1 until the first leaf is met; that leaf sets the depth the others must share.
        int32_t leafDepth = -1;
        int32_t rootLevel = m_tree.RootLevel();
        m_tree.VisitNodes([&](const Tree::TNodeInfo& node) {
            SCOPED_TRACE(::testing::Message() << "node at depth " << node.depth << ", level " << node.level);
            // With a root at level 3, a node at depth 1 must be at level 2 and one at depth 3 must
            // be a leaf.
            EXPECT_EQ(node.level, rootLevel - node.depth);
            EXPECT_LE(node.count, Tree::KMaxBranches);
            if (node.depth > 0) {
                EXPECT_GE(node.count, Tree::KMinFill);
            }
            if (node.level == 0) {
                if (leafDepth < 0)
                    leafDepth = node.depth;
                EXPECT_EQ(node.depth, leafDepth);
            }
            // Skipped for a node without a parent rectangle, and for an empty one, which has no
            // cover to compare. The parent's rectangle may be larger than the cover but must
            // contain it.
            if (node.parentRect && node.count > 0) {
                EXPECT_LE(node.parentRect->minX, node.cover.minX);
                EXPECT_LE(node.parentRect->minY, node.cover.minY);
                EXPECT_GE(node.parentRect->maxX, node.cover.maxX);
                EXPECT_GE(node.parentRect->maxY, node.cover.maxY);
            }
        });
    }

    // The tree is given the addresses of these elements, so nothing may be erased or moved while
    // it is in use.
    std::vector<int> m_items;
    std::vector<Rect> m_rects;
    std::set<int> m_live;
    Tree m_tree;
};

// A box one unit wide and high, not one of zero size.
Rect PointBox(int32_t x, int32_t y) { return Rect(x, y, x + 1, y + 1); }

// Sorted, so that an expected split such as {4, 5} does not depend on which half the tree visits
// first.
std::vector<int32_t> ChildCounts(const Tree& tree) {
    std::vector<int32_t> counts;
    tree.VisitNodes([&](const Tree::TNodeInfo& node) {
        if (node.depth == 1)
            counts.push_back(node.count);
    });
    std::sort(counts.begin(), counts.end());
    return counts;
}

TEST(RTreeMeasure, IsTheCircleRoundTheHalfDiagonalWithTheLiteralPi) {
    // A 6 by 8 rectangle has a half-diagonal of 5.
    EXPECT_EQ(Tree::CoverMeasure(Rect(0, 0, 6, 8)), 25 * 3.1415929794311523);
    // The sides are 4294967295 long, more than 32 bits signed can hold, so the measure must widen
    // before it subtracts.
    EXPECT_EQ(Tree::CoverMeasure(Rect(-2147483648, -2147483648, 2147483647, 2147483647)),
              (4294967295.0 / 2) * (4294967295.0 / 2) * 2 * 3.1415929794311523);
}

TEST_F(RTreeFixture, NinePointsGiveARootOfLevelOneOverFourAndFive) {
    // Nine is one more than a node holds. With at least 4 in each half, 4 and 5 is the only
    // possible split.
    for (int32_t i = 0; i < 9; ++i)
        Insert(PointBox(i * 100, (i % 3) * 100));
    EXPECT_EQ(m_tree.RootLevel(), 1);
    EXPECT_EQ(ChildCounts(m_tree), (std::vector<int32_t>{4, 5}));
    ExpectSoundShape();
}

TEST_F(RTreeFixture, EntriesWithTheSameRectangleAreKeptApart) {
    int* first = Insert(Rect(10, 10, 20, 20));
    Insert(Rect(10, 10, 20, 20));
    EXPECT_EQ(Overlapping(Rect(15, 15, 16, 16)), (std::set<int>{0, 1}));
    EXPECT_TRUE(Remove(*first));
    EXPECT_EQ(Overlapping(Rect(15, 15, 16, 16)), (std::set<int>{1}));
    // Gone already: the item is not found a second time.
    m_tree.ReserveSpareNodes();
    EXPECT_FALSE(m_tree.Remove(Rect(10, 10, 20, 20), first));
}

TEST_F(RTreeFixture, AnUnderfilledLeafIsDissolvedAndTheRootGivesWayToItsOnlyChild) {
    for (int32_t i = 0; i < 9; ++i)
        Insert(PointBox(i * 100, 0));
    ASSERT_EQ(ChildCounts(m_tree), (std::vector<int32_t>{4, 5}));
    // The points lie on a line, so the leaf of four covers exactly its own.
    Rect smallLeaf;
    // The counts were just asserted to be 4 and 5, so exactly one node matches.
    m_tree.VisitNodes([&](const Tree::TNodeInfo& node) {
        if (node.depth == 1 && node.count == 4)
            smallLeaf = node.cover;
    });
    const std::set<int> inSmallLeaf = ScanOverlapping(smallLeaf);
    ASSERT_EQ(inSmallLeaf.size(), 4u);

    // The leaf drops to 3, below the minimum of 4. Its 3 entries join the other 5, which fills
    // that leaf to 8 without a new split.
    EXPECT_TRUE(Remove(*inSmallLeaf.begin()));
    // Its three neighbours moved to the other leaf, which became the root.
    EXPECT_EQ(m_tree.RootLevel(), 0);
    const Rect everything(-1000, -1000, 1000, 1000);
    EXPECT_EQ(Overlapping(everything).size(), 8u);
    EXPECT_EQ(Overlapping(everything), ScanOverlapping(everything));
    ExpectSoundShape();
}

TEST_F(RTreeFixture, AnEmptiedTreeKeepsItsLeafRootUntilCleared) {
    for (int32_t i = 0; i < 40; ++i)
        Insert(PointBox(i * 7, i * 13));
    for (int item = 0; item < 40; ++item)
        EXPECT_TRUE(Remove(item));
    EXPECT_TRUE(m_tree.HasRoot());
    EXPECT_EQ(m_tree.RootLevel(), 0);
    EXPECT_FALSE(m_tree.RootCover().has_value());
    m_tree.Clear();
    EXPECT_FALSE(m_tree.HasRoot());
    // Every node went back to the spare list, which the next reserve trims.
    EXPECT_GT(m_tree.SpareNodeCount(), Tree::KSpareNodes);
    m_tree.ReserveSpareNodes();
    EXPECT_EQ(m_tree.SpareNodeCount(), Tree::KSpareNodes);
}

TEST_F(RTreeFixture, TouchingRectanglesOverlap) {
    Insert(Rect(0, 0, 10, 10));
    struct Case {
        const char* name;
        Rect query;
        bool found;
    };
    // Edges belong to the rectangle: against an entry reaching to x 10, a query from 10 hits and
    // one from 11 misses.
    const Case cases[] = {
        {"minimum x on the entry's maximum x", Rect(10, 0, 20, 5), true},
        {"maximum y on the entry's minimum y", Rect(0, -10, 5, 0), true},
        {"only the corner", Rect(10, 10, 11, 11), true},
        {"one unit beyond", Rect(11, 0, 20, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Overlapping(c.query).size(), c.found ? 1u : 0u);
    }
}

TEST_F(RTreeFixture, NearEqualSearchHonoursTheTolerance) {
    // Item 2 has its minimum x exactly 64 away, which shows that the limit is included. Items 1
    // and 3 are off in x alone, and that is enough to reject them at 64.
    Insert(Rect(150, 150, 151, 151));
    Insert(Rect(165, 100, 166, 101));
    Insert(Rect(36, 36, 37, 37));
    Insert(Rect(35, 100, 36, 101));
    // Within 64 of (100, 100, 101, 101): 50 away yes, 65 away no, on both sides.
    EXPECT_EQ(NearEqual(64, Rect(100, 100, 101, 101)), (std::set<int>{0, 2}));
    EXPECT_EQ(NearEqual(65, Rect(100, 100, 101, 101)), (std::set<int>{0, 1, 2, 3}));
}

TEST_F(RTreeFixture, ACallbackThatStopsEndsTheSearchAtTheFirstHit) {
    for (int32_t i = 0; i < 50; ++i)
        Insert(Rect(i, i, i + 10, i + 10));
    uint64_t hits = 0;
    int calls = 0;
    // All 50 boxes overlap the query, so a search that ignored the false would call back again.
    // The item that stops the search is still counted as a hit.
    EXPECT_FALSE(m_tree.SearchOverlapping(
        Rect(0, 0, 100, 100),
        [&](int*) {
            ++calls;
            return false;
        },
        hits));
    EXPECT_EQ(hits, 1u);
    EXPECT_EQ(calls, 1);
    hits = 0;
    calls = 0;
    EXPECT_FALSE(m_tree.SearchNearEqual(
        1000, Rect(0, 0, 100, 100),
        [&](int*) {
            ++calls;
            return false;
        },
        hits));
    EXPECT_EQ(hits, 1u);
    EXPECT_EQ(calls, 1);
}

// Random boxes and points against a plain scan, through insertion, removal
// with reinsertion of dissolved nodes, and insertion again.
TEST_F(RTreeFixture, AgreesWithAPlainScanThroughInsertionAndRemoval) {
    // The fixed seed repeats the same run each time with a given standard library. The engine's
    // numbers are fixed by the standard, but those of the distributions are not.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int32_t> coordinate(-100000, 100000);
    std::uniform_int_distribution<int32_t> size(1, 3000);
    auto randomRect = [&](bool point) {
        const int32_t x = coordinate(random);
        const int32_t y = coordinate(random);
        return point ? PointBox(x, y) : Rect(x, y, x + size(random), y + size(random));
    };
    // A failed ASSERT in here leaves only the lambda, so the later stages of the test still run.
    auto checkQueries = [&](const char* stage) {
        SCOPED_TRACE(stage);
        ExpectSoundShape();
        for (int q = 0; q < 200; ++q) {
            const Rect query = randomRect(q % 4 == 0);
            ASSERT_EQ(Overlapping(query), ScanOverlapping(query));
            // Near-equal searches around stored rectangles, so that there are hits.
            if (!m_live.empty()) {
                auto it = m_live.begin();
                std::advance(it, random() % m_live.size());
                Rect near = m_rects[size_t(*it)];
                // The shifts run from -50 to 49, within the tolerance of 64, so the chosen
                // rectangle itself must be found.
                near.minX += int32_t(random() % 100) - 50;
                near.maxY += int32_t(random() % 100) - 50;
                ASSERT_EQ(NearEqual(64, near), ScanNearEqual(64, near));
            }
        }
    };

    for (int i = 0; i < 5000; ++i)
        Insert(randomRect(i % 3 == 0));
    // A root at level 3 reaches at most 8 * 8 * 8 * 8 = 4096 entries, so 5000 cannot fit in a
    // lower tree.
    EXPECT_GE(m_tree.RootLevel(), 3);
    checkQueries("after insertion");

    std::vector<int> order(m_live.begin(), m_live.end());
    std::shuffle(order.begin(), order.end(), random);
    // Removes 3750 in random order and leaves 1250.
    for (size_t i = 0; i < order.size() * 3 / 4; ++i)
        ASSERT_TRUE(Remove(order[i]));
    checkQueries("after removing three quarters");

    for (int i = 0; i < 2000; ++i)
        Insert(randomRect(i % 2 == 0));
    checkQueries("after inserting again");

    // Loops over a copy, because Remove erases from m_live and would invalidate the iterator of a
    // loop over the set itself.
    for (int item : std::vector<int>(m_live.begin(), m_live.end()))
        ASSERT_TRUE(Remove(item));
    checkQueries("after removing everything");
    EXPECT_EQ(m_tree.RootLevel(), 0);
}

} // namespace
