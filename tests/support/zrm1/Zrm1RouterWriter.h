#pragma once

#include "support/zrm1/Zrm1Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// The router tables of a map as far as a map data base reads them: chains of
// blocks, each with an offset of its router data and a route profile. Offsets
// count from each block's start, so the tables need no file positions.

// A contraction-hierarchy block: its header length (written as it comes out
// unless given), data offset, version and profile, then its router data.
struct Zrm1HierarchyBlock {
    uint32_t version = 2;
    std::string profileXml;
    Bytes data;
    // A header below 10 carries neither version nor profile.
    std::optional<uint32_t> header = std::nullopt;
    // Replaces the link to the next block.
    std::optional<uint64_t> next = std::nullopt;
};

// Table 11 or 14, or 16 when tiled (a leading offset to the first block).
Bytes Zrm1HierarchyTable(const std::vector<Zrm1HierarchyBlock>& blocks, size_t width, bool tiled = false);

// A turn-expanded contraction-hierarchy block.
struct Zrm1TurnExpandedBlock {
    std::string profileXml;
    Bytes data;
};

// Table 15, or 17 when tiled, of the version (below 3: a varint block count;
// 3 and 4: a header length and a 16-bit count).
Bytes Zrm1TurnExpandedTable(uint32_t version, const std::vector<Zrm1TurnExpandedBlock>& blocks, size_t width,
                            bool tiled = false);

// Table 18: its two leading values, the data offset and the data.
Bytes Zrm1CompactTable(uint32_t first, uint32_t second, uint32_t offset, const Bytes& data);

} // namespace ZandrivelCore::Testing
