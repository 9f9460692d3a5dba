#pragma once

#include "foundation/core/Result.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/RouteProfile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZandrivelCore {

class InputStream;

namespace Router {

// One stored profile of a contraction-hierarchy table: the profile as parsed,
// its restriction lists and the table position at which its record starts,
// from which its node and arc identifiers count.
struct ChProfileEntry {
    RouteProfile Profile{RouteProfileType::Car};
    std::vector<std::vector<int32_t>> RestrictionLists;
    int64_t Base = 0;
};

// One map's share of a stored hierarchy, of either kind.
struct HierarchyDataBaseEntry {
    CMapDataBase* DataBase = nullptr;
    InputStream* Stream = nullptr;
    // Where the table lies in the stream; records must end inside it.
    StoredTableRange Table;
    // The high part of the identifiers of a tiled table; 0 otherwise.
    uint16_t MapNumber = 0;
    // Kept from the tiled header; nothing reads them.
    uint8_t HeaderBytes[2] = {1, 1};
};

// One map's share of a contraction hierarchy.
struct ChDataBaseEntry : HierarchyDataBaseEntry {
    std::vector<ChProfileEntry> Profiles;
};

// The header of a tiled table (16).
struct ChTiledHeader {
    // Maps of one joined set share it; 0 joins none.
    uint32_t Group = 0;
    uint16_t MapNumber = 0;
    uint8_t HeaderBytes[2] = {0, 0};
    // Where the first profile record starts.
    int64_t FirstRecord = 0;
};

// Reads the header at the start of a tiled table; Result::Corrupt when it
// does not fit in the table.
ChTiledHeader ReadChTiledHeader(InputStream& stream, const StoredTableRange& table);

// Reads the chain of profile records from the first one: a header below 10
// bytes ends it unread, versions 0 and 1 end it after themselves, later ones
// link to the next. Result::UnknownDataFormat for a version above 3,
// Result::Corrupt for a record or list running past the table.
std::vector<ChProfileEntry> ReadChProfileRecords(InputStream& stream, int64_t first, const StoredTableRange& table);

// The profile of the record at the base, read again as a router for it needs
// it; the same errors as ReadChProfileRecords.
RouteProfile ReadChRecordProfile(InputStream& stream, int64_t base, const StoredTableRange& table);

// Throws Result::Corrupt unless count items of at least the size fit between
// the stream's position and the table's end.
void ExpectChRoom(InputStream& stream, const StoredTableRange& table, uint64_t count, uint64_t itemSize);

// A node or arc identifier of a stored hierarchy: a plain table position
// when bitCount is 0, else a big-endian number of 48 or 56 bits.
uint64_t ReadHierarchyReference(InputStream& stream, uint32_t bitCount);

// The map's record of the stored profile of the index; Result::Corrupt when
// the map has fewer profiles, as joined maps whose lists differ cannot
// resolve it.
template <typename TEntry>
const auto& HierarchyProfileEntry(const TEntry& entry, size_t index) {
    if (index >= entry.Profiles.size())
        throw Result(Result::Corrupt);
    return entry.Profiles[index];
}

} // namespace Router
} // namespace ZandrivelCore
