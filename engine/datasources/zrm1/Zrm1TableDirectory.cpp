/*
 * Reads the list of table ids and positions and works out the rest from it. The file stores only
 * where each table starts, so the ends can be filled in only after all entries are known. The
 * route-table kind is then chosen by testing which router tables are present.
 */
#include "datasources/zrm1/Zrm1TableDirectory.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ZandrivelCore {

namespace {

// The router tables in the order in which they name the route-table kind; the
// router data of table 12 is never one.
constexpr RouteTableKind KRouteTableOrder[] = {
    RouteTableKind::AStar,
    RouteTableKind::ContractionHierarchy,
    RouteTableKind::TurnExpanded,
    RouteTableKind::StandAloneContractionHierarchy,
    RouteTableKind::TurnExpandedContractionHierarchy,
    RouteTableKind::TiledContractionHierarchy,
    RouteTableKind::TiledTurnExpandedContractionHierarchy,
    RouteTableKind::CompactTurnExpanded,
};

RouteTableKind FirstRouteTable(const Zrm1TableDirectory& directory) {
    for (RouteTableKind kind : KRouteTableOrder) {
        // The cast relies on each RouteTableKind in the list having the number of its router
        // table's id.
        if (directory.Range(Zrm1TableId(kind)).Present())
            return kind;
    }
    return RouteTableKind::None;
}

// Sorts the starts and ends each table at the next one: starts 100 and 300 in a stream of 500
// bytes give 100 to 300 and 300 to 500. Of two tables with the same start, the one with the lower
// id becomes empty.
void CompleteRanges(std::map<uint16_t, Zrm1TableRange>& ranges, int64_t streamLength) {
    std::vector<std::pair<int64_t, uint16_t>> byStart;
    byStart.reserve(ranges.size());
    for (const auto& [id, range] : ranges) {
        // A start equal to the stream length passes and gives an empty table.
        if (range.start > streamLength)
            throw Result(Result::Corrupt);
        byStart.emplace_back(range.start, id);
    }
    // Ids break ties, so that tables sharing a start get their ends the same way every time.
    std::sort(byStart.begin(), byStart.end());
    for (size_t i = 0; i < byStart.size(); ++i)
        ranges[byStart[i].second].end = i + 1 < byStart.size() ? byStart[i + 1].first : streamLength;
}

} // namespace

Zrm1TableRange Zrm1TableDirectory::Range(Zrm1TableId id) const noexcept {
    auto found = ranges.find(uint16_t(id));
    return found == ranges.end() ? Zrm1TableRange() : found->second;
}

Zrm1TableDirectory ReadZrm1TableDirectory(InputStream& stream) {
    Zrm1TableDirectory directory;
    uint16_t count = stream.ReadUint16BigEndian();
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t id = stream.ReadUint16BigEndian();
        // The end stays 0 until CompleteRanges sets it.
        directory.ranges[id] = Zrm1TableRange{stream.ReadPosition(), 0};
    }
    CompleteRanges(directory.ranges, stream.Length());
    directory.routeTableKind = FirstRouteTable(directory);
    return directory;
}

} // namespace ZandrivelCore
