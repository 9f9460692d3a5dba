#pragma once

#include "geometry/shapes/Point.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/db/MapDataBaseArray.h"

namespace ZandrivelCore {

struct TitleCaseExceptions;

// How much of the address of a point is built.
enum class AddressCompleteness {
    // The building, its attributes and the street.
    BuildingAndStreet,
    // Also the places, areas and postcode around the point.
    Complete,
};

// A map-unit point rounded half away from zero to whole units; throws
// Result::FixedPointOverflow for a point beyond the 32-bit range or not a number.
Point WholeMapPoint(const Point2<double>& mapUnits);

// The address of a point in map units from the objects of the data bases
// around it: the building it is in or next to, the road it is on or near,
// and with the complete form the places, areas and postcode around it.
// Throws Result::FixedPointOverflow for a point beyond the 32-bit range, and
// what the data bases and area measures throw.
Address AddressAtMapPoint(const CMapDataBaseArray& dataBases, const Point2<double>& mapUnits, const char* language,
                          const TitleCaseExceptions* titleCaseExceptions, AddressCompleteness completeness);

} // namespace ZandrivelCore
