#pragma once

#include "geometry/shapes/Rect.h"
#include "mapdata/objects/MapObjectPointer.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class MapObject;

// One road of a data base's road listing (CMapDataBase::ListRoads): the record
// as the road loader would select it, not yet decoded when the data base can
// say where it lies without decoding it.
struct TRoadEntry {
    // The object's identifier in its data base.
    uint64_t identifier = 0;
    // Every point of the road lies within this box, edges included.
    Rect box;
    // The layer the road was listed from, by index in the data base's layers.
    uint32_t layer = 0;
    // The road already decoded and checked as the road loader checks it, when
    // the data base could not list it unread; else null, and
    // CMapDataBase::DecodeRoad reads it.
    MapObjectPointer road;
};

} // namespace ZandrivelCore
