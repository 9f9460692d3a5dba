/*
 * Combines, inverts, splits and applies 2-D affine maps held as six doubles. Rotating and scaling
 * go through Concat, so they act on the existing translation too. The point methods share
 * Transform and add the division by 64 and the rounding after it, in that order. Interpolate takes
 * the relative step between two maps with Invert and Concat, then applies a fraction of it.
 */
#include "geometry/transform/AffineTransform.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

// The six new values are complete in a temporary before the assignment, so o may be this same
// object.
void AffineTransform::Concat(const AffineTransform& o) noexcept {
    *this = AffineTransform(o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d, o.b * c + o.d * d,
                            o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty);
}

void AffineTransform::Prepend(const AffineTransform& o) noexcept {
    *this = AffineTransform(a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty);
}

void AffineTransform::Rotate(double angle) noexcept {
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    Concat(AffineTransform(cosine, sine, -sine, cosine, 0, 0));
}

void AffineTransform::Scale(double sx, double sy) noexcept {
    // A zero factor would make the matrix singular and a later Invert throw.
    if (sx == 0 || sy == 0)
        return;
    Concat(AffineTransform(sx, 0, 0, sy, 0, 0));
}

void AffineTransform::Translate(double dx, double dy) noexcept {
    tx += dx;
    ty += dy;
}

// The new translation is the old one negated and carried through the inverted linear part. With a
// = d = 2 and tx = 10, det is 4, a becomes 0.5 and tx becomes -20 / 4 = -5, which sends 10 back to
// 0.
void AffineTransform::Invert() {
    const double det = a * d - b * c;
    if (det == 0)
        throw Result(Result::NoInverse);
    *this = AffineTransform(d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det);
}

void AffineTransform::Transform(Point2<double>& point) const noexcept {
    const double x = point.x;
    point.x = a * x + c * point.y + tx;
    point.y = b * x + d * point.y + ty;
}

void AffineTransform::TransformRounded(ZandrivelCore::Point& point) const noexcept {
    Point2<double> p(point);
    Transform(p);
    point = {RoundHalfAway(p.x), RoundHalfAway(p.y)};
}

void AffineTransform::TransformRect(RectFP& rect) const noexcept {
    Point2<double> corners[] = {
        {rect.minX, rect.minY}, {rect.maxX, rect.minY}, {rect.maxX, rect.maxY}, {rect.minX, rect.maxY}};
    for (Point2<double>& corner : corners)
        Transform(corner);
    rect = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point2<double>& corner : corners) {
        rect.minX = std::min(rect.minX, corner.x);
        rect.minY = std::min(rect.minY, corner.y);
        rect.maxX = std::max(rect.maxX, corner.x);
        rect.maxY = std::max(rect.maxY, corner.y);
    }
}

void AffineTransform::TransformScaled(const Point2<double>& source, Point2<double>& target,
                                      ScaledResult result) const noexcept {
    target = source;
    Transform(target);
    if (result == ScaledResult::WholeUnits) {
        target.x /= 64;
        target.y /= 64;
    }
}

void AffineTransform::TransformScaledRounded(const ZandrivelCore::Point& source, ZandrivelCore::Point& target,
                                             ScaledResult result) const noexcept {
    Point2<double> p;
    TransformScaled(Point2<double>(source), p, result);
    target = {RoundHalfAway(p.x), RoundHalfAway(p.y)};
}

double AffineTransform::RotationAngle() const noexcept {
    const double length = std::sqrt(a * a + b * b);
    if (length == 0)
        return 0;
    // Rounding can push the ratio just past 1, where acos gives NaN. As acos covers only 0 to pi,
    // the sign of b picks the direction.
    const double angle = std::acos(std::clamp(a / length, -1.0, 1.0));
    return b < 0 ? -angle : angle;
}

void AffineTransform::SplitScale(double& sx, double& sy) {
    if (b == 0 && c == 0) {
        sx = std::fabs(a);
        sy = std::fabs(d);
        a = a >= 0 ? 1 : -1;
        d = d >= 0 ? 1 : -1;
        return;
    }
    // Turning the x axis onto the positive x direction makes b 0, leaving its length in a and the
    // signed y scale in d. For (0, 2, -3, 0) the turn is -pi/2, sx is 2, sy is 3 and (0, 1, -1, 0)
    // remains.
    const AffineTransform original = *this;
    if (b != 0 || a < 0)
        Rotate(std::atan2(-b, a));
    sx = a;
    sy = d;
    if (sx * sy == 0)
        throw Result(Result::NoInverse);
    *this =
        AffineTransform(original.a / sx, original.b / sx, original.c / sy, original.d / sy, original.tx, original.ty);
}

AffineTransform AffineTransform::Read(InputStream& stream) {
    AffineTransform t;
    for (double* value : {&t.a, &t.b, &t.c, &t.d, &t.tx, &t.ty})
        *value = stream.ReadDoubleBigEndian();
    return t;
}

void AffineTransform::Write(OutputStream& stream) const {
    for (double value : {a, b, c, d, tx, ty})
        stream.WriteDoubleBigEndian(value);
}

AffineTransform AffineTransform::Interpolate(const AffineTransform& target, double t) const {
    if (t <= 0)
        return *this;
    if (t >= 1)
        return target;
    AffineTransform step = *this;
    step.Invert();
    step.Concat(target);
    const double ex = std::sqrt(step.a * step.a + step.b * step.b);
    const double ey = std::sqrt(step.c * step.c + step.d * step.d);
    // A step that mirrors or flattens the plane is no rotation with positive scales, so the start
    // is returned.
    if (step.a * step.d - step.b * step.c <= 0 || ex == 0 || ey == 0)
        return *this;
    const double angle = std::atan2(step.b, step.a);
    // The reciprocal of the scale moves linearly, which keeps zooming even.
    const double fx = ex == 1 ? 1 : 1 / ((1 / ex - 1) * t + 1);
    const double fy = ey == 1 ? 1 : 1 / ((1 / ey - 1) * t + 1);
    AffineTransform partial;
    // g is the determinant of the equations for the point the step leaves in place; a pure
    // translation has none and g is 0. With a = d = 2 and tx = -10, g is 1 and px is 10, and
    // indeed 2 * 10 - 10 = 10.
    const double g = (1 - step.d) * (1 - step.a) - step.c * step.b;
    if (std::fabs(g) > 1e-12) {
        const double px = ((1 - step.d) * step.tx + step.c * step.ty) / g;
        const double py = (step.b * step.tx + (1 - step.a) * step.ty) / g;
        partial.Translate(-px, -py);
        partial.Rotate(angle * t);
        partial.Scale(fx, fy);
        partial.Translate(px, py);
    } else {
        partial.Translate(t * step.tx, t * step.ty);
    }
    AffineTransform result = *this;
    result.Concat(partial);
    return result;
}

} // namespace ZandrivelCore
