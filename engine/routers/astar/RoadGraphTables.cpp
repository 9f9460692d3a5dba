/*
 * Loads a stored routing graph from the route tables of the first database. ReadTables drives it:
 * nodes, restriction lists and arcs come from the A* table, then traffic signals and road types
 * from table 12. Where table 12 is absent or ends early, signals or types are worked out from the
 * map itself. The stored types match arcs by reading order, so they are applied before the arcs
 * are sorted, and sorting in turn comes before AttachAll takes pointers to them. Counts and
 * indexes are checked as they are read, and bad indexes throw Corrupt.
 */
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/objects/MapObject.h"
#include "routers/astar/RoadGraph.h"
#include "routers/internal/StoredTableReader.h"

#include <algorithm>
#include <limits>

namespace ZandrivelCore::AStar {

namespace {

// Table 12 holds the road graph's signals and road types; it is no route data
// of its own, so RouteTableKind has no name for it.
constexpr RouteTableKind KRouterDataTable = RouteTableKind(12);

// The fewest bytes a stored item can take, by which every count is checked
// against what is left of its table before anything is allocated.
constexpr uint64_t KMinNodeBytes = 2;
constexpr uint64_t KMinListBytes = 1;
constexpr uint64_t KMinEntryBytes = 1;
// Six varints of a byte, two floats and the restriction-list varint.
constexpr uint64_t KMinArcBytes = 6 + 8 + 1;
// The word and reverse index of a byte each, seven floats and the flag byte.
constexpr uint64_t KMinRoadTypeBytes = 2 + 28 + 1;

int32_t StoredCoordinate(int32_t value, bool wholeUnits) {
    if (!wholeUnits)
        return value;
    // Multiplied in 64 bits so that the range test sees the true product: 67108863 gives
    // 2147483616 and fits, while 67108864 gives 2147483648 and is refused.
    const int64_t scaled = int64_t(value) * 32;
    if (scaled < std::numeric_limits<int32_t>::min() || scaled > std::numeric_limits<int32_t>::max())
        throw Result(Result::Corrupt);
    return int32_t(scaled);
}

// Whether the file's route words still carry the old meaning of bit 27.
bool HasLegacyAccessBits(const CMapDataBase& dataBase) {
    // Versions up to 6 and exactly 7.0 count as old, 7.1 does not, and files of another kind never
    // do.
    const DataFormatVersion version = dataBase.FormatVersion();
    return dataBase.FormatKind() == MapFileType::Zrm1 &&
           (version.major <= 6 || (version.major == 7 && version.minor == 0));
}

} // namespace

// Replaces whatever the graph held. RoadTypes is dropped as well, so it stays null until a
// complete type table has been read or the types have been derived.
void CGraph::ReadTables() {
    Nodes.clear();
    Arcs.clear();
    m_firstArc = {0};
    m_adjacent.clear();
    RestrictionLists.clear();
    RoadTypes.reset();
    Area = Rect();
    CMapDataBase& main = *DataBases.front();
    HasHeights = main.RouteDataHasGradients();

    std::optional<uint64_t> reservedArcs;
    // Looks ahead for the arc count only, so that Arcs can be reserved before the A* table is
    // read. ReadRouterDataTail passes over these same two numbers again.
    if (InputStream* data = main.TableStream(KRouterDataTable)) {
        data->ReadVarUint32();
        reservedArcs = data->ReadVarUint32();
    }
    ReadNodeAndArcTables(reservedArcs);

    std::vector<uint32_t> arcTypes;
    bool typesComplete = false;
    // Comes after the nodes and arcs, because the signals are node numbers and the types are
    // listed one per arc.
    if (main.TableStream(KRouterDataTable))
        typesComplete = ReadRouterDataTail(arcTypes);
    else
        MarkTrafficSignals();
    // arcTypes follows the order in which the arcs were read, so this has to happen before the
    // sort below breaks that order.
    if (typesComplete)
        for (size_t i = 0; i < Arcs.size(); ++i)
            Arcs[i].RoadType = arcTypes[i];

    std::sort(Arcs.begin(), Arcs.end(), [](const CArc& a, const CArc& b) { return a.ObjectId < b.ObjectId; });
    // Without stored types RoadType still holds a feature word, whose form depends on the file
    // version. The old road flags are converted first, as the access test below works on the
    // converted word.
    if (!typesComplete) {
        const DataFormatVersion version = main.FormatVersion();
        const bool legacyAccess = HasLegacyAccessBits(main);
        constexpr uint32_t KAccessBits =
            FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles | FeatureInfo::KNoMotorVehicles;
        for (CArc& arc : Arcs) {
            if (version.major < 8)
                arc.RoadType = FeatureInfo::FromLegacyRoadFlags(arc.RoadType).Word();
            // In an old file the pedestrian ban is kept only where cycles and motor vehicles are
            // banned too. A word with the pedestrian and cycle bans keeps just the cycle ban; one
            // with all three is left alone.
            if (legacyAccess && (arc.RoadType & KAccessBits) != KAccessBits)
                arc.RoadType &= ~FeatureInfo::KNoPedestrians;
        }
    }
    AttachAll();
    if (!typesComplete)
        DeriveRoadTypes();
    // Has to come last: it needs the adjacency and the road types, and its closing refresh carries
    // types derived after AttachAll into the adjacency entries.
    ProcessRestrictions();
}

// Reads the nodes, then the restriction lists, then each node's arcs. The order is that of the
// table, and the arcs are checked against the two counts before them. A database without the table
// gives InvalidArgument.
void CGraph::ReadNodeAndArcTables(std::optional<uint64_t> reservedArcs) {
    CMapDataBase& main = *DataBases.front();
    InputStream* stream = main.TableStream(RouteTableKind::AStar);
    if (!stream)
        throw Result(Result::InvalidArgument);
    TStoredTableReader table(*stream, main.TableRange(RouteTableKind::AStar));
    // The count serves only to reserve room. Arcs may still grow past it, as nothing points into
    // the vector yet.
    if (reservedArcs) {
        table.CheckCount(*reservedArcs, KMinArcBytes);
        Arcs.reserve(size_t(*reservedArcs));
    }
    const bool wholeUnits = main.LegacyPointFormat();

    const uint32_t nodeCount = stream->ReadVarUint32();
    table.CheckCount(nodeCount, KMinNodeBytes);
    // Sized once and not changed again, because the arcs read below point into it.
    Nodes.resize(nodeCount);
    for (CNode& node : Nodes) {
        const int32_t x = stream->ReadVarInt32();
        const int32_t y = stream->ReadVarInt32();
        node.Position = {StoredCoordinate(x, wholeUnits), StoredCoordinate(y, wholeUnits)};
        const Point2<double> degrees = main.MapUnitsToDegrees({double(node.Position.x), double(node.Position.y)});
        node.Longitude = float(degrees.x);
        node.Latitude = float(degrees.y);
    }

    const uint32_t listCount = stream->ReadVarUint32();
    table.CheckCount(listCount, KMinListBytes);
    RestrictionLists.resize(listCount);
    for (std::vector<uint32_t>& list : RestrictionLists) {
        const uint32_t entryCount = stream->ReadVarUint32();
        table.CheckCount(entryCount, KMinEntryBytes);
        list.resize(entryCount);
        for (uint32_t& entry : list)
            entry = stream->ReadVarUint32();
    }

    for (uint32_t i = 0; i < nodeCount; ++i) {
        // A count too large for a signed 32-bit number turns negative and is treated like zero.
        const auto arcCount = int32_t(stream->ReadVarUint32());
        if (arcCount <= 0)
            continue;
        table.CheckCount(uint32_t(arcCount), KMinArcBytes);
        for (int32_t a = 0; a < arcCount; ++a) {
            CArc arc;
            // All fields are read even for an arc that is then dropped, since the next one starts
            // right after them.
            const uint32_t end = stream->ReadVarUint32();
            arc.Length = stream->ReadVarUint32();
            arc.RoadType = stream->ReadVarUint32();
            arc.ObjectId = stream->ReadVarUint64();
            arc.FirstPoint = stream->ReadVarUint32();
            arc.PointCount = stream->ReadVarUint32();
            arc.StartBearing = stream->ReadFloatBigEndian();
            arc.EndBearing = stream->ReadFloatBigEndian();
            arc.RestrictionList = stream->ReadVarUint32();
            if (end >= nodeCount || arc.RestrictionList > listCount)
                throw Result(Result::Corrupt);
            // Every arc is listed under both its nodes; the entry under the
            // lower-numbered node makes it.
            if (end < i)
                continue;
            // For an arc between nodes 2 and 5, the listing under 2 is kept and the one under 5
            // skipped, so Start has the lower number. A loop has equal numbers and is kept.
            arc.Start = &Nodes[i];
            arc.End = &Nodes[end];
            arc.DataBase = &main;
            Arcs.push_back(arc);
        }
    }
}

// Returns false when the table ends after the signals, leaving arcTypes empty and RoadTypes unset.
// On true, arcTypes has one valid index per arc in reading order.
bool CGraph::ReadRouterDataTail(std::vector<uint32_t>& arcTypes) {
    CMapDataBase& main = *DataBases.front();
    InputStream& stream = *main.TableStream(KRouterDataTable);
    TStoredTableReader table(stream, main.TableRange(KRouterDataTable));
    stream.ReadVarUint32();
    stream.ReadVarUint32();
    const uint32_t signalCount = stream.ReadVarUint32();
    table.CheckCount(signalCount, 1);
    uint64_t node = 0;
    for (uint32_t i = 0; i < signalCount; ++i) {
        // Signals are stored as gaps from the node after the previous one: 3, 0, 4 means nodes 3,
        // 4 and 9. The 64-bit sum cannot wrap back into the valid range.
        node += stream.ReadVarUint32();
        if (node >= Nodes.size())
            throw Result(Result::Corrupt);
        Nodes[size_t(node)].Flags |= CNode::KTrafficSignals;
        ++node;
    }
    if (table.Remaining() == 0)
        return false;
    if (stream.ReadVarUint32() == 0)
        throw Result(Result::Corrupt);
    const uint64_t typeCount = stream.ReadVarUint64();
    table.CheckCount(typeCount, KMinRoadTypeBytes);
    const DataFormatVersion version = main.FormatVersion();
    auto types = std::make_shared<std::vector<Router::TExtendedRoadType>>();
    types->reserve(size_t(typeCount));
    for (uint64_t i = 0; i < typeCount; ++i) {
        types->push_back(Router::TExtendedRoadType::Read(stream, TableExtraValue::Present,
                                                         TableVersion{version.major, version.minor}));
        // Compared with the full count and not with the types read so far, since a type may refer
        // to one further on.
        if (types->back().ExtraValue >= typeCount)
            throw Result(Result::Corrupt);
    }
    table.CheckCount(Arcs.size(), 1);
    arcTypes.resize(Arcs.size());
    for (uint32_t& index : arcTypes) {
        index = stream.ReadVarUint32();
        if (index >= typeCount)
            throw Result(Result::Corrupt);
    }
    // Handed over only after every index has passed, so a failure on the way leaves RoadTypes
    // unset.
    RoadTypes = std::move(types);
    return true;
}

// Expects a feature word in each arc's RoadType and replaces it with an index, so it must run just
// once per load. An arc whose road cannot be loaded makes the whole graph Corrupt.
void CGraph::DeriveRoadTypes() {
    RoadTypeIndexMap typeMap;
    for (CArc& arc : Arcs) {
        const MapObjectPointer road = arc.LoadMapObject();
        if (!road)
            throw Result(Result::Corrupt);
        arc.RoadType = typeMap.IndexOf(*road, arc.RoadType);
    }
    RoadTypes = MakeExtendedRoadTypeVector(typeMap);
}

} // namespace ZandrivelCore::AStar
