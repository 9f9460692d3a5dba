/*
 * Cuts monotonic Bezier pieces to a box by overwriting their points in place. The two box
 * functions run ClipAxis on x and then on y; it compares the end points with the band and calls a
 * split for each side that is crossed. The split finds the parameter by bisection and then
 * subdivides the curve there. Points are rounded to integers after every split, so a later cut
 * starts from the rounded result of the earlier one.
 */
#include "geometry/ops/BezierClip.h"

#include <cmath>

namespace ZandrivelCore {

namespace {

enum class Axis {
    X,
    Y
};

double Coordinate(const Point& p, Axis axis) noexcept { return axis == Axis::X ? p.x : p.y; }

// Values of one coordinate of a piece's points, start to end.
template <size_t N>
void Coordinates(std::span<Point, N> piece, Axis axis, double (&values)[N]) noexcept {
    for (size_t i = 0; i < N; i++)
        values[i] = Coordinate(piece[i], axis);
}

// The Bernstein form expanded into powers of t; t = 0 gives p[0] and t = 1 gives p[3].
double CubicAt(const double (&p)[4], double t) noexcept {
    return ((-p[0] + 3 * p[1] - 3 * p[2] + p[3]) * t + (3 * p[0] - 6 * p[1] + 3 * p[2])) * t * t +
           (3 * p[1] - 3 * p[0]) * t + p[0];
}

double QuadAt(const double (&p)[3], double t) noexcept {
    return (p[0] - 2 * p[1] + p[2]) * t * t + 2 * (p[1] - p[0]) * t + p[0];
}

// Bisects for the parameter where the coordinate comes within a quarter of the
// value. The root stays bracketed, so this converges; the cap only guards
// against a bound that stops moving once the interval reaches double precision.
template <size_t N, typename Evaluate>
double ParameterAt(const double (&p)[N], double value, Evaluate evaluate) noexcept {
    // The sign lets one test serve rising and falling pieces. On a straight fall from 100 to 0
    // with value 30, t = 0.5 gives 50; the difference 20 times -1 is negative, so the search moves
    // on to the upper half.
    const double direction = p[N - 1] - p[0] >= 0 ? 1 : -1;
    double lower = 0, upper = 1;
    double t = 0.5;
    for (int i = 0; i < 200; i++) {
        t = (lower + upper) / 2;
        const double difference = evaluate(p, t) - value;
        if (std::fabs(difference) <= 0.25)
            break;
        if (direction * difference > 0)
            upper = t;
        else
            lower = t;
    }
    return t;
}

Point2<double> Lerp(const Point2<double>& a, const Point2<double>& b, double t) noexcept {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

Point Rounded(const Point2<double>& p) noexcept { return {RoundHalfAway(p.x), RoundHalfAway(p.y)}; }

// Accepts the ends in either order. Equal ends give false, as does a value equal to an end, where
// a split would leave one part without extent.
bool StrictlyBetween(double value, double a, double b) noexcept {
    return a < b ? a < value && value < b : b < value && value < a;
}

void SplitCubicAtValue(std::span<Point, 4> cubic, Axis axis, double value, KeepPart keep) noexcept {
    double p[4];
    Coordinates(cubic, axis, p);
    // This test also provides the bracket that the bisection relies on: the value lies between the
    // coordinates at t = 0 and t = 1.
    if (!StrictlyBetween(value, p[0], p[3]))
        return;
    SplitCubicSegmentAt(cubic, ParameterAt(p, value, CubicAt), keep);
}

void SplitQuadAtValue(std::span<Point, 3> quadratic, Axis axis, double value, KeepPart keep) noexcept {
    double p[3];
    Coordinates(quadratic, axis, p);
    if (!StrictlyBetween(value, p[0], p[2]))
        return;
    SplitQuadSegmentAt(quadratic, ParameterAt(p, value, QuadAt), keep);
}

// One axis of the box clip; false when the piece lies outside the band
// [low, high] on that axis.
template <size_t N, typename Split>
bool ClipAxis(std::span<Point, N> piece, Axis axis, double low, double high, Split split) noexcept {
    const double start = Coordinate(piece[0], axis);
    const double end = Coordinate(piece[N - 1], axis);
    // Rising piece: low cuts off the beginning and high the end. With the band [0, 100], a piece
    // from -50 to 150 first keeps the part after 0, then the part before 100. A piece that merely
    // touches the band from outside counts as outside.
    if (start < end) {
        if (start >= high || end <= low)
            return false;
        if (start < low)
            split(piece, axis, low, KeepPart::After);
        // Read again because the split above may have moved the start, and its tolerance and
        // rounding mean it need not land exactly on low.
        const double newStart = Coordinate(piece[0], axis);
        if (newStart < high && high < Coordinate(piece[N - 1], axis))
            split(piece, axis, high, KeepPart::Before);
    } else {
        // Falling piece, so the kept parts swap: the end is what passes below low. A piece with
        // equal ends also comes here and, when strictly inside the band, is left uncut.
        if (start <= low || end >= high)
            return false;
        if (end < low)
            split(piece, axis, low, KeepPart::Before);
        const double newEnd = Coordinate(piece[N - 1], axis);
        if (newEnd < high && high < Coordinate(piece[0], axis))
            split(piece, axis, high, KeepPart::After);
    }
    return true;
}

} // namespace

void SplitCubicSegmentAt(std::span<Point, 4> cubic, double t, KeepPart keep) noexcept {
    // De Casteljau subdivision, done on copies in double because the results overwrite the input.
    // For x values 0, 30, 60, 90 and t = 0.5, s is 45: Before gives 0, 15, 30, 45 and After gives
    // 45, 60, 75, 90. Both parts round the same s, so they still meet.
    const Point2<double> p0(cubic[0]), p1(cubic[1]), p2(cubic[2]), p3(cubic[3]);
    const Point2<double> p01 = Lerp(p0, p1, t), p12 = Lerp(p1, p2, t), p23 = Lerp(p2, p3, t);
    const Point2<double> p012 = Lerp(p01, p12, t), p123 = Lerp(p12, p23, t);
    const Point2<double> s = Lerp(p012, p123, t);
    if (keep == KeepPart::Before) {
        cubic[1] = Rounded(p01);
        cubic[2] = Rounded(p012);
        cubic[3] = Rounded(s);
    } else {
        cubic[0] = Rounded(s);
        cubic[1] = Rounded(p123);
        cubic[2] = Rounded(p23);
    }
}

void SplitQuadSegmentAt(std::span<Point, 3> quadratic, double t, KeepPart keep) noexcept {
    const Point2<double> p0(quadratic[0]), p1(quadratic[1]), p2(quadratic[2]);
    const Point2<double> p01 = Lerp(p0, p1, t), p12 = Lerp(p1, p2, t);
    const Point2<double> s = Lerp(p01, p12, t);
    // The end that is kept is not written, so it stays exact and neighbouring pieces remain joined
    // there.
    if (keep == KeepPart::Before) {
        quadratic[1] = Rounded(p01);
        quadratic[2] = Rounded(s);
    } else {
        quadratic[0] = Rounded(s);
        quadratic[1] = Rounded(p12);
    }
}

void SplitCubicSegmentAtX(std::span<Point, 4> cubic, double x, KeepPart keep) noexcept {
    SplitCubicAtValue(cubic, Axis::X, x, keep);
}

void SplitCubicSegmentAtY(std::span<Point, 4> cubic, double y, KeepPart keep) noexcept {
    SplitCubicAtValue(cubic, Axis::Y, y, keep);
}

void SplitQuadSegmentAtX(std::span<Point, 3> quadratic, double x, KeepPart keep) noexcept {
    SplitQuadAtValue(quadratic, Axis::X, x, keep);
}

void SplitQuadSegmentAtY(std::span<Point, 3> quadratic, double y, KeepPart keep) noexcept {
    SplitQuadAtValue(quadratic, Axis::Y, y, keep);
}

// A rejection on x skips the y pass; otherwise y works on the points already cut on x.
bool ClipSegmentToBox(std::span<Point, 4> cubic, const Rect& box) noexcept {
    return ClipAxis(cubic, Axis::X, box.minX, box.maxX, SplitCubicAtValue) &&
           ClipAxis(cubic, Axis::Y, box.minY, box.maxY, SplitCubicAtValue);
}

bool ClipQuadSegmentToBox(std::span<Point, 3> quadratic, const Rect& box) noexcept {
    return ClipAxis(quadratic, Axis::X, box.minX, box.maxX, SplitQuadAtValue) &&
           ClipAxis(quadratic, Axis::Y, box.minY, box.maxY, SplitQuadAtValue);
}

} // namespace ZandrivelCore
