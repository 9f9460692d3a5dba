// The compact turn-expanded router on the Göteborg compact map that the build
// makes: the graph of table 18 against the turn-expanded graph of the same
// roads, the edge-based reference over committed pairs, and the route
// manager's choice between table 18 and table 13.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "routers/turnexpanded/CompactTurnExpandedRouter.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "support/CompactRangeCheck.h"
#include "support/CompactTurnExpandedReference.h"
#include "support/MapRouterSuite.h"
#include "support/RoutePairsFile.h"
#include "support/RoutingMapSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using TurnExpanded::CTurnExpandedCompactRouter;

// A seeded subset of the committed pairs: the whole file belongs to the benchmarks.
std::vector<Testing::TRoutePairFromFile> CompactPairSubset(const CMapDataBase& dataBase, size_t count) {
    return Testing::SeededRoutePairSubset(std::string(ZC_SOURCE_DIR) + "/bench/data/goteborg-route-pairs.txt", dataBase,
                                          count, 64);
}

// The compact map read once for the program.
class CompactGoteborgTest : public Testing::TMapRouterSuite<CTurnExpandedCompactRouter> {
protected:
    static void SetUpTestSuite() { OpenSuiteMap(ZC_COMPACT_MAP); }
};

// One piece for each direction pair of the turn-expanded graph of the roads,
// with as many turns.
TEST_F(CompactGoteborgTest, TheTableHoldsOnePiecePerArcOfTheRoads) {
    CMapDataBase& map = *(*s_mapData)->front();
    EXPECT_TRUE(map.TableStream(RouteTableKind::CompactTurnExpanded));
    EXPECT_FALSE(map.TableStream(RouteTableKind::AStar));
    EXPECT_TRUE(s_router->UsesCrossTrafficTurnTime());
    const TurnExpanded::CTurnExpandedRouter built(Testing::MapOverDataBases(*s_mapData), *s_mapData, nullptr,
                                                  TurnExpanded::StoredTable::Ignore, {});
    const TurnExpanded::TCompactGraph& graph = s_router->Graph();
    EXPECT_GT(graph.NodeCount(), 10000u);
    EXPECT_EQ(graph.NodeCount(), built.Nodes().size());
    EXPECT_EQ(graph.Turns.size(), built.Turns().size());
    EXPECT_EQ(graph.RoadTypes->size(), built.RoadTypes()->size());
}

// The committed pairs, matched to the nearest roads: every route costs what
// the reference finds.
TEST_F(CompactGoteborgTest, CommittedPairsCostWhatTheEdgeBasedReferenceFinds) {
    CTurnExpandedCompactRouter& router = *s_router;
    Testing::TCompactReference reference(router);
    const std::vector<Testing::TRoutePairFromFile> pairs = CompactPairSubset(*(*s_mapData)->front(), 25);
    ASSERT_EQ(pairs.size(), 25u);
    size_t compared = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(i);
        if (!Testing::ExpectCompactRouteCostsAsReference(router, reference, pairs[i].from, pairs[i].to))
            continue;
        const std::unique_ptr<Route> route = router.CreateRouteObject();
        EXPECT_FALSE(route->Segments.empty());
        ++compared;
    }
    EXPECT_GE(compared, 20u);
}

// Reachable areas from a few seeded starts hold what the edge-based
// reference reaches within the limit and leave out what lies far beyond it.
TEST_F(CompactGoteborgTest, RangeOutlinesHoldWhatTheEdgeBasedReferenceReaches) {
    CTurnExpandedCompactRouter& router = *s_router;
    const std::vector<Testing::TRoutePairFromFile> pairs = CompactPairSubset(*(*s_mapData)->front(), 2);
    ASSERT_EQ(pairs.size(), 2u);
    // A few minutes: at ten, nodes costing 1.5 times the limit and more lay
    // up to 15 cells deep inside the outline, in pockets ringed by roads
    // reached within it, which the outline fills as holes below a hundredth
    // of its grid.
    const uint32_t limits[] = {300 * KCostUnitsPerSecond, 240 * KCostUnitsPerSecond};
    size_t outside = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "start " << i << " limit " << limits[i]);
        Outline outline;
        router.RangeOutline(outline, pairs[i].from.Position, limits[i]);
        const TurnExpanded::TPieceMatch start =
            router.MatchRoutePoint(pairs[i].from, TurnExpanded::ConnectorEnd::Start);
        const Testing::TCompactRangeCounts counts =
            Testing::ExpectCompactOutlineHolds(router, *(*s_mapData)->front(), outline, start, limits[i]);
        std::printf("start %zu: %zu inside, %zu outside\n", i, counts.inside, counts.outside);
        EXPECT_GT(counts.inside, 50u);
        outside += counts.outside;
    }
    EXPECT_GT(outside, 50u);
}

// Which router the manager makes: table 18 for types 2 and 0, also with the
// turn map's table 13 beside it, and the turn-expanded router for the turn
// map alone.
TEST_F(CompactGoteborgTest, TheManagerMakesThisRouterForTable18) {
    const std::shared_ptr<CMapDataBase> turns = Testing::OpenMappedMapFile(ZC_TURNS_MAP);
    const std::shared_ptr<CMapDataBase> compact = (*s_mapData)->front();
    const std::vector<Testing::TRoutePairFromFile> pairs = CompactPairSubset(*compact, 1);
    ASSERT_EQ(pairs.size(), 1u);
    const struct {
        const char* name;
        std::vector<std::shared_ptr<CMapDataBase>> maps;
        RouterType requested;
        bool madeCompact;
    } cases[] = {
        {"type 2 on the compact map", {compact}, RouterType::TurnExpandedAStar, true},
        {"type 0 on the compact map", {compact}, RouterType::Default, true},
        {"type 2 with the turn map first", {turns, compact}, RouterType::TurnExpandedAStar, true},
        {"type 2 on the turn map", {turns}, RouterType::TurnExpandedAStar, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mapData = std::make_shared<CMapDataBaseArray>(c.maps.begin(), c.maps.end());
        bool madeCompact = false;
        const auto maker = [&](const RouteDataSelection& selection, const std::shared_ptr<CMap>& map) {
            std::unique_ptr<Router::CRouter> router = MakeRouter(selection, map);
            madeCompact = dynamic_cast<CTurnExpandedCompactRouter*>(router.get()) != nullptr;
            return router;
        };
        CRouteManager manager(Testing::MapOverDataBases(mapData), c.requested, maker);
        RouteJob job;
        job.Points = {pairs[0].from, pairs[0].to};
        const std::unique_ptr<Route> route = manager.CreateRoute(job, nullptr);
        ASSERT_TRUE(route);
        EXPECT_EQ(manager.ActualType(), RouterType::TurnExpandedAStar);
        EXPECT_EQ(madeCompact, c.madeCompact);
        EXPECT_FALSE(route->Segments.empty());
    }
}

} // namespace
} // namespace ZandrivelCore
