/*
 * Turns round joins and caps into cubic Bézier points appended to a contour. Both entry points
 * first deal with degenerate input, then grow the contour once and fill the new slots in path
 * order: two control points of type 2, then a curve point of type 0. The stroke builder calls them
 * with its offset points, which are already in the contour, so it asks for no start point.
 */
#include "geometry/stroke/StrokeJoin.h"

#include "foundation/core/Angles.h"
#include "geometry/shapes/ArcMode.h"
#include "geometry/shapes/Path.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace ZandrivelCore {

namespace {

// Fixed-point products are taken in 64 bits: the same values as 32-bit
// arithmetic for every coordinate a display can hold, and no overflow for
// hostile ones.
int64_t MulShift10(int64_t value, int64_t factor) noexcept { return (value * factor) >> 10; }

// Out-of-range values stick at the limit instead of wrapping: 3000000000 becomes 2147483647.
int32_t Saturate(int64_t value) noexcept { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

OutlinePoint At(int64_t x, int64_t y, int32_t type) noexcept { return OutlinePoint(Saturate(x), Saturate(y), type); }

// The centre plus a pixel offset, in 1/64 pixel.
OutlinePoint AtOffset(Point centre, double xPixels, double yPixels, int32_t type) noexcept {
    return At(int64_t(centre.x) + RoundHalfAway(xPixels * 64), int64_t(centre.y) + RoundHalfAway(yPixels * 64), type);
}

double AngleOf(Point from, Point centre) noexcept {
    const double dx = (double(from.x) - centre.x) / 64;
    const double dy = (double(from.y) - centre.y) / 64;
    if (dx == 0 && dy == 0)
        return 0;
    return std::atan2(dy, dx);
}

// Grows the contour by count points and returns the first new slot, or null
// when the contour keeps no typed array.
OutlinePoint* Grow(MWritableContour& contour, size_t count) {
    const size_t old = contour.PointCount();
    // Resize before taking the data pointer, as resizing may move the array. Callers must fill all
    // the new slots.
    contour.SetSize(old + count);
    OutlinePoint* data = contour.OutlinePointData();
    return data ? data + old : nullptr;
}

} // namespace

void AddStrokeJoin(MWritableContour& contour, Point centre, Point start, Point end, int arcMode, bool addStartPoint) {
    if (start == end)
        return;
    // A point on the centre has no direction to measure an angle from, so the arc shrinks to a
    // plain end point.
    if (start == centre || end == centre) {
        contour.AppendPoint(OutlinePoint(end.x, end.y, 0));
        return;
    }
    double sweep = AngleOf(end, centre) - AngleOf(start, centre);
    // Brings the sweep to the shorter way round: from 170 to -170 degrees gives -340, then 20; the
    // reverse gives 340, then -20. The small margin keeps a half turn positive despite rounding
    // error.
    if (sweep < 0)
        sweep += KTwoPi;
    if (sweep > std::numbers::pi + 0.00001)
        sweep -= KTwoPi;
    sweep = ApplyArcMode(sweep, arcMode);
    const int pieces = ArcPieceCount(sweep);
    const double pieceAngle = sweep / pieces;
    const double k = ArcControlFactor(pieceAngle);

    OutlinePoint* out = Grow(contour, size_t(3 * pieces + (addStartPoint ? 1 : 0)));
    if (!out)
        return;
    if (addStartPoint)
        *out++ = OutlinePoint(start.x, start.y, 0);

    // A single piece works in integers and ends exactly on the given end. The loop for more pieces
    // instead turns the start point, so its last point may differ from the end by rounding or by a
    // different radius.
    if (pieces == 1) {
        const int64_t factor = int64_t(std::trunc(k * 1024 + 0.5));
        const int64_t dx = int64_t(start.x) - centre.x, dy = int64_t(start.y) - centre.y;
        const int64_t ex = int64_t(end.x) - centre.x, ey = int64_t(end.y) - centre.y;
        out[0] = At(start.x - MulShift10(dy, factor), start.y + MulShift10(dx, factor), 2);
        out[1] = At(end.x + MulShift10(ey, factor), end.y - MulShift10(ex, factor), 2);
        out[2] = OutlinePoint(end.x, end.y, 0);
        return;
    }

    const double cosT = std::cos(pieceAngle), sinT = std::sin(pieceAngle);
    auto rotate = [&](double& x, double& y) {
        const double nx = x * cosT - y * sinT;
        y = x * sinT + y * cosT;
        x = nx;
    };
    const double px = (double(start.x) - centre.x) / 64, py = (double(start.y) - centre.y) / 64;
    double c1x = px - k * py, c1y = k * px + py;
    // The first control mirrored through the start point; turned by one piece, it becomes the
    // second control.
    double c2x = 2 * px - c1x, c2y = 2 * py - c1y;
    rotate(c2x, c2y);
    double p1x = px, p1y = py;
    rotate(p1x, p1y);
    for (int piece = 0; piece < pieces; ++piece) {
        if (piece > 0) {
            rotate(c1x, c1y);
            rotate(c2x, c2y);
            rotate(p1x, p1y);
        }
        *out++ = AtOffset(centre, c1x, c1y, 2);
        *out++ = AtOffset(centre, c2x, c2y, 2);
        *out++ = AtOffset(centre, p1x, p1y, 0);
    }
}

void AddRoundCap(MWritableContour& contour, Point centre, Point start, Point end, bool addStartPoint) {
    if (start == end)
        return;
    if (start == centre || end == centre) {
        contour.AppendPoint(OutlinePoint(end.x, end.y, 0));
        return;
    }
    OutlinePoint* out = Grow(contour, addStartPoint ? 7 : 6);
    if (!out)
        return;
    if (addStartPoint)
        *out++ = OutlinePoint(start.x, start.y, 0);
    // 565/1024 is the quarter-circle control distance 0.5519 in 10-bit fixed point.
    auto k = [](int64_t v) { return (-565 * v) >> 10; };
    const int64_t dx = int64_t(start.x) - centre.x, dy = int64_t(start.y) - centre.y;
    const int64_t ex = int64_t(end.x) - centre.x, ey = int64_t(end.y) - centre.y;
    // The middle comes from the start alone, so the end must lie opposite. With centre (0, 0),
    // start (64, 0) and end (-64, 0), the middle is (0, -64) and the first control (64, -36).
    const int64_t midX = int64_t(centre.x) + dy, midY = int64_t(centre.y) - dx;
    out[0] = At(start.x - k(dy), start.y + k(dx), 2);
    out[1] = At(midX + k(-dx), midY - k(dy), 2);
    out[2] = At(midX, midY, 0);
    out[3] = At(midX - k(-dx), midY + k(dy), 2);
    out[4] = At(end.x + k(ey), end.y - k(ex), 2);
    out[5] = OutlinePoint(end.x, end.y, 0);
}

} // namespace ZandrivelCore
