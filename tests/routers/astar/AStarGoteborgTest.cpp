// The A* router on the Goteborg fixture's stored road graph against a plain
// Dijkstra search of the test's own over the same arcs, arc costs and
// forbidden turns.

#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "support/GoteborgRoadMap.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutingMapSupport.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using AStar::CGraph;
using AStar::CNode;
using Testing::LargestStronglyConnectedPart;

// The stored graph is written once for the suite, since every test only reads it. Each test opens
// its own databases over those bytes and builds its own routers, so a profile or search state set
// in one test doesn't carry over to another. The file is freed only after the last test has ended.
class GoteborgAStar : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_file = new Testing::Zrm1File(Testing::WriteZrm1WithRoadGraph(Testing::GoteborgRoadMapSpec()));
    }
    static void TearDownTestSuite() { delete s_file; }

    static std::shared_ptr<CMapDataBaseArray> MapData() {
        auto mapData = std::make_shared<CMapDataBaseArray>();
        mapData->push_back(Testing::OpenZrm1(s_file->bytes));
        return mapData;
    }
    std::unique_ptr<AStar::CRouter> Router(bool shortest) const {
        auto router = Testing::MakeRouterOver<AStar::CRouter>(MapData(), AStar::StoredGraph::Use, std::nullopt);
        router->Profile().Shortest = shortest;
        // Must follow the change of Shortest: tests hand Compiled() to the reference search, so it
        // has to be made from the mode chosen here.
        router->CompileProfile();
        return router;
    }

    static Testing::Zrm1File* s_file;
};

Testing::Zrm1File* GoteborgAStar::s_file = nullptr;

TEST_F(GoteborgAStar, ShortestCostsMatchAPlainDijkstraSearch) {
    const auto router = Router(true);
    const CGraph& graph = router->Graph();
    const CompiledRouteProfile& profile = router->Compiled();
    // Pairs are drawn from one strongly connected part, so that each end can be reached from the
    // other and a failed route points to the router, not to a gap in the network.
    std::vector<const CNode*> part = LargestStronglyConnectedPart(graph, profile);
    // Also guards the draw below: with an empty part, size() - 1 would wrap around to the largest
    // size_t.
    ASSERT_GT(part.size(), 500u);
    Testing::TGraphDijkstra reference(graph, profile);

    // The fixed seed repeats the same pairs on each run with the same standard library, so a
    // failing pair number can be looked up again.
    std::mt19937 random(32);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    constexpr int KPairs = 300;
    int differing = 0;
    int routed = 0;
    for (int i = 0; i < KPairs; ++i) {
        const CNode* start = part[pick(random)];
        const CNode* end = part[pick(random)];
        // Equal ends are dropped after both draws, so a skipped pair doesn't shift the ones that
        // follow. It does lower the count of routed pairs.
        if (start == end)
            continue;
        SCOPED_TRACE(testing::Message() << "pair " << i << " from (" << start->Position.x << ", " << start->Position.y
                                        << ") to (" << end->Position.x << ", " << end->Position.y << ")");
        const uint32_t expected = reference.Cost(start, end);
        // Counts the arcs of the path that the Cost call just above found, so it has to be read
        // before the next pair is searched.
        const size_t arcs = reference.PathArcCount();
        RoutePoint from;
        from.Position = start->Position;
        RoutePoint to;
        to.Position = end->Position;
        uint64_t cost = 0;
        try {
            router->CreateRoute(from, to, Router::LegAttachment::Nodes, &cost, nullptr);
        } catch (const Result& result) {
            ADD_FAILURE() << "code " << result.Code() << ", reference cost " << expected;
            continue;
        }
        ++routed;
        // A point on a node attaches to that node, so both searches share their ends.
        ASSERT_EQ(router->Path().front(), start);
        ASSERT_EQ(router->Path().back(), end);
        if (cost != expected)
            ++differing;
        // Whole-metre arc lengths let the heuristic overestimate by up to
        // half a metre an arc.
        EXPECT_GE(cost, expected);
        // The allowance grows with the reference path, not with A*'s own: over 40 arcs a cost up
        // to 20 above the reference passes and 21 fails. Were the cost below the reference, the
        // unsigned difference would wrap to a huge value and fail here too.
        EXPECT_LE(double(cost - expected), 0.5 * double(arcs)) << "reference cost " << expected;
    }
    RecordProperty("pairs", routed);
    RecordProperty("differing", differing);
    std::printf("Goteborg: %d pairs routed, %d with a cost above the reference, %zu restriction lists\n", routed,
                differing, graph.RestrictionLists.size());
    // At least 270 of the 300 pairs must have been compared; the slack is for pairs with equal
    // ends, as a pair that throws has already failed the test.
    EXPECT_GE(routed, KPairs * 9 / 10);
}

// The part is found under the shortest profile while the routing uses the fastest, so this shows
// that ends connected in one mode are also routed in the other. Costs are only checked for range,
// not against a reference.
TEST_F(GoteborgAStar, TheFastestProfileRoutesThePairsOfTheShortestOne) {
    const auto shortest = Router(true);
    std::vector<const CNode*> part = LargestStronglyConnectedPart(shortest->Graph(), shortest->Compiled());
    const auto fastest = Router(false);
    std::mt19937 random(32);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    for (int i = 0; i < 300; ++i) {
        const CNode* start = part[pick(random)];
        const CNode* end = part[pick(random)];
        if (start == end)
            continue;
        SCOPED_TRACE(testing::Message() << "pair " << i);
        RoutePoint from;
        from.Position = start->Position;
        RoutePoint to;
        to.Position = end->Position;
        // Starts at zero so that a call that throws before setting it fails the lower bound below
        // as well.
        uint64_t cost = 0;
        EXPECT_NO_THROW(fastest->CreateRoute(from, to, Router::LegAttachment::Nodes, &cost, nullptr));
        EXPECT_GT(cost, 0u);
        EXPECT_LT(cost, uint64_t(KNoPassage));
    }
}

Point Offset(const Point& point, int32_t dx, int32_t dy) { return Point(point.x + dx, point.y + dy); }

// Everything a leg gives: its failure code, or its cost and its route's
// document (segments, roads, turns and points).
std::string RouteOf(AStar::CRouter& router, const RoutePoint& from, const RoutePoint& to) {
    try {
        uint64_t cost = 0;
        router.CreateRoute(from, to, Router::LegAttachment::NearestPoint, &cost, nullptr);
        // Builds the route from the leg that CreateRoute has just found on this same router, so
        // the two calls must stay in this order.
        const std::unique_ptr<Route> route = router.CreateRouteObject();
        MemoryOutputStream stream;
        if (route->WriteXml(stream) != Result::Success)
            return "unwritable";
        // The cost goes in front so that two legs with equal documents but different costs still
        // compare as different.
        return std::to_string(cost) + "\n" + std::string(stream.Bytes().begin(), stream.Bytes().end());
    } catch (const Result& result) {
        // Begins with a word where a routed leg begins with a digit, so callers can tell failures
        // apart by the prefix "code".
        return "code " + std::to_string(result.Code());
    }
}

// Two routers share one graph, each with its own copy of the map and its own
// query; run at once, each in its own thread and in its own order, they give
// every leg exactly as one router gives it alone. The points lie off the
// nodes, so that legs split arcs and add connectors.
TEST_F(GoteborgAStar, TwoRoutersOnOneGraphRouteAtOnceAsOneAlone) {
    const auto alone = Router(false);
    const std::vector<const CNode*> part = LargestStronglyConnectedPart(alone->Graph(), alone->Compiled());
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    std::vector<std::pair<RoutePoint, RoutePoint>> legs(60);
    for (auto& [from, to] : legs) {
        // The two shifts differ, so even when both draws hit the same node the points lie 288
        // units apart in x and 96 in y.
        from.Position = Offset(part[pick(random)]->Position, 160, 96);
        to.Position = Offset(part[pick(random)]->Position, -128, 192);
    }
    // All expected results are finished before the threads start; from then on this router is idle
    // and only its graph is in use.
    std::vector<std::string> expected;
    for (const auto& [from, to] : legs)
        expected.push_back(RouteOf(*alone, from, to));

    const std::shared_ptr<CMapDataBaseArray> firstData = MapData();
    const std::shared_ptr<CMapDataBaseArray> secondData = MapData();
    AStar::CRouter first(alone->SharedGraph(), Testing::MapOverDataBases(firstData), firstData);
    AStar::CRouter second(alone->SharedGraph(), Testing::MapOverDataBases(secondData), secondData);
    // Sized beforehand so that each thread assigns only to elements of its own vector and nothing
    // reallocates while they run.
    std::vector<std::string> firstRoutes(legs.size());
    std::vector<std::string> secondRoutes(legs.size());
    {
        // The enclosing block ends the life of both threads, and a jthread joins when destroyed.
        // The comparisons after it therefore read finished strings.
        std::jthread forwards([&] {
            for (size_t i = 0; i < legs.size(); ++i)
                firstRoutes[i] = RouteOf(first, legs[i].first, legs[i].second);
        });
        std::jthread backwards([&] {
            // Tests before it decrements, so the body sees 59 down to 0 without the unsigned index
            // wrapping inside it. Going backwards gives each leg a different predecessor than in
            // the other thread, which would show up state left over from an earlier leg.
            for (size_t i = legs.size(); i-- > 0;)
                secondRoutes[i] = RouteOf(second, legs[i].first, legs[i].second);
        });
    }
    size_t routed = 0;
    for (size_t i = 0; i < legs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "leg " << i);
        EXPECT_EQ(firstRoutes[i], expected[i]);
        EXPECT_EQ(secondRoutes[i], expected[i]);
        if (!expected[i].starts_with("code"))
            ++routed;
    }
    // Equal failure codes also satisfy the comparisons above, so at least 54 of the 60 legs must
    // be real routes.
    EXPECT_GE(routed, legs.size() * 9 / 10);
}

} // namespace
} // namespace ZandrivelCore

namespace ZandrivelCore {
namespace {

TEST_F(GoteborgAStar, RoutesComeThroughTheRouteManagerInOrderAndInTheBestOrder) {
    // Serves only to find connected nodes; the routes themselves come from the router that the
    // manager makes through MakeRouter.
    const auto probe = Router(false);
    std::vector<const CNode*> part = LargestStronglyConnectedPart(probe->Graph(), probe->Compiled());
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::OpenZrm1(s_file->bytes));
    CRouteManager manager(Testing::MapOverDataBases(mapData), RouterType::Default, MakeRouter);
    std::mt19937 random(26);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    RouteJob job;
    for (int i = 0; i < 5; ++i) {
        RoutePoint point;
        point.Position = part[pick(random)]->Position;
        job.Points.push_back(point);
    }
    // The same manager and job serve both rounds, so the best-order request runs on a manager that
    // has already routed these points in order.
    for (const bool bestOrder : {false, true}) {
        SCOPED_TRACE(bestOrder ? "best order" : "in order");
        job.BestOrder = bestOrder;
        std::unique_ptr<Route> route = manager.CreateRoute(job, nullptr);
        ASSERT_TRUE(route);
        // Asked after routing: the manager was given the Default type, and this tells which router
        // it actually used.
        EXPECT_EQ(manager.ActualType(), RouterType::StandardAStar);
        EXPECT_FALSE(route->Segments.empty());
        EXPECT_GT(route->Distance, 0);
        EXPECT_GT(route->Time, 0);
    }
}

} // namespace
} // namespace ZandrivelCore
