#include "routers/astar/AStarRouter.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/astar/RoadGraphTestSupport.h"
#include "routing/profiles/DynamicRoutingInfo.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Town::At;
using Testing::Town::Id;
using Testing::Town::Object;

RoutePoint PointAt(const Point& position) {
    RoutePoint point;
    point.Position = position;
    return point;
}

std::unique_ptr<AStar::CRouter> TownRouter(bool shortest) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::Town::MakeSyntheticTown());
    auto router = std::make_unique<AStar::CRouter>(Testing::MapOverDataBases(mapData), mapData,
                                                   AStar::StoredGraph::Ignore, std::nullopt);
    router->Profile().Shortest = shortest;
    router->CompileProfile();
    return router;
}

// The sum of the lengths of the last path's arcs, in metres.
uint64_t PathLength(const AStar::CRouter& router) {
    uint64_t length = 0;
    for (const AStar::CArc* arc : router.PathArcs())
        length += arc->Length;
    return length;
}

std::vector<uint64_t> PathRoads(const AStar::CRouter& router) {
    std::vector<uint64_t> roads;
    for (const AStar::CArc* arc : router.PathArcs())
        roads.push_back(arc->ObjectId);
    return roads;
}

bool Uses(const AStar::CRouter& router, Object road) {
    for (uint64_t id : PathRoads(router))
        if (id == Id(road))
            return true;
    return false;
}

TEST(AStarRouterTest, PrivateAreaIsLeftAndEnteredOnlyAtTheRouteEnds) {
    const auto router = TownRouter(true);
    uint64_t cost = 0;
    // Manor Drive is closed to cars; its far end has no other road.
    router->CreateRoute(PointAt(Testing::Town::KManorEnd), PointAt(Testing::Town::KMillNorth),
                        Router::LegAttachment::Nodes, &cost, nullptr);
    EXPECT_TRUE(Uses(*router, Object::ManorDrive));
    EXPECT_EQ(router->Path().front()->Position, Testing::Town::KManorEnd);
    EXPECT_EQ(cost, PathLength(*router));

    router->CreateRoute(PointAt(Testing::Town::KMillNorth), PointAt(Testing::Town::KManorEnd),
                        Router::LegAttachment::Nodes, &cost, nullptr);
    EXPECT_TRUE(Uses(*router, Object::ManorDrive));

    router->CreateRoute(PointAt(Testing::Town::KStationSouthEnd), PointAt(Testing::Town::KMillNorth),
                        Router::LegAttachment::Nodes, &cost, nullptr);
    EXPECT_FALSE(Uses(*router, Object::ManorDrive));
}

// A square whose private diagonal would save 586 m.
TEST(AStarRouterTest, PrivateShortcutIsNotTakenBetweenPublicRoads) {
    Testing::TRoadNetwork network;
    const uint32_t residential = Testing::RouteWord(FeatureType::ResidentialRoad);
    const uint32_t closed = residential | FeatureInfo::KNoMotorVehicles;
    network.Road({{0, 0}, {32000, 0}}, residential);
    network.Road({{32000, 0}, {32000, 32000}}, residential);
    const uint64_t diagonal = network.Road({{0, 0}, {32000, 32000}}, closed);
    const uint64_t spur = network.Road({{0, 0}, {0, -9600}}, closed);
    auto router = std::make_unique<AStar::CRouter>(Testing::MapOverDataBases(network.MapData()), network.MapData(),
                                                   AStar::StoredGraph::Ignore, std::nullopt);
    router->Profile().Shortest = true;
    router->CompileProfile();

    uint64_t cost = 0;
    router->CreateRoute(PointAt(Point(0, 0)), PointAt(Point(32000, 32000)), Router::LegAttachment::Nodes, &cost,
                        nullptr);
    const std::vector<uint64_t> roads = PathRoads(*router);
    EXPECT_EQ(std::count(roads.begin(), roads.end(), diagonal), 0);
    EXPECT_EQ(roads.size(), 2u);

    // From the private spur's end the route leaves by the spur; the diagonal
    // joins the spur without a public road between them, so it belongs to the
    // start's private area and may be used too.
    router->CreateRoute(PointAt(Point(0, -9600)), PointAt(Point(32000, 32000)), Router::LegAttachment::Nodes, &cost,
                        nullptr);
    EXPECT_EQ(PathRoads(*router), (std::vector<uint64_t>{spur, diagonal}));
}

// A footway, which no car may use, meets the end of a private road. On the
// Goteborg map a route to a junction of tracks (restricted for cars) and a
// path failed as not connected, because the path counted as a free way out
// and kept the tracks from being released.
TEST(AStarRouterTest, PrivateRoadEndMetByAFootwayIsLeftAndReached) {
    Testing::TRoadNetwork network;
    const uint32_t residential = Testing::RouteWord(FeatureType::ResidentialRoad);
    const uint64_t street = network.Road({{0, 0}, {32000, 0}}, residential);
    const uint64_t spur = network.Road({{0, 0}, {0, -9600}}, residential | FeatureInfo::KNoMotorVehicles);
    network.Road({{0, -9600}, {9600, -9600}}, Testing::RouteWord(FeatureType::Footway));
    auto router = std::make_unique<AStar::CRouter>(Testing::MapOverDataBases(network.MapData()), network.MapData(),
                                                   AStar::StoredGraph::Ignore, std::nullopt);
    router->Profile().Shortest = true;
    router->CompileProfile();
    struct TCase {
        const char* name;
        Point from;
        Point to;
        std::vector<uint64_t> roads;
    };
    const TCase cases[] = {
        {"from the footway's end of the private road", Point(0, -9600), Point(32000, 0), {spur, street}},
        {"to the footway's end of the private road", Point(32000, 0), Point(0, -9600), {street, spur}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        uint64_t cost = 0;
        EXPECT_NO_THROW(
            router->CreateRoute(PointAt(row.from), PointAt(row.to), Router::LegAttachment::Nodes, &cost, nullptr));
        EXPECT_EQ(PathRoads(*router), row.roads);
    }
}

// A start's private area ends where the way on is public. A one-way road
// whose speed the dynamic data lowers leads out of it: its way back, against
// the one-way rule, is closed, not restricted, so it brings neither its far
// end nor the private shortcut from there into the area.
TEST(AStarRouterTest, DynamicDataOnAOneWayRoadKeepsThePrivateAreaAsItWas) {
    Testing::TRoadNetwork network;
    const uint32_t residential = Testing::RouteWord(FeatureType::ResidentialRoad);
    const uint32_t closed = residential | FeatureInfo::KNoMotorVehicles;
    const uint64_t spur = network.Road({{0, -9600}, {0, 0}}, closed);
    const uint64_t street = network.Road({{0, 0}, {32000, 0}}, residential);
    const uint64_t side = network.Road({{32000, 0}, {32000, 32000}}, residential);
    const uint64_t oneWay = network.Road({{0, 0}, {0, 16000}}, residential | FeatureInfo::KOneWay);
    // 1118 m, so that spur, one-way road and shortcut would save 382 m.
    network.Road({{0, 16000}, {32000, 32000}}, closed);
    for (const bool slowed : {false, true}) {
        SCOPED_TRACE(slowed ? "a lower speed on the one-way road" : "no dynamic data");
        auto router = std::make_unique<AStar::CRouter>(Testing::MapOverDataBases(network.MapData()), network.MapData(),
                                                       AStar::StoredGraph::Ignore, std::nullopt);
        router->Profile().Shortest = true;
        if (slowed) {
            const std::vector<const AStar::CArc*> arcs = Testing::ArcsOf(router->Graph(), oneWay);
            ASSERT_EQ(arcs.size(), 1u);
            for (auto direction : {Router::TravelDirection::Forward, Router::TravelDirection::Backward})
                router->DynamicInfo()->ArcEntries.emplace(Router::TArcKey{arcs[0], direction},
                                                          Router::TDynamicArcEntry{0xFFFFFFFF, 20});
        }
        router->CompileProfile();
        ASSERT_EQ(router->Compiled().DynamicData != nullptr, slowed);
        uint64_t cost = 0;
        router->CreateRoute(PointAt(Point(0, -9600)), PointAt(Point(32000, 32000)), Router::LegAttachment::Nodes, &cost,
                            nullptr);
        EXPECT_EQ(PathRoads(*router), (std::vector<uint64_t>{spur, street, side}));
    }
}

// A closure of Main Street between the crossroads and the T-junction turns
// the route round by Church Street. The search marks the region's arcs once
// when it begins, and the marks answer as the roads' points do.
TEST(AStarRouterTest, AClosedRegionTurnsTheRouteAwayAsItsRoadsSay) {
    const auto router = TownRouter(true);
    uint64_t open = 0;
    router->CreateRoute(PointAt(Testing::Town::KCrossroads), PointAt(Testing::Town::KTJunction),
                        Router::LegAttachment::Nodes, &open, nullptr);
    EXPECT_EQ(PathRoads(*router), std::vector<uint64_t>{Id(Object::MainStreetWest)});

    Router::SpeedRestriction closure;
    closure.VehicleMask = 0xFFFFFFFF;
    closure.Region.AppendContour() = Testing::MakeContour({At(340, -10), At(360, -10), At(360, 10), At(340, 10)}, true);
    closure.RegionBounds = Rect(At(340, -10).x, At(340, -10).y, At(360, 10).x, At(360, 10).y);
    router->DynamicInfo()->Restrictions.push_back(closure);
    router->CompileProfile();
    const Router::SpeedRestriction& restriction = router->DynamicInfo()->Restrictions[0];
    const std::vector<AStar::CArc>& arcs = router->Graph().Arcs;
    std::vector<bool> fromPoints;
    for (const AStar::CArc& arc : arcs)
        fromPoints.push_back(router->ArcInRegion(&arc, restriction));
    EXPECT_EQ(std::count(fromPoints.begin(), fromPoints.end(), true), 1);

    uint64_t closed = 0;
    router->CreateRoute(PointAt(Testing::Town::KCrossroads), PointAt(Testing::Town::KTJunction),
                        Router::LegAttachment::Nodes, &closed, nullptr);
    EXPECT_GT(closed, open);
    const std::vector<uint64_t> roads = PathRoads(*router);
    EXPECT_NE(std::find(roads.begin(), roads.end(), Id(Object::ChurchStreet)), roads.end());
    for (size_t i = 0; i < arcs.size(); ++i)
        EXPECT_EQ(router->ArcInRegion(&arcs[i], restriction), fromPoints[i]) << "arc " << i;
}

TEST(AStarRouterTest, EndReachedFromTwoSidesReportsTheCheaperWay) {
    struct Case {
        const char* name;
        Point start;
        // The node before the end on the cheaper way.
        Point via;
        // Metres, give or take the ellipsoid's shorter north-south metres.
        double metres;
    };
    // The end lies in the middle of Mill Lane, reached from Main Street below
    // and from Church Street above.
    const Case cases[] = {
        {"from the north by Church Street", Testing::Town::KStationNorth, Testing::Town::KMillNorth, 400},
        {"from the south by Main Street", Testing::Town::KStationSouthEnd, Testing::Town::KTJunction, 600},
    };
    const auto router = TownRouter(true);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        uint64_t cost = 0;
        router->CreateRoute(PointAt(row.start), PointAt(Testing::Town::KMillMiddle),
                            Router::LegAttachment::NearestPoint, &cost, nullptr);
        ASSERT_GE(router->Path().size(), 2u);
        EXPECT_EQ(router->Path()[router->Path().size() - 2]->Position, row.via);
        EXPECT_EQ(router->Path().back()->Position, Testing::Town::KMillMiddle);
        EXPECT_EQ(cost, PathLength(*router));
        EXPECT_NEAR(double(cost), row.metres, 4);
    }
}

TEST(AStarRouterTest, ShortestModeAddsNoTurnCosts) {
    // Through the signal at the crossroads and two turns.
    const auto shortest = TownRouter(true);
    uint64_t cost = 0;
    shortest->CreateRoute(PointAt(Testing::Town::KStationSouthEnd), PointAt(Testing::Town::KParkSouthEnd),
                          Router::LegAttachment::Nodes, &cost, nullptr);
    EXPECT_EQ(cost, PathLength(*shortest));
    EXPECT_GE(shortest->Path().size(), 4u);

    // The same route in the fastest mode pays for its turns on top of its arcs.
    const auto fastest = TownRouter(false);
    fastest->CreateRoute(PointAt(Testing::Town::KStationSouthEnd), PointAt(Testing::Town::KParkSouthEnd),
                         Router::LegAttachment::Nodes, &cost, nullptr);
    uint32_t arcs = 0;
    const std::vector<const AStar::CNode*>& path = fastest->Path();
    for (size_t i = 1; i < path.size(); ++i)
        fastest->Graph().AddArcCost(arcs, fastest->Compiled(), *fastest->PathArcs()[i - 1], path[i - 1],
                                    RestrictedRoads::Reject);
    EXPECT_GT(cost, arcs);
}

TEST(AStarRouterTest, RouteBuildingGivesTheSegmentsAndTheRoadsBeyondTheEnds) {
    const auto router = TownRouter(false);
    router->CreateRoute(PointAt(Testing::Town::KStationSouthEnd), PointAt(Testing::Town::KParkSouthEnd),
                        Router::LegAttachment::Nodes, nullptr, nullptr);
    std::unique_ptr<Route> route = router->CreateRouteObject();
    ASSERT_TRUE(route);
    EXPECT_FALSE(route->Segments.empty());
    EXPECT_NEAR(route->Distance, double(PathLength(*router)), 1e-9);
    // Both ends are dead ends: nothing leads on from them.
    EXPECT_EQ(route->StartStretch.Length, 0);
    EXPECT_EQ(route->EndStretch.Length, 0);
    // Roads carry their names as their labels; the segments were once named
    // from a "name" attribute that maps do not store, and came out nameless.
    std::vector<std::string> names;
    for (const auto& segment : route->Segments)
        if (names.empty() || names.back() != segment->Name.ToUtf8())
            names.push_back(segment->Name.ToUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"Station Road", "Main Street", "Park Lane"}));
}

TEST(AStarRouterTest, CostTableLeavesPositionsAwayFromRoadsAtMinusOne) {
    const auto router = TownRouter(false);
    const std::vector<Point> from = {Testing::Town::KStationSouthEnd, Testing::Town::KTJunction};
    // The first lies 10 km from every road.
    const std::vector<Point> to = {At(500, 10000), Testing::Town::KTJunction, Testing::Town::KMillNorth};
    const std::vector<Router::RouteCostCell> table = router->RouteCostTable(from, to, LocationMatchParam());
    ASSERT_EQ(table.size(), 6u);
    for (size_t row = 0; row < from.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table[row * 3].seconds, -1);
        EXPECT_EQ(table[row * 3].metres, -1);
        EXPECT_GT(table[row * 3 + 2].seconds, 0);
        EXPECT_NEAR(table[row * 3 + 2].metres, row == 0 ? 700 : 200, 4);
    }
    EXPECT_GT(table[1].seconds, 0);
    EXPECT_NEAR(table[1].metres, 500, 4);
    // The from-position on the same node as a to-position.
    EXPECT_EQ(table[4].seconds, 0);
    EXPECT_EQ(table[4].metres, 0);
}

TEST(AStarRouterTest, TrafficMatchingChecksTheLength) {
    struct Case {
        const char* name;
        uint32_t expected;
        // Metres along the equator, where the geodesic length is the projected one.
        int32_t actual;
        bool matched;
    };
    const Case cases[] = {
        {"a tenth of 1000 m is allowed", 1000, 1090, true},
        {"beyond a tenth of 1000 m", 1000, 1110, false},
        {"50 m less than 200 m", 200, 150, true},
        // Measured as 250.00000000000003 m.
        {"50 m more than 200 m", 200, 250, true},
        {"51 m less than 200 m", 200, 149, false},
        {"no length to check", 0, 149, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Testing::TRoadNetwork network;
        network.Road({{0, 0}, {Testing::Town::Units(row.actual), 0}}, Testing::RouteWord(FeatureType::ResidentialRoad));
        AStar::CRouter router(Testing::MapOverDataBases(network.MapData()), network.MapData(),
                              AStar::StoredGraph::Ignore, std::nullopt);
        router.CreateRoute(PointAt(Point(0, 0)), PointAt(Point(Testing::Town::Units(row.actual), 0)),
                           Router::LegAttachment::Nodes, nullptr, nullptr);
        Contour contour;
        std::vector<Router::TArcKey> arcs;
        Router::TrafficRouteCheck check;
        check.lengthMetres = row.expected;
        if (row.matched) {
            EXPECT_NO_THROW(router.MatchTrafficRoute(contour, &arcs, &check));
            EXPECT_EQ(arcs.size(), 1u);
            EXPECT_EQ(contour.PointCount(), 2u);
        } else {
            try {
                router.MatchTrafficRoute(contour, &arcs, &check);
                ADD_FAILURE() << "matched";
            } catch (const Result& result) {
                EXPECT_EQ(result.Code(), Result::TrafficRouteNotMatched);
            }
        }
    }
}

TEST(AStarRouterTest, TrafficMatchingRefusesRoadsBelowTheLowestClass) {
    const auto router = TownRouter(false);
    router->CreateRoute(PointAt(Testing::Town::KTJunction), PointAt(Testing::Town::KMillNorth),
                        Router::LegAttachment::Nodes, nullptr, nullptr);
    Contour contour;
    Router::TrafficRouteCheck check;
    check.roadClass.RoadClass = 0;
    try {
        router->MatchTrafficRoute(contour, nullptr, &check);
        ADD_FAILURE() << "matched";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::TrafficRouteNotMatched);
    }
}

TEST(AStarRouterTest, UnreachableEndAndMissingRoadsFail) {
    const auto router = TownRouter(false);
    struct Case {
        const char* name;
        Point start;
        Point end;
        uint32_t code;
    };
    const Case cases[] = {
        {"start far from roads", At(500, 10000), Testing::Town::KTJunction, Result::NoRoadNearStart},
        {"end far from roads", Testing::Town::KTJunction, At(500, 10000), Result::NoRoadNearEnd},
        // The motorway runs one way eastwards, away from its west end.
        {"against the one-way motorway", Testing::Town::KMotorwayEastEnd, Testing::Town::KMotorwayWestEnd,
         Result::NotConnected},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            router->CreateRoute(PointAt(row.start), PointAt(row.end), Router::LegAttachment::Nodes, nullptr, nullptr);
            ADD_FAILURE() << "routed";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), row.code);
        }
    }
}

TEST(AStarRouterTest, NearestArcsAndTownRange) {
    const auto router = TownRouter(false);
    const std::vector<Router::TArcKey> arcs = router->NearestArcs(Testing::Town::KMillMiddle);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].arc, arcs[1].arc);
    EXPECT_EQ(static_cast<const AStar::CArc*>(arcs[0].arc)->ObjectId, Id(Object::MillLane));
    EXPECT_EQ(arcs[0].direction, Router::TravelDirection::Forward);
    EXPECT_EQ(arcs[1].direction, Router::TravelDirection::Backward);
    // Without a limit to speak of the whole town is reached, the start in it.
    Outline outline;
    router->RangeOutline(outline, Testing::Town::KTJunction, 0xFFFFFFFF);
    ASSERT_GE(outline.ContourCount(), 1u);
    const Rect box = outline.BoundingBox();
    EXPECT_TRUE(box.minX <= Testing::Town::KTJunction.x && Testing::Town::KTJunction.x <= box.maxX);
    EXPECT_TRUE(box.minY <= Testing::Town::KTJunction.y && Testing::Town::KTJunction.y <= box.maxY);
    try {
        router->RangeOutline(outline, Point{Testing::Town::KTJunction.x + 3200000, Testing::Town::KTJunction.y}, 1000);
        ADD_FAILURE() << "outlined";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::NoRoadNearStart);
    }
}

// Turn costs are kept from search to search. A recompiled profile must not
// see those of the old one, and a junction whose arcs a route point changes
// must not read the costs kept for its old arcs: a split of Main Street puts
// its half last in the T junction's list, and a connector from below gives
// the junction a fourth arc.
TEST(AStarRouterTest, KeptTurnCostsFollowTheProfileAndTheRoutePoints) {
    struct TLeg {
        Point from;
        Point to;
        Router::LegAttachment attachment;
    };
    const std::vector<TLeg> throughTheJunctions{
        {Testing::Town::KStationSouthEnd, Testing::Town::KParkSouthEnd, Router::LegAttachment::Nodes},
        {Testing::Town::KMillNorth, Testing::Town::KMainWestEnd, Router::LegAttachment::Nodes},
        {Testing::Town::KParkSouthEnd, Testing::Town::KMillNorth, Router::LegAttachment::Nodes},
    };
    const std::vector<TLeg> changingTheTJunction{
        {At(350, 0), Testing::Town::KParkSouthEnd, Router::LegAttachment::NearestPoint},
        {At(350, 0), Testing::Town::KMillNorth, Router::LegAttachment::NearestPoint},
        {At(500, -30), Testing::Town::KParkSouthEnd, Router::LegAttachment::NearestPoint},
        {At(500, -30), Testing::Town::KMainWestEnd, Router::LegAttachment::NearestPoint},
    };
    const auto route = [](AStar::CRouter& router, const TLeg& leg) {
        uint64_t cost = 0;
        router.CreateRoute(PointAt(leg.from), PointAt(leg.to), leg.attachment, &cost, nullptr);
        return std::pair(cost, PathRoads(router));
    };

    const auto kept = TownRouter(false);
    std::vector<std::pair<uint64_t, std::vector<uint64_t>>> first;
    for (const TLeg& leg : throughTheJunctions)
        first.push_back(route(*kept, leg));
    for (const TLeg& leg : changingTheTJunction)
        EXPECT_EQ(route(*kept, leg), route(*TownRouter(false), leg));
    for (size_t i = 0; i < throughTheJunctions.size(); ++i)
        EXPECT_EQ(route(*kept, throughTheJunctions[i]), first[i]);
    const TLeg& through = throughTheJunctions.front();

    kept->Profile().TurnTime *= 10;
    kept->CompileProfile();
    const auto fresh = TownRouter(false);
    fresh->Profile().TurnTime = kept->Profile().TurnTime;
    fresh->CompileProfile();
    const auto dearer = route(*kept, through);
    EXPECT_EQ(dearer, route(*fresh, through));
    EXPECT_GT(dearer.first, first.front().first);
}

// The town as a map file whose header flag A says whether its route data
// has cross-traffic turn times of its own. Without the flag, a left turn
// across oncoming traffic from Main Street into Mill Lane takes the profile's
// ordinary turn time, and the router's profile shows the time it gave it.
TEST(AStarRouterTest, CrossTrafficTurnTimeFollowsTheMapsRouteDataFlag) {
    struct TCase {
        const char* name;
        uint32_t flags;
        bool uses;
        int32_t turnSeconds;
    };
    const RouteProfile profile;
    const TCase cases[] = {
        {"flag A set", 5, true, profile.CrossTrafficTurnTime},
        {"flag A clear", 4, false, profile.TurnTime},
    };
    ASSERT_NE(profile.CrossTrafficTurnTime, profile.TurnTime);
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Testing::Zrm1Spec spec = Testing::Zrm1TownSpec();
        spec.flags = row.flags;
        const Testing::Zrm1File file = Testing::WriteZrm1(spec);
        auto mapData = std::make_shared<CMapDataBaseArray>();
        mapData->push_back(Testing::OpenZrm1(file.bytes));
        AStar::CRouter router(Testing::MapOverDataBases(mapData), mapData, AStar::StoredGraph::Ignore, std::nullopt);
        EXPECT_EQ(router.UsesCrossTrafficTurnTime(), row.uses);
        EXPECT_EQ(router.Profile().CrossTrafficTurnTime, row.turnSeconds);
        router.CreateRoute(PointAt(Testing::Town::KMainWestEnd), PointAt(Testing::Town::KMillNorth),
                           Router::LegAttachment::Nodes, nullptr, nullptr);
        const std::unique_ptr<Route> route = router.CreateRouteObject();
        ASSERT_FALSE(route->Segments.empty());
        const RouteSegment& millLane = *route->Segments.back();
        EXPECT_EQ(millLane.Turn.Type, TurnType::Left);
        EXPECT_EQ(millLane.TurnTime, row.turnSeconds);
    }
}

TEST(AStarRouterTest, JunctionArcsMoveToTheHeapPastEightInOrder) {
    AStar::TJunctionArcs arcs;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        arcs.Clear();
        for (int i = 0; i < 9; ++i) {
            JunctionArc arc;
            arc.RestrictionList = i + 1;
            arcs.Append(arc);
            ASSERT_EQ(arcs.View().size(), size_t(i + 1));
            for (int j = 0; j <= i; ++j)
                EXPECT_EQ(arcs.View()[size_t(j)].RestrictionList, j + 1);
        }
    }
}

} // namespace
} // namespace ZandrivelCore
