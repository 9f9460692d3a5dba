/*
 * Builds closed contours for circles, ellipses, rectangles and rounded bands, and appends
 * elliptical and SVG arcs, with curves stored as two cubic controls between on-curve points.
 * AppendEllipseArc does the arc work for MakeEllipse, MakeRoundedRect and AppendSvgArc, the last
 * after SvgArcToCenter has found a centre and angles. The other shapes place their points by fixed
 * formulas. Integer points are in 1/64 pixel and the parameters named in pixels are scaled by 64,
 * while SetEllipse, SetCircle and SetRoundedRectAlongLine use their values unscaled.
 */
#include "geometry/shapes/StandardShapes.h"

#include "foundation/core/Angles.h"
#include "geometry/shapes/ArcMode.h"
#include "geometry/shapes/Contour.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZandrivelCore {

namespace {

constexpr double Pi = std::numbers::pi;
// Control distance of a quarter circle, in radii.
constexpr double QuarterCircleControl = 0.5519150244935106;

// Folds an angle into -Pi..Pi with a single correction of one turn, so the input must lie within
// -3 Pi..3 Pi. The difference of two folded angles always does: -3 Pi / 2 becomes Pi / 2.
double IntoHalfTurn(double angle) noexcept {
    if (angle > Pi)
        return angle - KTwoPi;
    if (angle < -Pi)
        return angle + KTwoPi;
    return angle;
}

// The rotation as the arcs use it: a NaN or infinite angle gives none.
double NormalisedRotation(double rotation) noexcept {
    const double s = std::sin(rotation), c = std::cos(rotation);
    if (s == 0 && c == 0)
        return 0;
    // Going back through atan2 removes whole turns. An infinite angle has NaN for sine and cosine,
    // and the NaN result then fails the comparison with itself.
    const double angle = std::atan2(s, c);
    return angle == angle ? angle : 0;
}

// Takes pixels to contour units: 1.5 pixels gives 96.
OutlinePoint PixelsToPoint(double x, double y, int32_t type) noexcept {
    return OutlinePoint(RoundHalfAway(x * 64), RoundHalfAway(y * 64), type);
}

struct Rotation {
    double cosine;
    double sine;
    void Apply(double& x, double& y) const noexcept {
        // The new x is held aside because the line for y still needs the old one.
        const double nx = x * cosine - y * sine;
        y = x * sine + y * cosine;
        x = nx;
    }
};

} // namespace

// Four quarter curves starting at (0, -r), with the last point repeating the first; the third
// column is the point type. The centre is already in contour units, so the radius alone is scaled:
// 10 pixels gives r = 640 and d of about 353.2.
Contour Contour::MakeCircle(ZandrivelCore::Point centre, double radiusPixels) {
    const double r = 64 * radiusPixels, d = r * QuarterCircleControl;
    const double cx = centre.x, cy = centre.y;
    const double offsets[13][3] = {
        {0, -r, 0}, {-d, -r, 2}, {-r, -d, 2}, {-r, 0, 0}, {-r, d, 2}, {-d, r, 2}, {0, r, 0},
        {d, r, 2},  {r, d, 2},   {r, 0, 0},   {r, -d, 2}, {d, -r, 2}, {0, -r, 0},
    };
    Contour contour;
    contour.m_points.reserve(13);
    for (const auto& o : offsets)
        contour.m_points.emplace_back(RoundHalfAway(cx + o[0]), RoundHalfAway(cy + o[1]), int32_t(o[2]));
    contour.m_closed = true;
    return contour;
}

Contour Contour::MakeEllipse(ZandrivelCore::Point centre, double rxPixels, double ryPixels, double rotation) {
    Contour contour;
    // Both angles are 0, so the sweep handed to ApplyArcMode is zero and the arc mode alone
    // settles how far the curve runs.
    contour.AppendEllipseArc(centre, rxPixels, ryPixels, rotation, 0, 0, LongerArc, true);
    contour.m_closed = true;
    return contour;
}

// Appends the arc as a run of equal cubic pieces and leaves the closed flag to the caller. The
// given angles include the rotation, so it is taken off to get positions on the unit circle and
// put back as a turn when a point is emitted.
void Contour::AppendEllipseArc(ZandrivelCore::Point centre, double rxPixels, double ryPixels, double rotation,
                               double startAngle, double endAngle, int arcMode, bool addStartPoint) {
    const double s = IntoHalfTurn(startAngle - rotation);
    const double e = IntoHalfTurn(endAngle - rotation);
    const double sweep = ApplyArcMode(IntoHalfTurn(e - s), arcMode);
    const int pieces = ArcPieceCount(sweep);
    const double pieceAngle = sweep / pieces;
    const double k = ArcControlFactor(pieceAngle);

    // Computed on the unit circle and then scaled by the radii, which is the
    // circle of radius ry with x scaled by rx/ry without dividing by ry.
    const double turn = NormalisedRotation(rotation);
    const Rotation toEllipse{std::cos(turn), std::sin(turn)};
    // 0.015625 is 1/64, so a centre coordinate of 640 becomes 10 pixels; PixelsToPoint multiplies
    // by 64 again.
    const double cx = centre.x * 0.015625, cy = centre.y * 0.015625;
    auto emit = [&](double x, double y, int32_t type) {
        // Scaling has to come before the turn, so that the radii apply along the ellipse's own
        // axes.
        double px = x * rxPixels, py = y * ryPixels;
        toEllipse.Apply(px, py);
        m_points.push_back(PixelsToPoint(px + cx, py + cy, type));
    };
    const Rotation step{std::cos(pieceAngle), std::sin(pieceAngle)};
    double p0x = std::cos(s), p0y = std::sin(s);
    if (addStartPoint)
        emit(p0x, p0y, OutlinePoint::OnCurve);
    // The first control lies on the tangent at the start point. The second is its mirror image
    // about that point, turned by one piece so that it lies before the piece's end. For s = 0 and
    // a quarter piece, c1 is (1, k), and c2 goes from (1, -k) to (k, 1).
    double c1x = p0x - k * p0y, c1y = p0y + k * p0x;
    double c2x = 2 * p0x - c1x, c2y = 2 * p0y - c1y;
    step.Apply(c2x, c2y);
    // From here on p0 holds the end of the current piece, no longer its start.
    step.Apply(p0x, p0y);
    for (int piece = 0; piece < pieces; ++piece) {
        // The first piece is already in place; a later one is the piece before it turned by the
        // same step, which needs no further sines or cosines.
        if (piece > 0) {
            step.Apply(c1x, c1y);
            step.Apply(c2x, c2y);
            step.Apply(p0x, p0y);
        }
        emit(c1x, c1y, OutlinePoint::CubicControl);
        emit(c2x, c2y, OutlinePoint::CubicControl);
        emit(p0x, p0y, OutlinePoint::OnCurve);
    }
}

void Contour::AppendSvgArc(ZandrivelCore::Point current, double rxPixels, double ryPixels, double rotation,
                           bool largeArc, bool sweep, ZandrivelCore::Point end, bool addStartPoint) {
    // SVG leaves out an arc whose ends coincide, so not even the start point is added.
    if (current == end)
        return;
    // A zero, negative or undefined radius gives the straight line SVG draws.
    if (!(rxPixels > 0 && ryPixels > 0) || !std::isfinite(rxPixels) || !std::isfinite(ryPixels)) {
        m_points.emplace_back(end);
        return;
    }
    const Point2<double> start(current.x * 0.015625, current.y * 0.015625);
    const Point2<double> target(end.x * 0.015625, end.y * 0.015625);
    // The two flags matter here only by whether they differ, which picks the side of the chord the
    // centre lies on. The sweep flag by itself then sets the direction of travel below.
    const SvgArcCenter arc = SvgArcToCenter(start, target, rxPixels, ryPixels, rotation, largeArc != sweep);
    if (arc.failed)
        return;
    // An endpoint that coincides with the centre has no direction from it, so a straight line is
    // used.
    if (arc.centre == start || arc.centre == target) {
        m_points.emplace_back(end);
        return;
    }
    const ZandrivelCore::Point centre(RoundHalfAway(arc.centre.x * 64), RoundHalfAway(arc.centre.y * 64));
    AppendEllipseArc(centre, rxPixels, ryPixels, rotation, arc.startAngle, arc.endAngle,
                     sweep ? IncreasingArc : DecreasingArc, addStartPoint);
    // The centre was rounded to whole contour units, so the computed last point can miss the
    // target slightly. Putting the exact end in its place lets the next segment join without a
    // gap.
    m_points.back() = OutlinePoint(end);
}

// Maps both ends into a space where the ellipse is a circle of radius ry, finds the centre on the
// perpendicular bisector of the chord, and maps that centre back. Neither radius may be zero,
// which AppendSvgArc rules out beforehand. With ends (0, 0) and (6, 0), radii 5 and no rotation, h
// is 4 and the centre is (3, 4) when the flags differ, (3, -4) when they agree.
SvgArcCenter SvgArcToCenter(Point2<double> start, Point2<double> end, double rx, double ry, double rotation,
                            bool largeArcDiffersFromSweep) noexcept {
    SvgArcCenter arc;
    const double turn = NormalisedRotation(rotation);
    const double cosine = std::cos(turn), sine = std::sin(turn);
    const double scaleX = rx / ry;
    // Into the space where the ellipse is a circle of radius ry: the inverse of
    // scaling x by rx/ry and then rotating.
    auto unmap = [&](Point2<double> p) {
        const double x = p.x * cosine + p.y * sine, y = -p.x * sine + p.y * cosine;
        return Point2<double>(x / scaleX, y);
    };
    auto map = [&](Point2<double> p) {
        const double x = p.x * scaleX;
        return Point2<double>(x * cosine - p.y * sine, x * sine + p.y * cosine);
    };
    const Point2<double> a = unmap(start), b = unmap(end);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    // Written as a negated comparison so that a NaN length counts as a failure too.
    if (!(2 * ry - length >= -64) || length == 0) {
        arc.failed = true;
        return arc;
    }
    const double half = length / 2;
    // This is the square root of ry * ry - half * half, split into factors so that large values
    // are not squared. When the chord is as long as the diameter or longer, h is 0 and the centre
    // falls on the middle of the chord.
    const double h = ry - half > 0 ? std::sqrt(ry + half) * std::sqrt(ry - half) : 0;
    const double v = largeArcDiffersFromSweep ? h / length : -h / length;
    const Point2<double> centre((a.x + b.x) / 2 - v * dy, (a.y + b.y) / 2 + v * dx);
    auto angle = [&](Point2<double> p) {
        const double x = p.x - centre.x, y = p.y - centre.y;
        // The rotation is added because AppendEllipseArc subtracts it again.
        return (x == 0 && y == 0 ? 0 : std::atan2(y, x)) + rotation;
    };
    arc.startAngle = angle(a);
    arc.endAngle = angle(b);
    arc.centre = map(centre);
    return arc;
}

void Contour::SetEllipse(double cx, double cy, double rx, double ry, double angleDegrees) {
    // Factors of the radii: on-curve points lie at a radii from the centre, control points at b
    // along one axis and c along the other. The points run in the same order as in MakeCircle.
    const double a = 1.00005519, b = 0.55342686, c = 0.99873585;
    double points[13][2] = {
        {cx, cy - a * ry},          {cx - b * rx, cy - c * ry}, {cx - c * rx, cy - b * ry}, {cx - a * rx, cy},
        {cx - c * rx, cy + b * ry}, {cx - b * rx, cy + c * ry}, {cx, cy + a * ry},          {cx + b * rx, cy + c * ry},
        {cx + c * rx, cy + b * ry}, {cx + a * rx, cy},          {cx + c * rx, cy - b * ry}, {cx + b * rx, cy - c * ry},
        {cx, cy - a * ry},
    };
    if (angleDegrees != 0 || angleDegrees != angleDegrees) {
        // The sign is reversed, so 90 degrees takes a point on the +x side of the centre to the -y
        // side.
        const double t = -angleDegrees * KRadiansPerDegree;
        const Rotation turn{std::cos(t), std::sin(t)};
        for (auto& p : points) {
            double x = p[0] - cx, y = p[1] - cy;
            turn.Apply(x, y);
            p[0] = cx + x;
            p[1] = cy + y;
        }
    }
    SetSize(13);
    m_closed = true;
    // Indices 0, 3, 6, 9 and 12 are on the curve, and point 12 repeats point 0.
    for (int i = 0; i < 13; ++i)
        m_points[size_t(i)] = OutlinePoint(RoundHalfAway(points[i][0]), RoundHalfAway(points[i][1]),
                                           i % 3 == 0 ? OutlinePoint::OnCurve : OutlinePoint::CubicControl);
}

void Contour::SetCircle(double cx, double cy, double radius) { SetEllipse(cx, cy, radius, radius, 0); }

Contour Contour::MakeRect(ZandrivelCore::Point topLeft, double widthPixels, double heightPixels) {
    // The corner goes to pixels first so that the size can be added in the same unit: x = 64 with
    // a width of 2 pixels gives 1 and 3, stored as 64 and 192.
    const double x = topLeft.x * 0.015625, y = topLeft.y * 0.015625;
    Contour contour;
    contour.AppendUniquePoint(PixelsToPoint(x, y, 0));
    contour.AppendUniquePoint(PixelsToPoint(x + widthPixels, y, 0));
    contour.AppendUniquePoint(PixelsToPoint(x + widthPixels, y + heightPixels, 0));
    contour.AppendUniquePoint(PixelsToPoint(x, y + heightPixels, 0));
    contour.m_closed = true;
    return contour;
}

Contour Contour::MakeRoundedRect(ZandrivelCore::Point topLeft, double widthPixels, double heightPixels, double rxPixels,
                                 double ryPixels) {
    if (rxPixels == 0 || ryPixels == 0)
        return MakeRect(topLeft, widthPixels, heightPixels);
    const double x = topLeft.x * 0.015625, y = topLeft.y * 0.015625;
    const double w = widthPixels, h = heightPixels;
    const struct {
        double cx, cy, from, to;
    } corners[4] = {
        {x + rxPixels, y + ryPixels, Pi, -Pi / 2},
        {x + w - rxPixels, y + ryPixels, -Pi / 2, 0},
        {x + w - rxPixels, y + h - ryPixels, 0, Pi / 2},
        {x + rxPixels, y + h - ryPixels, Pi / 2, Pi},
    };
    Contour contour;
    // An arc adds its own start point, so the straight sides arise between the end of one corner
    // and the start of the next. The first corner runs from Pi to -Pi / 2, a difference of -3 Pi /
    // 2 that folds to a quarter turn like the others. The radii are used as given, so the caller
    // keeps them within half the width and height.
    for (const auto& corner : corners) {
        const ZandrivelCore::Point centre(RoundHalfAway(corner.cx * 64), RoundHalfAway(corner.cy * 64));
        contour.AppendEllipseArc(centre, rxPixels, ryPixels, 0, corner.from, corner.to, ShorterArc, true);
    }
    contour.m_closed = true;
    return contour;
}

void Contour::SetRoundedRectAlongLine(double x1, double y1, double x2, double y2, double width, double radius) {
    const double dx = x2 - x1, dy = y2 - y1;
    double length = std::hypot(dx, dy);
    // A segment of no length (or no finite length) gets a band across the x axis.
    double ux = 1, uy = 0;
    if (length > 0 && std::isfinite(length)) {
        ux = dx / length;
        uy = dy / length;
    } else {
        // A zero length also forces m to 0 below, so this case takes the plain five-point band.
        length = 0;
    }
    const double nx = -uy, ny = ux;
    // A negative width gives 0, and so does NaN, because std::max keeps its first argument when
    // the comparison fails.
    const double w = std::max(0.0, width) / 2;
    // The radius is held to half the length and half the width so that neighbouring corners cannot
    // overlap; 0.5 or less, or NaN, gives square corners.
    const double m = radius <= 0.5 || !(radius == radius) ? 0 : std::min({length / 2, w, radius});
    const double p1x = x1 - w * nx, p1y = y1 - w * ny, p2x = x2 - w * nx, p2y = y2 - w * ny;
    const double p3x = x2 + w * nx, p3y = y2 + w * ny, p4x = x1 + w * nx, p4y = y1 + w * ny;
    m_closed = true;
    auto on = [](double x, double y) {
        return OutlinePoint(RoundHalfAway(x), RoundHalfAway(y), OutlinePoint::OnCurve);
    };
    if (m == 0) {
        SetSize(5);
        m_points[0] = on(p1x, p1y);
        m_points[1] = on(p2x, p2y);
        m_points[2] = on(p3x, p3y);
        m_points[3] = on(p4x, p4y);
        m_points[4] = m_points[0];
        return;
    }
    // A corner takes four slots: on-curve, two controls, on-curve. The on-curve points are filled
    // first because the controls are computed from them. For a line from (0, 0) to (100, 0) with
    // width 20 and radius 5, p1 is (0, -10), p[0] is (0, -5) and p[3] is (5, -10).
    SetSize(17);
    OutlinePoint* p = m_points.data();
    p[0] = on(p1x + m * nx, p1y + m * ny);
    p[3] = on(p1x + m * ux, p1y + m * uy);
    p[4] = on(p2x - m * ux, p2y - m * uy);
    p[7] = on(p2x + m * nx, p2y + m * ny);
    p[8] = on(p3x - m * nx, p3y - m * ny);
    p[11] = on(p3x - m * ux, p3y - m * uy);
    p[12] = on(p4x + m * ux, p4y + m * uy);
    p[15] = on(p4x - m * nx, p4y - m * ny);
    const double k = QuarterCircleControl * m;
    auto control = [&](const OutlinePoint& from, double ox, double oy) {
        return OutlinePoint(RoundHalfAway(from.x + ox), RoundHalfAway(from.y + oy), OutlinePoint::CubicControl);
    };
    // Controls are offset from the rounded on-curve points towards the square corner: in the
    // example above k is about 2.76, so p[1] is (0, -8) and p[2] is (2, -10).
    p[1] = control(p[0], -k * nx, -k * ny);
    p[2] = control(p[3], -k * ux, -k * uy);
    p[5] = control(p[4], k * ux, k * uy);
    p[6] = control(p[7], -k * nx, -k * ny);
    p[9] = control(p[8], k * nx, k * ny);
    p[10] = control(p[11], k * ux, k * uy);
    p[13] = control(p[12], -k * ux, -k * uy);
    p[14] = control(p[15], k * nx, k * ny);
    p[16] = p[0];
}

} // namespace ZandrivelCore
