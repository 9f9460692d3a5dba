#pragma once

#include <memory>
#include <vector>

namespace ZandrivelCore {

class CMapDataBase;
class MapObject;

// A road found in the maps with the data base that delivered it.
struct TFoundRoad {
    std::unique_ptr<MapObject> road;
    CMapDataBase* dataBase = nullptr;
};

using TFoundRoadList = std::vector<TFoundRoad>;

// An object of the junction layer near route nodes: a junction (name and
// reference of a motorway junction) or else a traffic signal.
struct TJunctionObject {
    std::unique_ptr<MapObject> object;
    bool isJunction = false;
};

} // namespace ZandrivelCore
