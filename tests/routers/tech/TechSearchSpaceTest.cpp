// The search spaces the writer stores against an upward Dijkstra search of
// the test's own over the node and arc records the router reads: the same
// nodes with the same costs, times and metres.

#include "routers/tech/TechRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/TechTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <queue>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using namespace Testing;
using Router::CTECHRouterForProfile;
using Router::TechLookup;
using Router::TechSearchSpaceEntry;

// Each arc's time and metres: a turn's own, a shortcut's its halves' with the
// road between.
std::vector<std::pair<uint32_t, uint32_t>> SpaceTestArcMeasures(const Zrm1TechGraph& graph, const Zrm1ChHierarchy& h) {
    // Indexed by arc position. A plain arc at position a is turn a of the graph, so the hierarchy
    // must list its arcs in the order of the turns.
    std::vector<std::pair<uint32_t, uint32_t>> measures(h.arcs.size());
    // Marks finished arcs, so a half shared by several shortcuts is unpacked once and not again
    // for each of them.
    std::vector<bool> done(h.arcs.size(), false);
    const auto measure = [&](const auto& self, size_t a) -> std::pair<uint32_t, uint32_t> {
        if (done[a])
            return measures[a];
        const Zrm1ChArc& arc = h.arcs[a];
        // A turn has no length of its own; metres come in only with the roads between turns.
        if (!arc.shortcut) {
            measures[a] = {graph.turns[a].seconds, 0};
        } else {
            const auto first = self(self, arc.first);
            const auto second = self(self, arc.second);
            // The halves meet at the road where the first one ends. With halves of 3 s and 2 s
            // around a road of 10 s and 120 m, the shortcut measures 15 s and 120 m. The roads at
            // its two ends are left out, because the search adds those itself.
            const Zrm1TechNode& middle = graph.nodes[h.arcs[arc.first].nodeB];
            measures[a] = {first.first + middle.seconds + second.first, first.second + middle.metres + second.second};
        }
        done[a] = true;
        return measures[a];
    };
    for (size_t a = 0; a < h.arcs.size(); ++a)
        measure(measure, a);
    return measures;
}

// The upward Dijkstra search of one node over the records as the router reads
// them: forward over out arcs with the root's road whole and each road
// entered added, backward over in arcs with each road added when left, the
// root's too; closed and restricted roads are not entered. Between
// equally dear ways, the quicker, then the shorter.
class TSpaceTestDijkstra {
public:
    // Keeps references to the router and the graph, which must outlive this object; the table is
    // only read here.
    TSpaceTestDijkstra(CTECHRouterForProfile& router, const Zrm1TechGraph& graph, const Zrm1TechTable& table)
        : m_router(router), m_graph(graph), m_measures(SpaceTestArcMeasures(graph, table.hierarchies[0])) {
        for (size_t i = 0; i < table.nodeIds[0].size(); ++i)
            m_nodeIndex[table.nodeIds[0][i]] = i;
        for (size_t i = 0; i < table.arcIds[0].size(); ++i)
            m_arcIndex[table.arcIds[0][i]] = i;
    }

    std::vector<TechSearchSpaceEntry> Space(uint64_t rootId, bool forward) {
        using TLabel = std::tuple<uint32_t, uint32_t, uint32_t>;
        // Labels are cost, seconds, metres, and tuples compare in that order: {50, 12, 300} beats
        // {50, 14, 200}.
        std::map<uint64_t, TLabel> label;
        std::map<uint64_t, bool> settled;
        const Zrm1TechNode& root = m_graph.nodes[m_nodeIndex.at(rootId)];
        // With a root costing 10, an arc 2 and the next road 7, the forward label of the next road
        // is 10 + 2 + 7 = 19 and the backward one 0 + 2 + 10 = 12. A forward and a backward label
        // at one node therefore count its road once.
        label[rootId] = forward ? TLabel{root.cost, root.seconds, root.metres} : TLabel{0, 0, 0};
        std::priority_queue<std::pair<TLabel, uint64_t>, std::vector<std::pair<TLabel, uint64_t>>, std::greater<>> open;
        open.push({label[rootId], rootId});
        while (!open.empty()) {
            const auto [at, id] = open.top();
            open.pop();
            // An improved label is pushed again without removing the older entry, so outdated
            // entries surface later and are dropped here.
            if (settled[id] || at != label[id])
                continue;
            settled[id] = true;
            const auto node = m_router.GetNode(id, TechLookup::Required);
            for (uint64_t arcId : forward ? node->OutArcs : node->InArcs) {
                const auto arc = m_router.GetArc(arcId, TechLookup::Required);
                const uint64_t nextId = forward ? arc->Target : arc->Source;
                const auto next = m_router.GetNode(nextId, TechLookup::Required);
                if (next->Cost == KTechClosed || next->Restricted())
                    continue;
                // Road costs come from the graph the table was encoded from, arc costs from the
                // router's record.
                const Zrm1TechNode& counted = m_graph.nodes[m_nodeIndex.at(forward ? nextId : id)];
                const auto [seconds, metres] = m_measures[m_arcIndex.at(arcId)];
                // Summed in 64 bits, so that the limit is checked before the value is narrowed to
                // 32.
                const uint64_t cost = uint64_t(std::get<0>(at)) + arc->Cost + counted.cost;
                if (cost >= KTechClosed)
                    continue;
                const TLabel reached{uint32_t(cost), std::get<1>(at) + seconds + counted.seconds,
                                     std::get<2>(at) + metres + counted.metres};
                const auto found = label.find(nextId);
                // An equal label is not pushed again; only a strictly better one replaces what is
                // there.
                if (found == label.end() || reached < found->second) {
                    label[nextId] = reached;
                    open.push({reached, nextId});
                }
            }
        }
        // The queue has run empty, so every label is final. The root is among them, and Node
        // counts from 1: graph node 0 is reported as 1.
        std::vector<TechSearchSpaceEntry> space;
        for (const auto& [id, value] : label)
            space.push_back(
                {uint32_t(m_nodeIndex.at(id) + 1), std::get<0>(value), std::get<1>(value), std::get<2>(value)});
        // The map runs in order of ids, while the test compares entry by entry and needs the order
        // of Node.
        std::sort(space.begin(), space.end(), [](const auto& a, const auto& b) { return a.Node < b.Node; });
        return space;
    }

private:
    CTECHRouterForProfile& m_router;
    const Zrm1TechGraph& m_graph;
    std::vector<std::pair<uint32_t, uint32_t>> m_measures;
    std::unordered_map<uint64_t, size_t> m_nodeIndex;
    std::unordered_map<uint64_t, size_t> m_arcIndex;
};

TEST(TechSearchSpaces, StoredSpacesEqualAnUpwardDijkstraOverTheTable) {
    struct TCase {
        uint16_t table;
        uint32_t graphSeed;
        Zrm1ChOrder order;
    };
    const TCase cases[] = {
        {KZrm1TechTable, 21, {}},
        {KZrm1TechTable, 22, {5}},
        {KZrm1TiledTechTable, 23, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "table " << c.table << " grid " << c.graphSeed);
        const Zrm1TechGraph graph = TechGrid(7, 6, c.graphSeed);
        Zrm1TechTableSpec spec = TechTableSpec(graph, c.table, 4, c.order);
        spec.mapNumber = 2;
        const Zrm1TechTable table = EncodeZrm1TechTable(spec);
        const auto map = ChOpen(ChEmptyMapSpec(4), c.table, table.bytes);
        Router::CTECHRouter router(MapOverDataBases(map->mapData), map->mapData, RouteTableKind(c.table));
        CTECHRouterForProfile& query = router.ForProfile();
        TSpaceTestDijkstra reference(query, graph, table);
        // A space holding just its root adds one entry, so 100 nodes would give at most 200 in
        // both directions; the check after the loop asks for more than 400.
        size_t entries = 0;
        for (size_t i = 0; i < graph.nodes.size(); ++i) {
            // The search enters no closed road but does not check its root, so closed roots are
            // left out here.
            if (graph.nodes[i].cost == KTechClosed)
                continue;
            SCOPED_TRACE(::testing::Message() << "node " << i);
            const uint64_t id = table.nodeIds[0][i];
            const auto [forward, backward] = query.ReadSearchSpaces(id);
            EXPECT_EQ(forward, reference.Space(id, true));
            EXPECT_EQ(backward, reference.Space(id, false));
            entries += forward.size() + backward.size();
        }
        // Spaces that reach beyond their own node.
        EXPECT_GT(entries, 4 * graph.nodes.size());
    }
}

} // namespace
} // namespace ZandrivelCore
