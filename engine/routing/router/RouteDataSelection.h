#pragma once

#include "mapdata/db/MapDataBaseArray.h"
#include "routing/router/RouterType.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CMap;

// The stored route data a router is built from; TableId 0 with data bases
// means the first one's online routing service.
struct RouteDataSelection {
    // In array order; the array keeps them alive. Empty when nothing qualifies.
    std::vector<CMapDataBase*> DataBases;
    int32_t TableId = 0;
    // The whole array the data bases were chosen from, when the choice was
    // made from a map: it keeps them alive while the map's array is replaced.
    std::shared_ptr<const CMapDataBaseArray> MapData;
};

// The data bases to route on for the requested router type: each data base
// counts for the first router table it carries in the order 10, 11, 13, 18,
// 14, 16, 15, 17, else for its online service; the group the type names comes
// first, then 17, 15, 18, 13, 16, 14, 11, 10 and the online group. A group
// qualifies with exactly one data base (tiled tables 16 and 17: one or more).
RouteDataSelection ChooseRouteData(const CMapDataBaseArray& dataBases, RouterType requestedType);
// The same over the map's current array, which the selection keeps; nothing
// chosen when the map has no array.
RouteDataSelection ChooseRouteData(const CMap& map, RouterType requestedType);

} // namespace ZandrivelCore
