#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"

namespace ZandrivelCore {

// A structured postal address: ten texts from the most specific part (the
// building) to the most general (the country), the postcode last. An empty
// part means unknown; loops over the parts elsewhere follow the member order.
class Address {
public:
    // House number, house name, or both.
    String building;
    // A named point of interest or other feature at the address.
    String feature;
    String street;
    // Suburb or neighbourhood.
    String subLocality;
    // City, town or village.
    String locality;
    String island;
    // County, borough or similar area below the administrative area.
    String subAdminArea;
    // State or province.
    String adminArea;
    String country;
    String postCode;

    // Empties all ten parts.
    void Clear();
    // Every non-empty part as label=value, separated by ", "; empty for an empty address.
    String ToString() const;
    // One line without labels: the position in degrees (x longitude, y
    // latitude) when given, then building or feature, street, locality or
    // sub-locality, with the full form the administrative area and country,
    // and the postcode.
    String ToStringWithPosition(bool full, const Point2<double>* positionDegrees) const;
};

// The English country name, in lower case, of a two-letter code (any case);
// any other text, or an unknown code, comes back lower-cased.
String CountryNameFromCode(const MString& code);

} // namespace ZandrivelCore
