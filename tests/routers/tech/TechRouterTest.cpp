// The TECH router on small hand-made turn graphs: the stored tables' forms,
// the router's profiles and joined maps, and the query's cases.

#include "routers/tech/TechRouter.h"

#include "foundation/core/Result.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteSegment.h"
#include "routers/tech/TechTables.h"
#include "support/RoutingMapSupport.h"
#include "support/TechTestSupport.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using namespace Testing;

// 400 m in map units.
constexpr int32_t KTechSide = 12800;

Zrm1TechRoad TechStraightRoad(Zrm1Point a, Zrm1Point b) {
    Zrm1TechRoad road;
    road.points = {a, b};
    road.featureInfo = FeatureInfo(10).Word();
    return road;
}

Zrm1TechNode TechNode(size_t road, bool reversed, uint32_t cost, bool restricted = false) {
    Zrm1TechNode node;
    node.road = road;
    node.reversed = reversed;
    node.cost = cost;
    node.restricted = restricted;
    node.seconds = cost == KTechClosed ? 0 : cost / 569;
    node.metres = 400;
    return node;
}

// Two roads east in a line, the second also open westwards: n0 along the
// first, n1 along the second and n2 back along it.
Zrm1TechGraph TechTwoRoads(uint32_t forwardCost, uint32_t backCost, uint32_t turnOn, uint32_t turnBack) {
    Zrm1TechGraph graph;
    graph.roads = {TechStraightRoad({0, 0}, {KTechSide, 0}), TechStraightRoad({KTechSide, 0}, {2 * KTechSide, 0})};
    graph.nodes = {TechNode(0, false, 4000), TechNode(1, false, forwardCost), TechNode(1, true, backCost)};
    graph.turns = {{0, 1, turnOn, 0}, {0, 2, turnBack, 0}};
    return graph;
}

struct TTechOpened {
    Zrm1TechTable table;
    std::shared_ptr<ChOpenMap> map;
    std::unique_ptr<Router::CTECHRouter> router;
};

TTechOpened TechOpenRouter(const Zrm1TechTableSpec& spec, uint32_t flags = 0) {
    TTechOpened opened;
    opened.table = EncodeZrm1TechTable(spec);
    Zrm1Spec file = ChEmptyMapSpec(uint8_t(spec.width));
    file.flags = flags;
    opened.map = ChOpen(file, spec.table, opened.table.bytes);
    opened.router = std::make_unique<Router::CTECHRouter>(MapOverDataBases(opened.map->mapData), opened.map->mapData,
                                                          RouteTableKind(spec.table));
    return opened;
}

uint64_t TechRouteCost(Router::CTECHRouter& router, const RoutePoint& start, const RoutePoint& end) {
    uint64_t cost = 0;
    router.CreateRoute(start, end, Router::LegAttachment::NearestPoint, &cost, nullptr);
    return cost;
}

// Two roads east in a line, both open both ways: n0 and n1 along and back on
// the first, n2 and n3 on the second; the turns go on ahead.
Zrm1TechGraph TechTwoWayRoads() {
    Zrm1TechGraph graph;
    graph.roads = {TechStraightRoad({0, 0}, {KTechSide, 0}), TechStraightRoad({KTechSide, 0}, {2 * KTechSide, 0})};
    graph.nodes = {TechNode(0, false, 2000), TechNode(0, true, 3000), TechNode(1, false, 4000),
                   TechNode(1, true, 5000)};
    graph.turns = {{0, 2, 100, 0}, {3, 1, 100, 0}};
    return graph;
}

RoutePoint TechPointAside(const Zrm1TechGraph& graph, size_t road, double fraction, double metresNorth) {
    RoutePoint point = TechPointOnRoad(graph, road, fraction);
    point.Position.y += int32_t(std::lround(metresNorth * 32));
    return point;
}

TEST(TechTables, RoadNodeTextsGiveOneOrTwoNumbers) {
    const struct {
        const char* text;
        uint64_t first, second;
    } cases[] = {{"1", 1, 0}, {"1,2", 1, 2}, {"1 2", 1, 2}, {"1;2", 1, 2}, {"", 0, 0}, {"x", 0, 0}, {"7,", 7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Router::ParseTechRoadNodes(c.text), std::make_pair(c.first, c.second));
    }
}

TEST(TechTables, HeadersOfEveryVersionGiveTheSameRoutes) {
    const Zrm1TechGraph graph = TechGrid(4, 3, 9);
    const RoutePoint start = TechPointOnRoad(graph, 0, 0.3), end = TechPointOnRoad(graph, 12, 0.6);
    struct TCase {
        uint32_t version;
        size_t padding;
        bool spaces;
    };
    const TCase cases[] = {{4, 0, true}, {4, 5, true}, {3, 7, false}, {2, 0, false}};
    std::optional<uint64_t> first;
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " padding " << c.padding);
        Zrm1TechTableSpec spec = TechTableSpec(graph);
        spec.version = c.version;
        spec.headerPadding = c.padding;
        spec.searchSpaces = c.spaces;
        TTechOpened opened = TechOpenRouter(spec);
        const Router::TechDataBaseEntry& entry = opened.router->Entries().front();
        EXPECT_EQ(entry.Version, c.version);
        EXPECT_EQ(entry.HasSearchSpaces, c.spaces);
        ASSERT_EQ(entry.Profiles.size(), 1u);
        const uint64_t cost = TechRouteCost(*opened.router, start, end);
        if (first) {
            EXPECT_EQ(cost, *first);
        }
        first = cost;
        // Versions 0 to 2 name road types as layers did; 4 keeps the word.
        Router::CTECHRouterForProfile& query = opened.router->ForProfile();
        const auto node = query.GetNode(query.StartPoint().First, Router::TechLookup::Required);
        const MapObjectPointer road = query.LoadRoadObject(node->ObjectReference);
        const uint32_t stored = graph.roads[0].featureInfo;
        if (c.version == 2) {
            EXPECT_EQ(road->GetFeatureInfo().Word(),
                      FeatureInfo::FromLegacyTypeName(String("_route"), road->StringAttributes(), stored).Word());
        } else if (c.version == 4) {
            EXPECT_EQ(road->GetFeatureInfo().Word(), stored);
        }
    }
}

TEST(TechTables, LaterVersionsAndBrokenChainsAreRefused) {
    Zrm1TechTableSpec spec = TechTableSpec(TechGrid(2, 2, 1));
    Zrm1TechTable table = EncodeZrm1TechTable(spec);
    table.bytes[0] = 5;
    auto map = ChOpen(ChEmptyMapSpec(4), KZrm1TechTable, table.bytes);
    EXPECT_EQ(ResultOf([&] {
                  Router::CTECHRouter(MapOverDataBases(map->mapData), map->mapData,
                                      RouteTableKind::TurnExpandedContractionHierarchy);
              }),
              Result::UnsupportedVersion);
    // Two profiles announced, one stored: the first record links to none.
    table = EncodeZrm1TechTable(spec);
    table.bytes[6] = 2;
    map = ChOpen(ChEmptyMapSpec(4), KZrm1TechTable, table.bytes);
    EXPECT_EQ(ResultOf([&] {
                  Router::CTECHRouter(MapOverDataBases(map->mapData), map->mapData,
                                      RouteTableKind::TurnExpandedContractionHierarchy);
              }),
              Result::Corrupt);
}

TEST(TechTables, JoinedIdentifiersNameTheirMap) {
    for (size_t width : {4u, 5u}) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        Zrm1TechTableSpec spec = TechTableSpec(TechGrid(3, 3, 2), KZrm1TiledTechTable, width);
        spec.mapNumber = 3;
        TTechOpened opened = TechOpenRouter(spec);
        Router::CTECHRouterForProfile& query = opened.router->ForProfile();
        const uint64_t id = opened.table.nodeIds[0][4];
        EXPECT_EQ(id >> (8 * width), 3u);
        const auto location = query.Locate(id);
        ASSERT_TRUE(location);
        EXPECT_EQ(uint64_t(location->Position), (id & ((uint64_t(1) << (8 * width)) - 1)) +
                                                    uint64_t(opened.router->Entries().front().Profiles[0].Base));
        const uint64_t elsewhere = (uint64_t(4) << (8 * width)) | (id & 0xFFFF);
        EXPECT_FALSE(query.Locate(elsewhere));
        EXPECT_EQ(query.GetNode(elsewhere, Router::TechLookup::Optional), nullptr);
        EXPECT_EQ(ResultOf([&] { query.GetNode(elsewhere, Router::TechLookup::Required); }), Result::NotConnected);
    }
}

TEST(TechTables, ClosedNodesAreNeverEnteredAndHaveNoSpaces) {
    // The second road's only direction can never be travelled.
    Zrm1TechGraph graph = TechTwoRoads(KTechClosed, KTechClosed, 0, 0);
    TTechOpened opened = TechOpenRouter(TechTableSpec(graph));
    Router::CTECHRouterForProfile& query = opened.router->ForProfile();
    EXPECT_TRUE(query.ReadSearchSpaces(opened.table.nodeIds[0][1]).first.empty());
    EXPECT_FALSE(query.ReadSearchSpaces(opened.table.nodeIds[0][0]).first.empty());
    EXPECT_EQ(ResultOf([&] {
                  TechRouteCost(*opened.router, TechPointOnRoad(graph, 0, 0.5), TechPointOnRoad(graph, 1, 0.5));
              }),
              Result::NotConnected);
}

// Three maps of one joined table; the second in another group is left out,
// and a first map of group 0 is used alone.
TEST(TechRouters, JoinedMapsKeepTheFirstGroup) {
    const struct {
        uint32_t groups[3];
        size_t kept;
    } cases[] = {{{7, 8, 7}, 2}, {{0, 7, 7}, 1}, {{5, 5, 5}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "groups " << c.groups[0] << c.groups[1] << c.groups[2]);
        std::vector<std::shared_ptr<ChOpenMap>> maps;
        auto mapData = std::make_shared<CMapDataBaseArray>();
        for (uint16_t i = 0; i < 3; ++i) {
            Zrm1TechTableSpec spec = TechTableSpec(TechGrid(2, 2, i), KZrm1TiledTechTable);
            spec.group = c.groups[i];
            spec.mapNumber = uint16_t(i + 1);
            maps.push_back(TechOpen(spec));
            mapData->push_back(maps.back()->mapData->front());
        }
        Router::CTECHRouter router(MapOverDataBases(mapData), mapData,
                                   RouteTableKind::TiledTurnExpandedContractionHierarchy);
        ASSERT_EQ(router.Entries().size(), c.kept);
        EXPECT_EQ(router.Entries().back().MapNumber, c.kept == 1 ? 1 : 3);
        EXPECT_EQ(router.Group(), c.groups[0]);
    }
}

TEST(TechRouters, StoredProfilesAreChosenByIndex) {
    const Zrm1TechGraph graph = TechGrid(3, 3, 4);
    Zrm1TechTableSpec spec = TechTableSpec(graph);
    RouteProfile crossing(RouteProfileType::Car);
    crossing.TurnTime = 5;
    crossing.CrossTrafficTurnTime = 20;
    spec.profiles.push_back({Zrm1ChProfileXml(crossing), graph, {}});
    for (uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(::testing::Message() << "flags " << flags);
        TTechOpened opened = TechOpenRouter(spec, flags);
        Router::CTECHRouter& router = *opened.router;
        ASSERT_EQ(router.BuiltInProfileCount(), 2u);
        EXPECT_EQ(router.BuiltInProfile(2), nullptr);
        // A map without cross-traffic times of its own gives them the turn time.
        EXPECT_EQ(router.BuiltInProfile(1)->CrossTrafficTurnTime, flags ? 20 : 5);
        TechRouteCost(router, TechPointOnRoad(graph, 0, 0.5), TechPointOnRoad(graph, 5, 0.5));
        Router::CTECHRouterForProfile* before = &router.ForProfile();
        const size_t cached = before->CachedNodes();
        EXPECT_GT(cached, 0u);
        router.SetBuiltInProfile(0);
        EXPECT_EQ(&router.ForProfile(), before);
        EXPECT_EQ(router.ForProfile().CachedNodes(), cached);
        EXPECT_EQ(ResultOf([&] { router.SetBuiltInProfile(2); }), Result::NotFound);
        EXPECT_EQ(router.BuiltInProfileIndex(), 0);
        EXPECT_EQ(&router.ForProfile(), before);
        router.SetBuiltInProfile(1);
        EXPECT_EQ(router.BuiltInProfileIndex(), 1);
        EXPECT_EQ(router.Profile().CrossTrafficTurnTime, flags ? 20 : 5);
        EXPECT_EQ(router.ForProfile().CachedNodes(), 0u);
    }
}

// Start road n0, end road n1, one turn of cost t: the cost is the two partial
// costs and t, whichever node ranks higher.
TEST(TechQuery, TwoRoadsCostThePartialsAndTheTurnOnce) {
    const Zrm1TechGraph graph = TechTwoRoads(2000, 2000, 300, KTechClosed);
    bool higher[2] = {false, false};
    for (uint32_t seed = 1; seed < 12; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        TTechOpened opened = TechOpenRouter(TechTableSpec(graph, KZrm1TechTable, 4, {seed}));
        const std::vector<size_t>& rank = opened.table.hierarchies[0].rank;
        higher[rank[1] > rank[0] ? 1 : 0] = true;
        const uint64_t cost =
            TechRouteCost(*opened.router, TechPointOnRoad(graph, 0, 0.25), TechPointOnRoad(graph, 1, 0.6));
        const auto& query = opened.router->ForProfile();
        EXPECT_NEAR(double(query.StartPoint().FirstCost), 3000, 2);
        EXPECT_NEAR(double(query.EndPoint().FirstCost), 1200, 2);
        EXPECT_EQ(cost, query.StartPoint().FirstCost + 300 + query.EndPoint().FirstCost);
        ASSERT_EQ(query.Path().size(), 2u);
    }
    EXPECT_TRUE(higher[0] && higher[1]);
}

// The end road's direction that costs more as a whole is the cheaper way to
// the end point here; a sum counting the end road whole would choose the other.
TEST(TechQuery, TheCheaperEndDirectionMayHaveTheLargerNodeCost) {
    const Zrm1TechGraph graph = TechTwoRoads(1000, 3000, 500, 0);
    TTechOpened opened = TechOpenRouter(TechTableSpec(graph));
    const uint64_t cost =
        TechRouteCost(*opened.router, TechPointOnRoad(graph, 0, 0.25), TechPointOnRoad(graph, 1, 0.9));
    const auto& query = opened.router->ForProfile();
    EXPECT_NEAR(double(query.EndPoint().SecondCost), 300, 2);
    EXPECT_EQ(cost, query.StartPoint().FirstCost + query.EndPoint().SecondCost);
    EXPECT_EQ(query.Path().back()->Id, opened.table.nodeIds[0][2]);
}

// A one-way square: along one road forward the route is that road; with the
// end behind the start it goes round.
TEST(TechQuery, OneRoadAheadOrRoundTheBlock) {
    Zrm1TechGraph graph;
    const Zrm1Point corners[4] = {{0, 0}, {KTechSide, 0}, {KTechSide, KTechSide}, {0, KTechSide}};
    for (size_t i = 0; i < 4; ++i) {
        graph.roads.push_back(TechStraightRoad(corners[i], corners[(i + 1) % 4]));
        graph.nodes.push_back(TechNode(i, false, 1000 * uint32_t(i + 1)));
        graph.turns.push_back({i, (i + 1) % 4, 100, 0});
    }
    TTechOpened opened = TechOpenRouter(TechTableSpec(graph));
    const auto& query = opened.router->ForProfile();
    uint64_t cost = TechRouteCost(*opened.router, TechPointOnRoad(graph, 0, 0.2), TechPointOnRoad(graph, 0, 0.7));
    EXPECT_TRUE(query.SingleNode());
    EXPECT_NEAR(double(cost), 500, 2);
    cost = TechRouteCost(*opened.router, TechPointOnRoad(graph, 0, 0.7), TechPointOnRoad(graph, 0, 0.2));
    EXPECT_FALSE(query.SingleNode());
    EXPECT_EQ(cost, query.StartPoint().FirstCost + 400 + 2000 + 3000 + 4000 + query.EndPoint().FirstCost);
    EXPECT_EQ(query.Path().size(), 5u);
}

TEST(TechQuery, RoadsWithoutNodesOrFarFromThePoints) {
    Zrm1TechGraph graph = TechTwoRoads(2000, 2000, 300, 300);
    // The first road offers only its second node: its only direction is reversed.
    graph.nodes[0].reversed = true;
    graph.turns = {{1, 0, 0, 0}};
    graph.roads.push_back(TechStraightRoad({0, 6400}, {KTechSide, 6400}));
    graph.roads.back().nodeText = "";
    TTechOpened opened = TechOpenRouter(TechTableSpec(graph));
    const auto& query = opened.router->ForProfile();
    const uint64_t cost = TechRouteCost(*opened.router, TechPointOnRoad(graph, 1, 0.5), TechPointOnRoad(graph, 0, 0.5));
    EXPECT_EQ(query.EndPoint().First, 0u);
    EXPECT_EQ(query.EndPoint().Second, opened.table.nodeIds[0][0]);
    EXPECT_EQ(cost, query.StartPoint().FirstCost + query.EndPoint().SecondCost);
    // A road without "_p" offers nothing to start from.
    EXPECT_EQ(ResultOf([&] {
                  TechRouteCost(*opened.router, TechPointOnRoad(graph, 2, 0.5), TechPointOnRoad(graph, 0, 0.5));
              }),
              Result::NotConnected);
    RoutePoint nowhere;
    nowhere.Position = Point(300000, 300000);
    EXPECT_EQ(ResultOf([&] { TechRouteCost(*opened.router, nowhere, nowhere); }), Result::NoRoadNearStart);
    EXPECT_EQ(ResultOf([&] { TechRouteCost(*opened.router, TechPointOnRoad(graph, 0, 0.5), nowhere); }),
              Result::NoRoadNearEnd);
}

// A shortcut that names itself as its first half unpacks for ever unless the
// walk is bounded.
TEST(TechQuery, AShortcutContainingItselfIsCorrupt) {
    // The shortcut's cost, 1 + 50 + 2, takes one byte.
    Zrm1TechGraph graph = TechTwoRoads(50, 2000, 1, KTechClosed);
    graph.roads.push_back(TechStraightRoad({2 * KTechSide, 0}, {3 * KTechSide, 0}));
    graph.nodes[2] = TechNode(2, false, 1000);
    graph.turns = {{0, 1, 1, 0}, {1, 2, 2, 0}};
    for (uint32_t seed = 1; seed < 30; ++seed) {
        Zrm1TechTableSpec spec = TechTableSpec(graph, KZrm1TechTable, 4, {seed});
        Zrm1TechTable table = EncodeZrm1TechTable(spec);
        const Zrm1ChHierarchy& h = table.hierarchies[0];
        if (h.arcs.size() != 3 || !h.arcs[2].shortcut)
            continue;
        // The shortcut's record: source, target, a one-byte cost, the flag, then the first half.
        const size_t at = table.bases[0] + size_t(table.arcIds[0][2]) + 2 * 4 + 1 + 1;
        for (size_t i = 0; i < 4; ++i)
            table.bytes[at + i] = uint8_t(table.arcIds[0][2] >> (8 * (3 - i)));
        const auto map = ChOpen(ChEmptyMapSpec(4), KZrm1TechTable, table.bytes);
        Router::CTECHRouter router(MapOverDataBases(map->mapData), map->mapData,
                                   RouteTableKind::TurnExpandedContractionHierarchy);
        EXPECT_EQ(
            ResultOf([&] { TechRouteCost(router, TechPointOnRoad(graph, 0, 0.5), TechPointOnRoad(graph, 2, 0.5)); }),
            Result::Corrupt);
        return;
    }
    FAIL() << "no order contracted the middle road first";
}

// A heading at least 135 degrees from a candidate's direction of travel
// adds the u-turn cost to that candidate; farther than 10 m from the road the
// heading is not asked.
TEST(TechQuery, AHeadingAgainstACandidateCostsItTheUTurn) {
    const Zrm1TechGraph graph = TechTwoWayRoads();
    TTechOpened opened = TechOpenRouter(TechTableSpec(graph));
    const uint64_t uTurn = uint64_t(opened.router->Profile().UTurnTime) * 569;
    ASSERT_GT(uTurn, 0u);
    const auto& query = opened.router->ForProfile();
    const RoutePoint end = TechPointOnRoad(graph, 1, 0.5);
    TechRouteCost(*opened.router, TechPointOnRoad(graph, 0, 0.5), end);
    const uint64_t plain[2] = {query.StartPoint().FirstCost, query.StartPoint().SecondCost};
    EXPECT_EQ(plain[0], 1000u);
    EXPECT_EQ(plain[1], 1500u);
    const struct {
        const char* name;
        Point heading;
        double aside;
        bool first, second;
    } cases[] = {
        {"east, along the first", {1, 0}, 0, false, true},
        {"west, along the second", {-1, 0}, 0, true, false},
        {"north, across both", {0, 1}, 0, false, false},
        {"135 degrees from the first", {-1, 1}, 0, true, false},
        {"just under 135 degrees", {-99, 100}, 0, false, false},
        {"west but within 10 m", {-1, 0}, 8, true, false},
        {"west but 20 m away", {-1, 0}, 20, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RoutePoint start = TechPointAside(graph, 0, 0.5, c.aside);
        start.HeadingVector = c.heading;
        const uint64_t cost = TechRouteCost(*opened.router, start, end);
        const uint64_t leg = query.StartPoint().ConnectionCost;
        EXPECT_EQ(leg == 0, c.aside <= 10);
        EXPECT_EQ(query.StartPoint().FirstCost, plain[0] + leg + (c.first ? uTurn : 0));
        EXPECT_EQ(query.StartPoint().SecondCost, plain[1] + leg + (c.second ? uTurn : 0));
        // The second road is reached only eastwards, turning round first where the heading says so.
        EXPECT_EQ(cost, query.StartPoint().FirstCost + 100 + query.EndPoint().FirstCost);
    }
}

// Along one road the heading counts as it does at the ends of a searched path:
// a start facing away from the end turns round first.
TEST(TechQuery, AHeadingAgainstTheOneRoadCostsTheUTurnToo) {
    const Zrm1TechGraph graph = TechTwoWayRoads();
    TTechOpened opened = TechOpenRouter(TechTableSpec(graph));
    const uint64_t uTurn = uint64_t(opened.router->Profile().UTurnTime) * 569;
    const auto& query = opened.router->ForProfile();
    const struct {
        const char* name;
        double from, to;
        Point heading;
        uint64_t cost;
    } cases[] = {
        {"ahead, facing east", 0.2, 0.7, {1, 0}, 1000},
        {"ahead, facing west", 0.2, 0.7, {-1, 0}, 1000 + uTurn},
        {"behind, facing west", 0.7, 0.2, {-1, 0}, 1500},
        {"behind, facing east", 0.7, 0.2, {1, 0}, 1500 + uTurn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RoutePoint start = TechPointOnRoad(graph, 0, c.from);
        start.HeadingVector = c.heading;
        EXPECT_EQ(TechRouteCost(*opened.router, start, TechPointOnRoad(graph, 0, c.to)), c.cost);
        EXPECT_TRUE(query.SingleNode());
    }
}

// Points farther than 10 m from their roads reach them over a service-road
// leg: its cost joins the partial cost, and the route has a segment for it.
TEST(TechQuery, PointsOffTheRoadTakeConnectionLegs) {
    const Zrm1TechGraph graph = TechTwoWayRoads();
    TTechOpened opened = TechOpenRouter(TechTableSpec(graph));
    Router::CTECHRouter& router = *opened.router;
    const auto& query = router.ForProfile();
    // The profile's weighting speed gives the cost units a metre, out of 2048 at 1 km/h.
    const double weighting = router.Profile().Speed[12] + router.Profile().Bonus[12];
    ASSERT_GT(weighting, 0);
    const double perMetre = std::round(2048 / weighting);
    const struct {
        const char* name;
        double startAside, endAside;
    } cases[] = {{"both far", 30, -20}, {"start near", 8, -20}, {"both near", -9, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoutePoint start = TechPointAside(graph, 0, 0.25, c.startAside);
        const RoutePoint end = TechPointAside(graph, 1, 0.6, c.endAside);
        const uint64_t cost = TechRouteCost(router, start, end);
        const double legs[2] = {std::abs(c.startAside), std::abs(c.endAside)};
        const uint32_t legCosts[2] = {query.StartPoint().ConnectionCost, query.EndPoint().ConnectionCost};
        for (size_t i = 0; i < 2; ++i) {
            const double expected = legs[i] > 10 ? legs[i] * perMetre : 0;
            EXPECT_NEAR(double(legCosts[i]), expected, perMetre);
        }
        EXPECT_EQ(query.StartPoint().FirstCost, 1500 + legCosts[0]);
        EXPECT_EQ(query.EndPoint().FirstCost, 2400 + legCosts[1]);
        EXPECT_EQ(cost, query.StartPoint().FirstCost + 100 + query.EndPoint().FirstCost);

        Route route(router.Profile(), nullptr);
        router.MakeRoute(route);
        ASSERT_FALSE(route.Segments.empty());
        const bool startLeg = legs[0] > 10, endLeg = legs[1] > 10;
        const RouteSegment& first = *route.Segments.front();
        const RouteSegment& last = *route.Segments.back();
        const uint32_t service = FeatureInfo(12).Word();
        EXPECT_EQ(first.FeatureInfo == service, startLeg);
        EXPECT_EQ(last.FeatureInfo == service, endLeg);
        if (startLeg) {
            EXPECT_EQ(first.Path.Points().front(), start.Position);
            EXPECT_NEAR(first.Distance, legs[0], legs[0] * 0.01);
            EXPECT_NEAR(first.Time, double(legCosts[0]) / 569, 0.01);
        }
        if (endLeg) {
            EXPECT_EQ(last.Path.Points().back(), end.Position);
            EXPECT_NEAR(last.Distance, legs[1], legs[1] * 0.01);
        }
        // Three quarters of the first road, three fifths of the second and the legs.
        const double metres = 300 + 240 + (startLeg ? legs[0] : 0) + (endLeg ? legs[1] : 0);
        EXPECT_NEAR(route.Distance, metres, metres * 0.01);
    }
}

// MakeRoute on a route holding an earlier leg: the new segments take the next
// section, and the first turn is that from the earlier leg's last road.
TEST(TechQuery, ASecondLegTakesTheNextSection) {
    const Zrm1TechGraph graph = TechTwoWayRoads();
    TTechOpened opened = TechOpenRouter(TechTableSpec(graph));
    Router::CTECHRouter& router = *opened.router;
    const RoutePoint points[3] = {TechPointOnRoad(graph, 0, 0.25), TechPointOnRoad(graph, 1, 0.5),
                                  TechPointOnRoad(graph, 1, 0.2)};
    Route route(router.Profile(), nullptr);
    size_t firstLeg = 0;
    for (size_t leg = 0; leg < 2; ++leg) {
        TechRouteCost(router, points[leg], points[leg + 1]);
        router.MakeRoute(route);
        if (leg == 0)
            firstLeg = route.Segments.size();
    }
    ASSERT_GT(firstLeg, 0u);
    ASSERT_GT(route.Segments.size(), firstLeg);
    for (size_t i = 0; i < route.Segments.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "segment " << i);
        EXPECT_EQ(route.Segments[i]->Section, i < firstLeg ? 0 : 1);
    }
    // The second leg turns round where the first ended: a junction of one
    // way on, which only the analysis against the first leg's road counts.
    const RouteSegment& turned = *route.Segments[firstLeg];
    EXPECT_EQ(turned.Path.Points().front(), points[1].Position);
    EXPECT_EQ(turned.Turn.Choices, 1);
    EXPECT_NEAR(std::abs(turned.Turn.TurnAngle), 180, 0.01);
    EXPECT_NEAR(turned.Distance, 0.3 * 400, 2);
}

// A restricted road between two others, and a dear way round it: a query
// from the restricted road may use it, one between the others may not, also
// when a cache of one record reads it again and again.
TEST(TechQuery, RestrictedRoadsReadAgainKeepTheirStoredFlag) {
    Zrm1TechGraph graph;
    for (int32_t i = 0; i < 3; ++i)
        graph.roads.push_back(TechStraightRoad({i * KTechSide, 0}, {(i + 1) * KTechSide, 0}));
    graph.roads.push_back(TechStraightRoad({KTechSide, KTechSide}, {2 * KTechSide, KTechSide}));
    graph.nodes = {TechNode(0, false, 1000), TechNode(1, false, 1000, true), TechNode(2, false, 1000),
                   TechNode(3, false, 5000)};
    graph.turns = {{0, 1, 0, 0}, {1, 2, 0, 0}, {0, 3, 0, 0}, {3, 2, 0, 0}};
    const Zrm1TechTableSpec spec = TechTableSpec(graph);
    const Zrm1TechTable table = EncodeZrm1TechTable(spec);
    const auto map = ChOpen(ChEmptyMapSpec(4), spec.table, table.bytes);
    for (const Router::TechCacheOptions& cache : {Router::TechCacheOptions(), Router::TechCacheOptions{1, 1}}) {
        SCOPED_TRACE(::testing::Message() << "cache " << cache.Nodes);
        Router::CTECHRouter router(MapOverDataBases(map->mapData), map->mapData,
                                   RouteTableKind::TurnExpandedContractionHierarchy, cache);
        const RoutePoint a = TechPointOnRoad(graph, 0, 0.5), restricted = TechPointOnRoad(graph, 1, 0.5),
                         b = TechPointOnRoad(graph, 2, 0.5);
        for (size_t round = 0; round < 2; ++round) {
            EXPECT_EQ(TechRouteCost(router, restricted, b), 1000u);
            EXPECT_TRUE(router.ForProfile().IsReleased(table.nodeIds[0][1]));
            EXPECT_EQ(TechRouteCost(router, a, b), 6000u);
            EXPECT_FALSE(router.ForProfile().IsReleased(table.nodeIds[0][1]));
        }
        EXPECT_LE(router.ForProfile().CachedNodes(), cache.Nodes);
    }
}

} // namespace
} // namespace ZandrivelCore
