#pragma once

#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"

#include <memory>
#include <utility>

namespace ZandrivelCore::Testing {

// Every object of a map (a map file, say) in a new in-memory data base with the
// map's projection. The copy has no text index, so its finds test every object.
inline std::unique_ptr<CMapDataBase> InMemoryCopy(CMapDataBase& map) {
    MapDataBaseSpec spec;
    spec.projection = map.GetProjection();
    auto memory = std::make_unique<CMemoryMapDataBase>(spec);
    MapObjectList objects;
    map.LoadObjectsInAllLayers(
        ClipRegion(map.Extent()),
        [&objects](MapObjectPointer object) {
            objects.push_back(std::move(object));
            return true;
        },
        nullptr);
    memory->InsertObjects(objects, ExistingObject::Keep);
    return memory;
}

} // namespace ZandrivelCore::Testing
