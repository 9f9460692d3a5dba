// The compact turn-expanded router on the town against a plain edge-based
// Dijkstra of the test's own over the router's compact graph.

#include "support/CompactTurnExpandedReference.h"

#include "foundation/core/Result.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/turnexpanded/CompactTurnExpandedRouter.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1CompactWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cstdint>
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

// Between the town's dead ends and places along its roads, on and beside the
// roads: every route costs what the reference finds, and where the reference
// finds none the router reports the points not connected.
TEST(CompactTurnExpandedReference, TownRoutesCostWhatTheEdgeBasedDijkstraFinds) {
    using namespace Testing::Town;
    const Testing::Zrm1File file = Testing::WriteZrm1WithCompactTable(Testing::Zrm1TownSpec());
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::OpenZrm1(file.bytes));
    CTurnExpandedCompactRouter router(Testing::MapOverDataBases(mapData), mapData);
    Testing::TCompactReference reference(router);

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
            const TPieceMatch startMatch = router.MatchRoutePoint(start, ConnectorEnd::Start);
            const TPieceMatch endMatch = router.MatchRoutePoint(end, ConnectorEnd::End);
            const uint64_t expected = reference.Cost(startMatch, endMatch);
            uint64_t cost = 0;
            uint32_t code = Result::Success;
            try {
                router.CreateRoute(start, end, Router::LegAttachment::NearestPoint, &cost, nullptr);
            } catch (const Result& result) {
                code = result.Code();
            }
            if (expected == Testing::KReferenceNoRoute) {
                EXPECT_EQ(code, Result::NotConnected);
                continue;
            }
            ASSERT_EQ(code, Result::Success);
            EXPECT_EQ(cost, expected);
            ++compared;
        }
    }
    EXPECT_GE(compared, 150);
}

} // namespace
} // namespace ZandrivelCore
