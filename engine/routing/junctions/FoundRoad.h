#pragma once

#include "mapdata/db/RoadEntry.h"
#include "mapdata/objects/MapObjectPointer.h"

#include <memory>
#include <vector>

namespace ZandrivelCore {

class CMapDataBase;
class MapObject;

// A road found in the maps with the data base that delivered it.
struct TFoundRoad {
    MapObjectPointer road;
    CMapDataBase* dataBase = nullptr;
};

using TFoundRoadList = std::vector<TFoundRoad>;

// Where a road of a router's tile stands: listed, decoded and kept, or
// decoded and left out (by the road loader's checks or the road filter).
enum class TileRoadState {
    Listed,
    Usable,
    Refused,
};

// A road of a router's tile: the data base's listing entry, decoded the first
// time a node's rectangle meets its box; once usable, its road is kept in the
// entry.
struct TTileRoad {
    TRoadEntry entry;
    CMapDataBase* dataBase = nullptr;
    TileRoadState state = TileRoadState::Listed;
};

// An object of the junction layer near route nodes: a junction (name and
// reference of a motorway junction) or else a traffic signal.
struct TJunctionObject {
    MapObjectPointer object;
    bool isJunction = false;
};

} // namespace ZandrivelCore
