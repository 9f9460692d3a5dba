#pragma once

#include "geometry/shapes/Point.h"

#include <functional>
#include <vector>

namespace ZandrivelCore {

// Geodesics on the WGS84 ellipsoid. Positions are longitude then latitude in
// degrees, distances and perimeters in metres, areas in square metres and
// azimuths in degrees clockwise from north. Safe to call from any thread.

// The geodesic distance between two points; exactly 0 for identical points.
double Wgs84Distance(double longitude1, double latitude1, double longitude2, double latitude2);

// The azimuth of the geodesic at the first point, -180 to 180.
double Wgs84Azimuth(double longitude1, double latitude1, double longitude2, double latitude2);

// Gives the next point (longitude, latitude) on each call, null after the last.
using Wgs84PointSource = std::function<const Point2<double>*()>;

// Whether Wgs84AreaAndPerimeter measures a closed ring or an open line.
enum class Wgs84Shape {
    Ring,
    Polyline
};

// The perimeter (the length of an open line) and, for a ring, the signed area:
// positive for a ring running anticlockwise (east, then north). Outputs not
// computed stay 0. The source is released when the call ends.
void Wgs84AreaAndPerimeter(Wgs84PointSource source, Wgs84Shape shape, double* area, double* perimeter);

// Points along the geodesic from start to end, consecutive ones at most the
// spacing apart (1 metre at least): the start, evenly spaced points, the end.
std::vector<Point2<double>> Wgs84LinePoints(const Point2<double>& start, const Point2<double>& end,
                                            double spacingMetres);

} // namespace ZandrivelCore
