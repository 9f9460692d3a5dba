// The turn-expanded router's cost tables, reachable areas and connected
// parts: on the synthetic town against its own routes, and on small networks
// for the plans and edge cases.

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/RoadGraphTestSupport.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using TurnExpanded::CTurnExpandedRouter;
using TurnExpanded::TCostTableOptions;
using TurnExpanded::TCostTableRows;

std::unique_ptr<CTurnExpandedRouter> TableRouterOver(const std::shared_ptr<CMapDataBaseArray>& mapData) {
    return std::make_unique<CTurnExpandedRouter>(Testing::MapOverDataBases(mapData), mapData, nullptr,
                                                 TurnExpanded::StoredTable::Ignore, TurnExpanded::TRouterLog());
}

std::shared_ptr<CMapDataBaseArray> TableTown() {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::Town::MakeSyntheticTown());
    return mapData;
}

TEST(TurnExpandedCostTable, ThreadsTakeAtLeast1250CellsAndTheLastTheRemainingRows) {
    const struct {
        const char* name;
        size_t starts;
        size_t ends;
        unsigned hardware;
        std::vector<TCostTableRows> rows;
    } cases[] = {
        {"30 x 40 on 8 threads", 30, 40, 8, {{0, 30}}},
        {"100 x 100 on 8 threads",
         100,
         100,
         8,
         {{0, 12}, {12, 24}, {24, 36}, {36, 48}, {48, 60}, {60, 72}, {72, 84}, {84, 100}}},
        {"100 x 100 on 2 threads", 100, 100, 2, {{0, 50}, {50, 100}}},
        {"40 x 40 on 8 threads", 40, 40, 8, {{0, 20}, {20, 40}}},
        {"no hardware count", 100, 100, 0, {{0, 100}}},
        {"no rows", 0, 10, 8, {{0, 0}}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(CTurnExpandedRouter::CostTableThreads(each.starts, each.ends, each.hardware), each.rows);
    }
}

// Points along the town's roads and one far from every road, each four times
// (equal points share a node), so that the 1600 cells make two threads.
// Against the route CreateRoute finds between two points, a table of just
// those two holds the lengths and whole-second times of the route's nodes
// and the times of its turns; in the whole table, where the other points cut
// roads into more nodes, each rounded to whole seconds, the times may differ
// by half a second for each such cut, the lengths not at all.
TEST(TurnExpandedCostTable, CellsHoldTheTimesAndLengthsOfTheRoutes) {
    using namespace Testing::Town;
    const auto mapData = TableTown();
    const auto router = TableRouterOver(mapData);
    const std::vector<Point> distinct = {KMainWestEnd,  At(350, 0),    KMillMiddle,      KParkSouthEnd, KSouthRoadEnd,
                                         KNorthRoadEnd, At(820, -120), KStationSouthEnd, At(700, 3000), KChapelEastEnd};
    constexpr size_t KFar = 8;
    std::vector<Point> points;
    for (int copy = 0; copy < 4; ++copy)
        points.insert(points.end(), distinct.begin(), distinct.end());
    TCostTableOptions one;
    one.hardwareThreads = 1;
    const std::vector<int32_t> single = router->CostTable(points, points, LocationMatchParam(), one);
    TCostTableOptions eight;
    eight.hardwareThreads = 8;
    const std::vector<int32_t> several = router->CostTable(points, points, LocationMatchParam(), eight);
    ASSERT_EQ(single.size(), 2 * points.size() * points.size());
    EXPECT_EQ(single, several);

    const size_t width = points.size();
    const auto cell = [&](size_t i, size_t j) {
        return std::pair{single[2 * (i * width + j)], single[2 * (i * width + j) + 1]};
    };
    for (size_t k = 0; k < width; ++k) {
        EXPECT_EQ(cell(KFar, k), (std::pair{-1, -1}));
        EXPECT_EQ(cell(k, KFar), (std::pair{-1, -1}));
        if (k % distinct.size() != KFar) {
            EXPECT_EQ(cell(k, k % distinct.size()), (std::pair{0, 0}));
        }
    }

    size_t compared = 0;
    for (size_t i = 0; i < distinct.size(); ++i) {
        for (size_t j = 0; j < distinct.size(); ++j) {
            if (i == j || i == KFar || j == KFar)
                continue;
            SCOPED_TRACE(testing::Message() << i << " -> " << j);
            const std::vector<int32_t> pair = router->CostTable({points[i]}, {points[j]}, LocationMatchParam(), one);
            RoutePoint start;
            start.Position = points[i];
            RoutePoint end;
            end.Position = points[j];
            try {
                router->CreateRoute(start, end, Router::LegAttachment::NearestPoint, nullptr, nullptr);
            } catch (const Result& result) {
                EXPECT_EQ(result.Code(), Result::NotConnected);
                EXPECT_EQ(cell(i, j), (std::pair{-1, -1}));
                EXPECT_EQ(pair, (std::vector<int32_t>{-1, -1}));
                continue;
            }
            int64_t metres = 0;
            int64_t seconds = 0;
            const std::vector<uint32_t>& nodes = router->RouteNodes();
            for (size_t k = 0; k < nodes.size(); ++k) {
                metres += router->Nodes()[nodes[k]].Length;
                seconds += router->Nodes()[nodes[k]].Time;
                if (k == 0)
                    continue;
                const TurnExpanded::CRoadNode& before = router->Nodes()[nodes[k - 1]];
                for (size_t t = 0; t < before.Turns.Size(); ++t)
                    if (router->Turns()[before.Turns[t]].To == nodes[k])
                        seconds += router->Turns()[before.Turns[t]].TurnTime;
            }
            EXPECT_EQ(pair, (std::vector<int32_t>{int32_t(seconds), int32_t(metres)}));
            EXPECT_EQ(cell(i, j).second, metres);
            EXPECT_NEAR(double(cell(i, j).first), double(seconds), 0.5 * 2 * double(distinct.size()) + 0.5);
            ++compared;
        }
    }
    EXPECT_GE(compared, 50u);
}

// 100 x 100 town points, ten places ten times over, fill eight threads of
// 1250 cells or more, the progress reporter beside them: they give the table
// one thread gives.
TEST(TurnExpandedCostTable, EightThreadsGiveTheTableOfOne) {
    using namespace Testing::Town;
    const auto mapData = TableTown();
    const auto router = TableRouterOver(mapData);
    const std::vector<Point> distinct = {KMainWestEnd,  At(350, 0),    KMillMiddle,      KParkSouthEnd, KSouthRoadEnd,
                                         KNorthRoadEnd, At(820, -120), KStationSouthEnd, KManorEnd,     KChapelEastEnd};
    std::vector<Point> points;
    for (int copy = 0; copy < 10; ++copy)
        points.insert(points.end(), distinct.begin(), distinct.end());
    ASSERT_EQ(CTurnExpandedRouter::CostTableThreads(points.size(), points.size(), 8).size(), 8u);
    TCostTableOptions one;
    one.hardwareThreads = 1;
    const std::vector<int32_t> single = router->CostTable(points, points, LocationMatchParam(), one);
    TCostTableOptions eight;
    eight.hardwareThreads = 8;
    size_t reports = 0;
    eight.progress = [&](double, double) { ++reports; };
    const std::vector<int32_t> several = router->CostTable(points, points, LocationMatchParam(), eight);
    EXPECT_EQ(single, several);
    EXPECT_GE(reports, 1u);
}

TEST(TurnExpandedCostTable, TwoUnmatchedPointsGiveMinusOneAndProgressStartsAtZero) {
    using namespace Testing::Town;
    const auto mapData = TableTown();
    const auto router = TableRouterOver(mapData);
    const std::vector<Point> starts = {At(700, 3000), KMainWestEnd};
    const std::vector<Point> ends = {At(700, 3000), At(-3000, 0), KMillMiddle};
    std::vector<std::pair<double, double>> reports;
    TCostTableOptions options;
    options.progress = [&](double fraction, double secondsLeft) { reports.emplace_back(fraction, secondsLeft); };
    const std::vector<int32_t> values = router->CostTable(starts, ends, LocationMatchParam(), options);
    EXPECT_EQ(values[0], -1);
    EXPECT_EQ(values[1], -1);
    EXPECT_GT(values[2 * (1 * 3 + 2)], 0);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().first, 0);
    EXPECT_DOUBLE_EQ(reports.front().second, 6.0 / 8800);
}

// Two islands: three roads in one, one road in the other, numbered by size.
TEST(TurnExpandedComponents, PartsAreNumberedBySizeAndIslandsAreNotConnected) {
    const uint32_t word = Testing::RouteWord(FeatureType::ResidentialRoad);
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {32000, 0}}, word);
    network.Road({{32000, 0}, {32000, 32000}}, word);
    network.Road({{32000, 32000}, {0, 32000}}, word);
    network.Road({{96000, 0}, {128000, 0}}, word);
    const auto router = TableRouterOver(network.MapData());
    const auto pointAt = [](int32_t x, int32_t y) {
        RoutePoint point;
        point.Position = Point(x, y);
        return point;
    };
    std::vector<int32_t> groups;
    EXPECT_FALSE(router->RoutePointsConnected({}, &groups));
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(router->RoutePointsConnected({pointAt(16000, 0), pointAt(0, 32000)}, &groups));
    EXPECT_EQ(groups, (std::vector<int32_t>{1, 1}));
    EXPECT_FALSE(router->RoutePointsConnected({pointAt(16000, 0), pointAt(112000, 0)}, &groups));
    EXPECT_EQ(groups, (std::vector<int32_t>{1, 2}));
    // A point far from every road keeps the value it had.
    groups = {7, 7};
    EXPECT_FALSE(router->RoutePointsConnected({pointAt(16000, 0), pointAt(16000, 900000)}, &groups));
    EXPECT_EQ(groups, (std::vector<int32_t>{1, 7}));
}

// A limit below the cost of the start point's own node: the area covers only
// the first part of the way from the point towards its road.
TEST(TurnExpandedRange, ALimitBelowTheStartNodeGivesItsReachablePartOnly) {
    const uint32_t word = Testing::RouteWord(FeatureType::ResidentialRoad);
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {64000, 0}}, word);
    network.Road({{64000, 0}, {64000, 64000}}, word);
    const auto router = TableRouterOver(network.MapData());
    // 60 m from the road, a start node of about 60 m.
    const Point start(32000, 60 * 32);
    Outline small;
    router->RangeOutline(small, start, 200);
    Outline large;
    router->RangeOutline(large, start, 60000);
    ASSERT_FALSE(large.Contours().empty());
    const Rect largeBox = large.BoundingBox();
    EXPECT_GT(largeBox.maxX - largeBox.minX, 32000);
    if (!small.Contours().empty()) {
        const Rect smallBox = small.BoundingBox();
        EXPECT_LT(smallBox.maxX - smallBox.minX, 4 * 1024);
        EXPECT_GT(smallBox.minY, 0);
    }
}

} // namespace
} // namespace ZandrivelCore
