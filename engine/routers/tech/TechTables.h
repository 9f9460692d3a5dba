#pragma once

#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/hierarchy/HierarchyTables.h"
#include "routing/router/MeetingNode.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace ZandrivelCore {

class InputStream;

namespace Router {

// Tables of a later version are not read.
inline constexpr uint32_t KTechLastVersion = 4;

// One stored profile of a turn-expanded hierarchy and the table position at
// which its record starts, from which its node, arc and road identifiers count.
struct TechProfileEntry {
    RouteProfile Profile{RouteProfileType::Car};
    int64_t Base = 0;
};

// One map's share of a turn-expanded hierarchy.
struct TechDataBaseEntry : HierarchyDataBaseEntry {
    // The node records carry the offsets of their stored search spaces.
    bool HasSearchSpaces = false;
    uint32_t Version = 0;
    // Maps of one joined set share it; 0 joins none.
    uint32_t Group = 0;
    std::vector<TechProfileEntry> Profiles;
};

// A node's stored upward search: node number, cost, seconds and metres.
using TechSearchSpaceEntry = MeetingNodeEntry;

// Reads the header and the profile records of the table at the entry's range
// into the entry. A map that gives crossing traffic no time of its own gets
// profiles whose cross-traffic time is their turn time.
// Result::UnsupportedVersion for a version above 4, Result::Corrupt for a
// header or record that runs past the table or a record chain that ends
// before the count, and the XML reader's code for a profile that does not read.
void ReadTechHeader(InputStream& stream, RouteTableKind table, TechDataBaseEntry& entry);

// The two node numbers of a road's "_p" text: the first in decimal, any one
// character, then the second; a missing or unreadable part is 0.
std::pair<uint64_t, uint64_t> ParseTechRoadNodes(std::string_view text) noexcept;

} // namespace Router
} // namespace ZandrivelCore
