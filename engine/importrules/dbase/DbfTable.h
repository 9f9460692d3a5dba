#pragma once

#include "foundation/core/String.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ZandrivelCore::ImportRules {

// One field of a dBase table.
struct TDbfField {
    // In capitals, at most 11 units.
    TextBuffer<11> name;
    // Where its data starts, counted from the byte after the deletion flag.
    int64_t offset = 0;
    uint8_t length = 0;
};

// One stored record: its key and its fields that are not blank.
struct TDbfRecord {
    String key;
    std::vector<std::pair<String, String>> fields;
};

// What a dbf element names: the table's name for scripts, its key field and
// the source attribute looked up in it.
struct TDbfTableNames {
    String prefix;
    String key;
    // The key when empty.
    String externalKey;
};

// A dBase table held sorted by its key field for counting look-ups. A look-up
// keeps its result for the next one, so look-ups must not overlap.
class CDbfTable {
public:
    CDbfTable(const TDbfTableNames& names, int32_t codePage);

    // Sets the match range to the records whose key equals the text, or to
    // every record for "*".
    void Find(const MString& key);
    // Find, then the number of records in the match range.
    size_t MatchCount(const MString& key);

    const String& Prefix() const noexcept { return m_prefix; }
    const String& Key() const noexcept { return m_key; }
    const String& ExternalKey() const noexcept { return m_externalKey; }
    int32_t CodePage() const noexcept { return m_codePage; }
    int64_t KeyFieldIndex() const noexcept { return m_keyFieldIndex; }
    const std::vector<TDbfField>& Fields() const noexcept { return m_fields; }
    const std::vector<TDbfRecord>& Records() const noexcept { return m_records; }

    // -- Loading --

    // Takes the field list and finds the key field among it.
    void SetFields(std::vector<TDbfField> fields);
    // Appends a record read from the file.
    void AddRecord(TDbfRecord record) { m_records.push_back(std::move(record)); }
    // Orders the records by key, equal keys in file order.
    void SortRecords();

private:
    String m_prefix;
    String m_key;
    String m_externalKey;
    int64_t m_keyFieldIndex = -1;
    int32_t m_codePage;
    std::vector<TDbfField> m_fields;
    std::vector<TDbfRecord> m_records;
    size_t m_matchBegin = 0;
    size_t m_matchEnd = 0;
    std::optional<String> m_lastKey;
};

} // namespace ZandrivelCore::ImportRules
