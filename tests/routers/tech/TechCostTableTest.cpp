// The TECH cost table: cells from stored search spaces without a search, and
// points on one road from their positions along it.

#include "foundation/core/Result.h"
#include "routers/tech/TechRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/TechTestSupport.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using namespace Testing;

constexpr int32_t KTechTableSide = 12800;

// A two-way road east, then a one-way road on east, 400 m each.
Zrm1TechGraph TechTableRoads() {
    Zrm1TechGraph graph;
    for (int32_t i = 0; i < 2; ++i) {
        Zrm1TechRoad road;
        road.points = {{i * KTechTableSide, 0}, {(i + 1) * KTechTableSide, 0}};
        road.featureInfo = FeatureInfo(10).Word();
        graph.roads.push_back(road);
    }
    const auto node = [](size_t road, bool reversed) {
        Zrm1TechNode made;
        made.road = road;
        made.reversed = reversed;
        made.cost = 1000;
        made.seconds = 48;
        made.metres = 400;
        return made;
    };
    graph.nodes = {node(0, false), node(0, true), node(1, false)};
    graph.turns = {{0, 2, 0, 0}};
    return graph;
}

Point TechTablePoint(double fraction, int32_t road = 0, int32_t aside = 0) {
    return Point(int32_t(std::lround((road + fraction) * KTechTableSide)), aside);
}

struct TTechTableRouter {
    std::shared_ptr<ChOpenMap> map;
    std::unique_ptr<Router::CTECHRouter> router;

    explicit TTechTableRouter(bool spaces) {
        Zrm1TechTableSpec spec = TechTableSpec(TechTableRoads());
        spec.searchSpaces = spaces;
        map = TechOpen(spec);
        router = std::make_unique<Router::CTECHRouter>(MapOverDataBases(map->mapData), map->mapData,
                                                       RouteTableKind::TurnExpandedContractionHierarchy);
    }

    Router::RouteCostCell Cell(const Point& from, const Point& to) {
        const std::vector<Router::RouteCostCell> table = router->RouteCostTable({from}, {to}, LocationMatchParam());
        return table.at(0);
    }
};

TEST(TechCostTable, PointsOnOneRoadTakeTheirPositions) {
    TTechTableRouter table(true);
    const auto a = TechTablePoint(0.2), b = TechTablePoint(0.6);
    const Router::RouteCostCell ab = table.Cell(a, b), ba = table.Cell(b, a);
    EXPECT_NEAR(ab.metres, 160, 1);
    EXPECT_NEAR(ba.metres, 160, 1);
    EXPECT_GT(ab.seconds, 0);
    EXPECT_EQ(ab.seconds, ba.seconds);
    const Router::RouteCostCell same = table.Cell(a, a);
    EXPECT_EQ(same.seconds, 0);
    EXPECT_EQ(same.metres, 0);
    // The one-way road in the wrong order has no route; no detour is looked for.
    EXPECT_EQ(table.Cell(TechTablePoint(0.7, 1), TechTablePoint(0.3, 1)).metres, -1);
    EXPECT_NEAR(table.Cell(TechTablePoint(0.3, 1), TechTablePoint(0.7, 1)).metres, 160, 1);
}

// Points closer than a second of travel, or level on both sides of the road,
// are told apart by their positions along it, not by rounded times.
TEST(TechCostTable, PointsCloseTogetherOnOneRoadHaveARoute) {
    TTechTableRouter table(true);
    const Point a = TechTablePoint(0.5), b = TechTablePoint(0.5 + 5.0 / 400);
    for (const auto& [from, to] : {std::make_pair(a, b), std::make_pair(b, a)}) {
        const Router::RouteCostCell cell = table.Cell(from, to);
        EXPECT_NEAR(cell.metres, 5, 1);
        EXPECT_EQ(cell.seconds, 0);
    }
    const Point left = TechTablePoint(0.5, 0, 20 * 32), right = TechTablePoint(0.5, 0, -20 * 32);
    const Router::RouteCostCell across = table.Cell(left, right);
    EXPECT_NEAR(across.metres, 40, 1);
    EXPECT_GT(across.seconds, 0);
}

TEST(TechCostTable, OtherRoadsMeetInTheirStoredSpaces) {
    TTechTableRouter table(true);
    const Point a = TechTablePoint(0.5), c = TechTablePoint(0.5, 1);
    // The stored spaces hold both roads whole.
    const Router::RouteCostCell ac = table.Cell(a, c);
    EXPECT_EQ(ac.metres, 800);
    EXPECT_EQ(ac.seconds, 96);
    EXPECT_EQ(table.Cell(c, a).metres, -1);
    // Points beside the roads add their straight legs, priced as unclassified
    // roads in whole metres and seconds.
    const Router::RouteCostCell legs = table.Cell(TechTablePoint(0.5, 0, 25 * 32), TechTablePoint(0.5, 1, -25 * 32));
    EXPECT_NEAR(legs.metres, 850, 1);
    EXPECT_NEAR(legs.seconds, 96 + 2 * std::round(25 / (table.router->Profile().Speed[9] / 3.6)), 1);
    const std::vector<Router::RouteCostCell> row =
        table.router->RouteCostTable({Point(300000, 300000)}, {a, c}, LocationMatchParam());
    for (const Router::RouteCostCell& cell : row)
        EXPECT_EQ(cell.metres, -1);
}

TEST(TechCostTable, WithoutSpacesOnlyTheSamePointHasACell) {
    TTechTableRouter table(false);
    const Point a = TechTablePoint(0.2), b = TechTablePoint(0.6), c = TechTablePoint(0.5, 1);
    const std::vector<Router::RouteCostCell> cells = table.router->RouteCostTable({a, b}, {a, c}, LocationMatchParam());
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].metres, 0);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(cells[i].metres, -1);
}

// A grid whose roads cost the same both ways, none restricted: the cheapest
// way between the middles of two roads is then the same whether the end
// roads count by half, as in a query, or whole, as in the stored spaces.
Zrm1TechGraph TechEvenGrid(uint32_t seed) {
    Zrm1TechGraph graph = TechGrid(5, 4, seed);
    for (size_t i = 0; i + 1 < graph.nodes.size(); i += 2) {
        Zrm1TechNode& along = graph.nodes[i];
        Zrm1TechNode& back = graph.nodes[i + 1];
        along.restricted = back.restricted = false;
        if (along.cost != KTechClosed && back.cost != KTechClosed) {
            back.cost = along.cost;
            back.seconds = along.seconds;
        }
    }
    return graph;
}

// Every cell between points beside different roads is the time and length of
// the path a query finds between them, its end roads whole as the stored
// spaces hold them, plus the straight legs from the points to their roads.
// Whichever road the two spaces meet at, the cell holds both end roads:
// a backward space that left out its own road gave cells a road short
// unless the to point's road was the highest of the path.
TEST(TechCostTable, CellsArePairwisePathsPlusTheLegs) {
    const Zrm1TechGraph graph = TechEvenGrid(3);
    const Zrm1TechTableSpec spec = TechTableSpec(graph);
    const Zrm1TechTable written = EncodeZrm1TechTable(spec);
    const auto map = ChOpen(ChEmptyMapSpec(4), spec.table, written.bytes);
    Router::CTECHRouter router(MapOverDataBases(map->mapData), map->mapData,
                               RouteTableKind::TurnExpandedContractionHierarchy);
    std::map<uint64_t, size_t> nodeIndex;
    for (size_t i = 0; i < written.nodeIds[0].size(); ++i)
        nodeIndex[written.nodeIds[0][i]] = i;
    std::map<std::pair<size_t, size_t>, uint32_t> turnSeconds;
    for (const Zrm1TechTurn& turn : graph.turns)
        turnSeconds[{turn.from, turn.to}] = turn.seconds;

    // 25 m beside the middles of some roads, across the road.
    constexpr double KAside = 25;
    std::vector<Point> points;
    for (size_t road = 0; road < graph.roads.size(); road += 4) {
        const Zrm1Point a = graph.roads[road].points.front(), b = graph.roads[road].points.back();
        const auto aside = int32_t(KAside * 32);
        points.emplace_back((a.x + b.x) / 2 + (a.x == b.x ? aside : 0), (a.y + b.y) / 2 + (a.y == b.y ? aside : 0));
    }
    const std::vector<Router::RouteCostCell> cells = router.RouteCostTable(points, points, LocationMatchParam());
    ASSERT_EQ(cells.size(), points.size() * points.size());
    // The legs are priced as unclassified roads, in whole metres and seconds.
    const double legSeconds = std::round(KAside / (router.Profile().Speed[9] / 3.6));
    size_t routed = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        for (size_t j = 0; j < points.size(); ++j) {
            if (i == j)
                continue;
            SCOPED_TRACE(::testing::Message() << "from " << i << " to " << j);
            const Router::RouteCostCell& cell = cells[i * points.size() + j];
            RoutePoint start, end;
            start.Position = points[i];
            end.Position = points[j];
            if (ResultOf([&] {
                    router.CreateRoute(start, end, Router::LegAttachment::NearestPoint, nullptr, nullptr);
                }) != Result::Success) {
                EXPECT_EQ(cell.metres, -1);
                continue;
            }
            double seconds = 0, metres = 0;
            const auto& path = router.ForProfile().Path();
            for (size_t k = 0; k < path.size(); ++k) {
                const size_t node = nodeIndex.at(path[k]->Id);
                seconds += graph.nodes[node].seconds;
                metres += graph.nodes[node].metres;
                if (k > 0)
                    seconds += turnSeconds.at({nodeIndex.at(path[k - 1]->Id), node});
            }
            EXPECT_NEAR(cell.seconds, seconds + 2 * legSeconds, 1);
            EXPECT_NEAR(cell.metres, metres + 2 * KAside, 1);
            ++routed;
        }
    }
    EXPECT_GT(routed, points.size() * (points.size() - 1) / 2);
}

} // namespace
} // namespace ZandrivelCore
