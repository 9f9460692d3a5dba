#pragma once

#include "geometry/shapes/CoordType.h"
#include "mapdata/routes/RoutePoint.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

// A route point as a caller gives it.
struct RouteCoord {
    // In the set's coordinate type.
    double x = 0;
    double y = 0;
    // Compass degrees; used only when HeadingGiven is set.
    double Heading = 0;
    bool HeadingGiven = false;
    // 0 in a field takes the framework's default.
    LocationMatchParam MatchParam;
};

// The points of a route in the caller's coordinate type.
struct RouteCoordSet {
    CoordType coordType = CoordType::Degrees;
    std::vector<RouteCoord> coords;
};

// How a best-order route treats its points.
struct BestOrderOptions {
    // The first and last points keep their places.
    bool StartFixed = true;
    bool EndFixed = true;
    // Iterations of the search.
    int32_t Iterations = 0;
};

// The file types a route is written as.
enum class RouteFileType : int32_t {
    RouteXml = 7,
    Gpx = 8,
};

// Whether FindNearestRoad also shows the road it found.
enum class RoadDisplay {
    None,
    // Centres, scales and turns the view to the road and puts the position marker there.
    Show,
};

// The ids of the route objects a framework keeps in its built-in writable
// map; 0 for an object that does not exist.
struct RouteObjectIds {
    uint64_t travelledLine = 0;
    uint64_t travelledEnvelope = 0;
    uint64_t remainingLine = 0;
    uint64_t remainingEnvelope = 0;
    uint64_t positionPoint = 0;
    uint64_t positionVector = 0;
};

} // namespace ZandrivelCore
