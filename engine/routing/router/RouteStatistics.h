#pragma once

#include <cstdint>

namespace ZandrivelCore {

// What a route calculation took: times filled by the route manager, counters
// by the routers that count their table reads.
struct RouteStatistics {
    double SearchSeconds = 0;
    double RouteBuildingSeconds = 0;
    uint32_t NodeRequests = 0;
    uint32_t NodeReads = 0;
    uint32_t ArcRequests = 0;
    uint32_t ArcReads = 0;
};

} // namespace ZandrivelCore
