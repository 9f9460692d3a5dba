#include "routers/turnexpanded/TurnExpandedRouter.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/astar/RoadGraphTestSupport.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "support/RoutingMapSupport.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using TurnExpanded::CRoadNode;
using TurnExpanded::CTurnExpandedRouter;
using TurnExpanded::StoredTable;
using TurnExpanded::TTurnArc;

RoutePoint TurnRoutePointAt(const Point& position) {
    RoutePoint point;
    point.Position = position;
    return point;
}

std::unique_ptr<CTurnExpandedRouter> TurnRouterOf(const Testing::TRoadNetwork& network,
                                                  TurnExpanded::TRouterLog log = {}) {
    return std::make_unique<CTurnExpandedRouter>(Testing::MapOverDataBases(network.MapData()), network.MapData(),
                                                 nullptr, StoredTable::Ignore, std::move(log));
}

// The graph node of the road's direction that starts at the position.
uint32_t NodeLeaving(const CTurnExpandedRouter& router, uint64_t road, const Point& start) {
    const std::vector<CRoadNode>& nodes = router.Nodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].ObjectId == road && nodes[i].Start == start)
            return uint32_t(i);
    ADD_FAILURE() << "no node of road " << road << " at " << start.x << "," << start.y;
    return 0;
}

std::vector<uint32_t> TurnTargets(const CTurnExpandedRouter& router, uint32_t node) {
    std::vector<uint32_t> targets;
    const CRoadNode& from = router.Nodes()[node];
    for (size_t i = 0; i < from.Turns.Size(); ++i)
        targets.push_back(router.Turns()[from.Turns[i]].To);
    return targets;
}

const TTurnArc& TurnBetween(const CTurnExpandedRouter& router, uint32_t from, uint32_t to) {
    const CRoadNode& node = router.Nodes()[from];
    for (size_t i = 0; i < node.Turns.Size(); ++i)
        if (router.Turns()[node.Turns[i]].To == to)
            return router.Turns()[node.Turns[i]];
    static const TTurnArc KNone;
    ADD_FAILURE() << "no turn " << from << " -> " << to;
    return KNone;
}

uint32_t TurnCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Result& result) {
        return result.Code();
    }
    return Result::Success;
}

const uint32_t KTurnTestResidential = Testing::RouteWord(FeatureType::ResidentialRoad);

// Two roads meeting end to end: one way on from each arriving node, none at
// the dead ends, so a route can never turn back at a dead end.
TEST(TurnExpandedGraph, AJunctionOfTwoArcsHasOneTurnFromEachSideAndADeadEndNone) {
    Testing::TRoadNetwork network;
    const uint64_t west = network.Road({{0, 0}, {32000, 0}}, KTurnTestResidential);
    const uint64_t east = network.Road({{32000, 0}, {64000, 0}}, KTurnTestResidential);
    const auto router = TurnRouterOf(network);
    ASSERT_EQ(router->Nodes().size(), 4u);
    const uint32_t westForward = NodeLeaving(*router, west, {0, 0});
    const uint32_t westBackward = NodeLeaving(*router, west, {32000, 0});
    const uint32_t eastForward = NodeLeaving(*router, east, {32000, 0});
    const uint32_t eastBackward = NodeLeaving(*router, east, {64000, 0});
    EXPECT_EQ(TurnTargets(*router, westForward), std::vector<uint32_t>{eastForward});
    EXPECT_EQ(TurnTargets(*router, eastBackward), std::vector<uint32_t>{westBackward});
    EXPECT_TRUE(TurnTargets(*router, westBackward).empty());
    EXPECT_TRUE(TurnTargets(*router, eastForward).empty());
    for (size_t i = 0; i < router->Nodes().size(); ++i)
        EXPECT_EQ(router->Nodes()[i].Id, i + 1);
}

// The backward node of a one-way road exists but a car may not use it, and a
// turn into a one-way road against its direction carries the flag.
TEST(TurnExpandedGraph, OneWayRoadsCloseTheirBackwardNodeAndFlagTurnsAgainstThem) {
    Testing::TRoadNetwork network;
    const uint64_t west = network.Road({{0, 0}, {32000, 0}}, KTurnTestResidential);
    // Stored towards the junction, so that leaving the junction along it runs against it.
    const uint64_t against = network.Road({{64000, 0}, {32000, 0}}, KTurnTestResidential | FeatureInfo::KOneWay);
    const uint64_t with = network.Road({{32000, 0}, {32000, 32000}}, KTurnTestResidential | FeatureInfo::KOneWay);
    const auto router = TurnRouterOf(network);
    router->RefreshCosts();
    const uint32_t arriving = NodeLeaving(*router, west, {0, 0});
    const uint32_t intoAgainst = NodeLeaving(*router, against, {32000, 0});
    const uint32_t intoWith = NodeLeaving(*router, with, {32000, 0});
    EXPECT_EQ(router->Nodes()[intoAgainst].Cost, KNoPassage);
    EXPECT_NE(router->Nodes()[NodeLeaving(*router, against, {64000, 0})].Cost, KNoPassage);
    EXPECT_NE(router->Nodes()[intoWith].Cost, KNoPassage);
    EXPECT_EQ(TurnBetween(*router, arriving, intoAgainst).Flags & TTurnArc::KAgainstOneWay, TTurnArc::KAgainstOneWay);
    EXPECT_EQ(TurnBetween(*router, arriving, intoWith).Flags & TTurnArc::KAgainstOneWay, 0u);
}

// A ban from the west road onto the north road: restricted only with the
// from entry on the way in and the to entry on the way out, and forbidden
// only for vehicles that turn restrictions hold.
TEST(TurnExpandedGraph, ARestrictedTurnNeedsBothEndsOfTheRestriction) {
    constexpr uint32_t KBan = 7 << 3;
    Testing::TRoadNetwork network;
    const uint64_t west =
        network.Road({{0, 0}, {32000, 0}}, KTurnTestResidential, Testing::RestrictionAttribute({KBan}));
    const uint64_t east = network.Road({{32000, 0}, {64000, 0}}, KTurnTestResidential);
    const uint64_t north = network.Road({{32000, 0}, {32000, 32000}}, KTurnTestResidential,
                                        Testing::RestrictionAttribute({KBan | AStar::RestrictionRole::To}));
    const auto router = TurnRouterOf(network);
    router->RefreshCosts();
    const uint32_t fromWest = NodeLeaving(*router, west, {0, 0});
    const uint32_t fromNorth = NodeLeaving(*router, north, {32000, 32000});
    const uint32_t intoNorth = NodeLeaving(*router, north, {32000, 0});
    const uint32_t intoWest = NodeLeaving(*router, west, {32000, 0});
    const uint32_t intoEast = NodeLeaving(*router, east, {32000, 0});
    const TTurnArc& banned = TurnBetween(*router, fromWest, intoNorth);
    EXPECT_EQ(banned.TurnClass & 0x20, 0x20);
    EXPECT_EQ(banned.Flags & TTurnArc::KRestrictedTurn, TTurnArc::KRestrictedTurn);
    EXPECT_EQ(banned.TurnCost, KForbiddenTurn);
    for (const auto& [from, to] : {std::pair{fromWest, intoEast}, std::pair{fromNorth, intoWest}}) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to);
        EXPECT_EQ(TurnBetween(*router, from, to).TurnClass & 0x20, 0);
        EXPECT_NE(TurnBetween(*router, from, to).TurnCost, KForbiddenTurn);
    }

    // The only way from the west onto the north road is the banned turn: the
    // east road is a dead end, where no route turns back.
    const uint32_t code = TurnCodeOf([&] {
        router->CreateRoute(TurnRoutePointAt({3200, 0}), TurnRoutePointAt({32000, 28800}),
                            Router::LegAttachment::NearestPoint, nullptr, nullptr);
    });
    EXPECT_EQ(code, Result::NotConnected);

    // Walkers are held by no turn restriction.
    router->Profile() = RouteProfile(RouteProfileType::Walk);
    router->CompileProfile();
    ASSERT_EQ(router->Compiled().Vehicle.AccessFlags & FeatureInfo::KTurnRestrictedVehicles, 0u);
    router->ResetSearch();
    router->RefreshCosts();
    EXPECT_NE(TurnBetween(*router, fromWest, intoNorth).TurnCost, KForbiddenTurn);
    EXPECT_EQ(TurnCodeOf([&] {
                  router->CreateRoute(TurnRoutePointAt({3200, 0}), TurnRoutePointAt({32000, 28800}),
                                      Router::LegAttachment::NearestPoint, nullptr, nullptr);
              }),
              Result::Success);
}

// A ladder of 8000 rungs between two rails has 23998 arcs: the build reports
// its progress after 10000 and 20000 of them, with the information code.
TEST(TurnExpandedGraph, TheBuildLogsEveryTenThousandArcs) {
    constexpr int32_t KRungs = 8000;
    Testing::TRoadNetwork network;
    std::vector<OutlinePoint> south;
    std::vector<OutlinePoint> north;
    for (int32_t i = 0; i < KRungs; ++i) {
        south.emplace_back(i * 320, 0);
        north.emplace_back(i * 320, 3200);
    }
    for (const std::vector<OutlinePoint>* rail : {&south, &north}) {
        uint64_t id = 0;
        Contour contour;
        for (const OutlinePoint& point : *rail)
            contour.Points().push_back(point);
        network.DataBase().InsertOrReplace(MapObjectType::Line, String("road"), contour, String(),
                                           FeatureInfo::FromWord(KTurnTestResidential), id, ExistingObject::Keep);
    }
    for (int32_t i = 0; i < KRungs; ++i)
        network.Road({{i * 320, 0}, {i * 320, 3200}}, KTurnTestResidential);
    std::vector<std::pair<int32_t, int32_t>> calls;
    const auto router = TurnRouterOf(
        network, [&](int32_t level, int32_t code, const char*, std::va_list) { calls.emplace_back(level, code); });
    EXPECT_EQ(router->Nodes().size(), 2u * (3 * KRungs - 2));
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{6, Result::InformationMessage},
                                                               {6, Result::InformationMessage}}));
}

// Costs follow the compiled profile: computed at the first search, again
// only at the next search after the profile changed, once.
TEST(TurnExpandedGraph, AProfileChangeRecomputesCostsOnceAtTheNextSearch) {
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {64000, 0}}, KTurnTestResidential);
    const auto router = TurnRouterOf(network);
    EXPECT_EQ(router->CostProfileId(), 0);
    auto route = [&] {
        uint64_t cost = 0;
        router->CreateRoute(TurnRoutePointAt({3200, 0}), TurnRoutePointAt({60800, 0}),
                            Router::LegAttachment::NearestPoint, &cost, nullptr);
        return cost;
    };
    const uint64_t fastest = route();
    const int32_t first = router->CostProfileId();
    EXPECT_EQ(first, router->Compiled().Id);
    route();
    EXPECT_EQ(router->CostProfileId(), first);

    router->Profile().Shortest = true;
    router->CompileProfile();
    EXPECT_EQ(router->CostProfileId(), first) << "nothing before the next search";
    const uint64_t shortest = route();
    EXPECT_EQ(router->CostProfileId(), router->Compiled().Id);
    EXPECT_NE(router->CostProfileId(), first);
    EXPECT_NE(shortest, fastest);
    EXPECT_NEAR(double(shortest), 1801, 2) << "metres: the part between the points and the start's 1-m node";
}

TEST(TurnExpandedGraph, ACopySharesTheNodesAndOwnsItsTurns) {
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {32000, 0}}, KTurnTestResidential);
    network.Road({{32000, 0}, {64000, 0}}, KTurnTestResidential);
    const auto router = TurnRouterOf(network);
    const CTurnExpandedRouter copy(*router);
    EXPECT_EQ(copy.SharedNodes(), router->SharedNodes());
    EXPECT_EQ(copy.RoadTypes(), router->RoadTypes());
    EXPECT_NE(copy.Turns().data(), router->Turns().data());
    EXPECT_EQ(copy.Turns().size(), router->Turns().size());
    EXPECT_EQ(copy.CostProfileId(), 0);
    EXPECT_TRUE(copy.RouteNodes().empty());
}

TEST(TurnExpandedGraph, AnEmptyMapListIsRefused) {
    EXPECT_EQ(TurnCodeOf([] {
                  CTurnExpandedRouter(nullptr, std::make_shared<CMapDataBaseArray>(), nullptr, StoredTable::Use, {});
              }),
              Result::General);
    auto withNull = std::make_shared<CMapDataBaseArray>(CMapDataBaseArray{nullptr});
    EXPECT_EQ(TurnCodeOf([&] { CTurnExpandedRouter(nullptr, withNull, nullptr, StoredTable::Use, {}); }),
              Result::General);
}

class TurnExpandedSearchTest : public testing::Test {
protected:
    // One straight road of 2000 m along the equator.
    TurnExpandedSearchTest() : m_road(m_network.Road({{0, 0}, {64000, 0}}, KTurnTestResidential)) {}

    std::unique_ptr<Route> RouteBetween(CTurnExpandedRouter& router, const Point& from, const Point& to,
                                        Router::LegAttachment attachment, uint64_t* cost = nullptr) {
        router.CreateRoute(TurnRoutePointAt(from), TurnRoutePointAt(to), attachment, cost, nullptr);
        return router.CreateRouteObject();
    }

    Testing::TRoadNetwork m_network;
    uint64_t m_road;
};

// From 30 m beside the road the leg to the road is the first segment; from
// 5 m beside it the route starts on the road.
TEST_F(TurnExpandedSearchTest, APointBesideTheRoadGetsItsLegOnlyFromTenMetres) {
    const auto router = TurnRouterOf(m_network);
    const struct {
        const char* name;
        int32_t besideMetres;
        uint32_t firstNodeLength;
        int32_t firstPathY;
    } cases[] = {
        {"30 m beside", 30, 30, 30 * 32},
        {"5 m beside", 5, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto route =
            RouteBetween(*router, {16000, c.besideMetres * 32}, {48000, 0}, Router::LegAttachment::NearestPoint);
        ASSERT_FALSE(router->RouteNodes().empty());
        const CRoadNode& first = router->Nodes()[router->RouteNodes().front()];
        EXPECT_EQ(first.Id, 0u);
        EXPECT_EQ(first.Length, c.firstNodeLength);
        ASSERT_GT(route->Path.PointCount(), 1u);
        EXPECT_EQ(Point(route->Path.Point(0)), Point(16000, c.firstPathY));
        EXPECT_NEAR(route->Distance, 1000 + (c.firstNodeLength >= 10 ? c.firstNodeLength : 0), 2);
    }
}

// With the leg flag the route starts at the end of the matched piece nearer
// the point, not at the point.
TEST_F(TurnExpandedSearchTest, WithTheLegFlagTheRouteStartsAtTheNearerEnd) {
    const auto router = TurnRouterOf(m_network);
    const auto route = RouteBetween(*router, {20000, 0}, {64000, 0}, Router::LegAttachment::Nodes);
    ASSERT_GT(route->Path.PointCount(), 1u);
    EXPECT_EQ(Point(route->Path.Point(0)), Point(0, 0));
    EXPECT_NEAR(route->Distance, 2000, 2);
}

// Start and end on one piece: the end matches the piece the start's split
// made, and the cost is the start's node plus the road between the points.
TEST_F(TurnExpandedSearchTest, StartAndEndOnOnePieceCostTheStartNodeAndThePartBetween) {
    const auto router = TurnRouterOf(m_network);
    uint64_t cost = 0;
    const auto route = RouteBetween(*router, {16000, 0}, {48000, 0}, Router::LegAttachment::NearestPoint, &cost);
    const std::vector<uint32_t>& path = router->RouteNodes();
    ASSERT_EQ(path.size(), 3u);
    const CRoadNode& start = router->Nodes()[path[0]];
    const CRoadNode& between = router->Nodes()[path[1]];
    EXPECT_EQ(start.Id, 0u);
    EXPECT_EQ(between.ObjectId, m_road);
    EXPECT_NEAR(double(between.Length), 1000, 1);
    EXPECT_EQ(cost, uint64_t(start.Cost) + between.Cost);
    EXPECT_EQ(Point(route->Path.Point(route->Path.PointCount() - 1)), Point(48000, 0));

    // The search's nodes and turns go again with the next reset.
    const size_t nodes = router->Nodes().size();
    router->ResetSearch();
    EXPECT_EQ(router->Nodes().size(), 2u);
    EXPECT_LT(router->Nodes().size(), nodes);
    EXPECT_EQ(router->Nodes()[0].Length, 2000u);
    EXPECT_EQ(router->Nodes()[1].Length, 2000u);
}

// A private diagonal across a square: entered only at the ends of a route.
TEST(TurnExpandedSearch, ARestrictedAreaIsEnteredOnlyAtTheEnds) {
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {32000, 0}}, KTurnTestResidential);
    network.Road({{32000, 0}, {32000, 32000}}, KTurnTestResidential);
    const uint64_t diagonal =
        network.Road({{0, 0}, {32000, 32000}}, KTurnTestResidential | FeatureInfo::KNoMotorVehicles);
    const uint64_t spur = network.Road({{0, 0}, {0, -9600}}, KTurnTestResidential | FeatureInfo::KNoMotorVehicles);
    const auto router = TurnRouterOf(network);
    router->Profile().Shortest = true;
    router->CompileProfile();
    auto roads = [&](const Point& from, const Point& to) {
        router->CreateRoute(TurnRoutePointAt(from), TurnRoutePointAt(to), Router::LegAttachment::NearestPoint, nullptr,
                            nullptr);
        std::vector<uint64_t> ids;
        for (uint32_t node : router->RouteNodes())
            if (router->Nodes()[node].ObjectId != 0 && (ids.empty() || ids.back() != router->Nodes()[node].ObjectId))
                ids.push_back(router->Nodes()[node].ObjectId);
        return ids;
    };
    const std::vector<uint64_t> between = roads({3200, 0}, {32000, 28800});
    EXPECT_EQ(std::count(between.begin(), between.end(), diagonal), 0);
    // From the private spur the route may go on through the private diagonal,
    // which it reaches without passing a public road.
    const std::vector<uint64_t> fromSpur = roads({0, -8000}, {32000, 28800});
    EXPECT_EQ(fromSpur.front(), spur);
    EXPECT_EQ(std::count(fromSpur.begin(), fromSpur.end(), diagonal), 1);
}

// Traffic matching over a straight road: an expected 1000 m accepts 1090 m
// and refuses 1110 m (a tenth, at least 50 m).
TEST(TurnExpandedSearch, TrafficMatchingAcceptsATenthOffTheExpectedLength) {
    const struct {
        const char* name;
        int32_t metres;
        uint32_t code;
    } cases[] = {
        {"1090 m", 1090, Result::Success},
        {"1110 m", 1110, Result::TrafficRouteNotMatched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TRoadNetwork network;
        network.Road({{0, 0}, {c.metres * 32, 0}}, KTurnTestResidential);
        const auto router = TurnRouterOf(network);
        router->CreateRoute(TurnRoutePointAt({0, 0}), TurnRoutePointAt({c.metres * 32, 0}),
                            Router::LegAttachment::Nodes, nullptr, nullptr);
        Contour contour;
        std::vector<Router::TArcKey> arcs;
        Router::TrafficRouteCheck check;
        check.lengthMetres = 1000;
        EXPECT_EQ(TurnCodeOf([&] { router->MatchTrafficRoute(contour, &arcs, &check); }), c.code);
        if (c.code == Result::Success) {
            EXPECT_EQ(contour.Points().front(), OutlinePoint(0, 0));
            EXPECT_EQ(arcs.size(), 1u);
        }
    }
}

TEST(TurnExpandedSearch, NoRoadNearAPointFailsWithItsRole) {
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {32000, 0}}, KTurnTestResidential);
    const auto router = TurnRouterOf(network);
    // NearestArcs names both directions of the piece by node id.
    const std::vector<Router::TArcKey> keys = router->NearestArcs({16000, 100});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(uintptr_t(keys[0].arc), 1u);
    EXPECT_EQ(uintptr_t(keys[1].arc), 2u);
    const Point far(0, 320000);
    EXPECT_EQ(TurnCodeOf([&] {
                  router->CreateRoute(TurnRoutePointAt(far), TurnRoutePointAt({0, 0}),
                                      Router::LegAttachment::NearestPoint, nullptr, nullptr);
              }),
              Result::NoRoadNearStart);
    EXPECT_EQ(TurnCodeOf([&] {
                  router->CreateRoute(TurnRoutePointAt({0, 0}), TurnRoutePointAt(far),
                                      Router::LegAttachment::NearestPoint, nullptr, nullptr);
              }),
              Result::NoRoadNearEnd);
}

} // namespace
} // namespace ZandrivelCore
