/*
 * Checks the costs of the contraction hierarchy router against independent shortest-path searches
 * over the same road graph. The roads are turned into directed arcs under a profile's cost; a
 * Boost Dijkstra over nodes, or a search over travelled roads where turns are forbidden, then
 * gives the expected costs. ChCompareAllPairs asks the router for the same pairs and compares.
 * Table and reference must come from one graph and one cost, so a change to the graph has to be
 * made before the table is encoded.
 */
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "support/HierarchyTestSupport.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutingMapSupport.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <queue>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {
namespace {

using ChBoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                           boost::property<boost::edge_weight_t, uint64_t>>;

// Calls visit(road index, from node, to node, cost) for each direction the
// cost and the road's one-way flags let a route travel, as the tables price it.
template <typename TVisit>
void ForEachChTravelledArc(const Zrm1ChGraph& graph, const Zrm1ChCost& cost, const TVisit& visit) {
    for (size_t i = 0; i < graph.roads.size(); ++i) {
        const Zrm1ChRoad& road = graph.roads[i];
        const uint32_t c = cost(road.featureInfo, road.length);
        // This value marks a road the cost closes to the profile. ChUsableNodes tests for the same
        // value, so a node is usable exactly when at least one road at it is visited here.
        if (c == 0xFFFFFFFF)
            continue;
        const FeatureInfo word = FeatureInfo::FromWord(road.featureInfo);
        const bool oneWay = word.HasRouteFlags(FeatureInfo::KOneWay);
        const bool backward = word.HasRouteFlags(FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward);
        // A road that is not one-way gets both visits, whatever backward says. A one-way road gets
        // exactly one: A to B when backward is false, B to A when it is true. Both visits pass the
        // same road index, so callers tell the directions apart by the nodes.
        if (!oneWay || !backward)
            visit(i, size_t(road.nodeA), size_t(road.nodeB), uint64_t(c));
        if (!oneWay || backward)
            visit(i, size_t(road.nodeB), size_t(road.nodeA), uint64_t(c));
    }
}

// The directed arcs of the graph under the cost.
ChBoostGraph ChBoostGraphOf(const Zrm1ChGraph& graph, const Zrm1ChCost& cost) {
    // With vecS storage a vertex is its index, so vertex i is node i of the graph. Parallel edges
    // are kept as well: two roads between the same nodes both stay, and the search takes the
    // cheaper.
    ChBoostGraph out(graph.nodes.size());
    ForEachChTravelledArc(graph, cost,
                          [&](size_t, size_t from, size_t to, uint64_t c) { boost::add_edge(from, to, c, out); });
    return out;
}

// The nodes with a road the cost lets a route use: the others are in no
// profile's graph, so a route point on them goes to another road.
std::vector<bool> ChUsableNodes(const Zrm1ChGraph& graph, const Zrm1ChCost& cost) {
    // Direction plays no part here: a one-way road marks both its ends. A usable node may
    // therefore have no way out or no way in, and its pairs are then expected to be unconnected.
    std::vector<bool> usable(graph.nodes.size(), false);
    for (const Zrm1ChRoad& road : graph.roads)
        if (cost(road.featureInfo, road.length) != 0xFFFFFFFF)
            usable[road.nodeA] = usable[road.nodeB] = true;
    return usable;
}

// Whether the codes forbid the turn from the first road onto the second: a
// prohibitive from or via code on the first shares its number with a via or
// to code on the second.
bool ChRefTurnForbidden(const std::vector<int32_t>& before, const std::vector<int32_t>& after) {
    // The low two bits give the place in the turn, bit 2 takes a code on the first road out of the
    // test, and the bits above are the number. Codes 8 and 10 share number 1: going from the road
    // with 8 onto the road with 10 is forbidden. The other way round, 10 is skipped because its
    // low bits are 2, so that turn stays open.
    for (int32_t g : before) {
        if ((g & 4) || (g & 3) == 2)
            continue;
        for (int32_t h : after)
            if ((h & 3) != 0 && (h >> 3) == (g >> 3))
                return true;
    }
    return false;
}

// Costs from the node to every node by a Dijkstra over travelled roads
// (road and direction) rather than nodes, so that a road reached dearly can
// still turn where a cheaper arrival may not.
std::vector<uint64_t> ChRefEdgeBasedCosts(const Zrm1ChGraph& graph, const Zrm1ChCost& cost, size_t from) {
    // One travelled direction of a road, filed below under the node it leaves.
    struct TStep {
        size_t road;
        size_t to;
        uint64_t cost;
    };
    std::vector<std::vector<TStep>> leaving(graph.nodes.size());
    ForEachChTravelledArc(graph, cost, [&](size_t road, size_t tail, size_t head, uint64_t c) {
        leaving[tail].push_back({road, head, c});
    });
    // A state is a road travelled towards one of its ends: 2 * road + (towards node A).
    std::vector<uint64_t> state(graph.roads.size() * 2, UINT64_MAX);
    // Nodes no state reaches keep UINT64_MAX, which ChCompareAllPairs takes as not connected.
    std::vector<uint64_t> out(graph.nodes.size(), UINT64_MAX);
    using TEntry = std::tuple<uint64_t, size_t, size_t>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> heap;
    const auto push = [&](const TStep& step, uint64_t base) {
        // Road 3 travelled towards node A is state 7 and towards node B state 6; halving either
        // gives road 3 again, which the turn test below relies on.
        const size_t s = step.road * 2 + (step.to == graph.roads[step.road].nodeA ? 1 : 0);
        // Only a strictly cheaper arrival is pushed, which also ends cycles. The heap cannot lower
        // an entry already in it, so the dearer one stays there until it is popped.
        if (base + step.cost < state[s]) {
            state[s] = base + step.cost;
            heap.emplace(state[s], s, step.to);
        }
    };
    // The start has no state of its own, as no road has been travelled yet. Its zero survives the
    // minimum below when a route comes back to it.
    out[from] = 0;
    // No road comes before the first one, so no turn is tested here.
    for (const TStep& step : leaving[from])
        push(step, 0);
    while (!heap.empty()) {
        const auto [c, s, at] = heap.top();
        heap.pop();
        // The state was reached more cheaply after this entry was pushed, and the cheaper entry
        // has been popped already.
        if (c != state[s])
            continue;
        // One node can be the end of several states, one for each road arriving there, so its cost
        // is the least of them. The dearer states are still expanded, since they may make turns
        // that the cheapest cannot.
        out[at] = std::min(out[at], c);
        // Only the codes stop a turn: going back along the road just travelled is allowed unless
        // that road's own codes forbid it.
        for (const TStep& step : leaving[at])
            if (!ChRefTurnForbidden(graph.roads[s / 2].restrictions, graph.roads[step.road].restrictions))
                push(step, c);
    }
    return out;
}

// Bans a turn at about one node in three: from one of its roads onto another.
void ChRefBanTurns(Zrm1ChGraph& graph, uint32_t seed) {
    // The engine's sequence is fixed by the standard and the draws below are plain remainders, so
    // a seed gives the same bans with every standard library.
    std::mt19937 random(seed);
    // Roads are listed at both ends without asking the cost, so a ban can also fall on a road that
    // the profile may not use.
    std::vector<std::vector<size_t>> roadsAt(graph.nodes.size());
    for (size_t i = 0; i < graph.roads.size(); ++i) {
        roadsAt[graph.roads[i].nodeA].push_back(i);
        roadsAt[graph.roads[i].nodeB].push_back(i);
    }
    // Each ban needs its own number, because codes are matched by number and not by node; a shared
    // number would also forbid turns between roads of different bans.
    int32_t number = 1;
    for (const std::vector<size_t>& roads : roadsAt) {
        if (roads.size() < 2 || random() % 3 != 0)
            continue;
        const size_t first = random() % roads.size();
        const size_t before = roads[first];
        // The step from first lies between 1 and size - 1, so it never comes back to the same
        // entry. With four roads, first 2 and a remainder of 1, the index is (2 + 1 + 1) % 4 = 0.
        const size_t after = roads[(first + 1 + random() % (roads.size() - 1)) % roads.size()];
        // Ban 5 puts 40 on the first road and 42 on the second, the pair of codes that
        // ChRefTurnForbidden matches. The opposite turn stays allowed.
        graph.roads[before].restrictions.push_back(number << 3);
        graph.roads[after].restrictions.push_back(number << 3 | 2);
        ++number;
    }
}

// Routes every ordered pair of usable nodes through the router and compares
// the cost with the reference's; returns the number of pairs connected.
template <typename TReference>
size_t ChCompareAllPairs(Router::CRouter& router, const Zrm1ChGraph& graph, const std::vector<bool>& usable,
                         TReference&& reference) {
    size_t connected = 0;
    for (size_t from = 0; from < graph.nodes.size(); ++from) {
        if (!usable[from])
            continue;
        // One run gives the costs to all nodes, so the reference is asked once for each start. The
        // pair of a node with itself is compared too, with an expected cost of 0.
        const std::vector<uint64_t> expected = reference(from);
        for (size_t to = 0; to < graph.nodes.size(); ++to) {
            if (!usable[to])
                continue;
            SCOPED_TRACE(::testing::Message() << "from node " << from << " to node " << to);
            uint64_t cost = 0;
            const uint32_t result = ResultOf([&] {
                router.CreateRoute(ChPoint(graph.nodes[from]), ChPoint(graph.nodes[to]),
                                   Router::LegAttachment::NearestPoint, &cost, nullptr);
            });
            // An unreachable pair has to fail with this very result; a success with some cost
            // would be an error.
            if (expected[to] == UINT64_MAX) {
                EXPECT_EQ(result, Result::NotConnected);
                continue;
            }
            EXPECT_EQ(result, Result::Success);
            EXPECT_EQ(cost, expected[to]);
            // The expectations above do not stop the loop, so only real successes are counted.
            // Callers hold the count against a lower bound, as a graph with hardly any connected
            // pair would prove little.
            connected += result == Result::Success;
        }
    }
    return connected;
}

// The node order shapes the hierarchy but must not change a cost, so one reference serves all four
// cases. They vary the table kind, the reference width, the map number and the order's seed.
TEST(ContractionHierarchyReference, GridCostsEqualBglDijkstraUnderBothOrdersAndEveryLayout) {
    struct TCase {
        uint16_t table;
        uint8_t width;
        uint16_t mapNumber;
        Zrm1ChOrder order;
    };
    const TCase cases[] = {
        {KZrm1StandAloneHierarchyTable, 4, 0, {}},
        {KZrm1StandAloneHierarchyTable, 4, 0, {7}},
        {KZrm1TiledHierarchyTable, 5, 3, {}},
        {KZrm1TiledHierarchyTable, 4, 2, {11}},
    };
    const Zrm1ChGraph graph = ChGrid(6, 5, 42);
    const RouteProfile profile(RouteProfileType::Car);
    const Zrm1ChCost cost = Zrm1ChProfileCost(profile);
    const ChBoostGraph reference = ChBoostGraphOf(graph, cost);
    const auto bgl = [&](size_t from) {
        std::vector<uint64_t> distance(graph.nodes.size());
        // The distances start at UINT64_MAX so that unreached nodes carry the mark
        // ChCompareAllPairs looks for.
        boost::dijkstra_shortest_paths(
            reference, from, boost::distance_map(distance.data()).distance_inf(UINT64_MAX).distance_zero(uint64_t(0)));
        return distance;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "table " << c.table << " width " << int(c.width) << " seed " << c.order.randomSeed.value_or(0));
        Zrm1ChTableSpec spec = ChTableSpec(graph, {profile}, c.table, c.width, c.order);
        spec.mapNumber = c.mapNumber;
        const auto map = ChOpen(ChEmptyMapSpec(c.width), c.table, EncodeZrm1HierarchyTable(spec).bytes);
        Router::CContractionHierarchyRouter router(Testing::MapOverDataBases(map->mapData), map->mapData,
                                                   ChTableKind(c.table));
        EXPECT_GT(ChCompareAllPairs(router, graph, ChUsableNodes(graph, cost), bgl), graph.nodes.size() * 10);
    }
}

// The reference here searches over nodes and reads no turn restrictions; the last test compares
// the same town with a search that does.
TEST(ContractionHierarchyReference, TownCostsAndRoutesEqualPlainDijkstraFromTable11) {
    const RouteProfile profile(RouteProfileType::Car);
    const Zrm1ChCost cost = Zrm1ChProfileCost(profile);
    for (const Zrm1ChOrder& order : {Zrm1ChOrder{}, Zrm1ChOrder{3}}) {
        SCOPED_TRACE(::testing::Message() << "seed " << order.randomSeed.value_or(0));
        const Zrm1ChMap written = WriteZrm1WithHierarchy(Zrm1TownSpec(), {Zrm1ChProfileXml(profile)}, order);
        const Zrm1ChGraph& graph = written.graph;
        auto mapData = std::make_shared<CMapDataBaseArray>();
        mapData->push_back(std::shared_ptr<CMapDataBase>(OpenZrm1(written.file.bytes)));
        Router::CContractionHierarchyRouter router(Testing::MapOverDataBases(mapData), mapData,
                                                   RouteTableKind::ContractionHierarchy);
        const ChBoostGraph reference = ChBoostGraphOf(graph, cost);
        TPlainDijkstra<uint64_t> plain;
        const auto dijkstra = [&](size_t from) {
            std::vector<uint64_t> distance(graph.nodes.size());
            boost::dijkstra_shortest_paths(
                reference, from,
                boost::distance_map(distance.data()).distance_inf(UINT64_MAX).distance_zero(uint64_t(0)));
            return distance;
        };
        const std::vector<bool> usable = ChUsableNodes(graph, cost);
        EXPECT_GT(ChCompareAllPairs(router, graph, usable, dijkstra), graph.nodes.size() * 4);

        // The routes of a sample of pairs run from node to node over the
        // roads' own points, as long as the reference path.
        for (size_t from = 0; from < graph.nodes.size(); from += 3) {
            // Starts run 0, 3, 6 and ends 1, 5, 9, so equal pairs such as 9 and 9 do turn up and
            // are skipped below.
            for (size_t to = 1; to < graph.nodes.size(); to += 4) {
                const std::vector<uint64_t> expected = dijkstra(from);
                if (from == to || !usable[from] || !usable[to] || expected[to] == UINT64_MAX)
                    continue;
                SCOPED_TRACE(::testing::Message() << "route from node " << from << " to node " << to);
                router.CreateRoute(ChPoint(graph.nodes[from]), ChPoint(graph.nodes[to]),
                                   Router::LegAttachment::NearestPoint, nullptr, nullptr);
                // The call names no points: it describes the route that CreateRoute has just made
                // on this router, so the two must stay in this order.
                const std::unique_ptr<Route> route = router.CreateRouteObject();
                // This has to stop the test, since front and back of an empty list are undefined.
                ASSERT_FALSE(route->Path.Points().empty());
                EXPECT_EQ(route->Path.Points().front(), Point(graph.nodes[from].x, graph.nodes[from].y));
                EXPECT_EQ(route->Path.Points().back(), Point(graph.nodes[to].x, graph.nodes[to].y));
                uint32_t length = 0;
                for (const auto& piece : router.ForProfile().RoutePieces())
                    length += piece.Arc->Length;
                EXPECT_NEAR(route->Distance, length, 0.5);
                // This checks the reference, not the router: a second Dijkstra, fed the edges of
                // the same graph, must find the same cost.
                const uint64_t plainCost = plain.Search(
                    graph.nodes.size(), uint32_t(from), uint32_t(to), [&](uint32_t at, uint32_t, auto&& relax) {
                        boost::graph_traits<ChBoostGraph>::out_edge_iterator edge, end;
                        for (std::tie(edge, end) = boost::out_edges(at, reference); edge != end; ++edge)
                            relax(uint32_t(boost::target(*edge, reference)), 0,
                                  boost::get(boost::edge_weight, reference, *edge));
                    });
                EXPECT_EQ(plainCost, expected[to]);
            }
        }
    }
}

// A router that missed a ban would report too low a cost wherever the banned turn lies on the
// cheapest way.
TEST(ContractionHierarchyReference, CostsWithTurnRestrictionsEqualAnEdgeBasedSearch) {
    const RouteProfile profile(RouteProfileType::Car);
    const Zrm1ChCost cost = Zrm1ChProfileCost(profile);
    struct TGridCase {
        uint32_t gridSeed;
        uint32_t banSeed;
        Zrm1ChOrder order;
    };
    for (const TGridCase& c : {TGridCase{42, 1, {}}, TGridCase{5, 2, {9}}, TGridCase{17, 3, {}}}) {
        SCOPED_TRACE(::testing::Message()
                     << "grid " << c.gridSeed << " bans " << c.banSeed << " order " << c.order.randomSeed.value_or(0));
        Zrm1ChGraph graph = ChGrid(6, 5, c.gridSeed);
        // The bans must be in the graph before the table specification is made from it; the
        // reference below reads the same changed graph.
        ChRefBanTurns(graph, c.banSeed);
        const Zrm1ChTableSpec spec = ChTableSpec(graph, {profile}, KZrm1StandAloneHierarchyTable, 4, c.order);
        const auto map = ChOpen(ChEmptyMapSpec(4), spec.table, EncodeZrm1HierarchyTable(spec).bytes);
        Router::CContractionHierarchyRouter router(Testing::MapOverDataBases(map->mapData), map->mapData,
                                                   ChTableKind(spec.table));
        EXPECT_GT(ChCompareAllPairs(router, graph, ChUsableNodes(graph, cost),
                                    [&](size_t from) { return ChRefEdgeBasedCosts(graph, cost, from); }),
                  graph.nodes.size() * 10);
    }
    // The town's own restrictions.
    for (const Zrm1ChOrder& order : {Zrm1ChOrder{}, Zrm1ChOrder{3}}) {
        SCOPED_TRACE(::testing::Message() << "town, seed " << order.randomSeed.value_or(0));
        const Zrm1ChMap written = WriteZrm1WithHierarchy(Zrm1TownSpec(), {Zrm1ChProfileXml(profile)}, order);
        const Zrm1ChGraph& graph = written.graph;
        auto mapData = std::make_shared<CMapDataBaseArray>();
        mapData->push_back(std::shared_ptr<CMapDataBase>(OpenZrm1(written.file.bytes)));
        Router::CContractionHierarchyRouter router(Testing::MapOverDataBases(mapData), mapData,
                                                   RouteTableKind::ContractionHierarchy);
        EXPECT_GT(ChCompareAllPairs(router, graph, ChUsableNodes(graph, cost),
                                    [&](size_t from) { return ChRefEdgeBasedCosts(graph, cost, from); }),
                  graph.nodes.size() * 4);
    }
}

} // namespace
} // namespace ZandrivelCore::Testing
