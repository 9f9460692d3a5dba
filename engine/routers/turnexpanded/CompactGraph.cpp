#include "routers/turnexpanded/CompactGraph.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "routers/internal/StoredTableReader.h"

#include <algorithm>

namespace ZandrivelCore::TurnExpanded {

namespace {

// The header's first value is at least this; the second is 0.
constexpr uint32_t KCompactHeaderMinimum = 8;
// The fewest bytes of each record, so that a count can be checked against
// the bytes left before anything is sized for it: a node's two coordinates
// and turn count, a turn's two varints and class byte, a road type's word,
// reverse index, seven floats and flag byte.
constexpr uint64_t KMinCompactNodeBytes = 3;
constexpr uint64_t KMinCompactTurnBytes = 3;
constexpr uint64_t KMinCompactTypeBytes = 1 + 1 + 28 + 1;

// Reads one node record; counts its turns into the graph only when asked, so
// that one walker serves both passes.
class TCompactNodeWalker {
public:
    TCompactNodeWalker(const TStoredTableReader& table, InputStream& stream, uint64_t nodeCount)
        : m_table(table), m_stream(stream), m_nodeCount(nodeCount) {}

    // The node's turn count; its fields go to the graph when one is given.
    uint64_t Walk(uint64_t index, TCompactGraph* graph) {
        const int32_t x = m_stream.ReadVarInt32();
        const int32_t y = m_stream.ReadVarInt32();
        TRoadPiece piece;
        if (index % 2 == 0) {
            piece.Length = m_stream.ReadVarUint32();
            piece.RoadType = m_stream.ReadVarUint32();
            piece.ObjectId = m_tableStart + m_stream.ReadVarUint64();
        }
        const uint64_t turnCount = m_stream.ReadVarUint64();
        m_table.CheckCount(turnCount, KMinCompactTurnBytes);
        if (graph) {
            TCompactNode& node = graph->Nodes[size_t(index)];
            node.x = x;
            node.y = y;
            node.FirstTurn = uint32_t(graph->Turns.size());
            if (index % 2 == 0)
                graph->Pieces[size_t(index / 2)] = piece;
        }
        for (uint64_t t = 0; t < turnCount; ++t) {
            TCompactTurn turn;
            turn.Flags = m_stream.ReadVarUint32();
            const uint64_t to = m_stream.ReadVarUint64();
            if (to > 0xFFFFFFFF)
                throw Result(Result::FixedPointOverflow);
            // A turn into a node the table does not hold would be followed
            // by every search that reaches it.
            if (to >= m_nodeCount)
                throw Result(Result::Corrupt);
            turn.To = uint32_t(to);
            turn.TurnClass = m_stream.ReadRequiredByte();
            if (graph)
                graph->Turns.push_back(turn);
        }
        return turnCount;
    }

    void SetTableStart(uint64_t start) noexcept { m_tableStart = start; }

private:
    const TStoredTableReader& m_table;
    InputStream& m_stream;
    uint64_t m_nodeCount;
    uint64_t m_tableStart = 0;
};

} // namespace

uint32_t TCompactGraph::NodeRoadType(uint32_t node) const noexcept {
    const uint32_t type = Pieces[node / 2].RoadType;
    if (node % 2 == 0)
        return type;
    return type < RoadTypes->size() ? (*RoadTypes)[type].ExtraValue : type;
}

TCompactGraph ReadCompactGraph(InputStream& stream, const StoredTableRange& range, const CMapDataBase& dataBase) {
    const int64_t tableStart = stream.Position();
    const TStoredTableReader table(stream, range);
    const uint32_t headerLength = stream.ReadUint32BigEndian();
    if (headerLength < KCompactHeaderMinimum)
        throw Result(Result::UnknownDataFormat);
    if (stream.ReadUint32BigEndian() != 0)
        throw Result(Result::UnknownDataFormat);
    table.CheckCount(headerLength - 4, 1);
    stream.Skip(int64_t(headerLength) - 4);

    const uint64_t nodeCount = stream.ReadVarUint64();
    table.CheckCount(nodeCount, KMinCompactNodeBytes);
    TCompactGraph graph;
    graph.Nodes.resize(size_t(nodeCount) + 2);
    graph.Pieces.resize(size_t(nodeCount / 2) + 1);

    TCompactNodeWalker walker(table, stream, nodeCount);
    // Object ids wrap at 64 bits like the offsets that give them.
    walker.SetTableStart(uint64_t(tableStart));
    const int64_t nodesStart = stream.Position();
    uint64_t turnCount = 0;
    for (uint64_t i = 0; i < nodeCount; ++i)
        turnCount += walker.Walk(i, nullptr);
    graph.Turns.reserve(size_t(turnCount));
    stream.Seek(nodesStart);
    uint32_t highestType = 0;
    for (uint64_t i = 0; i < nodeCount; ++i) {
        walker.Walk(i, &graph);
        if (i % 2 == 0)
            highestType = std::max(highestType, graph.Pieces[size_t(i / 2)].RoadType);
    }
    graph.Nodes[size_t(nodeCount)].FirstTurn = uint32_t(graph.Turns.size());

    const uint64_t typeCount = stream.ReadVarUint64();
    table.CheckCount(typeCount, KMinCompactTypeBytes);
    if (nodeCount > 0 && highestType >= typeCount)
        throw Result(Result::Corrupt);
    const DataFormatVersion version = dataBase.FormatVersion();
    auto types = std::make_shared<std::vector<Router::TExtendedRoadType>>();
    types->reserve(size_t(typeCount));
    for (uint64_t i = 0; i < typeCount; ++i) {
        types->push_back(Router::TExtendedRoadType::Read(stream, TableExtraValue::Present,
                                                         TableVersion{version.major, version.minor}));
        if (types->back().ExtraValue >= typeCount)
            throw Result(Result::Corrupt);
    }
    graph.RoadTypes = std::move(types);

    for (uint64_t i = 0; i < nodeCount; ++i) {
        TCompactNode& node = graph.Nodes[size_t(i)];
        const Point2<double> degrees = dataBase.MapUnitsToDegrees({double(node.x), double(node.y)});
        node.Longitude = float(degrees.x);
        node.Latitude = float(degrees.y);
    }
    return graph;
}

} // namespace ZandrivelCore::TurnExpanded
