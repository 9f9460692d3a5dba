#pragma once

#include "foundation/core/String.h"
#include "mapdata/objects/MapObject.h"

namespace ZandrivelCore {

// Found objects shown under one name, in the order they were found.
struct MapObjectGroup {
    String name;
    MapObjectList objects;
};

} // namespace ZandrivelCore
