#include "support/zrm1/Zrm1TechWriter.h"

#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "routing/junctions/JunctionInfo.h"
#include "support/RoutingMapSupport.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <algorithm>
#include <memory>
#include <tuple>

namespace ZandrivelCore::Testing {

namespace {

constexpr uint32_t KTechWriterClosed = 0xFFFFFFFF;
constexpr uint32_t KTechWriterOneWay = 1u << 11;

uint32_t TechWriterSum(uint64_t a, uint64_t b) { return uint32_t(std::min<uint64_t>(a + b, KTechWriterClosed)); }

// An arc of the contracted graph with its time and metres.
struct TTechArcMeasure {
    uint32_t cost = 0;
    uint32_t seconds = 0;
    uint32_t metres = 0;
};

struct TTechSpaceEntry {
    uint32_t node = 0;
    uint32_t cost = 0;
    uint32_t seconds = 0;
    uint32_t metres = 0;
};

// Between two ways to a node, the cheaper, then the quicker, then the
// shorter: a rule of the entries alone, so that how a space is computed does
// not decide which of two equally dear ways it keeps.
bool TechEntryBetter(const TTechSpaceEntry& a, const TTechSpaceEntry& b) {
    return std::tie(a.cost, a.seconds, a.metres) < std::tie(b.cost, b.seconds, b.metres);
}

// Merges a space shifted onto the one being built, both in node order,
// keeping the better entry where both hold a node.
void MergeTechSpace(std::vector<TTechSpaceEntry>& space, const std::vector<TTechSpaceEntry>& shifted,
                    std::vector<TTechSpaceEntry>& merged) {
    merged.clear();
    auto a = space.cbegin();
    auto b = shifted.cbegin();
    while (a != space.cend() || b != shifted.cend()) {
        if (b == shifted.cend() || (a != space.cend() && a->node < b->node)) {
            merged.push_back(*a++);
        } else if (a == space.cend() || b->node < a->node) {
            merged.push_back(*b++);
        } else {
            merged.push_back(TechEntryBetter(*b, *a) ? *b : *a);
            ++a;
            ++b;
        }
    }
    space.swap(merged);
}

// The upward search spaces of every node in one direction, appended to each
// node's block as a count and its entries in node order. Forward, the root's
// road counts whole and each road reached is added; backward, each road
// counts when it is left behind, the root's own too, so that a cell holds
// both end roads whole whichever road the two spaces meet at. Restricted and
// closed roads are not entered. Arcs listed upwards lead to higher ranks
// (arcs between restricted roads are never followed), so
// a node's space is its own entry merged with the spaces of the nodes its
// arcs reach, shifted by the arc: in falling rank every such space is ready.
// A space is dropped once the last node below that needs it is done.
void AppendTechSpaces(const Zrm1TechGraph& graph, const Zrm1ChHierarchy& h,
                      const std::vector<TTechArcMeasure>& measures, const std::vector<std::vector<size_t>>& upArcs,
                      bool forward, std::vector<Bytes>& blocks) {
    const size_t n = graph.nodes.size();
    const auto usable = [&](size_t i) {
        return graph.nodes[i].cost != KTechWriterClosed && !graph.nodes[i].restricted;
    };
    const auto above = [&](size_t arc) { return forward ? h.arcs[arc].nodeB : h.arcs[arc].nodeA; };
    std::vector<size_t> users(n, 0);
    for (size_t v = 0; v < n; ++v)
        if (graph.nodes[v].cost != KTechWriterClosed)
            for (size_t arc : upArcs[v])
                users[above(arc)] += above(arc) != v && usable(above(arc));
    std::vector<size_t> byRank(n);
    for (size_t v = 0; v < n; ++v)
        byRank[h.rank[v]] = v;
    std::vector<std::vector<TTechSpaceEntry>> spaces(n);
    std::vector<TTechSpaceEntry> shifted, merged;
    for (size_t r = n; r-- > 0;) {
        const size_t v = byRank[r];
        const Zrm1TechNode& node = graph.nodes[v];
        if (node.cost == KTechWriterClosed)
            continue;
        std::vector<TTechSpaceEntry>& space = spaces[v];
        space = {forward ? TTechSpaceEntry{uint32_t(v + 1), node.cost, node.seconds, node.metres}
                         : TTechSpaceEntry{uint32_t(v + 1), 0, 0, 0}};
        for (size_t arc : upArcs[v]) {
            const size_t u = above(arc);
            if (u == v || !usable(u))
                continue;
            const TTechArcMeasure& step = measures[arc];
            shifted.clear();
            for (const TTechSpaceEntry& entry : spaces[u]) {
                TTechSpaceEntry reached = entry;
                reached.cost = TechWriterSum(TechWriterSum(node.cost, step.cost), entry.cost);
                reached.seconds += node.seconds + step.seconds;
                reached.metres += node.metres + step.metres;
                if (reached.cost != KTechWriterClosed)
                    shifted.push_back(reached);
            }
            MergeTechSpace(space, shifted, merged);
            if (--users[u] == 0)
                std::vector<TTechSpaceEntry>().swap(spaces[u]);
        }
        Bytes& block = blocks[v];
        AppendVarint(block, space.size());
        for (const TTechSpaceEntry& entry : space)
            for (uint32_t value : {entry.node, entry.cost, entry.seconds, entry.metres})
                AppendVarint(block, value);
        if (users[v] == 0)
            std::vector<TTechSpaceEntry>().swap(space);
    }
}

// The contracted graph of a turn graph: each turn an arc from node to node
// priced with the cost of the road it enters, so that a shortcut's cost,
// less its target's, is what the table stores. A closed road is never
// entered, so the turns out of it are never taken either: as arcs of the
// graph they would only gather shortcuts from a node never contracted.
Zrm1ChHierarchy ContractTechGraph(const Zrm1TechGraph& graph, const Zrm1ChOrder& order) {
    Zrm1ChGraph contracted;
    contracted.nodes.assign(graph.nodes.size(), Zrm1Point{0, 0});
    std::vector<uint32_t> costs;
    for (const Zrm1TechTurn& turn : graph.turns) {
        Zrm1ChRoad road;
        road.nodeA = turn.from;
        road.nodeB = turn.to;
        road.length = uint32_t(costs.size());
        road.featureInfo = 1 | KTechWriterOneWay;
        const bool fromClosed = graph.nodes[turn.from].cost == KTechWriterClosed;
        costs.push_back(fromClosed ? KTechWriterClosed : TechWriterSum(turn.cost, graph.nodes[turn.to].cost));
        contracted.roads.push_back(std::move(road));
    }
    // Restricted roads go below all others without shortcuts: a shortcut
    // through one would pass a restricted road that no query released.
    // Ranked at the top instead, they gathered shortcuts from every road
    // around them and made the top of the hierarchy dense.
    std::vector<bool> apart(graph.nodes.size(), false);
    for (size_t i = 0; i < graph.nodes.size(); ++i)
        apart[i] = graph.nodes[i].restricted;
    return ContractZrm1Graph(
        contracted, [&costs](uint32_t, uint32_t index) { return costs.at(index); }, order, apart);
}

// Each arc's cost, time and metres: a turn's own, a shortcut's its halves'
// with the road between. A shortcut may refer to arcs made after it (the
// contractor puts a cheaper one in place of a dearer), so halves are
// measured first, on an explicit stack.
std::vector<TTechArcMeasure> TechArcMeasures(const Zrm1TechGraph& graph, const Zrm1ChHierarchy& h) {
    std::vector<TTechArcMeasure> measures(h.arcs.size());
    std::vector<uint8_t> done(h.arcs.size(), 0);
    std::vector<size_t> stack;
    for (size_t i = 0; i < h.arcs.size(); ++i) {
        stack.push_back(i);
        while (!stack.empty()) {
            const size_t a = stack.back();
            const Zrm1ChArc& arc = h.arcs[a];
            if (done[a]) {
                stack.pop_back();
            } else if (!arc.shortcut) {
                measures[a] = {graph.turns[a].cost, graph.turns[a].seconds, 0};
                done[a] = 1;
            } else if (!done[arc.first]) {
                stack.push_back(arc.first);
            } else if (!done[arc.second]) {
                stack.push_back(arc.second);
            } else {
                const TTechArcMeasure& first = measures[arc.first];
                const TTechArcMeasure& second = measures[arc.second];
                const Zrm1TechNode& middle = graph.nodes[h.arcs[arc.first].nodeB];
                measures[a] = {TechWriterSum(TechWriterSum(first.cost, middle.cost), second.cost),
                               first.seconds + middle.seconds + second.seconds,
                               first.metres + middle.metres + second.metres};
                done[a] = 1;
            }
        }
    }
    return measures;
}

struct TTechProfileLayout {
    Bytes head;
    std::vector<uint64_t> nodeOffsets;
    std::vector<uint64_t> arcOffsets;
    std::vector<uint64_t> spaceOffsets;
    std::vector<Bytes> spaces;
    std::vector<std::vector<size_t>> outArcs;
    std::vector<std::vector<size_t>> inArcs;
    std::vector<TTechArcMeasure> measures;
    uint64_t treeOffset = 0;
};

} // namespace

Zrm1TechTable EncodeZrm1TechTable(const Zrm1TechTableSpec& spec) {
    const bool tiled = spec.table == KZrm1TiledTechTable;
    const size_t width = spec.width;
    const size_t refWidth = tiled ? width + 2 : width;
    const uint64_t high = tiled ? uint64_t(spec.mapNumber) << (8 * width) : 0;
    const bool spaces = spec.searchSpaces && spec.version >= 3;
    Zrm1TechTable out;
    Bytes& bytes = out.bytes;
    AppendVarint(bytes, spec.version);
    if (spec.version < 3) {
        AppendVarint(bytes, spec.profiles.size());
    } else {
        AppendBigEndian(bytes, 8 + spec.headerPadding, 4);
        AppendBigEndian(bytes, spec.profiles.size(), 2);
        AppendBigEndian(bytes, spaces ? 1 : 0, 2);
        bytes.insert(bytes.end(), spec.headerPadding, 0xEE);
    }
    if (tiled) {
        AppendBigEndian(bytes, 12, 4);
        AppendBigEndian(bytes, spec.group, 4);
        AppendBigEndian(bytes, spec.mapNumber, 2);
        AppendBigEndian(bytes, 0x0101, 2);
    }
    for (size_t p = 0; p < spec.profiles.size(); ++p) {
        const Zrm1TechProfileSpec& profile = spec.profiles[p];
        const Zrm1TechGraph& graph = profile.graph;
        const Zrm1ChHierarchy h = ContractTechGraph(graph, profile.order);
        const size_t n = graph.nodes.size();
        TTechProfileLayout layout;
        AppendShortString(layout.head, profile.profileXml);
        layout.outArcs.resize(n);
        layout.inArcs.resize(n);
        layout.measures = TechArcMeasures(graph, h);
        for (size_t i = 0; i < h.arcs.size(); ++i) {
            const Zrm1ChArc& arc = h.arcs[i];
            // Arcs between two restricted roads are listed at both ends, so
            // that searches and the walk that releases restricted areas move
            // freely among them.
            if (h.arcs[i].cost == KTechWriterClosed)
                continue;
            if (graph.nodes[arc.nodeA].restricted && graph.nodes[arc.nodeB].restricted) {
                layout.outArcs[arc.nodeA].push_back(i);
                layout.inArcs[arc.nodeB].push_back(i);
                continue;
            }
            // Out arcs go up, in arcs come from above.
            if (h.rank[arc.nodeA] < h.rank[arc.nodeB])
                layout.outArcs[arc.nodeA].push_back(i);
            else
                layout.inArcs[arc.nodeB].push_back(i);
        }
        uint64_t at = 2 * width + layout.head.size();
        for (size_t i = 0; i < n; ++i) {
            layout.nodeOffsets.push_back(at);
            at += width + VarintSize(graph.nodes[i].cost) + 1 + VarintSize(layout.outArcs[i].size()) +
                  layout.outArcs[i].size() * refWidth + VarintSize(layout.inArcs[i].size()) +
                  layout.inArcs[i].size() * refWidth;
            if (spaces && graph.nodes[i].cost != KTechWriterClosed)
                at += width;
        }
        for (size_t i = 0; i < h.arcs.size(); ++i) {
            layout.arcOffsets.push_back(at);
            at += 2 * refWidth + VarintSize(layout.measures[i].cost) + 1 + (h.arcs[i].shortcut ? 2 * refWidth : 0);
        }
        layout.spaceOffsets.assign(n, 0);
        layout.spaces.resize(n);
        if (spaces) {
            AppendTechSpaces(graph, h, layout.measures, layout.outArcs, true, layout.spaces);
            AppendTechSpaces(graph, h, layout.measures, layout.inArcs, false, layout.spaces);
            for (size_t i = 0; i < n; ++i) {
                if (graph.nodes[i].cost == KTechWriterClosed)
                    continue;
                layout.spaceOffsets[i] = at;
                at += layout.spaces[i].size();
            }
        }
        layout.treeOffset = at;
        const auto nodeId = [&](size_t i) { return high | layout.nodeOffsets[i]; };
        const auto arcId = [&](size_t i) { return high | layout.arcOffsets[i]; };

        // The road layer: one object per road, naming its two nodes.
        std::vector<uint64_t> first(graph.roads.size(), 0), second(graph.roads.size(), 0);
        for (size_t i = 0; i < n; ++i)
            (graph.nodes[i].reversed ? second : first)[graph.nodes[i].road] = layout.nodeOffsets[i];
        std::vector<bool> open(graph.roads.size(), spec.closedRoads == Zrm1TechClosedRoads::InLayer);
        for (const Zrm1TechNode& node : graph.nodes)
            open[node.road] = open[node.road] || node.cost != KTechWriterClosed;
        std::vector<Zrm1TreeObject> objects;
        std::vector<size_t> layerRoads;
        for (size_t r = 0; r < graph.roads.size(); ++r) {
            const Zrm1TechRoad& road = graph.roads[r];
            if (!open[r] && !road.nodeText)
                continue;
            layerRoads.push_back(r);
            Zrm1ObjectSpec object = Zrm1ObjectSpec::Shape(1, road.points);
            object.featureInfo = road.featureInfo;
            std::string attributes;
            const std::string text =
                road.nodeText ? *road.nodeText : std::to_string(first[r]) + "," + std::to_string(second[r]);
            if (!text.empty())
                attributes += std::string("\0_p=", 4) + text;
            for (const std::string& attribute : road.attributes)
                attributes += std::string(1, '\0') + attribute;
            object.attributes = attributes;
            objects.push_back({Zrm1ReadBox(object), EncodeZrm1Object(object)});
        }
        const Zrm1EncodedTree tree =
            EncodeZrm1Tree(BuildZrm1Tree(objects, spec.extent, {true, 12, 1}), layout.treeOffset, width);
        std::vector<uint64_t> objectOffset(graph.roads.size(), 0);
        for (size_t j = 0; j < tree.records.size(); ++j)
            objectOffset[layerRoads[tree.tags[j]]] = layout.treeOffset + tree.records[j];

        const size_t base = bytes.size();
        AppendBigEndian(bytes, layout.treeOffset, width);
        const bool last = p + 1 == spec.profiles.size();
        AppendBigEndian(bytes, last ? 0 : layout.treeOffset + tree.bytes.size(), width);
        bytes.insert(bytes.end(), layout.head.begin(), layout.head.end());
        for (size_t i = 0; i < n; ++i) {
            const Zrm1TechNode& node = graph.nodes[i];
            AppendBigEndian(bytes, objectOffset[node.road], width);
            AppendVarint(bytes, node.cost);
            bytes.push_back(uint8_t((node.restricted ? 1 : 0) | (node.reversed ? 2 : 0)));
            for (const auto* arcs : {&layout.outArcs[i], &layout.inArcs[i]}) {
                AppendVarint(bytes, arcs->size());
                for (size_t arc : *arcs)
                    AppendBigEndian(bytes, arcId(arc), refWidth);
            }
            if (spaces && node.cost != KTechWriterClosed)
                AppendBigEndian(bytes, layout.spaceOffsets[i], width);
        }
        for (size_t i = 0; i < h.arcs.size(); ++i) {
            const Zrm1ChArc& arc = h.arcs[i];
            AppendBigEndian(bytes, nodeId(arc.nodeA), refWidth);
            AppendBigEndian(bytes, nodeId(arc.nodeB), refWidth);
            AppendVarint(bytes, layout.measures[i].cost);
            bytes.push_back(arc.shortcut ? 1 : 0);
            if (arc.shortcut) {
                AppendBigEndian(bytes, arcId(arc.first), refWidth);
                AppendBigEndian(bytes, arcId(arc.second), refWidth);
            }
        }
        for (const Bytes& block : layout.spaces)
            bytes.insert(bytes.end(), block.begin(), block.end());
        bytes.insert(bytes.end(), tree.bytes.begin(), tree.bytes.end());
        out.bases.push_back(base);
        std::vector<uint64_t> nodes, arcs;
        for (size_t i = 0; i < n; ++i)
            nodes.push_back(nodeId(i));
        for (size_t i = 0; i < h.arcs.size(); ++i)
            arcs.push_back(arcId(i));
        out.nodeIds.push_back(std::move(nodes));
        out.arcIds.push_back(std::move(arcs));
        out.hierarchies.push_back(h);
    }
    return out;
}

Zrm1TechGraph Zrm1TechGraphOfRouter(const TurnExpanded::CTurnExpandedRouter& router) {
    const std::vector<TurnExpanded::CRoadNode>& nodes = router.Nodes();
    const std::vector<Router::TExtendedRoadType>& types = *router.RoadTypes();
    Zrm1TechGraph graph;
    for (size_t k = 0; 2 * k + 1 < nodes.size(); ++k) {
        const TurnExpanded::CRoadNode& forward = nodes[2 * k];
        if (forward.Id == 0)
            break;
        const Contour path = router.NodeContour(forward);
        Zrm1TechRoad road;
        for (const OutlinePoint& point : path.Points())
            road.points.push_back({point.x, point.y});
        // The direction whose type is the road's own word.
        road.featureInfo = types.at(forward.RoadType).FeatureInfo;
        for (size_t side = 0; side < 2; ++side) {
            const TurnExpanded::CRoadNode& node = nodes[2 * k + side];
            Zrm1TechNode out;
            out.road = k;
            out.reversed = side == 1;
            out.cost = node.Cost;
            out.restricted = node.Restricted != 0;
            out.seconds = node.Time == INT32_MAX ? 0 : uint32_t(std::max(node.Time, 0));
            out.metres = node.Length;
            graph.nodes.push_back(out);
        }
        // The first node runs along the road's points.
        if (!path.Points().empty() && Point(path.Points().front()) != forward.Start)
            std::swap(graph.nodes[2 * k].reversed, graph.nodes[2 * k + 1].reversed);
        graph.roads.push_back(std::move(road));
    }
    for (const TurnExpanded::TTurnArc& turn : router.Turns()) {
        if (turn.From >= graph.nodes.size() || turn.To >= graph.nodes.size())
            continue;
        const TTurnCostAndTime priced = TurnCostAndTime(turn.TurnClass, router.Compiled());
        if (priced.cost == KForbiddenTurn)
            continue;
        graph.turns.push_back({turn.From, turn.To, priced.cost, uint32_t(priced.seconds)});
    }
    return graph;
}

Zrm1TechMap WriteZrm1WithTech(Zrm1Spec spec, const std::vector<std::string>& profileXml,
                              const Zrm1TechMapOptions& options) {
    // The table comes last, so its contents move no record: the roads of a
    // first file without it have the final positions as ids.
    // The stand-in is an empty table of the same version 4 header.
    Bytes empty;
    AppendVarint(empty, 4);
    AppendBigEndian(empty, 8, 4);
    AppendBigEndian(empty, 0, 4);
    spec.extraTables.emplace_back(KZrm1TechTable, empty);
    Zrm1TechMap map;
    map.file = WriteZrm1(spec);
    spec.extraTables.pop_back();
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(OpenZrm1(map.file.bytes));
    TurnExpanded::CTurnExpandedRouter router(Testing::MapOverDataBases(mapData), mapData, nullptr,
                                             TurnExpanded::StoredTable::Ignore, {});
    Zrm1TechTableSpec table;
    table.width = spec.positionWidth;
    table.extent = spec.extent;
    table.version = options.version;
    table.searchSpaces = options.searchSpaces;
    table.closedRoads = Zrm1TechClosedRoads::LeftOut;
    for (const std::string& xml : profileXml) {
        MemoryInputStream stream(xml.data(), xml.size());
        router.Profile() = ReadRouteProfile(stream);
        router.CompileProfile();
        router.RefreshCosts();
        Zrm1TechProfileSpec entry;
        entry.profileXml = xml;
        entry.graph = Zrm1TechGraphOfRouter(router);
        entry.order = options.order;
        map.graphs.push_back(entry.graph);
        table.profiles.push_back(std::move(entry));
    }
    map.table = EncodeZrm1TechTable(table);
    spec.extraTables.emplace_back(KZrm1TechTable, map.table.bytes);
    map.file = WriteZrm1(spec);
    return map;
}

} // namespace ZandrivelCore::Testing
