/*
 * Answers distance, azimuth, area and line questions by passing them to the geodesic library with
 * one shared WGS84 ellipsoid. The library takes latitude before longitude, the reverse of the
 * order used here, so each call swaps the two.
 */
#include "geometry/projection/Geodesic.h"

#include <algorithm>
#include <cmath>

#include <geodesic.h>

namespace ZandrivelCore {

namespace {

// Read-only once made; the first use makes it, so no static initializer can
// reach it before it exists.
const geod_geodesic& Wgs84() {
    static const geod_geodesic geodesic = [] {
        geod_geodesic g;
        // The equatorial radius in metres and the flattening.
        geod_init(&g, 6378137, 1 / 298.257223563);
        return g;
    }();
    return geodesic;
}

} // namespace

double Wgs84Distance(double longitude1, double latitude1, double longitude2, double latitude2) {
    // The comparison is exact: longitudes 180 and -180 name the same meridian but still go through
    // the solver.
    if (longitude1 == longitude2 && latitude1 == latitude2)
        return 0;
    double distance = 0;
    geod_inverse(&Wgs84(), latitude1, longitude1, latitude2, longitude2, &distance, nullptr, nullptr);
    return distance;
}

double Wgs84Azimuth(double longitude1, double latitude1, double longitude2, double latitude2) {
    double azimuth = 0;
    geod_inverse(&Wgs84(), latitude1, longitude1, latitude2, longitude2, nullptr, &azimuth, nullptr);
    return azimuth;
}

void Wgs84AreaAndPerimeter(Wgs84PointSource source, Wgs84Shape shape, double* area, double* perimeter) {
    // Cleared first, so a source without points leaves both outputs at 0.
    if (area)
        *area = 0;
    if (perimeter)
        *perimeter = 0;
    const Point2<double>* point = source();
    if (!point)
        return;
    geod_polygon polygon;
    geod_polygon_init(&polygon, shape == Wgs84Shape::Polyline);
    // The first point is already in hand. Each point is used up before the next call, so a source
    // may reuse one object for them all.
    for (; point; point = source())
        geod_polygon_addpoint(&Wgs84(), &polygon, point->y, point->x);
    double ringArea = 0;
    double length = 0;
    // The 0 and 1 keep anticlockwise as positive and make a clockwise ring negative instead of the
    // rest of the globe. A ring is closed by the library, so its first point need not be repeated.
    geod_polygon_compute(&Wgs84(), &polygon, 0, 1, shape == Wgs84Shape::Ring ? &ringArea : nullptr, &length);
    if (area && shape == Wgs84Shape::Ring)
        *area = ringArea;
    if (perimeter)
        *perimeter = length;
}

std::vector<Point2<double>> Wgs84LinePoints(const Point2<double>& start, const Point2<double>& end,
                                            double spacingMetres) {
    geod_geodesicline line;
    geod_inverseline(&line, &Wgs84(), start.y, start.x, end.y, end.x, 0);
    const double length = line.s13;
    // A NaN length (NaN coordinates) would make the count undefined; such a
    // line gets just its two ends.
    const size_t count = std::isfinite(length) ? size_t(length / std::max(1.0, spacingMetres)) + 1 : 1;
    // The count is at least 1. A length of 2500 with a spacing of 1000 makes it 3, with inner
    // points near 833 and 1667.
    const double step = length / double(count);
    std::vector<Point2<double>> points;
    points.reserve(count + 1);
    points.push_back(start);
    double distance = 0;
    // Only inner points are computed; the two ends are stored exactly as given, and a count of 1
    // skips the loop.
    for (size_t i = 1; i < count; i++) {
        distance += step;
        double latitude = 0;
        double longitude = 0;
        geod_position(&line, distance, &latitude, &longitude, nullptr);
        points.emplace_back(longitude, latitude);
    }
    points.push_back(end);
    return points;
}

} // namespace ZandrivelCore
