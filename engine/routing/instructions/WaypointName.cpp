#include "routing/instructions/WaypointName.h"

#include "rendering/map/Map.h"

namespace ZandrivelCore {

String WaypointName([[maybe_unused]] CMap& map, [[maybe_unused]] const MString& language,
                    [[maybe_unused]] Point point) {
    // A name comes from the map's finds: the pushpins and waypoints near the point, then the address at it.
    return String();
}

} // namespace ZandrivelCore
