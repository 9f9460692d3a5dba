#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "support/HierarchyTestSupport.h"
#include "support/RoadGraphSearch.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {
namespace {

using ChBoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                           boost::property<boost::edge_weight_t, uint64_t>>;

// The directed arcs of the graph under the cost, as the tables price them.
ChBoostGraph ChBoostGraphOf(const Zrm1ChGraph& graph, const Zrm1ChCost& cost) {
    ChBoostGraph out(graph.nodes.size());
    for (const Zrm1ChRoad& road : graph.roads) {
        const uint32_t c = cost(road.featureInfo, road.length);
        if (c == 0xFFFFFFFF)
            continue;
        const FeatureInfo word = FeatureInfo::FromWord(road.featureInfo);
        const bool oneWay = word.HasRouteFlags(FeatureInfo::KOneWay);
        const bool backward = word.HasRouteFlags(FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward);
        if (!oneWay || !backward)
            boost::add_edge(road.nodeA, road.nodeB, uint64_t(c), out);
        if (!oneWay || backward)
            boost::add_edge(road.nodeB, road.nodeA, uint64_t(c), out);
    }
    return out;
}

// The nodes with a road the cost lets a route use: the others are in no
// profile's graph, so a route point on them goes to another road.
std::vector<bool> ChUsableNodes(const Zrm1ChGraph& graph, const Zrm1ChCost& cost) {
    std::vector<bool> usable(graph.nodes.size(), false);
    for (const Zrm1ChRoad& road : graph.roads)
        if (cost(road.featureInfo, road.length) != 0xFFFFFFFF)
            usable[road.nodeA] = usable[road.nodeB] = true;
    return usable;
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
            if (expected[to] == UINT64_MAX) {
                EXPECT_EQ(result, Result::NotConnected);
                continue;
            }
            EXPECT_EQ(result, Result::Success);
            EXPECT_EQ(cost, expected[to]);
            connected += result == Result::Success;
        }
    }
    return connected;
}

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
        Router::CContractionHierarchyRouter router(map->mapData, ChTableKind(c.table));
        EXPECT_GT(ChCompareAllPairs(router, graph, ChUsableNodes(graph, cost), bgl), graph.nodes.size() * 10);
    }
}

TEST(ContractionHierarchyReference, TownCostsAndRoutesEqualPlainDijkstraFromTable11) {
    const RouteProfile profile(RouteProfileType::Car);
    const Zrm1ChCost cost = Zrm1ChProfileCost(profile);
    for (const Zrm1ChOrder& order : {Zrm1ChOrder{}, Zrm1ChOrder{3}}) {
        SCOPED_TRACE(::testing::Message() << "seed " << order.randomSeed.value_or(0));
        const Zrm1ChMap written = WriteZrm1WithHierarchy(Zrm1TownSpec(), {Zrm1ChProfileXml(profile)}, order);
        const Zrm1ChGraph& graph = written.graph;
        auto mapData = std::make_shared<CMapDataBaseArray>();
        mapData->push_back(std::shared_ptr<CMapDataBase>(OpenZrm1(written.file.bytes)));
        Router::CContractionHierarchyRouter router(mapData, RouteTableKind::ContractionHierarchy);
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
            for (size_t to = 1; to < graph.nodes.size(); to += 4) {
                const std::vector<uint64_t> expected = dijkstra(from);
                if (from == to || !usable[from] || !usable[to] || expected[to] == UINT64_MAX)
                    continue;
                SCOPED_TRACE(::testing::Message() << "route from node " << from << " to node " << to);
                router.CreateRoute(ChPoint(graph.nodes[from]), ChPoint(graph.nodes[to]),
                                   Router::LegAttachment::NearestPoint, nullptr, nullptr);
                const std::unique_ptr<Route> route = router.CreateRouteObject();
                ASSERT_FALSE(route->Path.Points().empty());
                EXPECT_EQ(route->Path.Points().front(), Point(graph.nodes[from].x, graph.nodes[from].y));
                EXPECT_EQ(route->Path.Points().back(), Point(graph.nodes[to].x, graph.nodes[to].y));
                uint32_t length = 0;
                for (const auto& piece : router.ForProfile().RoutePieces())
                    length += piece.Arc->Length;
                EXPECT_NEAR(route->Distance, length, 0.5);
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

} // namespace
} // namespace ZandrivelCore::Testing
