#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"

namespace ZandrivelCore {

class CMap;

// The words for a route point (map units) in the language: the label of the
// nearest labelled pushpin or waypoint within 800 map units of it in x and y,
// else the building and street of its address (empty when it has none).
// Throws what the map's data bases throw.
String WaypointName(CMap& map, const MString& language, Point point);

} // namespace ZandrivelCore
