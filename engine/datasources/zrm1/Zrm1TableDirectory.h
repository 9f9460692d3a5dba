#pragma once

#include "mapdata/db/MapMetaData.h"

#include <cstdint>
#include <map>

namespace ZandrivelCore {

class InputStream;

// The ids of the tables of a ZRM1 file. Other ids may stand in a directory;
// they are kept and otherwise ignored.
enum class Zrm1TableId : uint16_t {
    MetaData = 0,
    Layers = 1,
    Projection = 4,
    Strings = 5,
    LayerLevels = 6,
    Palettes = 7,
    TextIndex = 8,
    AStarRouter = 10,
    ContractionHierarchyRouter = 11,
    // Data of the routers that is never taken as the route-table kind.
    RouterData = 12,
    TurnExpandedRouter = 13,
    StandAloneContractionHierarchyRouter = 14,
    TurnExpandedContractionHierarchyRouter = 15,
    TiledContractionHierarchyRouter = 16,
    TiledTurnExpandedContractionHierarchyRouter = 17,
    CompactTurnExpandedRouter = 18,
    SecondTextIndex = 19,
};

// Where one table lies: absolute file positions, the end exclusive.
struct Zrm1TableRange {
    int64_t start = 0;
    int64_t end = 0;

    // The table's length in bytes.
    int64_t Length() const noexcept { return end - start; }
    // A table at position 0 counts as absent.
    bool Present() const noexcept { return start != 0; }
    friend bool operator==(const Zrm1TableRange&, const Zrm1TableRange&) noexcept = default;
};

// The table directory of a ZRM1 file, never changed after reading.
struct Zrm1TableDirectory {
    // By table id; a map, so that look-ups while drawing and routing are logarithmic.
    std::map<uint16_t, Zrm1TableRange> ranges;
    // The first router table present, in the order of the enumeration.
    RouteTableKind routeTableKind = RouteTableKind::None;

    // The range of a table, {0, 0} when the directory has no entry for it.
    Zrm1TableRange Range(Zrm1TableId id) const noexcept;
};

// Reads the directory at the stream's position: a 16-bit count, then entries of
// a 16-bit id and a stored position (a later entry with an id replaces the
// earlier). Each table ends where the next one in the file starts, the last at
// the end of the stream. Result::Corrupt for a position past the end of the
// stream; the stream's own Result when the directory is cut short.
Zrm1TableDirectory ReadZrm1TableDirectory(InputStream& stream);

} // namespace ZandrivelCore
