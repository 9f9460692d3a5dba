#include "geometry/projection/FastProjection.h"

#include "foundation/core/Result.h"

#include <cmath>
#include <numbers>

namespace ZandrivelCore {

namespace {
constexpr double DegreesToRadians = std::numbers::pi / 180.0;
constexpr double RadiansToDegrees = 180.0 / std::numbers::pi;
} // namespace

Point2<double> CWebMercatorProjection::Forward(const Point2<double>& degrees) const {
    if (degrees.y <= -89.999 || degrees.y >= 89.999)
        throw Result(Result::ProjectionOverflow);
    const double x = degrees.x * DegreesToRadians * Radius;
    const double y = std::log(std::tan(degrees.y * DegreesToRadians * 0.5 + std::numbers::pi / 4)) * Radius;
    return {x, y};
}

Point2<double> CWebMercatorProjection::Inverse(const Point2<double>& projected) const {
    const double longitude = projected.x / Radius * RadiansToDegrees;
    const double latitude = (2 * std::atan(std::exp(projected.y / Radius)) - std::numbers::pi / 2) * RadiansToDegrees;
    return {longitude, latitude};
}

} // namespace ZandrivelCore
