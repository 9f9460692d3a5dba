#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"

#include <vector>

namespace ZandrivelCore {

// One waypoint of a GPX file: its position in map units and its name.
struct GpxWaypoint {
    Point position;
    String name;
};

// One track or route of a GPX file: its points in map units, in file order
// (every segment of a track one after the other), and its name.
struct GpxTrack {
    std::vector<Point> points;
    String name;
};

// What the engine keeps of a GPX file: its waypoints, and its tracks and
// routes that have at least one point, each in file order.
struct GpxData {
    std::vector<GpxWaypoint> waypoints;
    std::vector<GpxTrack> tracks;
    std::vector<GpxTrack> routes;

    // Empties the three lists.
    void Clear() noexcept {
        waypoints.clear();
        tracks.clear();
        routes.clear();
    }
};

} // namespace ZandrivelCore
