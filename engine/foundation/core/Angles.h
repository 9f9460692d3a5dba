#pragma once

#include <cmath>
#include <numbers>

namespace ZandrivelCore {

// The angle constants of the engine, in double precision.
inline constexpr double KPi = std::numbers::pi;
inline constexpr double KTwoPi = 2 * std::numbers::pi;
inline constexpr double KRadiansPerDegree = std::numbers::pi / 180;
inline constexpr double KDegreesPerRadian = 180 / std::numbers::pi;

// The difference to - from in radians, wrapped into -pi .. pi: the short way
// round from one angle to the other.
inline double AngleDifference(double fromRadians, double toRadians) noexcept {
    double difference = std::remainder(toRadians - fromRadians, KTwoPi);
    if (difference < -KPi)
        difference += KTwoPi;
    return difference;
}

} // namespace ZandrivelCore
