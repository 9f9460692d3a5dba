/*
 * Checks how the route manager orders the points of a job that asks for the best order. A fake
 * router takes the cost or failure of each leg from a shared state and logs the legs it is asked
 * for, so the tests can see both what was priced and what was finally routed. The legs of the
 * final route come last in that log, which is how the order is read back. The tests go from single
 * rules, such as budget, ties and early stops, to a comparison with a search through every
 * permutation.
 */
#include "mapdata/routes/Route.h"
#include "routers/manager/RouteManager.h"
#include "support/RouterTestSupport.h"
#include "support/RoutingMapSupport.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Shared by the tests so that only the first pays the wait before the first route.
struct TBestOrder : ::testing::Test {
    // Shared with the fake routers that the maker below creates, so costs and failures set by a
    // test reach the router and its legs come back here. It is declared before the manager because
    // the maker reads it.
    std::shared_ptr<TFakeRouterState> state = std::make_shared<TFakeRouterState>();
    CRouteManager manager{
        Testing::MapOverDataBases(std::make_shared<CMapDataBaseArray>(CMapDataBaseArray{
            std::make_shared<TRouteTableDataBase>(std::vector<RouteTableKind>{RouteTableKind::AStar})})),
        RouterType::StandardAStar,
        [this](const RouteDataSelection&, const std::shared_ptr<ZandrivelCore::CMap>& mapData) {
            // The fake router needs no tables itself. The data base above declares an AStar table
            // so that the manager finds route data to choose.
            return std::make_unique<TFakeRouter>(mapData, state);
        }};

    // The start x of each final leg followed by the last end x.
    std::vector<int32_t> FinalOrder(size_t pointCount) const {
        std::vector<int32_t> order;
        // A route through n points has n - 1 legs. With three logged legs and two points this is 3
        // - 1 = 2, so the two priced legs before it are skipped. The log must hold at least n - 1
        // legs, or the unsigned subtraction wraps.
        const size_t first = state->legs.size() - (pointCount - 1);
        for (size_t i = first; i < state->legs.size(); ++i)
            order.push_back(state->legs[i].first.Position.x);
        order.push_back(state->legs.back().second.Position.x);
        return order;
    }
};

// The iterations are the budget of orders to try, and the two flags pin the first and the last
// point to their places.
RouteJob BestJob(const std::vector<RoutePoint>& points, uint32_t iterations, bool startFixed, bool endFixed) {
    RouteJob job;
    job.Points = points;
    job.BestOrder = true;
    job.Iterations = iterations;
    job.StartFixed = startFixed;
    job.EndFixed = endFixed;
    return job;
}

} // namespace

TEST_F(TBestOrder, OneFreePointRoutesInTheGivenOrderWithoutPricing) {
    // With both ends fixed a single point is left between them, so there is one possible order.
    // The two logged legs are the final route and the budget of 50 goes unused.
    manager.CreateRoute(BestJob({PointAt(0), PointAt(10), PointAt(20)}, 50, true, true), nullptr);
    EXPECT_EQ(state->legs.size(), 2u);
    EXPECT_EQ(FinalOrder(3), (std::vector<int32_t>{0, 10, 20}));
}

TEST_F(TBestOrder, TwoFreePointsMayBeReversed) {
    // The reverse way is cheaper, 10 against 50. It has to be found although the budget is 0.
    state->costs[{0, 10}] = 50;
    state->costs[{10, 0}] = 10;
    manager.CreateRoute(BestJob({PointAt(0), PointAt(10)}, 0, false, false), nullptr);
    // Start 0 is priced, then start 1; the final route runs from point 1.
    ASSERT_EQ(state->legs.size(), 3u);
    EXPECT_EQ(state->legs[0].first.Position.x, 0);
    EXPECT_EQ(state->legs[1].first.Position.x, 10);
    EXPECT_EQ(FinalOrder(2), (std::vector<int32_t>{10, 0}));
}

TEST_F(TBestOrder, ZeroBudgetWithFixedStartTriesTheNearestNeighbourOrder) {
    // From 0 the nearest is 30 (at 5 units), then 10, then 20; the order's
    // cost does not matter, only one order is tried.
    const std::vector<RoutePoint> points = {PointAt(0), PointAt(10, 100), PointAt(20, 300), PointAt(30, 5)};
    manager.CreateRoute(BestJob(points, 0, true, false), nullptr);
    // Three legs price the one order that is tried and three more make the final route.
    EXPECT_EQ(state->legs.size(), 6u);
    EXPECT_EQ(FinalOrder(4), (std::vector<int32_t>{0, 30, 10, 20}));
}

TEST_F(TBestOrder, EqualDistancesGoInIndexOrder) {
    const std::vector<RoutePoint> points = {PointAt(0, 0), PointAt(100, 0), PointAt(-100, 0), PointAt(0, 100)};
    manager.CreateRoute(BestJob(points, 1, true, false), nullptr);
    // Points 1, 2 and 3 are equally far from the start, so the one with the lowest index, at x =
    // 100, must follow it.
    EXPECT_EQ(FinalOrder(4).at(1), 100);
}

TEST_F(TBestOrder, LaterLegsOfAnOrderAtTheBestTotalAreNotRouted) {
    // Order 0, 10, 20 costs 2; then 0, 20, 10 reaches 2 on its first leg and
    // stops: its leg 20 -> 10 is never routed.
    state->costs[{0, 10}] = 1;
    state->costs[{10, 20}] = 1;
    state->costs[{0, 20}] = 2;
    const std::vector<RoutePoint> points = {PointAt(0, 0), PointAt(10, 1), PointAt(20, 2)};
    manager.CreateRoute(BestJob(points, 10, true, false), nullptr);
    // The log holds priced and final legs alike, so this loop shows that the leg was asked for in
    // neither phase.
    for (const auto& [start, end] : state->legs)
        EXPECT_FALSE(start.Position.x == 20 && end.Position.x == 10);
    EXPECT_EQ(FinalOrder(3), (std::vector<int32_t>{0, 10, 20}));
}

TEST_F(TBestOrder, FailingLegEndsTheJobWithItsCode) {
    // The leg lies in the middle of the first order tried, 0, 10, 20, 30, so the failure comes up
    // while orders are priced and must leave CreateRoute with its own code.
    state->failures[{10, 20}] = Result::NotConnected;
    const std::vector<RoutePoint> points = {PointAt(0, 0), PointAt(10, 1), PointAt(20, 2), PointAt(30, 3)};
    try {
        manager.CreateRoute(BestJob(points, 10, true, true), nullptr);
        FAIL() << "no Result::NotConnected";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::NotConnected);
    }
    // One point has no leg to route and is refused, even though neither end is fixed.
    EXPECT_THROW(manager.CreateRoute(BestJob({PointAt(0)}, 10, false, false), nullptr), Result);
}

// With a budget that covers every order, the chosen order costs what the
// cheapest permutation keeping the fixed ends costs.
TEST_F(TBestOrder, AgreesWithBruteForce) {
    // The fixed seed gives the same points and costs on every run with the same library, so a
    // failure can be repeated.
    std::mt19937 random(29);
    // Seven free points have 7! = 5040 orders, well below the budget of 100000 given to the
    // manager.
    for (size_t n = 2; n <= 7; ++n)
        for (int flags = 0; flags < 4; ++flags)
            for (int round = 0; round < 3; ++round) {
                const bool startFixed = flags & 1;
                const bool endFixed = flags & 2;
                SCOPED_TRACE(testing::Message() << n << " points, start fixed " << startFixed << ", end fixed "
                                                << endFixed << ", round " << round);
                // Costs are looked up by x, so entries of the round before must go, and the log
                // must start empty for this job.
                state->costs.clear();
                state->legs.clear();
                std::vector<RoutePoint> points;
                std::uniform_int_distribution<int32_t> coordinate(-5000, 5000);
                std::uniform_int_distribution<uint64_t> cost(1, 1000);
                // The x values are 10000 apart with a shift of at most 500 either way, so no two
                // points share one. That matters because x is the key of the cost table.
                for (size_t i = 0; i < n; ++i)
                    points.push_back(PointAt(int32_t(i) * 10000 + coordinate(random) / 10, coordinate(random)));
                std::vector<uint64_t> table(n * n);
                for (size_t i = 0; i < n; ++i)
                    for (size_t j = 0; j < n; ++j) {
                        // Each direction draws its own cost, so an order and its reverse usually
                        // differ. The row is the start of a leg and the column its end.
                        table[i * n + j] = cost(random);
                        state->costs[{points[i].Position.x, points[j].Position.x}] = table[i * n + j];
                    }
                std::vector<size_t> permutation(n);
                std::iota(permutation.begin(), permutation.end(), 0);
                uint64_t cheapest = UINT64_MAX;
                do {
                    // In a do-while loop, continue jumps to the condition, so next_permutation
                    // still advances past an order that moves a fixed end.
                    if ((startFixed && permutation.front() != 0) || (endFixed && permutation.back() != n - 1))
                        continue;
                    uint64_t total = 0;
                    for (size_t k = 1; k < n; ++k)
                        total += table[permutation[k - 1] * n + permutation[k]];
                    cheapest = std::min(cheapest, total);
                } while (std::next_permutation(permutation.begin(), permutation.end()));

                const auto route = manager.CreateRoute(BestJob(points, 100000, startFixed, endFixed), nullptr);
                ASSERT_NE(route, nullptr);
                const std::vector<int32_t> order = FinalOrder(n);
                if (startFixed) {
                    EXPECT_EQ(order.front(), points.front().Position.x);
                }
                if (endFixed) {
                    EXPECT_EQ(order.back(), points.back().Position.x);
                }
                // A point visited twice would show up as equal neighbours once the values are
                // sorted.
                std::vector<int32_t> sorted = order;
                std::sort(sorted.begin(), sorted.end());
                EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
                EXPECT_EQ(sorted.size(), n);
                uint64_t chosen = 0;
                for (size_t k = 1; k < order.size(); ++k)
                    chosen += state->costs[{order[k - 1], order[k]}];
                EXPECT_EQ(chosen, cheapest);
                // The fake router reports the cost of a leg as its distance. The sum is at most 6
                // * 1000, which a double holds exactly, so the comparison needs no tolerance.
                EXPECT_EQ(route->Distance, double(cheapest));
            }
}
