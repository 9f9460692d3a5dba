// The TECH router against an edge-based Dijkstra of the test's own over the
// writer's uncontracted turn graph, with the router's partial costs at both
// ends and its released restricted roads: generated grids with one-way roads, restricted roads and banned
// turns, and the town with a turn ban.

#include "foundation/core/Result.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "routers/astar/RoadGraphTestSupport.h"
#include "routers/tech/TechRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/TechTestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using namespace Testing;

// Routes between random points of distinct roads and compares each cost;
// gives how many pairs had a route, and counts those that released
// restricted roads.
size_t TechCompareRandomPairs(Router::CTECHRouter& router, const Zrm1TechGraph& graph,
                              const std::vector<uint64_t>& nodeIds, size_t pairs, uint32_t seed,
                              size_t* releasing = nullptr) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> along(0.1, 0.9);
    const TTechReference reference(graph);
    size_t routed = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const size_t a = random() % graph.roads.size();
        size_t b = random() % graph.roads.size();
        if (a == b)
            b = (b + 1) % graph.roads.size();
        const RoutePoint start = TechPointOnRoad(graph, a, along(random));
        const RoutePoint end = TechPointOnRoad(graph, b, along(random));
        SCOPED_TRACE(::testing::Message() << "roads " << a << " to " << b);
        uint64_t cost = 0;
        uint32_t code = 0;
        try {
            router.CreateRoute(start, end, Router::LegAttachment::NearestPoint, &cost, nullptr);
        } catch (const Result& result) {
            code = result.Code();
        }
        Router::CTECHRouterForProfile& query = router.ForProfile();
        const std::vector<bool> released = TechReleased(query, graph, nodeIds);
        if (releasing && std::find(released.begin(), released.end(), true) != released.end())
            ++*releasing;
        const uint64_t expected = reference.Cost(TechCandidates(query.StartPoint(), nodeIds),
                                                 TechCandidates(query.EndPoint(), nodeIds), released);
        if (expected == KTechNoRoute) {
            EXPECT_EQ(code, Result::NotConnected);
            continue;
        }
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(cost, expected);
        routed += code == 0;
    }
    return routed;
}

// The tight caches hold fewer records than one search reads: records go
// while searches hold them, and restricted roads read again must keep their
// stored flag unless the query released them.
TEST(TechReference, GridCostsEqualEdgeBasedDijkstra) {
    struct TCase {
        uint16_t table;
        size_t width;
        uint32_t graphSeed;
        Zrm1ChOrder order;
        Router::TechCacheOptions cache;
    };
    const Router::TechCacheOptions tight{4, 4};
    const TCase cases[] = {
        {KZrm1TechTable, 4, 1, {}, {}},      {KZrm1TechTable, 5, 2, {7}, {}},
        {KZrm1TiledTechTable, 4, 3, {}, {}}, {KZrm1TiledTechTable, 5, 4, {11}, {}},
        {KZrm1TechTable, 4, 5, {}, tight},   {KZrm1TiledTechTable, 5, 6, {13}, tight},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "table " << c.table << " width " << c.width << " seed " << c.graphSeed);
        const Zrm1TechGraph graph = TechGrid(6, 5, c.graphSeed);
        Zrm1TechTableSpec spec = TechTableSpec(graph, c.table, c.width, c.order);
        spec.mapNumber = 3;
        const Zrm1TechTable table = EncodeZrm1TechTable(spec);
        const auto map = ChOpen(ChEmptyMapSpec(uint8_t(c.width)), c.table, table.bytes);
        Router::CTECHRouter router(MapOverDataBases(map->mapData), map->mapData, RouteTableKind(c.table), c.cache);
        size_t releasing = 0;
        EXPECT_GT(TechCompareRandomPairs(router, graph, table.nodeIds[0], 150, c.graphSeed, &releasing), 60u);
        EXPECT_GT(releasing, 5u);
        EXPECT_LE(router.ForProfile().CachedNodes(), c.cache.Nodes);
        EXPECT_LE(router.ForProfile().CachedArcs(), c.cache.Arcs);
    }
}

// The synthetic town with a turn ban from Station Road onto Main Street at
// the crossroads, as a map file.
Zrm1Spec TechTownWithBanSpec() {
    using Town::Id;
    using Town::Object;
    std::shared_ptr<CMemoryMapDataBase> town = Town::MakeSyntheticTown();
    const auto addEntries = [&](Object road, std::initializer_list<uint32_t> entries) {
        const MapObjectPointer object = town->LoadObjectById(Id(road));
        String attributes(object->StringAttributes());
        attributes.Append(RestrictionAttribute(entries));
        uint64_t identifier = Id(road);
        town->InsertOrReplace(MapObjectType::Line, *object->LayerName(), Contour(object->Contour(0)), attributes,
                              object->GetFeatureInfo(), identifier, ExistingObject::Replace);
    };
    constexpr uint32_t KTechStationBan = 3 << 3;
    addEntries(Object::StationRoad, {KTechStationBan});
    addEntries(Object::MainStreetWest, {KTechStationBan | AStar::RestrictionRole::To});
    std::vector<Zrm1ObjectSpec> roads;
    town->LoadObjectsInAllLayers(
        ClipRegion(town->Extent()),
        [&](MapObjectPointer object) {
            if (object->ObjectType() != MapObjectType::Line)
                return true;
            std::vector<Zrm1Point> points;
            const ContourView contour = object->Contour(0);
            for (size_t i = 0; i < contour.PointCount(); ++i)
                points.push_back({contour.At(i).x, contour.At(i).y});
            Zrm1ObjectSpec spec = Zrm1ObjectSpec::Shape(1, points);
            spec.featureInfo = object->GetFeatureInfo().Word();
            spec.attributes = String(object->StringAttributes()).ToUtf8();
            roads.push_back(spec);
            return true;
        },
        nullptr);
    return Zrm1SpecOfObjects(roads, {});
}

TEST(TechReference, TownWithTurnBanCostsEqualEdgeBasedDijkstra) {
    const RouteProfile car(RouteProfileType::Car);
    const Zrm1TechMap written =
        WriteZrm1WithTech(TechTownWithBanSpec(), {Zrm1ChProfileXml(car), Zrm1ChProfileXml(ChShortestProfile())});
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::shared_ptr<CMapDataBase>(OpenZrm1(written.file.bytes)));
    Router::CTECHRouter router(MapOverDataBases(mapData), mapData, RouteTableKind::TurnExpandedContractionHierarchy);
    for (int32_t profile = 0; profile < 2; ++profile) {
        SCOPED_TRACE(::testing::Message() << "profile " << profile);
        router.SetBuiltInProfile(profile);
        const Zrm1TechGraph& graph = written.graphs[size_t(profile)];
        EXPECT_GT(TechCompareRandomPairs(router, graph, written.table.nodeIds[size_t(profile)], 80, 5), 40u);
    }
}

} // namespace
} // namespace ZandrivelCore
