#pragma once

#include "geometry/shapes/Rect.h"

namespace ZandrivelCore {

// What a change of the loaded maps reports.
struct MapDataChange {
    // Maps were added to or removed from the set.
    bool mapsChanged = false;
    // The extent of all maps changed.
    bool extentChanged = false;
    // The set's extent in map units after the change.
    RectFP extent;
};

// The thread a change was made on: the set's owner's (any caller), or the
// set's tile loader, which runs beside the owner.
enum class ChangeThread {
    Caller,
    TileLoader,
};

// Hears of the changes of a map-data set; the framework that owns the set
// implements it. Called after the set's mutex is released, so a receiver may
// call any operation of the set, but must not attach or detach one.
class MMapDataChangeReceiver {
public:
    // The set changed, on the thread named.
    virtual void OnMapDataChange(const MapDataChange& change, ChangeThread thread) = 0;

protected:
    ~MMapDataChangeReceiver() = default;
};

} // namespace ZandrivelCore
