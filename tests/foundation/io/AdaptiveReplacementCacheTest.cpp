// The adaptive replacement cache keyed by 64-bit identifiers, as the routers
// that read their graphs from map tables use it.

#include "foundation/io/AdaptiveReplacementCache.h"

#include <random>

namespace ZandrivelCore {
namespace {

struct TArcRecord {
    uint64_t identifier = 0;
};

using TArcCache = AdaptiveReplacementCache<uint64_t, const TArcRecord>;

std::shared_ptr<const TArcRecord> ArcRecord(uint64_t identifier) {
    return std::make_shared<const TArcRecord>(TArcRecord{identifier});
}

// What a router does: look up, and on a miss read the record and insert it.
std::shared_ptr<const TArcRecord> ArcUse(TArcCache& cache, uint64_t identifier) {
    if (std::shared_ptr<const TArcRecord> found = cache.Find(identifier))
        return found;
    std::shared_ptr<const TArcRecord> read = ArcRecord(identifier);
    cache.Insert(identifier, read);
    return read;
}

TEST(AdaptiveReplacementCache, AGhostHitInB1RaisesTheTargetAndEvictsTheLeastRecentOfT1) {
    TArcCache cache(2);
    for (uint64_t identifier : {1u, 2u, 3u})
        cache.Insert(identifier, ArcRecord(identifier));
    EXPECT_EQ(cache.Where(1), ArcList::B1);
    EXPECT_EQ(cache.Where(2), ArcList::T1);
    EXPECT_EQ(cache.Where(3), ArcList::T1);

    cache.Insert(1, ArcRecord(1));
    EXPECT_EQ(cache.Target(), 1u);
    EXPECT_EQ(cache.Where(1), ArcList::T2);
    EXPECT_EQ(cache.Where(2), ArcList::B1) << "|T1| = 2 exceeded p = 1";
    EXPECT_EQ(cache.Where(3), ArcList::T1);
}

TEST(AdaptiveReplacementCache, FindMovesARecordToTheRecentEndOfT2) {
    TArcCache cache(2);
    for (uint64_t identifier : {1u, 2u})
        cache.Insert(identifier, ArcRecord(identifier));
    ASSERT_TRUE(cache.Find(1));
    EXPECT_EQ(cache.Where(1), ArcList::T2) << "found once, still promoted";
    ASSERT_TRUE(cache.Find(2));
    ASSERT_TRUE(cache.Find(1));
    EXPECT_FALSE(cache.Find(99));
    EXPECT_EQ(cache.Where(99), ArcList::None) << "a miss changes nothing";
    // T1 is empty, so a new record evicts the least recent of T2: 2, since
    // the second Find made 1 the most recent.
    cache.Insert(3, ArcRecord(3));
    EXPECT_EQ(cache.Where(1), ArcList::T2);
    EXPECT_EQ(cache.Where(2), ArcList::B2);
    EXPECT_EQ(cache.Where(3), ArcList::T1);
}

TEST(AdaptiveReplacementCache, AnEvictedRecordStaysUsableByItsHolder) {
    TArcCache cache(1);
    const std::shared_ptr<const TArcRecord> held = ArcUse(cache, 7);
    ArcUse(cache, 8);
    EXPECT_EQ(cache.Where(7), ArcList::B1);
    EXPECT_EQ(held->identifier, 7u);
    EXPECT_FALSE(cache.Find(7)) << "the router reads it again";
    EXPECT_EQ(held.use_count(), 1) << "the cache let go of it";
}

// Without the mend of the replacement step, a ghost hit in B1 with T2 empty
// and |T1| = p on a full cache evicts nothing and the cache grows to c + 1.
TEST(AdaptiveReplacementCache, NeverGrowsPastItsCapacity) {
    const struct {
        const char* name;
        uint64_t capacity;
        std::vector<uint64_t> identifiers;
    } cases[] = {
        {"B1 hit, T2 empty, |T1| = p", 1, {1, 2, 1}},
        {"B1 hit raising p to |T1| on a larger cache", 2, {1, 2, 3, 1, 4, 2}},
        {"miss after the target caught up", 1, {1, 2, 1, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TArcCache cache(c.capacity);
        for (uint64_t identifier : c.identifiers) {
            ArcUse(cache, identifier);
            EXPECT_LE(cache.Size(ArcList::T1) + cache.Size(ArcList::T2), c.capacity) << "after " << identifier;
            EXPECT_LE(cache.Size(ArcList::B1), c.capacity);
            EXPECT_LE(cache.Size(ArcList::B2), c.capacity);
        }
    }
    std::mt19937 random(11);
    for (uint64_t capacity = 1; capacity <= 5; ++capacity) {
        SCOPED_TRACE(capacity);
        TArcCache cache(capacity);
        for (int step = 0; step < 3000; ++step) {
            const uint64_t identifier = random() % (3 * capacity);
            ASSERT_EQ(ArcUse(cache, identifier)->identifier, identifier);
            ASSERT_LE(cache.Size(ArcList::T1) + cache.Size(ArcList::T2), capacity) << "step " << step;
            ASSERT_LE(cache.Target(), capacity);
        }
    }
}

} // namespace
} // namespace ZandrivelCore
