#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"

#include <functional>

namespace ZandrivelCore {

class CMap;
class Route;
struct TurnTextOptions;

// Words for a route point (map units); empty when nothing describes it.
using RoutePointDescriber = std::function<String(Point)>;

// The route-instruction text that users read and save: "A => B" when both
// ends of the route have a waypoint name, the total distance and time, then a
// line per instruction item with its time stamp, distance, time and average
// speed, each new leg opened by the name of its first point. Road names are
// shortened with the map engine's dictionary when the options abbreviate and
// give none. Empty for a route without segments. Throws what the map's finds
// throw.
String RouteInstructionText(const Route& route, CMap& map, const TurnTextOptions& options);

// The same text with the route points described by the describer.
String RouteInstructionText(const Route& route, const TurnTextOptions& options, const RoutePointDescriber& describe);

} // namespace ZandrivelCore
