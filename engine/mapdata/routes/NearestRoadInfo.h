#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"
#include "mapdata/objects/FeatureInfo.h"

#include <cstdint>

namespace ZandrivelCore {

// Where the matched road lies, seen along the heading given to the matching.
enum class RoadSide : int32_t {
    // No heading was given.
    Unknown = 0,
    // On the left or straight ahead.
    Left = 1,
    Right = 2,
};

// The road a position was matched to; the nearest-road matching fills it.
struct NearestRoadInfo {
    uint32_t FeatureInfo = ZandrivelCore::FeatureInfo::KDefaultWord;
    String Name;
    String Ref;
    // The nearest point on the road, map units.
    Point NearestPoint;
    // Metres from the position to the road.
    double Distance = 0;
    // Compass degrees of the direction of travel at the nearest point.
    double Heading = 0;
    // The direction of travel at the nearest point, map units.
    Point2<double> TravelVector;
    // The road's geometry in travel direction, map units.
    Contour Path;
    RoadSide Side = RoadSide::Unknown;
};

} // namespace ZandrivelCore
