#pragma once

#include <numbers>

namespace ZandrivelCore {

// The angle constants of the engine, in double precision.
inline constexpr double KPi = std::numbers::pi;
inline constexpr double KTwoPi = 2 * std::numbers::pi;
inline constexpr double KRadiansPerDegree = std::numbers::pi / 180;
inline constexpr double KDegreesPerRadian = 180 / std::numbers::pi;

} // namespace ZandrivelCore
