#pragma once

#include "geometry/shapes/Point.h"
#include "mapdata/db/MapDataBaseArray.h"

#include <string>

namespace ZandrivelCore {

class MapObject;
class RouteProfile;
struct LocationMatchParam;
struct NearestRoadInfo;
struct VehicleType;

// Fills the result with the road of the maps nearest to the map-unit point
// that the profile may use (ferries included, roads closed to the vehicle
// not): the nearest point, the distance, the direction of travel there
// (along the heading in compass degrees where the road runs that way; a
// negative heading gives none) and the side the road lies on, with the road's
// name and ref in the language and its path in travel direction. Throws
// Result::NotFound when no usable road lies within the maximum road distance,
// Result::NoProjection when the main data base has no projection, and what the
// data bases throw.
void FindNearestRoad(const CMapDataBaseArray& maps, const std::string& language, NearestRoadInfo& result,
                     const RouteProfile& profile, const Point2<double>& mapPoint, double headingDegrees,
                     const LocationMatchParam& matchParam);

// True when the road's dimension limits or hazardous-goods ban forbid the
// vehicle; roads without the other-restrictions bit forbid nothing. When a
// block is given it starts as a car without dimensions and receives every
// forbidding limit (the smaller of two that describe one dimension) and the
// hazardous-goods ban.
bool CheckVehicleRestrictions(const MapObject& road, const VehicleType& vehicle, VehicleType* limits = nullptr);

} // namespace ZandrivelCore
