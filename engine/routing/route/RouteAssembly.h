#pragma once

#include "foundation/core/String.h"
#include "mapdata/objects/FeatureInfo.h"

#include <cstdint>

namespace ZandrivelCore {

class MPath;
class Route;
struct JunctionInfo;
struct RouteSegment;

// One arc of a router's result as it becomes a route segment.
struct TArcSegment {
    // Of the junction object at the arc's start, as junction discovery found them.
    String JunctionName;
    String JunctionRef;
    // The arc's geometry, map units; its first contour is used.
    const MPath* Path = nullptr;
    String Name;
    String Ref;
    String Destination;
    uint32_t FeatureInfo = ZandrivelCore::FeatureInfo::KDefaultWord;
    // Metres.
    double Distance = 0;
    // Seconds, without the turn.
    double TravelTime = 0;
    // The leg.
    int32_t Section = 0;
};

// Appends the arc as a segment whose turn comes from the junction at its
// start: the turn's type, continue flag and roundabout state and exit number
// (set on the whole roundabout passage when it is left) are worked out here,
// and an arc that merely continues the previous segment's road where no other
// usable road meets is merged into it. The route's totals and path take the
// arc either way. An arc without a path or with fewer than two points adds
// nothing.
void AddSegmentToRoute(Route& route, const JunctionInfo& junction, const TArcSegment& arc);

// Appends a copy of a ready segment (one of a directions service), with its
// distance, time and path; nothing for a path of fewer than two points.
void AppendSegmentToRoute(Route& route, const RouteSegment& segment);

// Appends a finished leg as the next section: copies of its segments, every
// point of its path (a waypoint shared by two legs is stored twice), its
// totals and its end stretch; the first leg also gives its start stretch.
void AppendRouteSection(Route& route, const Route& leg);

} // namespace ZandrivelCore
