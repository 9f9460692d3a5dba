#include "mapdata/routes/Route.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "support/HierarchyTestSupport.h"
#include "support/RoutingMapSupport.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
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
    out.router = std::make_unique<Router::CContractionHierarchyRouter>(
        Testing::MapOverDataBases(out.map->mapData), out.map->mapData, ChTableKind(KZrm1StandAloneHierarchyTable));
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
        Router::CContractionHierarchyRouter router(Testing::MapOverDataBases(map->mapData), map->mapData,
                                                   ChTableKind(spec.table));
        EXPECT_EQ(ResultOf([&] { ChCost(router, graph.nodes[0], graph.nodes[2]); }), Result::Corrupt);
    }
}

TEST(ContractionHierarchyQuery, EndPointsSnapToNodesOrSplitTheirRoadWithConnectors) {
    const Zrm1ChGraph graph = ChRow(ChRoadWord(), false);
    ChRowRouter row = ChRouterOf(graph);
    Router::CContractionHierarchyRouterForProfile& query = row.router->ForProfile();
    const auto route = [&](const RoutePoint& from, const Zrm1Point& to) {
        uint64_t cost = 0;
        row.router->CreateRoute(from, ChPoint(to), Router::LegAttachment::NearestPoint, &cost, nullptr);
        return cost;
    };
    const Zrm1Point end = graph.nodes[2];
    // Within 5 m of node 0 the route starts there, on a plain arc.
    route(ChPoint({4 * 32, 0}), end);
    EXPECT_GT(query.RoutePieces().front().Arc->Id, 8u);
    EXPECT_EQ(query.RoutePieces().front().From->Position, Point(0, 0));
    EXPECT_EQ(query.GetNode(4, Router::ChLookup::Optional), nullptr);
    // Farther off it starts on the half of its split road; 30 m from the road
    // a connector of about 30 m leads there, 5 m from it one of no length.
    struct TCase {
        int32_t offMetres;
        uint32_t connectorMetres;
    };
    for (const TCase& c : {TCase{30, 30}, TCase{5, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.offMetres << " m from the road");
        route(ChPoint({100 * 32, c.offMetres * 32}), end);
        const auto& first = query.RoutePieces().front();
        EXPECT_LE(first.Arc->Id, 8u);
        EXPECT_NEAR(double(first.Arc->Length), double(c.connectorMetres), 1.0);
        EXPECT_EQ(first.Geometry.Points().back(), OutlinePoint(100 * 32, 0));
    }
    EXPECT_EQ(ResultOf([&] {
                  row.router->CreateRoute(ChPoint(graph.nodes[0]), ChPoint(end), Router::LegAttachment::Nodes, nullptr,
                                          nullptr);
              }),
              Result::Unimplemented);
}

TEST(ContractionHierarchyQuery, AHeadingAgainstTheRoadMakesTheConnectorAlongItAUTurn) {
    const Zrm1ChGraph graph = ChRow(ChRoadWord(), false);
    ChRowRouter row = ChRouterOf(graph);
    Router::CContractionHierarchyRouterForProfile& query = row.router->ForProfile();
    struct TCase {
        const char* name;
        Point heading;
        // Connector costs to the half towards node 0 and to the half towards node 1.
        bool uTurnBack;
        bool uTurnOn;
        Point startNode;
    };
    const TCase cases[] = {
        {"against the road", {-1024, 0}, false, true, {100 * 32 + 32, 0}},
        {"along the road", {1024, 0}, true, false, {100 * 32 - 32, 0}},
        {"at right angles", {0, 1024}, false, false, {100 * 32, -32}},
    };
    const uint32_t uTurn = uint32_t(query.Compiled().UTurnCost);
    ASSERT_GT(uTurn, 0u);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoutePoint start = ChPoint({100 * 32, 2 * 32});
        start.HeadingVector = c.heading;
        start.Heading = 1;
        row.router->CreateRoute(start, ChPoint(graph.nodes[2]), Router::LegAttachment::NearestPoint, nullptr, nullptr);
        EXPECT_EQ(query.GetArc(7, Router::ChLookup::Required)->Cost, c.uTurnBack ? uTurn : 0u);
        EXPECT_EQ(query.GetArc(8, Router::ChLookup::Required)->Cost, c.uTurnOn ? uTurn : 0u);
        EXPECT_EQ(query.GetNode(4, Router::ChLookup::Required)->Position, c.startNode);
    }
}

// The nearest road is first looked for close around the point; a road
// beyond that square wins only by a matching heading, which takes 95 % off
// its distance when it lies within the location accuracy.
TEST(ContractionHierarchyQuery, TheNearestRoadIsFoundAlsoBeyondTheSquareSearchedFirst) {
    // Road A runs east along y = 0; road B starts 15 m north of the point's
    // foot and runs north-east, 11 m from the point at its first node.
    Zrm1ChGraph graph;
    graph.nodes = {{0, 0}, {KChGridUnits, 0}, {100 * 32, 15 * 32}, {KChGridUnits, 115 * 32}};
    const auto road = [&](size_t a, size_t b, uint32_t length) {
        Zrm1ChRoad r;
        r.nodeA = a;
        r.nodeB = b;
        r.length = length;
        r.featureInfo = ChRoadWord();
        r.points = {graph.nodes[a], graph.nodes[b]};
        graph.roads.push_back(r);
    };
    road(0, 1, 200);
    road(2, 3, 141);
    road(1, 3, 115);
    ChRowRouter row = ChRouterOf(graph);
    Router::CContractionHierarchyRouterForProfile& query = row.router->ForProfile();
    struct TCase {
        const char* name;
        Point heading;
        double locationAccuracy;
        // Where the start's split point lies: on A at the point's foot, or at B's first node.
        Point split;
    };
    const TCase cases[] = {
        {"no heading: A, 4 m off", {0, 0}, 0, {100 * 32, 0}},
        {"heading along B within the accuracy", {1024, 1024}, 20, {100 * 32, 15 * 32}},
        {"heading along B beyond the accuracy", {1024, 1024}, 8, {100 * 32, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoutePoint start = ChPoint({100 * 32, 4 * 32});
        start.HeadingVector = c.heading;
        start.MatchParam.LocationAccuracy = c.locationAccuracy;
        row.router->CreateRoute(start, ChPoint(graph.nodes[1]), Router::LegAttachment::NearestPoint, nullptr, nullptr);
        EXPECT_EQ(query.GetNode(5, Router::ChLookup::Required)->Position, c.split);
    }
}

TEST(ContractionHierarchyQuery, PointsOnOneArcRouteAlongItUnlessItIsOneWayTheOtherWay) {
    struct TCase {
        const char* name;
        const char* oneway;
        bool detour;
    };
    const TCase cases[] = {{"two-way", nullptr, false}, {"one-way the other way", "yes", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChRowRouter row = ChRouterOf(ChRow(ChRoadWord(c.oneway), false));
        uint64_t cost = 0;
        row.router->CreateRoute(ChPoint({150 * 32, 0}), ChPoint({50 * 32, 0}), Router::LegAttachment::NearestPoint,
                                &cost, nullptr);
        const auto& pieces = row.router->ForProfile().RoutePieces();
        const bool plain = std::any_of(pieces.begin(), pieces.end(), [](const auto& p) { return p.Arc->Id > 8; });
        EXPECT_EQ(plain, c.detour);
        // Round by nodes 1, 3 and 0: 50 + 200 + 283 + 50 m.
        EXPECT_NEAR(double(cost), c.detour ? 583.0 : 100.0, 2.0);
    }
}

TEST(ContractionHierarchyQuery, ForbiddenTurnsAreNeverMadeAlsoWhereTheSearchesMeet) {
    // No turn from arc 0 onto arc 1 at node 1: from node 0 to node 2 the route
    // goes round by node 3 (283 + 283 m) instead of straight on (400 m).
    Zrm1ChGraph graph = ChRow(ChRoadWord(), false);
    graph.roads[2].nodeA = 3;
    graph.roads[2].nodeB = 2;
    graph.roads[2].length = 283;
    graph.roads[2].points = {graph.nodes[3], graph.nodes[2]};
    graph.roads[0].restrictions = {1 << 3};
    graph.roads[1].restrictions = {1 << 3 | 2};
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        ChRowRouter row = ChRouterOf(graph, {seed});
        EXPECT_EQ(ChCost(*row.router, graph.nodes[0], graph.nodes[2]), 566u);
        // The other way round the turn is allowed.
        EXPECT_EQ(ChCost(*row.router, graph.nodes[2], graph.nodes[0]), 400u);
    }
}

TEST(ContractionHierarchyQuery, EqualKeysSettleTheBackwardSearchFirst) {
    // One road between two nodes, listed only at the lower one. Both
    // searches start at key 0: settling the end first costs one more settled
    // node exactly when the start is the lower node, since the end then has
    // nothing to relax and the forward search must reach it by itself.
    Zrm1ChGraph graph;
    graph.nodes = {{0, 0}, {KChGridUnits, 0}};
    Zrm1ChRoad road;
    road.nodeA = 0;
    road.nodeB = 1;
    road.length = KChGridStep;
    road.featureInfo = ChRoadWord();
    road.points = {graph.nodes[0], graph.nodes[1]};
    graph.roads.push_back(road);
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const std::vector<size_t> rank = ContractZrm1Graph(graph, Zrm1ChProfileCost(ChShortestProfile()), {seed}).rank;
        ChRowRouter row = ChRouterOf(graph, {seed});
        for (const auto& [from, to] : {std::pair<size_t, size_t>{0, 1}, std::pair<size_t, size_t>{1, 0}}) {
            SCOPED_TRACE(::testing::Message() << "from node " << from);
            EXPECT_EQ(ChCost(*row.router, graph.nodes[from], graph.nodes[to]), KChGridStep);
            EXPECT_EQ(row.router->ForProfile().SettledNodes(), rank[from] < rank[to] ? 3u : 2u);
        }
    }
}

TEST(ContractionHierarchyQuery, StatisticsCountRequestsAndReadsAndARepeatedQueryReadsNothing) {
    const Zrm1ChGraph graph = ChGrid(5, 5, 3);
    const Zrm1ChTableSpec spec =
        ChTableSpec(graph, {RouteProfile(RouteProfileType::Car)}, KZrm1StandAloneHierarchyTable, 4, {});
    const auto map = ChOpen(ChEmptyMapSpec(4), spec.table, EncodeZrm1HierarchyTable(spec).bytes);
    Router::CContractionHierarchyRouter router(Testing::MapOverDataBases(map->mapData), map->mapData,
                                               ChTableKind(spec.table));
    RouteStatistics first, second;
    for (RouteStatistics* statistics : {&first, &second})
        router.CreateRoute(ChPoint({100, 50}), ChPoint({4 * KChGridUnits - 3000, 4 * KChGridUnits - 40}),
                           Router::LegAttachment::NearestPoint, nullptr, statistics);
    EXPECT_GT(first.NodeReads, 0u);
    EXPECT_LE(first.NodeReads, first.NodeRequests);
    EXPECT_GT(first.ArcReads, 0u);
    EXPECT_LE(first.ArcReads, first.ArcRequests);
    EXPECT_EQ(second.NodeRequests, first.NodeRequests);
    EXPECT_EQ(second.NodeReads, 0u);
    EXPECT_EQ(second.ArcReads, 0u);
}

TEST(ContractionHierarchyQuery, CostsArePathCostsAndHoldWithACacheTooSmallForOneSearch) {
    const Zrm1ChGraph graph = ChGrid(5, 5, 3);
    const Zrm1ChTableSpec spec =
        ChTableSpec(graph, {RouteProfile(RouteProfileType::Car)}, KZrm1StandAloneHierarchyTable, 4, {});
    const auto map = ChOpen(ChEmptyMapSpec(4), spec.table, EncodeZrm1HierarchyTable(spec).bytes);
    Router::CContractionHierarchyRouter roomy(Testing::MapOverDataBases(map->mapData), map->mapData,
                                              ChTableKind(spec.table));
    // Records go while the searches still hold them, and come back by reading.
    constexpr uint64_t KSmall = 4;
    Router::CContractionHierarchyRouter tight(Testing::MapOverDataBases(map->mapData), map->mapData,
                                              ChTableKind(spec.table), Router::ChCacheOptions{KSmall});
    // Points a third of the way along roads, so both ends are split.
    const int32_t third = KChGridUnits / 3;
    const Zrm1Point points[] = {{third, 20},
                                {4 * KChGridUnits - 40, 2 * KChGridUnits + third},
                                {2 * KChGridUnits + third, 4 * KChGridUnits + 30},
                                {10, 3 * KChGridUnits - third},
                                {2 * KChGridUnits - 25, KChGridUnits + third}};
    size_t routed = 0;
    for (const Zrm1Point& from : points) {
        for (const Zrm1Point& to : points) {
            if (&from == &to)
                continue;
            SCOPED_TRACE(::testing::Message()
                         << "from (" << from.x << ", " << from.y << ") to (" << to.x << ", " << to.y << ")");
            uint64_t costs[2] = {0, 0};
            std::vector<uint64_t> arcs[2];
            Router::CContractionHierarchyRouter* routers[2] = {&roomy, &tight};
            for (size_t i = 0; i < 2; ++i) {
                if (ResultOf([&] { costs[i] = ChCost(*routers[i], from, to); }) != Result::Success)
                    continue;
                // The forward and the backward part together cost what the
                // unpacked path's arcs and connectors cost.
                uint64_t pieces = 0;
                for (const auto& piece : routers[i]->ForProfile().RoutePieces()) {
                    pieces += piece.Arc->Cost;
                    arcs[i].push_back(piece.Arc->Id);
                }
                EXPECT_EQ(costs[i], pieces);
            }
            EXPECT_EQ(costs[1], costs[0]);
            EXPECT_EQ(arcs[1], arcs[0]);
            routed += !arcs[0].empty();
            EXPECT_LE(tight.ForProfile().CachedNodes(), KSmall);
            EXPECT_LE(tight.ForProfile().CachedArcs(), KSmall);
        }
    }
    EXPECT_GE(routed, 15u);
    // A repeated query reads again what the small caches could not keep.
    RouteStatistics again;
    tight.CreateRoute(ChPoint(points[0]), ChPoint(points[1]), Router::LegAttachment::NearestPoint, nullptr, &again);
    EXPECT_GT(again.NodeReads, 0u);
    EXPECT_GT(again.ArcReads, 0u);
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
        Router::CContractionHierarchyRouter router(Testing::MapOverDataBases(map->mapData), map->mapData,
                                                   ChTableKind(spec.table));
        uint32_t result = Result::Success;
        for (size_t to = 0; to < graph.nodes.size() && result == Result::Success; ++to)
            if (to != start)
                result = ResultOf([&] { ChCost(router, graph.nodes[start], graph.nodes[to]); });
        EXPECT_EQ(result, Result::Corrupt);
    }
}

} // namespace
} // namespace ZandrivelCore::Testing
