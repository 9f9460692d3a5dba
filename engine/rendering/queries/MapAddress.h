#pragma once

#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/AddressAtPoint.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>

namespace ZandrivelCore {

class CMap;
class GraphicsContext;

// Whether an address search tolerates a few edits in each text.
enum class AddressMatching {
    // Symbols, white space, accents and case are ignored.
    Loose,
    // As Loose, and a text may be a few edits away.
    Fuzzy,
};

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

// The objects of the map's data that the address describes, best first, at
// most the maximum count: with a street, its buildings (or the street itself
// when none fits) in the locality and, searched again, in the sub-locality;
// without one, the building and feature texts inside the named places, and
// the places, narrowed to the island and areas named; when that finds nothing,
// the first of the building, postcode, island, area and country searches
// whose text is given, at most 100. An empty address finds nothing. Throws
// what the finds throw.
MapObjectList FindStructuredAddress(const CMap& map, const Address& address, uint64_t maxCount,
                                    AddressMatching matching);

} // namespace ZandrivelCore
