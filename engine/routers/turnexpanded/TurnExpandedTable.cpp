#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"
#include "routers/internal/StoredTableReader.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "routing/profiles/ExtendedRoadType.h"

#include <algorithm>

namespace ZandrivelCore::TurnExpanded {

namespace {

// The fewest bytes each record of table 13 takes, so that a count can be
// checked against the bytes left before anything is reserved for it: a
// node's eight varints, a turn's two varints and byte, a road type's word,
// seven floats and flag byte, a text's length.
constexpr uint64_t KMinTurnNodeBytes = 8;
constexpr uint64_t KMinTurnBytes = 3;
constexpr uint64_t KMinStoredTypeBytes = 1 + 28 + 1;
constexpr uint64_t KMinTextBytes = 1;

} // namespace

bool CTurnExpandedRouter::ReadTable() {
    CMapDataBase& main = *m_dataBases.front();
    InputStream* stream = main.TableStream(RouteTableKind::TurnExpanded);
    if (!stream)
        return false;
    const TStoredTableReader table(*stream, main.TableRange(RouteTableKind::TurnExpanded));
    if (stream->ReadVarUint32() != 0)
        throw Result(Result::UnsupportedVersion);

    const uint64_t nodeCount = stream->ReadVarUint64();
    table.CheckCount(nodeCount, KMinTurnNodeBytes);
    m_nodes->reserve(size_t(nodeCount) + KSpareNodes);
    m_labels.reserve(size_t(nodeCount) + KSpareNodes);
    m_nodes->resize(size_t(nodeCount));
    m_labels.resize(size_t(nodeCount));
    uint32_t highestType = 0;
    bool anyNode = false;
    for (uint64_t i = 0; i < nodeCount; ++i) {
        CRoadNode& node = (*m_nodes)[size_t(i)];
        node.Id = uint32_t(i + 1);
        node.Start.x = stream->ReadVarInt32();
        node.Start.y = stream->ReadVarInt32();
        const Point2<double> degrees = main.MapUnitsToDegrees({double(node.Start.x), double(node.Start.y)});
        node.StartLongitude = float(degrees.x);
        node.StartLatitude = float(degrees.y);
        node.Length = stream->ReadVarUint32();
        node.RoadType = stream->ReadVarUint32();
        highestType = std::max(highestType, node.RoadType);
        anyNode = true;
        node.DataBase = &main;
        node.ObjectId = stream->ReadVarUint64();
        const uint32_t first = stream->ReadVarUint32();
        const uint32_t last = stream->ReadVarUint32();
        if (first > last)
            throw Result(Result::Corrupt);
        node.FirstPoint = float(first);
        node.LastPoint = float(last);
        const uint64_t turnCount = stream->ReadVarUint64();
        table.CheckCount(turnCount, KMinTurnBytes);
        for (uint64_t t = 0; t < turnCount; ++t) {
            TTurnArc turn;
            turn.Flags = stream->ReadVarUint32();
            turn.From = uint32_t(i);
            turn.To = stream->ReadVarUint32();
            // A turn into a node the table does not hold would be followed by
            // every search that reaches it.
            if (turn.To >= nodeCount)
                throw Result(Result::Corrupt);
            turn.TurnClass = stream->ReadRequiredByte();
            node.Turns.Append(uint32_t(m_turns.size()));
            m_turns.push_back(turn);
        }
    }

    const uint64_t typeCount = stream->ReadVarUint64();
    table.CheckCount(typeCount, KMinStoredTypeBytes);
    if (anyNode && highestType >= typeCount)
        throw Result(Result::Corrupt);
    const DataFormatVersion version = main.FormatVersion();
    auto types = std::make_shared<std::vector<Router::TExtendedRoadType>>();
    types->reserve(size_t(typeCount));
    for (uint64_t i = 0; i < typeCount; ++i)
        types->push_back(Router::TExtendedRoadType::Read(*stream, TableExtraValue::Absent,
                                                         TableVersion{version.major, version.minor}));
    m_roadTypes = std::move(types);

    // The texts are nobody's concern here, but a count must be followed by
    // its texts; a table may end before the count only when it has none.
    if (table.Remaining() == 0)
        return true;
    const uint32_t textCount = stream->ReadVarUint32();
    table.CheckCount(textCount, KMinTextBytes);
    for (uint32_t i = 0; i < textCount; ++i) {
        const uint32_t length = stream->ReadVarUint32();
        table.CheckCount(length, 1);
        stream->Skip(int64_t(length));
    }
    return true;
}

} // namespace ZandrivelCore::TurnExpanded
