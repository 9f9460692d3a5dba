#include "mapdata/routes/Route.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "routers/hierarchy/ContractionHierarchySupport.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {
namespace {

// Three nodes in a row, 0 - 1 - 2, each arc 200 m, and the row bent back
// through node 3 to node 0 as a long way round.
Zrm1ChGraph ChRow(uint32_t firstWord, bool firstAgainstGeometry) {
    Zrm1ChGraph graph;
    graph.nodes = {{0, 0}, {KChGridUnits, 0}, {2 * KChGridUnits, 0}, {KChGridUnits, KChGridUnits}};
    const auto road = [&](size_t a, size_t b, uint32_t length, uint32_t word) {
        Zrm1ChRoad r;
        r.nodeA = a;
        r.nodeB = b;
        r.length = length;
        r.featureInfo = word;
        r.points = {graph.nodes[a], graph.nodes[b]};
        graph.roads.push_back(r);
    };
    road(0, 1, KChGridStep, firstWord);
    road(1, 2, KChGridStep, ChRoadWord());
    road(1, 3, KChGridStep, ChRoadWord());
    road(3, 0, 283, ChRoadWord());
    if (firstAgainstGeometry)
        std::swap(graph.roads[0].points[0], graph.roads[0].points[1]);
    return graph;
}

// A router over a table 14 of the graph under the shortest profile.
struct ChRowRouter {
    std::shared_ptr<ChOpenMap> map;
    std::unique_ptr<Router::CContractionHierarchyRouter> router;
};

ChRowRouter ChRouterOf(const Zrm1ChGraph& graph, const Zrm1ChOrder& order = {}) {
    const Zrm1ChTableSpec spec = ChTableSpec(graph, {ChShortestProfile()}, KZrm1StandAloneHierarchyTable, 4, order);
    ChRowRouter out;
    out.map = ChOpen(ChEmptyMapSpec(4), KZrm1StandAloneHierarchyTable, EncodeZrm1HierarchyTable(spec).bytes);
    out.router = std::make_unique<Router::CContractionHierarchyRouter>(out.map->mapData,
                                                                       ChTableKind(KZrm1StandAloneHierarchyTable));
    return out;
}

uint64_t ChCost(Router::CRouter& router, const Zrm1Point& from, const Zrm1Point& to) {
    uint64_t cost = 0;
    router.CreateRoute(ChPoint(from), ChPoint(to), Router::LegAttachment::NearestPoint, &cost, nullptr);
    return cost;
}

TEST(ContractionHierarchyQuery, OneWayHalvesKeepTheirDirectionWhenTheGeometryRunsFromBToA) {
    // A point a quarter along the one-way arc 0 -> 1: towards node 1 it goes
    // straight on, towards node 0 only round by node 3; the arc stored against
    // its geometry must route the same.
    const Zrm1Point quarter{KChGridUnits / 4, 0};
    const Zrm1Point nodes[] = {{0, 0}, {KChGridUnits, 0}};
    std::vector<uint64_t> costs[2];
    for (bool against : {false, true}) {
        ChRowRouter row = ChRouterOf(ChRow(ChRoadWord("yes"), against));
        for (const Zrm1Point& node : nodes) {
            costs[against].push_back(ChCost(*row.router, quarter, node));
            costs[against].push_back(ChCost(*row.router, node, quarter));
        }
    }
    EXPECT_EQ(costs[1], costs[0]);
    // Leaving towards node 1 takes the rest of the arc; reaching node 0 goes round.
    EXPECT_LT(costs[0][2], 160u);
    EXPECT_GT(costs[0][0], 400u);
}

TEST(ContractionHierarchyQuery, ShortcutsThatContainThemselvesAreCorrupt) {
    // Nodes 0, 1, 2 in a row; node 1 is contracted first and node 0 lists
    // only a cheap shortcut to node 2, whose parts lead back into itself.
    Zrm1ChGraph graph = ChRow(ChRoadWord(), false);
    graph.nodes.resize(3);
    graph.roads.resize(2);
    struct TCase {
        const char* name;
        size_t first;
        size_t second;
    };
    const TCase cases[] = {{"itself", 2, 1}, {"through another shortcut", 3, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Zrm1ChHierarchy h;
        h.nodes = graph.nodes;
        h.rank = {1, 0, 2};
        for (const Zrm1ChRoad& road : graph.roads)
            h.arcs.push_back({road.nodeA, road.nodeB, road.length, road.featureInfo, {}, false, 0, 0, 0});
        h.arcs.push_back({0, 2, 400, 1 | FeatureInfo::KOneWay, {}, true, c.first, c.second, 1});
        h.arcs.push_back({0, 2, 400, 1 | FeatureInfo::KOneWay, {}, true, 2, 1, 1});
        h.nodeArcs = {{2}, {0, 1}, {}};
        Zrm1ChTableSpec spec;
        spec.table = KZrm1StandAloneHierarchyTable;
        spec.extent = ChEmptyMapSpec(4).extent;
        spec.profiles.push_back({Zrm1ChProfileXml(ChShortestProfile()), 2, graph, h, Zrm1ChArcNaming::FeatureInfo});
        const auto map = ChOpen(ChEmptyMapSpec(4), spec.table, EncodeZrm1HierarchyTable(spec).bytes);
        Router::CContractionHierarchyRouter router(map->mapData, ChTableKind(spec.table));
        EXPECT_EQ(ResultOf([&] { ChCost(router, graph.nodes[0], graph.nodes[2]); }), Result::Corrupt);
    }
}

// Reads a varint at the position, moving past it.
uint64_t ChReadVarint(const Bytes& bytes, size_t& at) {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = bytes.at(at++);
        value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

TEST(ContractionHierarchyQuery, DamagedRecordsAreCorrupt) {
    const Zrm1ChGraph graph = ChGrid(3, 3, 5);
    const Zrm1ChTableSpec spec =
        ChTableSpec(graph, {RouteProfile(RouteProfileType::Car)}, KZrm1StandAloneHierarchyTable, 4, {});
    const Zrm1ChTable table = EncodeZrm1HierarchyTable(spec);
    const size_t base = table.bases[0];
    // Where a node's arc count and a plain arc's restriction index are.
    const auto countOf = [&](size_t node) {
        size_t at = base + table.nodeIds[0][node];
        ChReadVarint(table.bytes, at);
        ChReadVarint(table.bytes, at);
        return at;
    };
    const auto listOf = [&](size_t arc) {
        size_t at = base + table.arcIds[0][arc] + 8;
        ChReadVarint(table.bytes, at);
        return at;
    };
    // A node that lists arcs, the route's start.
    const auto& lists = spec.profiles[0].hierarchy.nodeArcs;
    const size_t start =
        size_t(std::find_if(lists.begin(), lists.end(), [](const auto& l) { return !l.empty(); }) - lists.begin());
    struct TCase {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const TCase cases[] = {
        {"an arc count beyond the table",
         [&](Bytes& bytes) {
             const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
             std::copy(std::begin(huge), std::end(huge), bytes.begin() + std::ptrdiff_t(countOf(start)));
         }},
        {"a restriction list above K",
         [&](Bytes& bytes) {
             for (size_t arc = 0; arc < graph.roads.size(); ++arc)
                 bytes[listOf(arc)] = 3;
         }},
        {"an arc record running past the table",
         [&](Bytes& bytes) {
             const size_t at = countOf(start) + 1;
             const size_t last = bytes.size() - base - 3;
             for (size_t i = 0; i < 4; ++i)
                 bytes[at + i] = uint8_t(last >> (8 * (3 - i)));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = table.bytes;
        c.damage(bytes);
        const auto map = ChOpen(ChEmptyMapSpec(4), spec.table, bytes);
        Router::CContractionHierarchyRouter router(map->mapData, ChTableKind(spec.table));
        uint32_t result = Result::Success;
        for (size_t to = 0; to < graph.nodes.size() && result == Result::Success; ++to)
            if (to != start)
                result = ResultOf([&] { ChCost(router, graph.nodes[start], graph.nodes[to]); });
        EXPECT_EQ(result, Result::Corrupt);
    }
}

} // namespace
} // namespace ZandrivelCore::Testing
