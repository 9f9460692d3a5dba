#pragma once

#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/AddressAtPoint.h"
#include "mapdata/objects/MapObject.h"

namespace ZandrivelCore {

class CMap;
class GraphicsContext;

// The objects of the map's current data bases that can supply a part of the
// address of the point (map units), each with its nearby-object key.
MapObjectList GatherAddressParts(const CMap& map, const Point& mapPoint);

// The address of a position of the coordinate type (display pixels through
// the perspective context when given), names in the language (8-bit code).
// A main map data base that answers reverse geocoding gives the whole
// address. Throws Result::FixedPointOverflow for a position beyond the
// coordinate range of map units, and what the conversions, the data bases
// and the service throw.
Address BuildAddressAtPoint(const CMap& map, double x, double y, CoordType type, GraphicsContext* perspective,
                            const char* language, AddressCompleteness completeness);

} // namespace ZandrivelCore
