#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

namespace ZandrivelCore {

// The lists a key of an AdaptiveReplacementCache can be in.
enum class ArcList {
    None,
    T1,
    T2,
    B1,
    B2
};

// A bounded map from keys to shared values under the adaptive replacement
// policy: T1 holds values used once, T2 values used again, B1 and B2 remember
// keys recently evicted from each, and the target p moves toward whichever
// list's evictions are wanted back. Values are shared, so one evicted while a
// caller holds it stays valid for that caller. Every operation is a few hash
// look-ups and list splices. Not locked: owners that share one across threads
// call it under their own mutex.
template <typename TKey, typename TValue, typename THash = std::hash<TKey>>
class AdaptiveReplacementCache {
public:
    using List = ArcList;

    explicit AdaptiveReplacementCache(uint64_t capacity) : m_capacity(capacity) {}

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

} // namespace ZandrivelCore
