#pragma once

#include "mapdata/objects/MapObject.h"

#include <memory>
#include <vector>

namespace ZandrivelCore {

class CMapDataBase;

// A found object with the data base that delivered it: identifiers are unique
// only within one data base, so the rankers need both to tell doubles apart.
struct TFoundObject {
    MapObjectPointer object;
    // Not owned; null for an object of no known data base.
    const CMapDataBase* dataBase = nullptr;
};

using FoundObjectList = std::vector<TFoundObject>;

// The objects of the list in order, their data bases dropped.
MapObjectList TakeFoundObjects(FoundObjectList&& found);

} // namespace ZandrivelCore
