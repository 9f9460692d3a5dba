#pragma once

#include "geometry/shapes/CoordType.h"

#include <vector>

namespace ZandrivelCore {

// One recorded position: x and y in the track's coordinate type, and the
// fix time in seconds.
struct TTrackPoint {
    double x = 0;
    double y = 0;
    double time = 0;
};

// The positions a framework recorded while navigating, contour by contour.
struct TravelledTrack {
    // Never empty: recording appends to the last contour.
    std::vector<std::vector<TTrackPoint>> Contours{1};
    CoordType Type = CoordType::Degrees;
    bool Closed = false;
};

} // namespace ZandrivelCore
