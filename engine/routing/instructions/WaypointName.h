#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"

namespace ZandrivelCore {

class CMap;

// The words for a route point (map units) in the language: the label of a
// pushpin or waypoint near it, else its address; empty when neither names it.
String WaypointName(CMap& map, const MString& language, Point point);

} // namespace ZandrivelCore
