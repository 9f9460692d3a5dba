/*
 * Keeps a map-to-display transform in 1/64 pixel together with values derived from it, and uses
 * them to convert points, rectangles and contours. Each method that changes m_forward finishes
 * with Update, which refreshes the inverse, the scale and the thinning step. Display-to-map
 * conversions read the inverse, while TransformContour uses the forward map and the step to drop
 * points too close together to matter.
 */
#include "geometry/transform/ViewTransform.h"

#include "geometry/shapes/Path.h"
#include "geometry/shapes/PointSequence.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace ZandrivelCore {

namespace {

double ToSixtyFourths(double value, DisplayUnits units) noexcept {
    return units == DisplayUnits::Pixels ? value * 64 : value;
}

// Thinned points are truncated toward zero rather than rounded; out-of-range
// values are clamped and NaN gives 0.
int32_t Truncate(double value) noexcept {
    if (!(value == value))
        return 0;
    // Converting an out-of-range double to int32_t is undefined, so the limits are tested before
    // the cast.
    if (value <= -2147483648.0)
        return INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return int32_t(value);
}

template <typename P>
void TransformRounded(const AffineTransform& transform, P* points, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Point p = points[i];
        transform.TransformRounded(p);
        points[i].x = p.x;
        points[i].y = p.y;
    }
}

int32_t TypeOf(const OutlinePoint& point) noexcept { return point.type; }

// Plain points count as on-curve, so Thin judges them by distance alone.
int32_t TypeOf(const Point&) noexcept { return OutlinePoint::OnCurve; }

// Keeps, in place, the points that are not within the step of the last kept
// one (control points and their neighbours always stay); returns the count kept.
template <typename P>
size_t Thin(const AffineTransform& transform, int64_t step, P* points, size_t count) {
    if (count == 0)
        return 0;
    // Starting one step to the left makes the first point pass the distance test; 64-bit values
    // keep the differences from overflowing.
    int64_t lastX = int64_t(points[0].x) - step, lastY = 0;
    int32_t lastType = OutlinePoint::OnCurve;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const P p = points[i];
        const int32_t type = TypeOf(p);
        // Distances are taken per axis between untransformed points, and the last point stays so
        // the contour keeps its end. With step 4 and on-curve points at x = 0, 2, 5, 6, 9 on one
        // level, 0, 5 and 9 are kept.
        const bool keep = i + 1 == count || type != OutlinePoint::OnCurve || lastType != OutlinePoint::OnCurve ||
                          std::llabs(p.x - lastX) >= step || std::llabs(p.y - lastY) >= step;
        if (!keep)
            continue;
        Point2<double> moved(p.x, p.y);
        transform.Transform(moved);
        P out = p;
        out.x = Truncate(moved.x);
        out.y = Truncate(moved.y);
        // kept never exceeds i, so writing in place cannot overwrite a point still to be read.
        points[kept++] = out;
        lastX = p.x;
        lastY = p.y;
        lastType = type;
    }
    return kept;
}

} // namespace

void ViewTransform::SetForward(const AffineTransform& forward) {
    m_forward = forward;
    Update();
}

// Must follow any change to m_forward, and throws Result::NoInverse when that is singular. The
// scale is half the length of the transformed x axis: a = 0.25 and b = 0 give 0.125 and a step of
// 8 map units, while the step is 1 once the scale reaches 1.
void ViewTransform::Update() {
    m_inverse = m_forward;
    m_inverse.Invert();
    const double dx = 32 * m_forward.a, dy = 32 * m_forward.b;
    m_scale = std::sqrt(dx * dx + dy * dy) / 64;
    m_thinningStep = 1;
    if (m_scale < 1) {
        const double step = 1 / m_scale;
        m_thinningStep = step >= 2147483647.0 ? INT32_MAX : int32_t(step);
    }
}

void ViewTransform::Pan(double dx, double dy, DisplayUnits units) {
    m_forward.tx += ToSixtyFourths(dx, units);
    m_forward.ty += ToSixtyFourths(dy, units);
    Update();
}

void ViewTransform::TranslateMap(double dx, double dy) {
    // Prepending shifts in map units, before the scale: with a = 2, a dx of 5 adds 10 to tx,
    // whereas Pan adds its shift unscaled.
    m_forward.Prepend(AffineTransform(1, 0, 0, 1, dx, dy));
    Update();
}

void ViewTransform::FlipY() {
    m_forward.Scale(1, -1);
    Update();
}

// The point, in whole pixels, is moved to the origin, so turning and scaling leave it in place,
// and then moved back. Scaling the identity by 2 about x = 10 takes tx through -640 and -1280 to
// -640, and map x 640 still lands on 640.
void ViewTransform::AboutDisplayPoint(double x, double y, double angle, double factor) {
    m_forward.tx -= 64 * x;
    m_forward.ty -= 64 * y;
    if (angle != 0)
        m_forward.Rotate(angle);
    if (factor != 1)
        m_forward.Scale(factor, factor);
    m_forward.tx += 64 * x;
    m_forward.ty += 64 * y;
    Update();
}

void ViewTransform::RotateAndScaleAbout(double angle, double factor, double x, double y) {
    if (angle == 0 && factor == 1)
        return;
    AboutDisplayPoint(x, y, angle, factor);
}

void ViewTransform::SetRotationAbout(double angle, double x, double y) {
    // The angle is absolute, so only its difference from the present rotation is applied.
    const double difference = angle - m_forward.RotationAngle();
    if (difference == 0)
        return;
    AboutDisplayPoint(x, y, difference, 1);
}

Point2<double> ViewTransform::DisplayToMap(Point2<double> point, DisplayUnits units) const noexcept {
    point.x = ToSixtyFourths(point.x, units);
    point.y = ToSixtyFourths(point.y, units);
    m_inverse.Transform(point);
    return point;
}

Rect ViewTransform::DisplayRectToMap(const Rect& rect, DisplayUnits units) const noexcept {
    const double x0 = ToSixtyFourths(rect.minX, units), y0 = ToSixtyFourths(rect.minY, units);
    const double x1 = ToSixtyFourths(rect.maxX, units), y1 = ToSixtyFourths(rect.maxY, units);
    Rect box = Rect::EmptyBox();
    // Two opposite corners are not enough under rotation: after a 45 degree turn those of a square
    // can share the same x, giving a box of no width.
    for (Point2<double> corner :
         {Point2<double>(x0, y0), Point2<double>(x1, y1), Point2<double>(x0, y1), Point2<double>(x1, y0)}) {
        m_inverse.Transform(corner);
        box.Combine(Point(RoundHalfAway(corner.x), RoundHalfAway(corner.y)));
    }
    return box;
}

RectFP ViewTransform::DisplayRectToMapFP(const RectFP& rect, DisplayUnits units) const noexcept {
    const double x0 = ToSixtyFourths(rect.minX, units), y0 = ToSixtyFourths(rect.minY, units);
    const double x1 = ToSixtyFourths(rect.maxX, units), y1 = ToSixtyFourths(rect.maxY, units);
    std::array<Point2<double>, 4> corners = {Point2<double>(x0, y0), Point2<double>(x1, y1), Point2<double>(x0, y1),
                                             Point2<double>(x1, y0)};
    for (Point2<double>& corner : corners)
        m_inverse.Transform(corner);
    return BoundsOfPoints(corners);
}

void ViewTransform::TransformContour(MWritableContour& contour) const {
    const size_t count = contour.PointCount();
    // Typed points are tried first, then plain ones. Without thinning every point is kept and
    // rounded; with it, survivors are truncated and the contour is shortened to them.
    if (OutlinePoint* typed = contour.OutlinePointData()) {
        if (m_thinningStep <= 1) {
            TransformRounded(m_forward, typed, count);
            return;
        }
        const size_t kept = Thin(m_forward, m_thinningStep, typed, count);
        if (kept < count)
            contour.ReduceSize(kept);
        return;
    }
    if (Point* plain = contour.PointData()) {
        if (m_thinningStep <= 1) {
            TransformRounded(m_forward, plain, count);
            return;
        }
        const size_t kept = Thin(m_forward, m_thinningStep, plain, count);
        if (kept < count)
            contour.ReduceSize(kept);
    }
}

ViewTransform ViewTransform::Combined(const ViewTransform& other, double t) const {
    ViewTransform result(*this);
    result.m_forward = m_forward.Interpolate(other.m_forward, t);
    // The copy still holds the values derived from the old forward map, so they are refreshed
    // here.
    result.Update();
    return result;
}

} // namespace ZandrivelCore
