/*
 * Converts between degrees and spherical Mercator units with closed formulas, Inverse undoing
 * Forward step by step.
 */
#include "geometry/projection/FastProjection.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"

#include <cmath>
#include <numbers>

namespace ZandrivelCore {

namespace {} // namespace

Point2<double> CWebMercatorProjection::Forward(const Point2<double>& degrees) const {
    // Towards the poles the tangent below runs to infinity or to 0, whose logarithm is unbounded.
    if (degrees.y <= -89.999 || degrees.y >= 89.999)
        throw Result(Result::ProjectionOverflow);
    const double x = degrees.x * KRadiansPerDegree * Radius;
    const double y = std::log(std::tan(degrees.y * KRadiansPerDegree * 0.5 + std::numbers::pi / 4)) * Radius;
    return {x, y};
}

Point2<double> CWebMercatorProjection::Inverse(const Point2<double>& projected) const {
    const double longitude = projected.x / Radius * KDegreesPerRadian;
    // At y = 0 the exponential is 1 and its arctangent a quarter of pi, giving latitude 0.
    const double latitude = (2 * std::atan(std::exp(projected.y / Radius)) - std::numbers::pi / 2) * KDegreesPerRadian;
    return {longitude, latitude};
}

} // namespace ZandrivelCore
