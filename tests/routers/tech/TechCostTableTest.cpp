// The TECH cost table: cells from stored search spaces without a search, and
// points on one road from their positions along it.

#include "foundation/core/Result.h"
#include "routers/tech/TechRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/TechTestSupport.h"

#include <memory>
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

} // namespace
} // namespace ZandrivelCore
