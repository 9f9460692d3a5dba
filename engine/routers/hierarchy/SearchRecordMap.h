#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore::Router {

// One search direction's records. They stay at their addresses (heap
// entries, predecessors and meeting points point at them) in blocks that are
// kept from query to query, and are found by key through an open-addressing
// table of their indices: a node-based map allocated a record for every node
// a query reached, and its look-ups were a fair share of the search.
// THash mixes a key into 64 bits whose high bits choose the slot.
template <typename TKey, typename TRecord, typename THash>
class TSearchRecordMap {
public:
    // The record of the key, or null.
    TRecord* Find(const TKey& key) noexcept {
        if (m_table.empty())
            return nullptr;
        const size_t mask = m_table.size() - 1;
        for (size_t at = Home(key);; at = (at + 1) & mask) {
            const uint32_t index = m_table[at];
            if (index == KNoRecord)
                return nullptr;
            if (m_keys[index] == key)
                return &m_blocks[index / KBlock][index % KBlock];
        }
    }
    // A new record under a key that has none, as given.
    TRecord& Add(const TKey& key, TRecord record) {
        // Kept at most half full, so that probes stay short.
        if (2 * (m_keys.size() + 1) > m_table.size())
            Grow();
        const size_t index = m_keys.size();
        if (index / KBlock == m_blocks.size())
            m_blocks.push_back(std::make_unique<TRecord[]>(KBlock));
        const size_t mask = m_table.size() - 1;
        size_t at = Home(key);
        while (m_table[at] != KNoRecord)
            at = (at + 1) & mask;
        m_keys.push_back(key);
        m_table[at] = uint32_t(index);
        TRecord& added = m_blocks[index / KBlock][index % KBlock];
        added = std::move(record);
        return added;
    }
    size_t Size() const noexcept { return m_keys.size(); }
    // The record added index-th.
    const TRecord& At(size_t index) const noexcept { return m_blocks[index / KBlock][index % KBlock]; }
    // Drops every record, releasing what they hold; the blocks stay.
    void clear() {
        for (size_t index = 0; index < m_keys.size(); ++index)
            m_blocks[index / KBlock][index % KBlock] = TRecord();
        if (!m_keys.empty())
            std::fill(m_table.begin(), m_table.end(), KNoRecord);
        m_keys.clear();
    }

private:
    static constexpr size_t KBlock = 256;
    static constexpr uint32_t KNoRecord = 0xFFFFFFFF;

    // Only called with a table, whose size sets the shift below 64.
    size_t Home(const TKey& key) const noexcept { return size_t(THash{}(key) >> m_shift); }
    void Grow() {
        const size_t size = m_table.empty() ? 256 : 2 * m_table.size();
        m_shift = uint32_t(64 - std::countr_zero(size));
        m_table.assign(size, KNoRecord);
        const size_t mask = size - 1;
        for (size_t index = 0; index < m_keys.size(); ++index) {
            size_t at = Home(m_keys[index]);
            while (m_table[at] != KNoRecord)
                at = (at + 1) & mask;
            m_table[at] = uint32_t(index);
        }
    }

    std::vector<std::unique_ptr<TRecord[]>> m_blocks;
    std::vector<TKey> m_keys;
    std::vector<uint32_t> m_table;
    uint32_t m_shift = 64;
};

} // namespace ZandrivelCore::Router
