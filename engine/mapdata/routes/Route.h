#pragma once

#include "geometry/shapes/Contour.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/RoutePosition.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteSegment.h"

#include <cstdint>
#include <memory>
#include <optional>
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

    // The position of the point, else of the distance in metres, else of the
    // time in seconds (distance and time held within the route). A point goes
    // to the segment of section lowestSection or later that is nearest to it,
    // an offset from the expected distance along the route counting a metre
    // per kilometre (double when behind it). SegmentIndex -1 when nothing fits.
    RoutePosition Position(std::optional<Point> point, std::optional<double> distance, std::optional<double> time,
                           int32_t lowestSection = 0, double expectedDistance = 0) const noexcept;
    // The position at a distance in metres.
    RoutePosition PointAtDistance(double distance) const noexcept;
    // The position nearest to a point, from the lowest section on, preferring
    // distances along the route near the expected one.
    RoutePosition PositionNearPoint(Point point, int32_t lowestSection, double expectedDistance) const noexcept;
    // Makes the route one leg: every segment's section becomes 0.
    void ClearSections() noexcept;
    // The start of every leg and the end of the route; Result::Corrupt for a
    // segment without points.
    std::vector<Point> Waypoints() const;
    // The segment at the index joined with the segments after it that carry on
    // the same road (or the whole roundabout passage); the index moves past
    // them. Result::InvalidArgument for an index at or beyond the end.
    RouteSegment NextStep(size_t& index) const;
    // NextStep, with a roundabout passage joined to the road it leaves by and
    // named after it; a passage that ends on that road already stays as it is.
    RouteSegment RoundaboutAwareStep(size_t& index) const;
    // The steps of one road within a leg up to a named exit, joined into one
    // instruction item.
    RouteSegment NextInstructionItem(size_t& index) const;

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
