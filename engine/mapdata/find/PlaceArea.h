#pragma once

#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/find/FindInDataBases.h"

namespace ZandrivelCore {

class MString;
class MapObject;
class StringMatchFlags;

// The area searched for the streets of a place: a radius by the kind of place
// around its centre, and its polygon when it has one (for a settlement given
// as a point, the "boundary/minor" polygon of its name found at the point).
struct PlaceArea {
    // Not owned.
    const MapObject* place = nullptr;
    // Map units: the square of the radius about the centre, grown to cover the polygon.
    Rect areaRect;
    double radiusMetres = 0;
    // Map units.
    Point centre;
    Rect bounds;
    Outline outline;
    bool hasOutline = false;
    double metresPerUnitX = 1.0;
    double metresPerUnitY = 1.0;

    // The area of the place, looking for the boundary of a settlement point
    // in the data bases. A place without a projection is taken as drawn in
    // metres. Failures of the boundary find pass out.
    PlaceArea(const MapObject& place, const DataBaseList& dataBases);

    // True when the point (map units) lies in the polygon or within the radius of the centre.
    bool Holds(const Point& point) const;
};

// Hands the named streets around the place (trunk roads down to living
// streets, plain and unpaved roads, from the layers that may have roads)
// whose box meets the place and whose centre lies in its area to the callback,
// until it answers false. Within the rectangle, when it is not empty. With a
// text, only streets graded against it (MatchAddressText), and a
// MatchWithEdits grade only under fuzzy flags.
void FindInPlaceArea(const DataBaseList& dataBases, const FoundObjectCallback& callback, const MapObject& place,
                     StringMatchFlags flags, const MString& text, const Rect& rect);

} // namespace ZandrivelCore
