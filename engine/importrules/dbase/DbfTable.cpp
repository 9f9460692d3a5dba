/*
 * Holds the records sorted by key and answers look-ups by binary search. Loading sets the fields,
 * adds the records and sorts them, and has to be finished before the first Find, because a match
 * range is a pair of positions in the sorted list.
 */
#include "importrules/dbase/DbfTable.h"

#include "foundation/text/StringCompare.h"

#include <algorithm>

namespace ZandrivelCore::ImportRules {

CDbfTable::CDbfTable(const TDbfTableNames& names, int32_t codePage)
    : m_prefix(names.prefix), m_key(names.key),
      m_externalKey(names.externalKey.Empty() ? names.key : names.externalKey), m_codePage(codePage) {}

void CDbfTable::SetFields(std::vector<TDbfField> fields) {
    m_fields = std::move(fields);
    // Stays -1 when no field bears the key's name; of two such fields the first counts.
    m_keyFieldIndex = -1;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.Equals(m_key)) {
            m_keyFieldIndex = int64_t(i);
            break;
        }
}

void CDbfTable::SortRecords() {
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const TDbfRecord& a, const TDbfRecord& b) { return CompareText(a.key, b.key) < 0; });
}

void CDbfTable::Find(const MString& key) {
    // Repeating the last key reuses its range.
    if (m_lastKey && m_lastKey->Equals(key))
        return;
    if (key.Equals("*")) {
        m_matchBegin = 0;
        m_matchEnd = m_records.size();
    } else {
        // With the keys A, B, B, C a look-up of B gives the range 1 to 3, so a count of 2; an
        // absent key gives an empty range.
        const auto first =
            std::lower_bound(m_records.begin(), m_records.end(), key,
                             [](const TDbfRecord& r, const MString& k) { return CompareText(r.key, k) < 0; });
        const auto last = std::upper_bound(first, m_records.end(), key, [](const MString& k, const TDbfRecord& r) {
            return CompareText(k, r.key) < 0;
        });
        m_matchBegin = size_t(first - m_records.begin());
        m_matchEnd = size_t(last - m_records.begin());
    }
    m_lastKey.emplace(key);
}

size_t CDbfTable::MatchCount(const MString& key) {
    Find(key);
    return m_matchEnd - m_matchBegin;
}

} // namespace ZandrivelCore::ImportRules
