#pragma once

#include "mapdata/db/MapDataBaseArray.h"
#include "routing/router/RouteDataSelection.h"
#include "routing/router/Router.h"

#include <memory>

namespace ZandrivelCore {

class CMap;

// Makes the router for chosen route data of the shared map: for table 10 the
// A* router over the stored road graph of the chosen data bases; for tables 11, 14 and 16 the
// contraction-hierarchy router over their stored hierarchy; for table 13 the
// turn-expanded router over its stored graph, without a log; for online data
// the directions router of kind 5 or the online router of kinds 1 and 2, over
// all the array the selection was chosen from (the map's current one when the
// selection keeps none); Result::Unimplemented for the kinds not built yet and
// for online kinds 3 and 4. Pass it to CRouteManager as its maker.
std::unique_ptr<Router::CRouter> MakeRouter(const RouteDataSelection& selection, const std::shared_ptr<CMap>& map);

// Makes the A* router over the roads of the data bases within the area, never
// a stored graph: the range router of the router kinds without a graph of
// their own.
std::unique_ptr<Router::CRouter> MakeRangeRouter(const std::shared_ptr<CMap>& map,
                                                 const std::shared_ptr<const CMapDataBaseArray>& mapData,
                                                 const Rect& area);

} // namespace ZandrivelCore
