// The compact turn-expanded router on the town against a plain edge-based
// Dijkstra of the test's own over the router's compact graph.

#include "support/CompactTurnExpandedReference.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/turnexpanded/CompactTurnExpandedRouter.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "support/CompactRangeCheck.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1CompactWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <queue>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using TurnExpanded::ConnectorEnd;
using TurnExpanded::CTurnExpandedCompactRouter;
using TurnExpanded::TPieceMatch;

// The town written with its compact table, and the router over it.
class CompactTurnExpandedReference : public testing::Test {
protected:
    const Testing::Zrm1File m_file = Testing::WriteZrm1WithCompactTable(Testing::Zrm1TownSpec());
    const std::shared_ptr<CMapDataBaseArray> m_mapData = [this] {
        auto dataBases = std::make_shared<CMapDataBaseArray>();
        dataBases->push_back(Testing::OpenZrm1(m_file.bytes));
        return dataBases;
    }();
    CTurnExpandedCompactRouter m_router{Testing::MapOverDataBases(m_mapData), m_mapData};
};

// Between the town's dead ends and places along its roads, on and beside the
// roads: every route costs what the reference finds, and where the reference
// finds none the router reports the points not connected.
TEST_F(CompactTurnExpandedReference, TownRoutesCostWhatTheEdgeBasedDijkstraFinds) {
    using namespace Testing::Town;
    Testing::TCompactReference reference(m_router);

    const Point places[] = {KMainWestEnd,  KStationSouthEnd,
                            At(350, 0),    KMillMiddle,
                            At(500, 130),  KParkSouthEnd,
                            KSouthRoadEnd, At(1500, 330),
                            KNorthRoadEnd, KChapelEastEnd,
                            At(820, -120), At(300, 15),
                            KManorEnd,     KHarbourNorthboundNorthEnd,
                            KDockEast,     At(2300, -590)};
    int compared = 0;
    for (const Point& from : places) {
        for (const Point& to : places) {
            if (from == to)
                continue;
            SCOPED_TRACE(testing::Message()
                         << from.x / 32 << "," << from.y / 32 << " -> " << to.x / 32 << "," << to.y / 32);
            RoutePoint start;
            start.Position = from;
            RoutePoint end;
            end.Position = to;
            if (!Testing::ExpectCompactRouteCostsAsReference(m_router, reference, start, end))
                continue;
            ++compared;
        }
    }
    EXPECT_GE(compared, 150);
}

// Reachable areas on the town hold what the reference reaches within the
// limit and leave out what lies far beyond it.
TEST_F(CompactTurnExpandedReference, TownRangeOutlinesHoldWhatTheDijkstraReaches) {
    using namespace Testing::Town;
    const struct {
        Point start;
        uint32_t limit;
    } cases[] = {{KMainWestEnd, 60 * KCostUnitsPerSecond}, {At(1500, 330), 90 * KCostUnitsPerSecond}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.start.x / 32 << "," << row.start.y / 32 << " limit " << row.limit);
        RoutePoint start;
        start.Position = row.start;
        Outline outline;
        m_router.RangeOutline(outline, row.start, row.limit);
        const Testing::TCompactRangeCounts counts = Testing::ExpectCompactOutlineHolds(
            m_router, *m_mapData->front(), outline, m_router.MatchRoutePoint(start, ConnectorEnd::Start), row.limit);
        std::printf("town: %zu inside, %zu outside\n", counts.inside, counts.outside);
        EXPECT_GE(counts.inside, 4u);
        EXPECT_GE(counts.outside, 4u);
    }
}

// On the one-way roundabout ring the end lies a little behind the start on
// the start's own piece: the route leaves the piece, goes once round the ring
// and comes back onto it, costing what the reference finds.
TEST_F(CompactTurnExpandedReference, AnEndBehindTheStartOnAOneWayRingIsReachedOnceRound) {
    using namespace Testing::Town;
    Testing::TCompactReference reference(m_router);

    // Both on the ring's piece from its south arm to its east arm, 20 m apart.
    RoutePoint start;
    start.Position = At(1540, 77);
    RoutePoint end;
    end.Position = At(1526, 61);
    const TPieceMatch startMatch = m_router.MatchRoutePoint(start, ConnectorEnd::Start);
    const TPieceMatch endMatch = m_router.MatchRoutePoint(end, ConnectorEnd::End);
    ASSERT_EQ(startMatch.Node, endMatch.Node);
    ASSERT_GT(startMatch.Fraction, endMatch.Fraction);

    uint64_t cost = 0;
    m_router.CreateRoute(start, end, Router::LegAttachment::NearestPoint, &cost, nullptr);
    EXPECT_EQ(cost, reference.Cost(startMatch, endMatch));
    const std::vector<uint32_t> nodes = m_router.RouteNodes();
    ASSERT_GE(nodes.size(), 4u);
    EXPECT_EQ(nodes[1], startMatch.Node);
    EXPECT_EQ(nodes[nodes.size() - 2], startMatch.Node);
    const std::unique_ptr<Route> route = m_router.CreateRouteObject();
    // The ring is about 305 m round; the route travels all of it but the 20 m.
    EXPECT_NEAR(route->Distance, 285, 5);
}

} // namespace
} // namespace ZandrivelCore
