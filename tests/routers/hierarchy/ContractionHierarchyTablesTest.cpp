/*
 * Checks what the contraction hierarchy router reads from a map's hierarchy tables and how it
 * chooses among maps and stored profiles. Most tests encode a table from a small graph, open a map
 * that holds it and compare what the router returns with the writer's own identifiers, words and
 * costs. The later ones join several maps, switch between stored profiles and reach the router
 * through the route manager. Failures are part of the behaviour under test and are compared as
 * result codes.
 */
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "support/HierarchyTestSupport.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {
namespace {

// A stored car profile whose cross-traffic time differs from its turn time.
RouteProfile ChCrossTrafficProfile() {
    RouteProfile profile(RouteProfileType::Car);
    // The two times must differ, or the test of stored profiles could not tell which of them is in
    // use.
    profile.TurnTime = 4;
    profile.CrossTrafficTurnTime = 20;
    return profile;
}

// Makes a router over a single opened map, reading the table kind that belongs to the table
// number. Making the router can itself fail, for instance when the map lacks that table, so tests
// of such cases wrap this call in ResultOf.
std::unique_ptr<Router::CContractionHierarchyRouter> ChRouterOn(const std::shared_ptr<ChOpenMap>& map, uint16_t table) {
    return std::make_unique<Router::CContractionHierarchyRouter>(Testing::MapOverDataBases(map->mapData), map->mapData,
                                                                 ChTableKind(table));
}

// The offset takes as many bytes as the reference width and the map number sits above it: 5 bytes
// give a shift of 40, 4 bytes a shift of 32. With width 5, map 3 and offset 0x10 make the
// identifier 0x30000000010.
TEST(ContractionHierarchyTables, TiledIdentifiersCarryTheMapNumberAboveTheOffset) {
    struct TCase {
        uint8_t width;
        uint16_t mapNumber;
        uint32_t shift;
        uint64_t mask;
    };
    const TCase cases[] = {{5, 3, 40, 0xFFFFFFFFFF}, {4, 2, 32, 0xFFFFFFFF}};
    const Zrm1ChGraph graph = ChGrid(3, 2, 9);
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << int(c.width));
        Zrm1ChTableSpec spec =
            ChTableSpec(graph, {RouteProfile(RouteProfileType::Car)}, KZrm1TiledHierarchyTable, c.width, {});
        // The number has to be set before encoding, as the writer builds it into the identifiers.
        spec.mapNumber = c.mapNumber;
        const Zrm1ChTable table = EncodeZrm1HierarchyTable(spec);
        const auto map = ChOpen(ChEmptyMapSpec(c.width), KZrm1TiledHierarchyTable, table.bytes);
        const auto router = ChRouterOn(map, KZrm1TiledHierarchyTable);
        Router::CContractionHierarchyRouterForProfile& forProfile = router->ForProfile();
        // An identifier's offset counts from the base that the writer reports within the table,
        // while a located position also includes the table's start. The check below therefore adds
        // all three: start, base and masked offset.
        const int64_t tableStart = map->mapData->front()->TableRange(RouteTableKind::TiledContractionHierarchy).start;
        // One node and one arc, since both kinds of identifier follow the same layout.
        for (uint64_t id : {table.nodeIds[0][4], table.arcIds[0][2]}) {
            EXPECT_EQ(id >> c.shift, c.mapNumber);
            const auto location = forProfile.Locate(id);
            // The location is dereferenced next, so an empty one must end the test here.
            ASSERT_TRUE(location);
            EXPECT_EQ(location->Entry->MapNumber, c.mapNumber);
            EXPECT_EQ(location->Position, tableStart + int64_t(table.bases[0]) + int64_t(id & c.mask));
        }
        // References are read at the width: the node's arcs and the arc's ends
        // come back as the writer's identifiers.
        const auto node = forProfile.GetNode(table.nodeIds[0][4], Router::ChLookup::Required);
        for (uint64_t arc : node->Arcs)
            EXPECT_NE(std::find(table.arcIds[0].begin(), table.arcIds[0].end(), arc), table.arcIds[0].end());
        const auto arc = forProfile.GetArc(table.arcIds[0][2], Router::ChLookup::Required);
        // The writer's arc identifiers follow the order of the graph's roads, so arc 2 is compared
        // with the ends of road 2.
        EXPECT_EQ(arc->NodeA, table.nodeIds[0][graph.roads[2].nodeA]);
        EXPECT_EQ(arc->NodeB, table.nodeIds[0][graph.roads[2].nodeB]);
        // An identifier of a map that is not joined locates nowhere.
        const uint64_t foreign = (uint64_t(c.mapNumber + 1) << c.shift) | (table.nodeIds[0][4] & c.mask);
        EXPECT_FALSE(forProfile.Locate(foreign));
        // The same miss is a null node when the lookup is optional and a NotConnected failure when
        // it is required.
        EXPECT_EQ(forProfile.GetNode(foreign, Router::ChLookup::Optional), nullptr);
        EXPECT_EQ(ResultOf([&] { forProfile.GetNode(foreign, Router::ChLookup::Required); }), Result::NotConnected);
    }
}

// The arc's table record only refers to the road in the map, by the position of its record, its
// first point and its point count. The test follows that reference to the points and then checks
// the cost and the word.
TEST(ContractionHierarchyTables, PlainArcsTakeTheirGeometryWordAndCostFromTheRecord) {
    // One road of ten points; the arc covers points 5 to 7 of it.
    std::vector<Zrm1Point> points;
    // The second coordinate alternates between 0 and 320 and the first grows by 3200, so a range
    // shifted by one point cannot match by chance.
    for (int32_t i = 0; i < 10; ++i)
        points.push_back({i * 3200, (i % 2) * 320});
    Zrm1Spec spec = Zrm1SpecOfObjects({[&] {
                                          Zrm1ObjectSpec road = Zrm1ObjectSpec::Shape(1, points);
                                          road.featureInfo = ChRoadWord("-1");
                                          return road;
                                      }()},
                                      {});
    // The hierarchy table needs the road's record position, which is known only once the map is
    // written. A first write with an empty table of the same number yields it, with the table list
    // already as long as in the final map.
    spec.extraTables.emplace_back(KZrm1HierarchyTable, Bytes());
    const size_t roadId = WriteZrm1(spec).RecordPosition(0, 0);
    ASSERT_NE(roadId, 0u);
    // The empty entry has to go, because ChOpen is given the same table number together with the
    // real bytes.
    spec.extraTables.pop_back();

    Zrm1ChGraph graph;
    // Nodes 0, 1 and 2 lie on points 5, 7 and 9 of the road, so each of the two arcs spans three
    // points.
    graph.nodes = {points[5], points[7], points[9]};
    Zrm1ChRoad run;
    run.nodeA = 0;
    run.nodeB = 1;
    run.length = 200;
    run.featureInfo = ChRoadWord("-1");
    run.points = {points[5], points[6], points[7]};
    run.objectId = roadId;
    // First point 5 and a count of 3 select points 5, 6 and 7.
    run.firstPoint = 5;
    run.pointCount = 3;
    // The copy keeps the length of 200, on which the comparison of costs at the end rests; the
    // word loses its one-way direction.
    Zrm1ChRoad plain = run;
    plain.nodeA = 1;
    plain.nodeB = 2;
    plain.featureInfo = ChRoadWord();
    plain.firstPoint = 7;
    graph.roads = {run, plain};
    const RouteProfile car(RouteProfileType::Car);
    const Zrm1ChTableSpec tableSpec = ChTableSpec(graph, {car}, KZrm1HierarchyTable, 4, {});
    const Zrm1ChTable table = EncodeZrm1HierarchyTable(tableSpec);
    const auto map = ChOpen(spec, KZrm1HierarchyTable, table.bytes);
    const auto router = ChRouterOn(map, KZrm1HierarchyTable);
    Router::CContractionHierarchyRouterForProfile& forProfile = router->ForProfile();

    const auto arc = forProfile.GetArc(table.arcIds[0][0], Router::ChLookup::Required);
    const Contour geometry = forProfile.ArcGeometry(*arc);
    // The loop below indexes three points, so any other count must end the test first.
    ASSERT_EQ(geometry.Points().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(geometry.Points()[i], OutlinePoint(points[5 + i].x, points[5 + i].y));
    // A one-way arc open only against its node order costs what the same road
    // two-way does.
    const auto twoWay = forProfile.GetArc(table.arcIds[0][1], Router::ChLookup::Required);
    // Without this, two arcs that are both closed to the car would pass the comparison of costs as
    // equal.
    EXPECT_NE(arc->Cost, KNoPassage);
    EXPECT_EQ(arc->Cost, twoWay->Cost);
    EXPECT_EQ(arc->FeatureInfo, ChRoadWord("-1"));
}

// Both ways of naming an arc must lead a route point to the same arc. The points lie off the
// grid's nodes, so the routes start and end part of the way along a road.
TEST(ContractionHierarchyTables, RoadLayerObjectsNameTheirArcByWordOrByAttribute) {
    const Zrm1ChGraph graph = ChGrid(3, 3, 4);
    const Zrm1Point points[] = {{KChGridUnits / 3, 100}, {2 * KChGridUnits - 300, KChGridUnits + KChGridUnits / 2}};
    std::vector<uint64_t> costs[2];
    for (Zrm1ChArcNaming naming : {Zrm1ChArcNaming::FeatureInfo, Zrm1ChArcNaming::Attribute}) {
        Zrm1ChTableSpec spec =
            ChTableSpec(graph, {RouteProfile(RouteProfileType::Car)}, KZrm1StandAloneHierarchyTable, 4, {});
        // The naming belongs to the stored profile and has to be chosen before the table is
        // encoded.
        spec.profiles[0].naming = naming;
        const auto map = ChOpen(ChEmptyMapSpec(4), spec.table, EncodeZrm1HierarchyTable(spec).bytes);
        const auto router = ChRouterOn(map, spec.table);
        for (const Zrm1Point& from : points)
            for (const Zrm1Point& to : points) {
                uint64_t cost = 0;
                router->CreateRoute(ChPoint(from), ChPoint(to), Router::LegAttachment::NearestPoint, &cost, nullptr);
                // The comparison picks the list: 0 for naming by word, 1 for naming by attribute.
                // Both lists take the point pairs in the same order, so they can be compared as a
                // whole.
                costs[naming == Zrm1ChArcNaming::Attribute].push_back(cost);
            }
    }
    EXPECT_EQ(costs[1], costs[0]);
    // Entry 0 is the first point to itself and entry 1 the first point to the second. Its cost
    // must be above 0, or two lists of zeros would count as agreement.
    EXPECT_GT(costs[0][1], 0u);
}

// The table holds two profiles and only the first record's version changes, so the number of
// profiles found shows whether the reader went on to the second.
TEST(ContractionHierarchyTables, RecordVersionsAndFileVersionsDecideWhatIsRead) {
    const Zrm1ChGraph graph = ChGrid(2, 2, 1);
    const RouteProfile car(RouteProfileType::Car);
    struct TCase {
        const char* name;
        uint32_t firstVersion;
        std::optional<uint32_t> header;
        uint32_t result;
        size_t profiles;
    };
    const TCase cases[] = {
        {"version 1 ends the list", 1, std::nullopt, Result::Success, 1},
        {"version 3 links on", 3, std::nullopt, Result::Success, 2},
        {"version 4 is unknown", 4, std::nullopt, Result::UnknownDataFormat, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Zrm1ChTableSpec spec = ChTableSpec(graph, {car, ChShortestProfile()}, KZrm1StandAloneHierarchyTable, 4, {});
        spec.profiles[0].version = c.firstVersion;
        // The map refuses a record it cannot read already when it opens.
        std::shared_ptr<ChOpenMap> map;
        std::unique_ptr<Router::CContractionHierarchyRouter> router;
        // Opening the map and making the router share one call, because with version 4 the opening
        // already fails. The router then stays null.
        EXPECT_EQ(ResultOf([&] {
                      map = ChOpen(ChEmptyMapSpec(4), spec.table, EncodeZrm1HierarchyTable(spec).bytes);
                      router = ChRouterOn(map, spec.table);
                  }),
                  c.result);
        // There is nothing to count when the opening failed, so the count of 0 in the version 4
        // case is not compared.
        if (router) {
            EXPECT_EQ(router->BuiltInProfileCount(), c.profiles);
        }
    }
    // A record too short for a profile ends the list before any profile.
    {
        Bytes bytes;
        AppendBigEndian(bytes, 8, 4);
        AppendBigEndian(bytes, 0, 4);
        const auto map = ChOpen(ChEmptyMapSpec(4), KZrm1StandAloneHierarchyTable, bytes);
        // The map itself opens with this table; it is making the router that fails, as no profile
        // is left to use.
        EXPECT_EQ(ResultOf([&] { ChRouterOn(map, KZrm1StandAloneHierarchyTable); }), Result::NotFound);
    }
    // Files before version 8 store arc words in the older road-flags layout.
    for (uint16_t major : {uint16_t(7), uint16_t(8)}) {
        SCOPED_TRACE(::testing::Message() << "major " << major);
        // The table is encoded alike in both rounds and only the file version of the map differs,
        // so any difference in the word comes from reading.
        const Zrm1ChTableSpec spec = ChTableSpec(graph, {car}, KZrm1StandAloneHierarchyTable, 4, {});
        const Zrm1ChTable table = EncodeZrm1HierarchyTable(spec);
        const auto map = ChOpen(ChEmptyMapSpec(4, major), spec.table, table.bytes);
        const auto router = ChRouterOn(map, spec.table);
        const auto arc = router->ForProfile().GetArc(table.arcIds[0][0], Router::ChLookup::Required);
        const uint32_t stored = graph.roads[0].featureInfo;
        // The conversion must change this word, or the check below would hold for both versions
        // without showing anything.
        ASSERT_NE(FeatureInfo::FromLegacyRoadFlags(stored).Word(), stored);
        EXPECT_EQ(arc->FeatureInfo, major < 8 ? FeatureInfo::FromLegacyRoadFlags(stored).Word() : stored);
    }
}

// The first map decides which others join. A group other than 0 brings in the maps of the same
// group; a first group of 0 joins no other map, even one of group 0; and table 14 is read from the
// first map alone.
TEST(ContractionHierarchyTables, JoinedMapsAndTheFirstMapDecideTheEntries) {
    const Zrm1ChGraph graph = ChGrid(2, 2, 1);
    const RouteProfile car(RouteProfileType::Car);
    struct TMapSpec {
        uint32_t group;
        uint16_t mapNumber;
    };
    struct TCase {
        const char* name;
        uint16_t table;
        std::vector<TMapSpec> maps;
        std::vector<uint16_t> joined;
    };
    const TCase cases[] = {
        {"groups 7, 7 and 8", KZrm1TiledHierarchyTable, {{7, 1}, {7, 2}, {8, 3}}, {1, 2}},
        {"a first group of 0", KZrm1TiledHierarchyTable, {{0, 1}, {0, 2}, {0, 3}}, {1}},
        {"table 14 of two maps", KZrm1StandAloneHierarchyTable, {{0, 0}, {0, 0}}, {0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<ChOpenMap>> maps;
        auto mapData = std::make_shared<CMapDataBaseArray>();
        for (const TMapSpec& each : c.maps) {
            Zrm1ChTableSpec spec = ChTableSpec(graph, {car}, c.table, 4, {});
            spec.group = each.group;
            spec.mapNumber = each.mapNumber;
            // The opened maps are kept in a list declared before the router, so they outlive it.
            maps.push_back(ChOpen(ChEmptyMapSpec(4), c.table, EncodeZrm1HierarchyTable(spec).bytes));
            mapData->push_back(maps.back()->mapData->front());
        }
        Router::CContractionHierarchyRouter router(Testing::MapOverDataBases(mapData), mapData, ChTableKind(c.table));
        std::vector<uint16_t> joined;
        // Comparing lists also fixes the order of the entries, which is that of the maps.
        for (const Router::ChDataBaseEntry& entry : router.Entries())
            joined.push_back(entry.MapNumber);
        EXPECT_EQ(joined, c.joined);
    }
    // A map without the table, and no map at all.
    const auto map =
        ChOpen(ChEmptyMapSpec(4), KZrm1StandAloneHierarchyTable,
               EncodeZrm1HierarchyTable(ChTableSpec(graph, {car}, KZrm1StandAloneHierarchyTable, 4, {})).bytes);
    // The map holds the stand-alone table but is asked for another one.
    EXPECT_EQ(ResultOf([&] { ChRouterOn(map, KZrm1HierarchyTable); }), Result::Unimplemented);
    EXPECT_EQ(ResultOf([&] {
                  Router::CContractionHierarchyRouter(nullptr, std::make_shared<CMapDataBaseArray>(),
                                                      RouteTableKind::ContractionHierarchy);
              }),
              Result::InvalidArgument);
}

// Choosing the profile already in use must keep the router for it and its cache; choosing another
// must start afresh. The routes here also show that the first stored profile is in use before any
// is chosen.
TEST(ContractionHierarchyTables, StoredProfilesAreChosenByIndexKeepingTheRouterForTheSameOne) {
    const Zrm1ChGraph graph = ChGrid(3, 3, 8);
    const Zrm1ChTableSpec spec = ChTableSpec(graph, {RouteProfile(RouteProfileType::Car), ChCrossTrafficProfile()},
                                             KZrm1StandAloneHierarchyTable, 4, {});
    Zrm1Spec mapSpec = ChEmptyMapSpec(4);
    // Crossing traffic has no time of its own in this map.
    mapSpec.flags = 0;
    const auto map = ChOpen(mapSpec, spec.table, EncodeZrm1HierarchyTable(spec).bytes);
    const auto router = ChRouterOn(map, spec.table);
    ASSERT_EQ(router->BuiltInProfileCount(), 2u);
    const auto route = [&] {
        uint64_t cost = 0;
        router->CreateRoute(ChPoint(graph.nodes[0]), ChPoint(graph.nodes[8]), Router::LegAttachment::NearestPoint,
                            &cost, nullptr);
        return cost;
    };
    const uint64_t first = route();
    Router::CContractionHierarchyRouterForProfile* before = &router->ForProfile();
    const size_t cached = before->CachedNodes();
    // The cache must hold something by now, or finding it unchanged later would mean nothing.
    EXPECT_GT(cached, 0u);
    router->SetBuiltInProfile(0);
    // A newly made object could land at the same address, but its cache would start empty, so the
    // count is compared as well.
    EXPECT_EQ(&router->ForProfile(), before);
    EXPECT_EQ(router->ForProfile().CachedNodes(), cached);

    // From here on the earlier pointer must not be used, since the router for the former profile
    // has been replaced.
    router->SetBuiltInProfile(1);
    EXPECT_EQ(router->BuiltInProfileIndex(), 1);
    EXPECT_EQ(router->ForProfile().CachedNodes(), 0u);
    // The stored profile as parsed keeps its own cross-traffic time; the one in
    // use takes the turn time, as the map gives crossing traffic none.
    ASSERT_FALSE(map->mapData->front()->RouteDataFlag());
    RouteProfile expected = ChCrossTrafficProfile();
    EXPECT_EQ(router->BuiltInProfile(1)->CrossTrafficTurnTime, expected.CrossTrafficTurnTime);
    // The parsed profile still says 20, while the one in use must say 4 for both times.
    expected.CrossTrafficTurnTime = expected.TurnTime;
    EXPECT_EQ(router->Profile(), expected);

    router->SetBuiltInProfile(0);
    // A failed choice must leave everything as it was: index 0 stays chosen and the route costs
    // what it did at first.
    EXPECT_EQ(ResultOf([&] { router->SetBuiltInProfile(2); }), Result::NotFound);
    EXPECT_EQ(router->BuiltInProfileIndex(), 0);
    EXPECT_EQ(route(), first);
    // Asking for a profile past the end gives null, whereas choosing one fails.
    EXPECT_EQ(router->BuiltInProfile(2), nullptr);
}

// The default type must settle on the hierarchy as well when the map holds its table, which is
// read from the manager once routes have been made.
TEST(ContractionHierarchyTables, TheRouteManagerMakesTheRouterForTable11) {
    const Zrm1ChMap written = WriteZrm1WithHierarchy(
        Zrm1TownSpec(), {Zrm1ChProfileXml(RouteProfile(RouteProfileType::Car)), Zrm1ChProfileXml(ChShortestProfile())},
        {});
    // Every call opens the written bytes anew, so no two managers share a map.
    const auto mapOf = [&] {
        auto mapData = std::make_shared<CMapDataBaseArray>();
        mapData->push_back(std::shared_ptr<CMapDataBase>(OpenZrm1(written.file.bytes)));
        return mapData;
    };
    RouteJob job;
    for (const Point& position : {Town::KStationSouthEnd, Town::KParkSouthEnd}) {
        RoutePoint point;
        point.Position = position;
        job.Points.push_back(point);
    }
    for (RouterType type : {RouterType::StandardContractionHierarchy, RouterType::Default}) {
        SCOPED_TRACE(::testing::Message() << "type " << int(type));
        CRouteManager manager(Testing::MapOverDataBases(mapOf()), type, MakeRouter);
        // One manager serves both indexes, so it has to switch the stored profile between two
        // routes.
        for (int32_t index : {0, 1}) {
            job.ProfileIndex = index;
            const std::unique_ptr<Route> route = manager.CreateRoute(job, nullptr);
            ASSERT_TRUE(route);
            EXPECT_GT(route->Distance, 500);
        }
        EXPECT_EQ(manager.ActualType(), RouterType::StandardContractionHierarchy);
    }
    // Two maps of one table 11 are no route data for the hierarchy.
    auto both = mapOf();
    // The array returned by the call is temporary, but the copied shared pointer keeps its map
    // alive.
    both->push_back(mapOf()->front());
    CRouteManager manager(Testing::MapOverDataBases(both), RouterType::StandardContractionHierarchy, MakeRouter);
    // The manager is made outside ResultOf, so the failure is expected from CreateRoute and not
    // from the constructor.
    EXPECT_EQ(ResultOf([&] { manager.CreateRoute(job, nullptr); }), Result::NoRouteData);
}

} // namespace
} // namespace ZandrivelCore::Testing
