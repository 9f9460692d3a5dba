/*
 * Settles the sweep of an arc, the number of cubic pieces that draw it and how far out their
 * control points lie.
 */
#include "geometry/shapes/ArcMode.h"

#include "foundation/core/Angles.h"

#include <cmath>
#include <numbers>

namespace ZandrivelCore {

namespace {
constexpr double SweepEpsilon = 0.00001;
} // namespace

double ApplyArcMode(double sweep, int arcMode) noexcept {
    const bool towardsPositive = arcMode == LongerArc || arcMode == IncreasingArc;
    const bool towardsNegative = arcMode == LongerArc || arcMode == DecreasingArc;
    // Zero is handled here, so equal angles give LongerArc +2 pi; a sweep of pi/2 becomes -3 pi/2
    // below.
    if (towardsPositive && sweep <= 0)
        return sweep + KTwoPi;
    if (towardsNegative && sweep > 0)
        return sweep - KTwoPi;
    return sweep;
}

int ArcPieceCount(double sweep) noexcept {
    // The epsilon keeps an exact quarter turn at one piece instead of two.
    const double quarters = (std::fabs(sweep) - SweepEpsilon) / (std::numbers::pi / 2);
    // A NaN sweep or a sweep of several turns must not make a huge count.
    if (!(quarters > 0))
        return 1;
    // The cap of 16 holds the count to 17 and keeps the cast within int.
    return 1 + int(std::trunc(std::fmin(quarters, 16.0)));
}

double ArcControlFactor(double pieceAngle) noexcept {
    const double half = pieceAngle / 2;
    const double sine = std::sin(half);
    if (sine == 0 || !std::isfinite(sine))
        return 0;
    // A quarter turn gives about 0.5523.
    return 4.0 / 3.0 * (1 - std::cos(half)) / sine;
}

} // namespace ZandrivelCore
