#pragma once

#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

class OutputStream;

// One routing job: what the route manager queues and the online router sends.
struct RouteRequest {
    // The built-in profile of the route data in use.
    int32_t ProfileIndex = 0;
    RouteProfile Profile{RouteProfileType::Car};
    std::vector<RoutePoint> Points;
    // Iterations of the best-order search.
    uint32_t Iterations = 0;
    // Visit the points in the best order instead of the given one.
    bool BestOrder = false;
    // The first and last points keep their places in a best-order search.
    bool StartFixed = true;
    bool EndFixed = true;
    // Passed unchanged to the router's calculation of every leg.
    bool RouterOption = false;
    // A leg from an intermediate point without a heading of its own starts in
    // the direction in which the previous leg arrived.
    bool KeepArrivalDirection = true;

    // Writes the body of an online route request; throws the profile writer's
    // code, or what the stream throws, rather than send a broken profile.
    void Write(OutputStream& stream) const;
};

} // namespace ZandrivelCore
