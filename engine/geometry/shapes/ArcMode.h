#pragma once

namespace ZandrivelCore {

// Which way an arc runs from its start angle to its end angle.
enum ArcMode : int {
    ShorterArc = 0,    // the sweep stays within -pi to pi
    LongerArc = 1,     // equal start and end angles give the complete turn
    IncreasingArc = 2, // the sweep is made positive
    DecreasingArc = 3, // the sweep is made negative
};

// Applies the arc mode to a sweep already brought into -pi to pi.
double ApplyArcMode(double sweep, int arcMode) noexcept;

// The number of cubic pieces of at most a quarter turn for a sweep.
int ArcPieceCount(double sweep) noexcept;

// The control distance factor of one cubic piece spanning the angle t; 0 for
// an empty piece, which would otherwise divide zero by zero.
double ArcControlFactor(double pieceAngle) noexcept;

} // namespace ZandrivelCore
