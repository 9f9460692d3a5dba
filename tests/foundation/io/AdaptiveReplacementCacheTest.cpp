// The adaptive replacement cache keyed by 64-bit identifiers, as the routers
// that read their graphs from map tables use it.

#include "foundation/io/AdaptiveReplacementCache.h"

#include <list>
#include <random>
#include <unordered_map>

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

// The policy written plainly with node-based lists and maps, as the cache
// was first made: the flat cache must agree with it step by step.
template <typename TKey, typename TValue, typename THash = std::hash<TKey>>
class TArcListModel {
public:
    using List = ArcList;

    explicit TArcListModel(uint64_t capacity) : m_capacity(capacity) {}

    // The value of the key (moving the key to T2's recent end), or null; the
    // ghost lists are not consulted.
    std::shared_ptr<TValue> Find(const TKey& key) {
        if (auto found = m_t1.entries.find(key); found != m_t1.entries.end()) {
            std::shared_ptr<TValue> value = found->second.value;
            m_t1.Remove(key);
            m_t2.PushBack(key, value);
            return value;
        }
        if (auto found = m_t2.entries.find(key); found != m_t2.entries.end()) {
            m_t2.order.splice(m_t2.order.end(), m_t2.order, found->second.place);
            return found->second.value;
        }
        return nullptr;
    }

    // Inserts or replaces the value of the key, evicting as the policy says.
    void Insert(const TKey& key, std::shared_ptr<TValue> value) {
        if (m_t1.Contains(key)) {
            m_t1.Remove(key);
            m_t1.PushBack(key, std::move(value));
            return;
        }
        if (m_t2.Contains(key)) {
            m_t2.Remove(key);
            m_t2.PushBack(key, std::move(value));
            return;
        }
        const uint64_t b1 = m_b1.order.size(), b2 = m_b2.order.size();
        if (m_b1.Contains(key)) {
            m_target = std::min(m_capacity, m_target + std::max<uint64_t>(1, b2 / std::max<uint64_t>(b1, 1)));
            Replace(key);
            m_b1.Remove(key);
            m_t2.PushBack(key, std::move(value));
            return;
        }
        if (m_b2.Contains(key)) {
            const uint64_t d = std::max<uint64_t>(1, b1 / std::max<uint64_t>(b2, 1));
            m_target = d <= m_target ? m_target - d : 0;
            Replace(key);
            m_b2.Remove(key);
            m_t2.PushBack(key, std::move(value));
            return;
        }
        if (m_t1.order.size() + m_t2.order.size() >= m_capacity)
            Replace(key);
        m_t1.PushBack(key, std::move(value));
        while (m_b1.order.size() > m_capacity)
            m_b1.PopFront();
        while (m_b2.order.size() > m_capacity)
            m_b2.PopFront();
    }

    // Evicts one value into its ghost list as the policy picks; a full cache
    // always gives one up.
    void Replace(const TKey& key) {
        const size_t t1 = m_t1.order.size(), t2 = m_t2.order.size();
        if (t1 != 0 && (t1 > m_target || (m_b2.Contains(key) && t1 == m_target)))
            EvictFront(m_t1, m_b1);
        else if (t2 != 0)
            EvictFront(m_t2, m_b2);
        // The rule picks neither list when T2 is empty and T1 stands exactly at
        // the target; a full cache must still make room, or the value about to
        // enter (a ghost hit in B1) takes it one past its capacity.
        else if (t1 != 0 && t1 + t2 >= m_capacity)
            EvictFront(m_t1, m_b1);
    }

    // Forgets every key, resident or ghost, for which the predicate holds.
    template <typename TPredicate>
    void RemoveIf(const TPredicate& predicate) {
        for (KeyList* list : {&m_t1, &m_t2, &m_b1, &m_b2})
            list->RemoveIf(predicate);
    }

    // Which list holds the key.
    List Where(const TKey& key) const {
        if (m_t1.Contains(key))
            return List::T1;
        if (m_t2.Contains(key))
            return List::T2;
        if (m_b1.Contains(key))
            return List::B1;
        if (m_b2.Contains(key))
            return List::B2;
        return List::None;
    }
    // Number of keys in a list.
    size_t Size(List list) const {
        switch (list) {
            case List::T1:
                return m_t1.order.size();
            case List::T2:
                return m_t2.order.size();
            case List::B1:
                return m_b1.order.size();
            case List::B2:
                return m_b2.order.size();
            case List::None:
                break;
        }
        return 0;
    }
    // The adaptive target p.
    uint64_t Target() const noexcept { return m_target; }
    uint64_t Capacity() const noexcept { return m_capacity; }

private:
    // Keys from least to most recently used, with a map from key to its place.
    struct KeyList {
        struct Entry {
            typename std::list<TKey>::iterator place;
            std::shared_ptr<TValue> value;
        };
        std::list<TKey> order;
        std::unordered_map<TKey, Entry, THash> entries;

        bool Contains(const TKey& key) const { return entries.count(key) != 0; }
        void PushBack(const TKey& key, std::shared_ptr<TValue> value) {
            order.push_back(key);
            entries[key] = Entry{std::prev(order.end()), std::move(value)};
        }
        void Remove(const TKey& key) {
            auto found = entries.find(key);
            if (found == entries.end())
                return;
            order.erase(found->second.place);
            entries.erase(found);
        }
        TKey PopFront() {
            TKey key = order.front();
            order.pop_front();
            entries.erase(key);
            return key;
        }
        template <typename TPredicate>
        void RemoveIf(const TPredicate& predicate) {
            for (auto place = order.begin(); place != order.end();) {
                if (predicate(*place)) {
                    entries.erase(*place);
                    place = order.erase(place);
                } else {
                    ++place;
                }
            }
        }
    };

    // Moves the least recently used key of a resident list to the recent end
    // of its ghost list, releasing the list's hold on the value.
    static void EvictFront(KeyList& resident, KeyList& ghosts) {
        const TKey evicted = resident.PopFront();
        ghosts.Remove(evicted);
        ghosts.PushBack(evicted, nullptr);
    }

    KeyList m_t1, m_t2, m_b1, m_b2;
    uint64_t m_capacity;
    uint64_t m_target = 0;
};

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

// Finds, inserts and removals at random over a few keys, so that every list,
// ghost hit and eviction comes up many times, including the slot table's
// growth and the removal of keys in the middle of probe runs.
TEST(AdaptiveReplacementCache, AgreesWithThePlainListFormStepByStep) {
    std::mt19937 random(57);
    for (uint64_t capacity : {1u, 2u, 3u, 5u, 40u}) {
        SCOPED_TRACE(capacity);
        TArcCache cache(capacity);
        TArcListModel<uint64_t, const TArcRecord> model(capacity);
        const uint64_t keys = 4 * capacity + 3;
        for (int step = 0; step < 4000; ++step) {
            const uint64_t identifier = random() % keys;
            const uint64_t action = random() % 20;
            if (action == 0) {
                const uint64_t divisor = 2 + random() % 3;
                const auto drop = [divisor](uint64_t key) { return key % divisor == 0; };
                cache.RemoveIf(drop);
                model.RemoveIf(drop);
            } else if (action < 8) {
                const auto found = cache.Find(identifier);
                const auto expected = model.Find(identifier);
                ASSERT_EQ(found, expected) << "step " << step;
            } else {
                const auto record = ArcRecord(identifier);
                cache.Insert(identifier, record);
                model.Insert(identifier, record);
            }
            ASSERT_EQ(cache.Target(), model.Target()) << "step " << step;
            for (ArcList list : {ArcList::T1, ArcList::T2, ArcList::B1, ArcList::B2})
                ASSERT_EQ(cache.Size(list), model.Size(list)) << "step " << step;
            for (uint64_t key = 0; key < keys; ++key)
                ASSERT_EQ(cache.Where(key), model.Where(key)) << "step " << step << " key " << key;
        }
    }
}

} // namespace
} // namespace ZandrivelCore
