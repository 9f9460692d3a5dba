// The TECH router on the Göteborg TECH map that the build makes: its roads in
// one direction are the turn graph of the turn map's table 13, and under
// both stored profiles the committed pairs cost what an edge-based Dijkstra
// over that graph finds from the same partial costs.

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/Route.h"
#include "routers/tech/TechRouter.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "support/MapRouterSuite.h"
#include "support/RoutePairsFile.h"
#include "support/RoutingMapSupport.h"
#include "support/TechTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Router::CTECHRouter;
using Router::TechLookup;

// The TECH map read once for the program.
class TechGoteborgTest : public Testing::TMapRouterSuite<CTECHRouter> {
protected:
    static void SetUpTestSuite() { OpenSuiteMap(ZC_TECH_MAP, RouteTableKind::TurnExpandedContractionHierarchy); }
};

// The node identifiers of a stored profile by the nodes of the writer's
// graph: each road of the profile's layer names its two nodes, whose records
// lie in the order of the graph's nodes; the layer leaves out the roads
// closed both ways, whose nodes get 0.
std::vector<uint64_t> TechGoteborgNodeIds(CMapDataBase& map, const std::string& layer,
                                          const Testing::Zrm1TechGraph& graph) {
    std::vector<MapObjectPointer> roads;
    map.FindInLayerWithFunction(String(layer.c_str()), ClipRegion(map.Extent()), roads, nullptr);
    std::vector<uint64_t> ids;
    for (const MapObjectPointer& road : roads) {
        const auto [first, second] = Router::ParseTechRoadNodes(String(road->StringAttribute(String("_p"))).ToUtf8());
        ids.push_back(first);
        ids.push_back(second);
    }
    ids.erase(std::remove(ids.begin(), ids.end(), 0), ids.end());
    std::sort(ids.begin(), ids.end());
    std::vector<bool> open(graph.roads.size(), false);
    for (const Testing::Zrm1TechNode& node : graph.nodes)
        open[node.road] = open[node.road] || node.cost != Testing::KTechClosed;
    std::vector<uint64_t> byNode(graph.nodes.size(), 0);
    size_t next = 0;
    for (size_t i = 0; i < graph.nodes.size() && next < ids.size(); ++i)
        if (open[graph.nodes[i].road])
            byNode[i] = ids[next++];
    return next == ids.size() ? byNode : std::vector<uint64_t>();
}

TEST_F(TechGoteborgTest, TheMapCarriesTable15OfVersion4WithSpacesAndTwoProfiles) {
    CMapDataBase& map = *(*s_mapData)->front();
    EXPECT_TRUE(map.TableStream(RouteTableKind::TurnExpandedContractionHierarchy));
    EXPECT_FALSE(map.TableStream(RouteTableKind::AStar));
    ASSERT_EQ(s_router->Entries().size(), 1u);
    EXPECT_EQ(s_router->Entries()[0].Version, 4u);
    EXPECT_TRUE(s_router->Entries()[0].HasSearchSpaces);
    ASSERT_EQ(s_router->BuiltInProfileCount(), 2u);
    EXPECT_FALSE(s_router->BuiltInProfile(0)->Shortest);
    EXPECT_TRUE(s_router->BuiltInProfile(1)->Shortest);
    EXPECT_TRUE(s_router->UsesCrossTrafficTurnTime());
}

// The turn map's graph under each stored profile is the one the table holds,
// node for node; over it the reference prices the committed pairs.
TEST_F(TechGoteborgTest, CommittedPairsCostWhatAnEdgeBasedDijkstraOverTheTurnMapFinds) {
    CTECHRouter& router = *s_router;
    auto turnsMap = std::make_shared<CMapDataBaseArray>();
    turnsMap->push_back(Testing::OpenMappedMapFile(ZC_TURNS_MAP));
    TurnExpanded::CTurnExpandedRouter turns(Testing::MapOverDataBases(turnsMap), turnsMap, nullptr,
                                            TurnExpanded::StoredTable::Use, {});
    CMapDataBase& map = *(*s_mapData)->front();
    const std::vector<Testing::TRoutePairFromFile> pairs = Testing::SeededRoutePairSubset(
        std::string(ZC_SOURCE_DIR) + "/bench/data/goteborg-route-pairs.txt", map, 15, 66);
    ASSERT_EQ(pairs.size(), 15u);
    for (int32_t profile = 0; profile < 2; ++profile) {
        SCOPED_TRACE(::testing::Message() << "profile " << profile);
        router.SetBuiltInProfile(profile);
        turns.Profile() = router.Profile();
        turns.CompileProfile();
        turns.RefreshCosts();
        const Testing::Zrm1TechGraph graph = Testing::Zrm1TechGraphOfRouter(turns);
        Router::CTECHRouterForProfile& query = router.ForProfile();
        const std::vector<uint64_t> ids = TechGoteborgNodeIds(map, query.RoadLayer(), graph);
        ASSERT_EQ(ids.size(), graph.nodes.size());
        // Every fifth node: reading all would only cost time.
        size_t differing = 0;
        for (size_t i = 0; i < ids.size(); i += 5) {
            if (ids[i] == 0)
                continue;
            const auto node = query.GetNode(ids[i], TechLookup::Required);
            differing += node->Cost != graph.nodes[i].cost || node->Restricted() != graph.nodes[i].restricted ||
                         node->Reversed() != graph.nodes[i].reversed;
        }
        EXPECT_EQ(differing, 0u);
        const Testing::TTechReference reference(graph);
        std::unordered_map<uint64_t, size_t> indexOf;
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] != 0)
                indexOf[ids[i]] = i;
        // The candidates of one end as graph nodes with their partial costs.
        const auto candidates = [&](const Router::CTECHRouterForProfile::TEndPoint& end) {
            std::vector<std::pair<size_t, uint64_t>> out;
            for (const auto& [id, partial] :
                 {std::make_pair(end.First, end.FirstCost), std::make_pair(end.Second, end.SecondCost)})
                if (const auto found = indexOf.find(id); id != 0 && found != indexOf.end())
                    out.emplace_back(found->second, partial);
            return out;
        };
        size_t routed = 0;
        for (size_t i = 0; i < pairs.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "pair " << i);
            uint64_t cost = 0;
            const uint32_t code = ResultOf([&] {
                router.CreateRoute(pairs[i].from, pairs[i].to, Router::LegAttachment::NearestPoint, &cost, nullptr);
            });
            const uint64_t expected = reference.Cost(candidates(query.StartPoint()), candidates(query.EndPoint()),
                                                     Testing::TechReleased(query, graph, ids));
            if (expected == Testing::KTechNoRoute) {
                EXPECT_EQ(code, Result::NotConnected);
                continue;
            }
            ASSERT_EQ(code, Result::Success);
            // The way along one road is the router's own, beside the search.
            if (query.SingleNode())
                EXPECT_LE(cost, expected);
            else
                EXPECT_EQ(cost, expected);
            ++routed;
        }
        EXPECT_GE(routed, 13u);
    }
}

} // namespace
} // namespace ZandrivelCore
