#pragma once

#include "mapdata/db/MapDataBase.h"
#include "routing/profiles/ExtendedRoadType.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class InputStream;

namespace TurnExpanded {

// One direction of a road piece in the compact graph.
struct TCompactNode {
    // Map units: where travel along the node ends.
    int32_t x = 0;
    int32_t y = 0;
    float Longitude = 0;
    float Latitude = 0;
    // The node's turns run from here to the next node's first turn.
    uint32_t FirstTurn = 0;
};

// A road piece: a whole object of the "_route" layer, travelled both ways by
// nodes 2k and 2k + 1.
struct TRoadPiece {
    uint64_t ObjectId = 0;
    // Metres.
    uint32_t Length = 0;
    // Index into the road types: the type of travel along the object's points.
    uint32_t RoadType = 0;
};

struct TCompactTurn {
    uint32_t To = 0;
    uint32_t Flags = 0;
    uint8_t TurnClass = 0;
};

// The turn-expanded graph as map table 18 stores it, read once and never
// changed: route points join it through connectors of each search's own.
struct TCompactGraph {
    // N graph nodes, then node N holding the total turn count as its first
    // turn, then a spare zero node.
    std::vector<TCompactNode> Nodes;
    // N / 2 + 1 records, in object-id order.
    std::vector<TRoadPiece> Pieces;
    std::vector<TCompactTurn> Turns;
    std::shared_ptr<const std::vector<Router::TExtendedRoadType>> RoadTypes;

    // N, the number of graph nodes.
    uint32_t NodeCount() const noexcept { return Nodes.size() >= 2 ? uint32_t(Nodes.size() - 2) : 0; }
    // The turns of a graph node as indices [first, end).
    uint32_t TurnsBegin(uint32_t node) const noexcept { return Nodes[node].FirstTurn; }
    uint32_t TurnsEnd(uint32_t node) const noexcept { return Nodes[node + 1].FirstTurn; }
    // The road type of a node: the piece's for even nodes, its reverse for odd ones.
    uint32_t NodeRoadType(uint32_t node) const noexcept;
};

// Reads map table 18 from the stream, positioned at the table's first byte,
// whose end the range gives; longitudes and latitudes through the data base.
// Result::UnknownDataFormat for a header of another form, Result::Corrupt for
// a count larger than the bytes left or a turn target or road type outside its
// table, Result::FixedPointOverflow for a turn target beyond 32 bits; broken
// integers fail as the stream reports them.
TCompactGraph ReadCompactGraph(InputStream& stream, const StoredTableRange& range, const CMapDataBase& dataBase);

} // namespace TurnExpanded
} // namespace ZandrivelCore
