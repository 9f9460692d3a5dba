/*
 * Chooses a concrete router class from the table identifier of a route data selection and builds
 * it over the selected data bases. MakeRouter sends online data to its own helper first, then
 * rejects unknown table kinds, and only then matches the selected data bases to their shared
 * pointers. MakeRangeRouter stands apart from that choice: CRouteManager hands it to each router
 * it makes, for reachable areas.
 */
#include "routers/manager/RouterFactory.h"

#include "foundation/core/Result.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"
#include "rendering/view/Map.h"
#include "routers/astar/AStarRouter.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "routers/online/MapboxRouter.h"
#include "routers/online/OnlineRouter.h"
#include "routers/tech/TechRouter.h"
#include "routers/turnexpanded/CompactTurnExpandedRouter.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// The router of the first chosen data base's online service. Servers that
// route only with profiles stored with their tables cannot be served: no
// list of those profiles reaches the engine, so every route would fail.
std::unique_ptr<Router::CRouter> MakeOnlineRouter(const RouteDataSelection& selection, const std::shared_ptr<CMap>& map,
                                                  const std::shared_ptr<const CMapDataBaseArray>& mapData) {
    // Needs a non-empty selection, which MakeRouter checks before calling. Only the first data
    // base decides the service, while the router receives the whole array.
    const CMapDataBase& online = *selection.DataBases.front();
    switch (online.OnlineRouterType()) {
        case OnlineRouterKind::DirectionsService:
            return std::make_unique<MapboxRouter>(map, mapData, online.ServiceAccessKey());
        case OnlineRouterKind::AStar:
        case OnlineRouterKind::TurnExpanded:
            return std::make_unique<OnlineRouter>(map, mapData, online);
        default:
            throw Result(Result::Unimplemented);
    }
}

} // namespace

std::unique_ptr<Router::CRouter> MakeRouter(const RouteDataSelection& selection, const std::shared_ptr<CMap>& map) {
    // The selection's own array holds the chosen data bases even when the
    // map's has been replaced since the choice.
    std::shared_ptr<const CMapDataBaseArray> mapData = selection.MapData;
    // Only a selection without an array of its own falls back to the map's current one, which may
    // differ from the array at the time of choosing.
    if (!mapData && map)
        mapData = map->MapDataBaseArray();
    if (!mapData)
        throw Result(Result::InvalidArgument);
    // Identifier 0 means online data here, so it must be handled before the value is read as a
    // table kind.
    if (selection.TableId == 0 && !selection.DataBases.empty())
        return MakeOnlineRouter(selection, map, mapData);
    const RouteTableKind table = RouteTableKind(selection.TableId);
    const bool hierarchy = table == RouteTableKind::ContractionHierarchy ||
                           table == RouteTableKind::StandAloneContractionHierarchy ||
                           table == RouteTableKind::TiledContractionHierarchy;
    const bool turnExpanded = table == RouteTableKind::TurnExpanded;
    const bool compact = table == RouteTableKind::CompactTurnExpanded;
    const bool tech = table == RouteTableKind::TurnExpandedContractionHierarchy ||
                      table == RouteTableKind::TiledTurnExpandedContractionHierarchy;
    // The final return relies on this test: once the other kinds have returned, only AStar can be
    // left. A new kind therefore needs both a flag here and a branch below.
    if (table != RouteTableKind::AStar && !hierarchy && !turnExpanded && !compact && !tech)
        throw Result(Result::Unimplemented);
    // The router keeps the data bases alive, so it takes them from the map's
    // array in the order chosen.
    auto chosen = std::make_shared<CMapDataBaseArray>();
    // Follows the selection's order, not the array's: with an array of A, B, C and a selection of
    // C, A the router gets C, A. The order matters to a router built on TStoredHierarchyRouter,
    // which takes its group and profiles from the first entry.
    for (CMapDataBase* dataBase : selection.DataBases) {
        const auto found =
            std::find_if(mapData->begin(), mapData->end(),
                         [&](const std::shared_ptr<CMapDataBase>& each) { return each.get() == dataBase; });
        // The raw pointers are only compared, not followed, so one that is absent from the array
        // ends here instead of being used.
        if (found == mapData->end())
            throw Result(Result::InvalidArgument);
        chosen->push_back(*found);
    }
    // Several table kinds share this class, so the kind is passed along for the router to know
    // which table to read.
    if (hierarchy)
        return std::make_unique<Router::CContractionHierarchyRouter>(map, chosen, table);
    if (compact)
        return std::make_unique<TurnExpanded::CTurnExpandedCompactRouter>(map, chosen);
    if (tech)
        return std::make_unique<Router::CTECHRouter>(map, chosen, table);
    if (turnExpanded)
        return std::make_unique<TurnExpanded::CTurnExpandedRouter>(map, chosen, nullptr, TurnExpanded::StoredTable::Use,
                                                                   TurnExpanded::TRouterLog());
    // Uses the stored graph without limiting the area, the reverse of MakeRangeRouter, which
    // ignores stored graphs and is confined to a rectangle.
    return std::make_unique<AStar::CRouter>(map, chosen, AStar::StoredGraph::Use, std::nullopt);
}

std::unique_ptr<Router::CRouter> MakeRangeRouter(const std::shared_ptr<CMap>& map,
                                                 const std::shared_ptr<const CMapDataBaseArray>& mapData,
                                                 const Rect& area) {
    return std::make_unique<AStar::CRouter>(map, mapData, AStar::StoredGraph::Ignore, area);
}

} // namespace ZandrivelCore
