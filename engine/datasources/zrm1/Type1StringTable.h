#pragma once

#include "datasources/zrm1/Zrm1TableDirectory.h"
#include "foundation/core/String.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore {

class InputStream;

// The shared string table of a ZRM1 file: a count, the position of each string
// from the table's start, then the strings in index order. The first strings
// are held in memory; the rest are read on demand through the position array.
// Immutable after loading, so that a data base and its copies share it across
// threads: the one string read on demand last is kept by each reader in its own
// TOnDemand, never in the table.
class CType1StringTable {
public:
    // How many strings are held in memory.
    static constexpr uint32_t KLoadedStrings = 65536;

    // The string read on demand last by one reader of the table.
    struct TOnDemand {
        std::optional<uint32_t> index;
        String text;
    };

    // Loads the table of the range from the stream, whose position width the
    // positions have. Result::Corrupt for a count the table cannot hold and for
    // a string that reaches past the table's end.
    CType1StringTable(InputStream& stream, const Zrm1TableRange& range);

    // The number of strings in the table.
    uint32_t Count() const noexcept { return m_count; }
    // The number of strings held in memory.
    uint32_t LoadedCount() const noexcept { return uint32_t(m_starts.size() - 1); }
    // The string of an index, nothing for an index not below the count. A string
    // beyond the loaded ones is read through the stream, which is left where it
    // stood, and kept in onDemand, whose text the answer then views until its
    // next use. Result::Corrupt for a position outside the table.
    std::optional<Text> GetString(InputStream& stream, uint32_t index, TOnDemand& onDemand) const;

private:
    String ReadOnDemand(InputStream& stream, uint32_t index) const;

    Zrm1TableRange m_range;
    uint32_t m_count = 0;
    int32_t m_positionWidth = 4;
    // The loaded strings one after another; string i spans [m_starts[i], m_starts[i + 1]).
    std::u16string m_units;
    std::vector<size_t> m_starts;
};

} // namespace ZandrivelCore
