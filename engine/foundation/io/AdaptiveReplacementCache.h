#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
// caller holds it stays valid for that caller. Not locked: owners that share
// one across threads call it under their own mutex.
//
// Every key, resident or ghost, has one slot in a flat array, and the four
// lists are chained through the slots by index; one open-addressing table
// finds a key's slot. A hit is thus one probe and a relink, with no
// allocation: the routers ask their caches for every arc a search follows,
// and node-based maps and lists made those look-ups cost a third of a query.
template <typename TKey, typename TValue, typename THash = std::hash<TKey>>
class AdaptiveReplacementCache {
public:
    using List = ArcList;

    explicit AdaptiveReplacementCache(uint64_t capacity) : m_capacity(capacity) {}

    // The value of the key (moving the key to T2's recent end), or null; the
    // ghost lists are not consulted. The reference is the cache's own, valid
    // until the cache next changes: callers that keep the value copy it.
    const std::shared_ptr<TValue>& Find(const TKey& key) {
        const uint32_t slot = SlotOf(key);
        if (slot == KNone)
            return KMissing;
        const List list = m_slots[slot].list;
        if (list != List::T1 && list != List::T2)
            return KMissing;
        MoveToBack(slot, List::T2);
        return m_slots[slot].value;
    }

    // Inserts or replaces the value of the key, evicting as the policy says.
    void Insert(const TKey& key, std::shared_ptr<TValue> value) {
        const uint32_t slot = SlotOf(key);
        const List list = slot == KNone ? List::None : m_slots[slot].list;
        if (list == List::T1 || list == List::T2) {
            m_slots[slot].value = std::move(value);
            MoveToBack(slot, list);
            return;
        }
        const uint64_t b1 = Size(List::B1), b2 = Size(List::B2);
        if (list == List::B1) {
            m_target = std::min(m_capacity, m_target + std::max<uint64_t>(1, b2 / std::max<uint64_t>(b1, 1)));
            Replace(key);
            m_slots[slot].value = std::move(value);
            MoveToBack(slot, List::T2);
            return;
        }
        if (list == List::B2) {
            const uint64_t d = std::max<uint64_t>(1, b1 / std::max<uint64_t>(b2, 1));
            m_target = d <= m_target ? m_target - d : 0;
            Replace(key);
            m_slots[slot].value = std::move(value);
            MoveToBack(slot, List::T2);
            return;
        }
        if (Size(List::T1) + Size(List::T2) >= m_capacity)
            Replace(key);
        AddSlot(key, std::move(value), List::T1);
        while (Size(List::B1) > m_capacity)
            DropSlot(Ends(List::B1).first);
        while (Size(List::B2) > m_capacity)
            DropSlot(Ends(List::B2).first);
    }

    // Evicts one value into its ghost list as the policy picks; a full cache
    // always gives one up.
    void Replace(const TKey& key) {
        const size_t t1 = Size(List::T1), t2 = Size(List::T2);
        if (t1 != 0 && (t1 > m_target || (Where(key) == List::B2 && t1 == m_target)))
            EvictFront(List::T1, List::B1);
        else if (t2 != 0)
            EvictFront(List::T2, List::B2);
        // The rule picks neither list when T2 is empty and T1 stands exactly at
        // the target; a full cache must still make room, or the value about to
        // enter (a ghost hit in B1) takes it one past its capacity.
        else if (t1 != 0 && t1 + t2 >= m_capacity)
            EvictFront(List::T1, List::B1);
    }

    // Forgets every key, resident or ghost, for which the predicate holds.
    template <typename TPredicate>
    void RemoveIf(const TPredicate& predicate) {
        for (List list : {List::T1, List::T2, List::B1, List::B2}) {
            for (uint32_t slot = Ends(list).first; slot != KNone;) {
                const uint32_t next = m_slots[slot].next;
                if (predicate(m_slots[slot].key))
                    DropSlot(slot);
                slot = next;
            }
        }
    }

    // Which list holds the key.
    List Where(const TKey& key) const {
        const uint32_t slot = SlotOf(key);
        return slot == KNone ? List::None : m_slots[slot].list;
    }
    // Number of keys in a list.
    size_t Size(List list) const { return list == List::None ? 0 : Ends(list).size; }
    // The adaptive target p.
    uint64_t Target() const noexcept { return m_target; }
    uint64_t Capacity() const noexcept { return m_capacity; }

private:
    static constexpr uint32_t KNone = 0xFFFFFFFF;
    static inline const std::shared_ptr<TValue> KMissing;

    // A key with its list, its neighbours there (older and newer) and, when
    // resident, its value. A free slot has no list and chains to the next free one.
    struct TSlot {
        TKey key;
        std::shared_ptr<TValue> value;
        uint32_t older = KNone;
        uint32_t next = KNone;
        List list = List::None;
    };
    // A list's least and most recently used slots.
    struct TEnds {
        uint32_t first = KNone;
        uint32_t last = KNone;
        size_t size = 0;
    };

    TEnds& Ends(List list) { return m_ends[size_t(list) - 1]; }
    const TEnds& Ends(List list) const { return m_ends[size_t(list) - 1]; }

    // The home bucket of a key: the hash spread by Fibonacci hashing, as
    // identifiers that are file offsets keep their low bits alike.
    size_t Home(const TKey& key) const { return size_t((uint64_t(THash()(key)) * 0x9E3779B97F4A7C15ull) >> m_shift); }

    uint32_t SlotOf(const TKey& key) const {
        if (m_table.empty())
            return KNone;
        const size_t mask = m_table.size() - 1;
        for (size_t at = Home(key);; at = (at + 1) & mask) {
            const uint32_t slot = m_table[at];
            if (slot == KNone || m_slots[slot].key == key)
                return slot;
        }
    }

    void Unlink(uint32_t slot) {
        TSlot& s = m_slots[slot];
        TEnds& ends = Ends(s.list);
        (s.older == KNone ? ends.first : m_slots[s.older].next) = s.next;
        (s.next == KNone ? ends.last : m_slots[s.next].older) = s.older;
        --ends.size;
        s.list = List::None;
    }

    void LinkBack(uint32_t slot, List list) {
        TSlot& s = m_slots[slot];
        TEnds& ends = Ends(list);
        s.list = list;
        s.older = ends.last;
        s.next = KNone;
        (ends.last == KNone ? ends.first : m_slots[ends.last].next) = slot;
        ends.last = slot;
        ++ends.size;
    }

    // Makes the slot the most recently used of the list.
    void MoveToBack(uint32_t slot, List list) {
        if (m_slots[slot].list == list && Ends(list).last == slot)
            return;
        Unlink(slot);
        LinkBack(slot, list);
    }

    void AddSlot(const TKey& key, std::shared_ptr<TValue> value, List list) {
        // Kept at most half full, so that probes stay short.
        if (2 * (m_entries + 1) > m_table.size())
            Grow();
        uint32_t slot = m_free;
        if (slot != KNone) {
            m_free = m_slots[slot].next;
            m_slots[slot].key = key;
            m_slots[slot].value = std::move(value);
        } else {
            slot = uint32_t(m_slots.size());
            m_slots.push_back(TSlot{key, std::move(value)});
        }
        LinkBack(slot, list);
        TableInsert(slot);
    }

    // Forgets the slot's key.
    void DropSlot(uint32_t slot) {
        TableErase(slot);
        Unlink(slot);
        m_slots[slot].value.reset();
        m_slots[slot].next = m_free;
        m_free = slot;
    }

    // Moves the least recently used key of a resident list to the recent end
    // of its ghost list, releasing the list's hold on the value.
    void EvictFront(List resident, List ghosts) {
        const uint32_t slot = Ends(resident).first;
        Unlink(slot);
        m_slots[slot].value.reset();
        LinkBack(slot, ghosts);
    }

    void TableInsert(uint32_t slot) {
        const size_t mask = m_table.size() - 1;
        size_t at = Home(m_slots[slot].key);
        while (m_table[at] != KNone)
            at = (at + 1) & mask;
        m_table[at] = slot;
        ++m_entries;
    }

    // Removes the slot from the table, moving later entries of its probe run
    // back so that no look-up stops short of them.
    void TableErase(uint32_t slot) {
        const size_t mask = m_table.size() - 1;
        size_t hole = Home(m_slots[slot].key);
        while (m_table[hole] != slot)
            hole = (hole + 1) & mask;
        for (size_t at = (hole + 1) & mask; m_table[at] != KNone; at = (at + 1) & mask) {
            const size_t home = Home(m_slots[m_table[at]].key);
            // The entry may stay when its home lies cyclically in (hole, at].
            const bool stays = hole < at ? (hole < home && home <= at) : (hole < home || home <= at);
            if (stays)
                continue;
            m_table[hole] = m_table[at];
            hole = at;
        }
        m_table[hole] = KNone;
        --m_entries;
    }

    void Grow() {
        const size_t size = m_table.empty() ? 16 : 2 * m_table.size();
        m_shift = 64;
        for (size_t s = size; s > 1; s /= 2)
            --m_shift;
        m_table.assign(size, KNone);
        const size_t mask = size - 1;
        for (uint32_t slot = 0; slot < m_slots.size(); ++slot) {
            if (m_slots[slot].list == List::None)
                continue;
            size_t at = Home(m_slots[slot].key);
            while (m_table[at] != KNone)
                at = (at + 1) & mask;
            m_table[at] = slot;
        }
    }

    std::vector<TSlot> m_slots;
    uint32_t m_free = KNone;
    TEnds m_ends[4];
    std::vector<uint32_t> m_table;
    size_t m_entries = 0;
    uint32_t m_shift = 64;
    uint64_t m_capacity;
    uint64_t m_target = 0;
};

} // namespace ZandrivelCore
