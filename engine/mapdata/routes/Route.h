#pragma once

#include "geometry/shapes/Contour.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteSegment.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class InputStream;
class OutputStream;
class Projection;

// A stretch of road beyond an end of a route, up to the next junction, in
// travel direction.
struct RoadStretch {
    Contour Path;
    // The feature-info words of the first and the last piece of road.
    uint32_t FirstFeatureInfo = FeatureInfo::KDefaultWord;
    uint32_t LastFeatureInfo = FeatureInfo::KDefaultWord;
    int64_t Length = 0;
};

// A calculated route: built once, then shared read-only.
class Route {
public:
    // An empty route made with a copy of the profile; the projection converts
    // its map units to degrees.
    Route(const RouteProfile& profile, std::shared_ptr<const ZandrivelCore::Projection> projection);

    // Reads a route document into a new route whose profile is the built-in
    // car profile until the document gives its own. Throws the XML reader's
    // codes; a misplaced element or a point without lat or lon, or one whose
    // map units fall outside 32 bits, is Result::Corrupt, reported as an XML
    // error at its position; the projection's own failures pass through, as
    // does Result::NoProjection for a point when there is no projection.
    static std::unique_ptr<Route> ReadXml(InputStream& stream,
                                          std::shared_ptr<const ZandrivelCore::Projection> projection);
    // Writes the route document: totals, profile and segments. Returns
    // Result::Success or the code of the failure (Result::NoMemory when memory
    // ran out, Result::NoProjection for points without a projection); what was
    // written stays in the stream, which is not finished.
    uint32_t WriteXml(OutputStream& stream) const;
    // Writes the path as a GPX 1.1 document of one route; returns codes as
    // WriteXml does.
    uint32_t WriteGpx(OutputStream& stream) const;

    // Segments in travel order.
    std::vector<std::shared_ptr<RouteSegment>> Segments;
    // Metres.
    double Distance = 0;
    // Seconds, turn times included.
    double Time = 0;
    // The whole route in map units, a point shared by adjoining segments once.
    OnCurveContour Path;
    // The road leading to the start and the road beyond the end; empty unless
    // the router fills them.
    RoadStretch StartStretch;
    RoadStretch EndStretch;
    // The profile the route was made with.
    RouteProfile Profile;
    std::shared_ptr<const ZandrivelCore::Projection> Projection;
};

// Destroys a route, for owners that hold routes by unique pointer where the
// route's definition is not seen.
struct DeleteRoute {
    void operator()(Route* route) const noexcept;
};

} // namespace ZandrivelCore
