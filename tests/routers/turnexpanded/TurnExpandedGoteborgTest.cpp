// The turn-expanded router on the Göteborg turn map that the build makes:
// table 13 read back, an edge-based reference over the committed pairs, and
// the route manager's choice beside the sample map.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/ArcBearings.h"
#include "routers/astar/RoadGraph.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "routing/junctions/JunctionAnalysis.h"
#include "routing/junctions/JunctionInfo.h"
#include "support/MapRouterSuite.h"
#include "support/RoutePairsFile.h"
#include "support/RoutingMapSupport.h"
#include "support/TurnExpandedReference.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <queue>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using TurnExpanded::CTurnExpandedRouter;
using TurnExpanded::StoredTable;

// A seeded subset of the committed pairs: the whole file belongs to the benchmarks.
std::vector<Testing::TRoutePairFromFile> CommittedPairSubset(const CMapDataBase& dataBase, size_t count) {
    return Testing::SeededRoutePairSubset(std::string(ZC_SOURCE_DIR) + "/bench/data/goteborg-route-pairs.txt", dataBase,
                                          count, 63);
}

// The turn map read once for the program, with the graph its roads give.
class TurnExpandedGoteborgTest : public Testing::TMapRouterSuite<CTurnExpandedRouter> {
protected:
    static void SetUpTestSuite() { OpenSuiteMap(ZC_TURNS_MAP, nullptr, StoredTable::Use, TurnExpanded::TRouterLog{}); }
};

TEST_F(TurnExpandedGoteborgTest, TheMapCarriesTable13AndNoRoadGraph) {
    CMapDataBase& map = *(*s_mapData)->front();
    EXPECT_TRUE(map.TableStream(RouteTableKind::TurnExpanded));
    EXPECT_FALSE(map.TableStream(RouteTableKind::AStar));
    EXPECT_GT(s_router->Nodes().size(), 10000u);
    EXPECT_TRUE(s_router->UsesCrossTrafficTurnTime());
}

// The graph built again from the map's roads is the one the table holds.
TEST_F(TurnExpandedGoteborgTest, TheTableHoldsTheGraphOfTheRoads) {
    const CTurnExpandedRouter built(Testing::MapOverDataBases(*s_mapData), *s_mapData, nullptr, StoredTable::Ignore,
                                    {});
    const CTurnExpandedRouter& read = *s_router;
    ASSERT_EQ(built.Nodes().size(), read.Nodes().size());
    ASSERT_EQ(built.Turns().size(), read.Turns().size());
    size_t differing = 0;
    for (size_t i = 0; i < built.Nodes().size(); ++i) {
        const TurnExpanded::CRoadNode& a = built.Nodes()[i];
        const TurnExpanded::CRoadNode& b = read.Nodes()[i];
        bool same = a.Start == b.Start && a.Length == b.Length && a.RoadType == b.RoadType &&
                    a.ObjectId == b.ObjectId && a.FirstPoint == b.FirstPoint && a.LastPoint == b.LastPoint &&
                    a.Turns.Size() == b.Turns.Size();
        for (size_t t = 0; same && t < a.Turns.Size(); ++t) {
            const TurnExpanded::TTurnArc& x = built.Turns()[a.Turns[t]];
            const TurnExpanded::TTurnArc& y = read.Turns()[b.Turns[t]];
            same = x.To == y.To && x.Flags == y.Flags && x.TurnClass == y.TurnClass;
        }
        differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, 0u);
}

// Route points at graph nodes with the leg flag, on the committed pairs: the
// router's cost less its start node's own equals the reference's. A point at
// a junction attaches to the road piece the router matches there (NearestArcs
// names it): the route leaves along that piece from the junction, or turns at
// the junction as if it had arrived along it; it ends arriving along it, or
// having turned into it at the end. The reference takes the same ways, the
// pieces of no length keeping their road's type, so closed to what closes it. Node
// lengths are whole metres: the end piece cut at the end keeps its metres
// truncated where the graph rounded them (up to one metre of its cost less),
// and the heuristic may overestimate by half a metre at the lowest cost for
// every node of the route (that much more).
TEST_F(TurnExpandedGoteborgTest, CommittedPairsCostWhatTheEdgeBasedReferenceFinds) {
    CTurnExpandedRouter& router = *s_router;
    AStar::CGraph graph;
    AStar::BuildRoadGraph(graph, *s_mapData, AStar::StoredGraph::Ignore, AStar::GraphUse::TurnExpanded, std::nullopt,
                          nullptr);
    ASSERT_EQ(2 * graph.Arcs.size(), router.Nodes().size());
    const Testing::TEdgeBasedSearch reference(graph, router.Compiled());
    const std::vector<Testing::TRoutePairFromFile> pairs = CommittedPairSubset(*(*s_mapData)->front(), 30);
    ASSERT_EQ(pairs.size(), 30u);
    size_t compared = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(i);
        const Testing::TRoutePairFromFile& pair = pairs[i];
        router.ResetSearch();
        const std::vector<Router::TArcKey> starts = router.NearestArcs(pair.from.Position);
        const std::vector<Router::TArcKey> ends = router.NearestArcs(pair.to.Position);
        ASSERT_EQ(starts.size(), 2u);
        ASSERT_EQ(ends.size(), 2u);
        // The directions of the matched pieces that leave and that reach the points.
        auto split = [&](const std::vector<Router::TArcKey>& keys, const Point& at) {
            uint32_t leaving = UINT32_MAX;
            uint32_t arriving = UINT32_MAX;
            for (const Router::TArcKey& key : keys) {
                const auto direction = uint32_t(uintptr_t(key.arc) - 1);
                const AStar::CArc& arc = graph.Arcs[direction / 2];
                const Point start = direction % 2 == 0 ? arc.Start->Position : arc.End->Position;
                (start == at ? leaving : arriving) = direction;
            }
            return std::pair{leaving, arriving};
        };
        const auto [leave, arriveAtStart] = split(starts, pair.from.Position);
        const auto [leaveEnd, arrive] = split(ends, pair.to.Position);
        if (leave == UINT32_MAX || arrive == UINT32_MAX || arriveAtStart == UINT32_MAX || leaveEnd == UINT32_MAX ||
            reference.NodeCost(leave) == KNoPassage || reference.NodeCost(arrive) == KNoPassage)
            continue;
        // The piece the start cuts off the arriving direction has no length
        // but keeps its road type, so a direction closed to the car closes it.
        std::vector<std::pair<uint32_t, uint64_t>> sources = {{leave, reference.NodeCost(leave)}};
        if (reference.NodeCost(arriveAtStart) != KNoPassage)
            sources.emplace_back(arriveAtStart, 0);
        const std::vector<uint64_t> costs = reference.Costs(sources);
        uint64_t expected = costs[arrive];
        if (costs[leaveEnd] != UINT64_MAX)
            expected = std::min(expected, costs[leaveEnd] - reference.NodeCost(leaveEnd));
        if (expected == UINT64_MAX)
            continue;

        uint64_t cost = 0;
        router.CreateRoute(pair.from, pair.to, Router::LegAttachment::Nodes, &cost, nullptr);
        const uint64_t found = cost - router.Nodes()[router.RouteNodes().front()].Cost;
        const AStar::CArc& endArc = graph.Arcs[arrive / 2];
        const uint64_t metre = (reference.NodeCost(arrive) + endArc.Length - 1) / std::max<uint32_t>(endArc.Length, 1);
        const uint64_t heuristicSlack = uint64_t(router.Compiled().MinCost) * router.RouteNodes().size() / 2;
        EXPECT_LE(found, expected + heuristicSlack);
        EXPECT_GE(found + metre, expected);
        ++compared;
    }
    EXPECT_GE(compared, 20u);
}

// With the sample map loaded beside it, type 1 gets A* on the sample map's
// road graph and types 2 and 0 this router on the turn map's table 13.
TEST_F(TurnExpandedGoteborgTest, TheManagerChoosesTheMapOfTheRequestedTable) {
    auto both = std::make_shared<CMapDataBaseArray>();
    both->push_back(Testing::OpenMappedMapFile(ZC_SAMPLE_MAP));
    both->push_back((*s_mapData)->front());
    const std::vector<Testing::TRoutePairFromFile> pairs = CommittedPairSubset(*both->front(), 1);
    ASSERT_EQ(pairs.size(), 1u);
    const struct {
        const char* name;
        RouterType requested;
        RouterType made;
    } cases[] = {
        {"type 1", RouterType::StandardAStar, RouterType::StandardAStar},
        {"type 2", RouterType::TurnExpandedAStar, RouterType::TurnExpandedAStar},
        {"type 0", RouterType::Default, RouterType::TurnExpandedAStar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRouteManager manager(Testing::MapOverDataBases(both), c.requested, MakeRouter);
        RouteJob job;
        job.Points = {pairs[0].from, pairs[0].to};
        const std::unique_ptr<Route> route = manager.CreateRoute(job, nullptr);
        ASSERT_TRUE(route);
        EXPECT_EQ(manager.ActualType(), c.made);
        EXPECT_FALSE(route->Segments.empty());
    }
}

} // namespace
} // namespace ZandrivelCore
