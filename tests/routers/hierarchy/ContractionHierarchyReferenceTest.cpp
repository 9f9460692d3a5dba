#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "routers/hierarchy/ContractionHierarchySupport.h"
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

// Routes every ordered pair of nodes through the router and compares the
// cost with the reference's; returns the number of pairs connected.
template <typename TReference>
size_t ChCompareAllPairs(Router::CRouter& router, const Zrm1ChGraph& graph, TReference&& reference) {
    size_t connected = 0;
    for (size_t from = 0; from < graph.nodes.size(); ++from) {
        const std::vector<uint64_t> expected = reference(from);
        for (size_t to = 0; to < graph.nodes.size(); ++to) {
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
        EXPECT_GT(ChCompareAllPairs(router, graph, bgl), graph.nodes.size() * 10);
    }
}

} // namespace
} // namespace ZandrivelCore::Testing
