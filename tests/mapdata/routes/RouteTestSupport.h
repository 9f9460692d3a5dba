#pragma once

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Point.h"
#include "mapdata/routes/Route.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

// Map units of 1/32 degree: positions given in degrees come back exactly, so
// written coordinates can be stated in a test.
inline std::shared_ptr<const Projection> DegreeProjection() {
    static const auto projection = std::make_shared<const Projection>(String("+proj=latlong +datum=WGS84"));
    return projection;
}

// The projection of web maps, whose conversions are not exact.
inline std::shared_ptr<const Projection> MercatorProjection() {
    static const auto projection = std::make_shared<const Projection>(String(Projection::WebMercatorText));
    return projection;
}

// Map units of the degree projection.
inline Point Degrees(double longitude, double latitude) {
    return Point(RoundHalfAway(longitude * 32), RoundHalfAway(latitude * 32));
}

inline std::string WrittenXml(const Route& route) {
    MemoryOutputStream stream;
    EXPECT_EQ(route.WriteXml(stream), Result::Success);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

inline std::unique_ptr<Route> ReadXml(const std::string& xml,
                                      std::shared_ptr<const Projection> projection = DegreeProjection()) {
    MemoryInputStream stream(xml.data(), xml.size());
    return Route::ReadXml(stream, std::move(projection));
}

// A segment of the given points, appended to the route and its path.
inline RouteSegment& AddSegment(Route& route, const std::vector<Point>& points) {
    auto segment = std::make_shared<RouteSegment>();
    for (const Point& point : points) {
        segment->Path.Points().push_back(point);
        route.Path.AppendPointUnlessRepeated(point);
    }
    route.Segments.push_back(segment);
    return *segment;
}

} // namespace ZandrivelCore::Testing
