// The turn-expanded router against an edge-based Dijkstra of the test's own,
// built from the road graph apart from the router's vectors: its nodes are
// the directions of the graph's arcs with their costs, its links the turns
// the junction analysis allows, priced by the turn class.

#include "support/TurnExpandedReference.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "routers/astar/ArcBearings.h"
#include "routers/astar/RoadGraph.h"
#include "routers/astar/RoadGraphTestSupport.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "routing/junctions/JunctionAnalysis.h"
#include "routing/junctions/JunctionInfo.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <queue>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// The town with a turn ban from Station Road onto Main Street at the
// crossroads: routes from Station Road go round by Church Street and Mill Lane.
std::shared_ptr<CMapDataBaseArray> TownWithBans() {
    using Testing::Town::Id;
    using Testing::Town::Object;
    std::shared_ptr<CMemoryMapDataBase> town = Testing::Town::MakeSyntheticTown();
    auto addEntries = [&](Object road, std::initializer_list<uint32_t> entries) {
        const MapObjectPointer object = town->LoadObjectById(Id(road));
        ASSERT_TRUE(object);
        String attributes(object->StringAttributes());
        attributes.Append(Testing::RestrictionAttribute(entries));
        uint64_t identifier = Id(road);
        town->InsertOrReplace(MapObjectType::Line, *object->LayerName(), Contour(object->Contour(0)), attributes,
                              object->GetFeatureInfo(), identifier, ExistingObject::Replace);
    };
    constexpr uint32_t KStationBan = 3 << 3;
    addEntries(Object::StationRoad, {KStationBan});
    addEntries(Object::MainStreetWest, {KStationBan | AStar::RestrictionRole::To});
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::move(town));
    return mapData;
}

// The direction of the arc that leaves the position (leaving) or arrives there.
uint32_t TurnDirectionAt(const AStar::CGraph& graph, const Point& position, bool leaving) {
    for (size_t k = 0; k < graph.Arcs.size(); ++k) {
        const AStar::CArc& arc = graph.Arcs[k];
        if (arc.Start->Position == position)
            return uint32_t(2 * k + (leaving ? 0 : 1));
        if (arc.End->Position == position)
            return uint32_t(2 * k + (leaving ? 1 : 0));
    }
    ADD_FAILURE() << "no arc at " << position.x << "," << position.y;
    return 0;
}

// Between dead ends, so that each route point's node has one road: router
// costs less the start's route-point node equal the reference's. The end road
// is cut where the end attaches, and the cut keeps its whole metres truncated
// where the graph rounded them, so the router may come out lower by up to
// one metre of that road's cost; the heuristic's whole-metre lengths may make
// it overestimate by half a metre at the lowest cost, which the same metre
// covers.
TEST(TurnExpandedReference, TownWithBansMatchesTheEdgeBasedDijkstra) {
    using namespace Testing::Town;
    const auto mapData = TownWithBans();
    TurnExpanded::CTurnExpandedRouter router(Testing::MapOverDataBases(mapData), mapData, nullptr,
                                             TurnExpanded::StoredTable::Ignore, {});
    AStar::CGraph graph;
    AStar::BuildRoadGraph(graph, mapData, AStar::StoredGraph::Ignore, AStar::GraphUse::TurnExpanded, std::nullopt,
                          nullptr);
    ASSERT_FALSE(graph.RestrictionLists.empty());
    const Testing::TEdgeBasedSearch reference(graph, router.Compiled());
    // The town without the bans, to see that they change routes.
    auto plainData = std::make_shared<CMapDataBaseArray>();
    plainData->push_back(MakeSyntheticTown());
    AStar::CGraph plainGraph;
    AStar::BuildRoadGraph(plainGraph, plainData, AStar::StoredGraph::Ignore, AStar::GraphUse::TurnExpanded,
                          std::nullopt, nullptr);
    const Testing::TEdgeBasedSearch plain(plainGraph, router.Compiled());

    const Point ends[] = {KMainWestEnd, KStationSouthEnd, KParkSouthEnd, KSouthRoadEnd, KNorthRoadEnd, KChapelEastEnd};
    int compared = 0;
    int banned = 0;
    for (const Point& from : ends) {
        for (const Point& to : ends) {
            if (from == to)
                continue;
            SCOPED_TRACE(testing::Message()
                         << from.x / 32 << "," << from.y / 32 << " -> " << to.x / 32 << "," << to.y / 32);
            const uint32_t last = TurnDirectionAt(graph, to, false);
            const uint32_t expected = reference.Cost(TurnDirectionAt(graph, from, true), last);
            RoutePoint start;
            start.Position = from;
            RoutePoint end;
            end.Position = to;
            uint64_t cost = 0;
            uint32_t code = Result::Success;
            try {
                router.CreateRoute(start, end, Router::LegAttachment::Nodes, &cost, nullptr);
            } catch (const Result& result) {
                code = result.Code();
            }
            banned +=
                plain.Cost(TurnDirectionAt(plainGraph, from, true), TurnDirectionAt(plainGraph, to, false)) != expected;
            if (expected == KNoPassage) {
                EXPECT_EQ(code, Result::NotConnected);
                continue;
            }
            ASSERT_EQ(code, Result::Success);
            const uint64_t startCost = router.Nodes()[router.RouteNodes().front()].Cost;
            const AStar::CArc& lastArc = graph.Arcs[last / 2];
            uint32_t lastCost = 0;
            graph.AddArcCost(lastCost, router.Compiled(), lastArc, last % 2 == 0, RestrictedRoads::Reject);
            const uint64_t metre = (lastCost + lastArc.Length - 1) / std::max<uint32_t>(lastArc.Length, 1);
            EXPECT_LE(cost - startCost, expected);
            EXPECT_GE(cost - startCost + metre, expected);
            ++compared;
        }
    }
    EXPECT_GE(compared, 20);
    EXPECT_GT(banned, 0);
}

} // namespace
} // namespace ZandrivelCore
