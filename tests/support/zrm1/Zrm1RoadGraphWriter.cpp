/*
 * Turns a road graph into the byte contents of router tables 10 and 12, and builds a map file that
 * carries them. The encoder walks the nodes in index order, writing every arc under the nodes that
 * list it while collecting one road type per arc for the second table. That shared order is what
 * ties the two tables together, since table 12 names no arcs. The map writer runs in two passes:
 * it writes the map with empty router tables, builds the graph from the reopened result, then
 * writes the map again with the encoded tables.
 */
#include "support/zrm1/Zrm1RoadGraphWriter.h"

#include "routers/astar/ArcBearings.h"
#include "routers/astar/RoadGraph.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <bit>
#include <memory>
#include <stdexcept>

namespace ZandrivelCore::Testing {

namespace {

void AppendFloat(Bytes& bytes, float value) { AppendBigEndian(bytes, std::bit_cast<uint32_t>(value), 4); }

// The division is exact, so negative values need no rounding rule: -64 gives -2, while 70 leaves a
// remainder of 6 and throws.
int32_t StoredCoordinate(int32_t value, bool wholeUnits) {
    if (!wholeUnits)
        return value;
    if (value % 32 != 0)
        throw std::invalid_argument("a node between whole projected units");
    return value / 32;
}

// One type as TExtendedRoadType::Read takes it for the version.
void AppendRoadType(Bytes& bytes, const Router::TExtendedRoadType& type, const Zrm1RoadGraphOptions& options) {
    if (options.major < 8)
        throw std::invalid_argument("road flags of versions before 8 are not written");
    AppendVarint(bytes, type.FeatureInfo);
    AppendVarint(bytes, type.ExtraValue);
    for (float limit : {type.MaxWeight, type.MaxAxleLoad, type.MaxDoubleAxleLoad, type.MaxTripleAxleLoad,
                        type.MaxHeight, type.MaxWidth, type.MaxLength})
        AppendFloat(bytes, limit);
    // From 8.4 on, the custom type's low six bits sit above the two flags: type 5 with both flags
    // set gives 1 + 2 + 20 = 23. Earlier 8.x versions store the first flag alone.
    if (options.major > 8 || options.minor >= 4)
        bytes.push_back(uint8_t((type.NoHazMat ? 1 : 0) | (type.HasCustomType ? 2 : 0) | (type.CustomType & 63) << 2));
    else
        bytes.push_back(type.NoHazMat ? 1 : 0);
}

} // namespace

// The graph's RoadTypes must be set, as it is dereferenced even when no road types are written. A
// road type index outside that list throws std::out_of_range.
Zrm1RoadGraphTables EncodeZrm1RoadGraph(const AStar::CGraph& graph, const Zrm1RoadGraphOptions& options) {
    const std::vector<Router::TExtendedRoadType>& types = *graph.RoadTypes;
    // Pointer subtraction gives the index, so arcs must point at elements of this graph's own
    // Nodes.
    auto indexOf = [&](const AStar::CNode* node) { return uint32_t(node - graph.Nodes.data()); };
    auto position = [&](uint64_t id) { return options.objectPosition ? options.objectPosition(id) : id; };

    Zrm1RoadGraphTables tables;
    Bytes& nodes = tables.nodesAndArcs;
    AppendVarint(nodes, graph.Nodes.size());
    for (const AStar::CNode& node : graph.Nodes) {
        AppendZigzag(nodes, StoredCoordinate(node.Position.x, options.wholeUnits));
        AppendZigzag(nodes, StoredCoordinate(node.Position.y, options.wholeUnits));
    }
    AppendVarint(nodes, graph.RestrictionLists.size());
    for (const std::vector<uint32_t>& list : graph.RestrictionLists) {
        AppendVarint(nodes, list.size());
        for (uint32_t entry : list)
            AppendVarint(nodes, entry);
    }
    // Readers make each arc from its entry under its lower-numbered node,
    // running from there: an arc the other way round is stored reversed.
    std::vector<uint32_t> arcTypes;
    for (const AStar::CNode& node : graph.Nodes) {
        const uint32_t here = indexOf(&node);
        const AStar::TArcSpan arcs = graph.ArcsOf(node);
        AppendVarint(nodes, arcs.Size());
        for (size_t a = 0; a < arcs.Size(); ++a) {
            const AStar::CArc& arc = *arcs[a];
            const uint32_t start = indexOf(arc.Start);
            const uint32_t end = indexOf(arc.End);
            const bool reversed = start > end;
            // A reversed arc takes the type that its own type names in ExtraValue, so an arc from
            // 7 to 2 is stored as running from 2 to 7 with that type.
            const uint32_t type = reversed ? types.at(arc.RoadType).ExtraValue : arc.RoadType;
            // The opposite node: the arc between 2 and 7 stores 7 under node 2 and 2 under node 7.
            AppendVarint(nodes, start == here ? end : start);
            AppendVarint(nodes, arc.Length);
            AppendVarint(nodes, types.at(type).FeatureInfo);
            AppendVarint(nodes, position(arc.ObjectId));
            AppendVarint(nodes, arc.FirstPoint);
            AppendVarint(nodes, arc.PointCount);
            // Reversing swaps the two ends, so each bearing comes from the other end and is
            // turned.
            AppendFloat(nodes, reversed ? AStar::TurnedBearing(arc.EndBearing) : arc.StartBearing);
            AppendFloat(nodes, reversed ? AStar::TurnedBearing(arc.StartBearing) : arc.EndBearing);
            AppendVarint(nodes, arc.RestrictionList);
            // Taken under the lower-numbered node only, or an arc listed under two different nodes
            // would add its type twice and shift those after it.
            if (std::min(start, end) == here)
                arcTypes.push_back(type);
        }
    }

    Bytes& data = tables.routerData;
    AppendVarint(data, 0);
    AppendVarint(data, arcTypes.size());
    std::vector<uint32_t> signals;
    for (const AStar::CNode& node : graph.Nodes)
        if (node.Flags & AStar::CNode::KTrafficSignals)
            signals.push_back(indexOf(&node));
    AppendVarint(data, signals.size());
    // Signals are stored as the count of nodes skipped since the last one: 3, 4, 9 become 3, 0, 4.
    // Index order keeps the differences from going below zero.
    uint32_t next = 0;
    for (uint32_t signal : signals) {
        AppendVarint(data, signal - next);
        next = signal + 1;
    }
    if (!options.withRoadTypes)
        return tables;
    AppendVarint(data, 1);
    AppendVarint(data, types.size());
    for (const Router::TExtendedRoadType& type : types)
        AppendRoadType(data, type, options);
    for (uint32_t type : arcTypes)
        AppendVarint(data, type);
    return tables;
}

// The spec is taken by value, so the caller's copy keeps its own table list. With road types, a
// version before 8 throws once there is a type to write.
Zrm1File WriteZrm1WithRoadGraph(Zrm1Spec spec, bool withRoadTypes) {
    constexpr uint16_t KNodesAndArcs = 10;
    constexpr uint16_t KRouterData = 12;
    // The router tables come last, so their contents move no record: the
    // roads of a first file without them have the final positions as ids.
    spec.extraTables.emplace_back(KNodesAndArcs, Bytes());
    spec.extraTables.emplace_back(KRouterData, Bytes());
    const Zrm1File first = WriteZrm1(spec);
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(OpenZrm1(first.bytes));
    // Readers process the restrictions they read, so the tables hold them as
    // the roads give them.
    AStar::CGraph graph;
    graph.MapData = mapData;
    graph.DataBases = {mapData->front().get()};
    graph.BuildFromRoads(mapData->front()->Extent(), nullptr);
    // objectPosition stays empty because the ids are already file positions.
    Zrm1RoadGraphOptions options;
    options.major = spec.major;
    options.minor = spec.minor;
    options.wholeUnits = spec.pointFormat == 2;
    options.withRoadTypes = withRoadTypes;
    const Zrm1RoadGraphTables tables = EncodeZrm1RoadGraph(graph, options);
    // The two empty placeholders are the last entries, so removing two leaves the caller's extra
    // tables in place and the filled ones take the same slots.
    spec.extraTables.pop_back();
    spec.extraTables.pop_back();
    spec.extraTables.emplace_back(KNodesAndArcs, tables.nodesAndArcs);
    spec.extraTables.emplace_back(KRouterData, tables.routerData);
    return WriteZrm1(spec);
}

} // namespace ZandrivelCore::Testing
