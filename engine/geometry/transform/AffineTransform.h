#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

namespace ZandrivelCore {

class InputStream;
class OutputStream;

// What TransformScaled gives: whole units (the transformed value divided by 64)
// or the 1/64 units the transform produces.
enum class ScaledResult {
    WholeUnits,
    SixtyFourths
};

// A 2-D affine map: (x, y) goes to (a x + c y + tx, b x + d y + ty).
// Concatenating o means "this, then o"; every rotate, scale or translate acts
// after what is there already.
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    constexpr AffineTransform() noexcept = default;
    constexpr AffineTransform(double pa, double pb, double pc, double pd, double ptx, double pty) noexcept
        : a(pa), b(pb), c(pc), d(pd), tx(ptx), ty(pty) {}

    // True when all six values are equal as doubles.
    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) noexcept = default;

    // True when the values are exactly 1, 0, 0, 1, 0, 0 (a NaN is never equal);
    // drawing treats such a transform as none.
    constexpr bool IsIdentity() const noexcept { return *this == AffineTransform(); }

    // Makes it the identity.
    void SetIdentity() noexcept { *this = AffineTransform(); }
    // This, then the other.
    void Concat(const AffineTransform& other) noexcept;
    // The other, then this.
    void Prepend(const AffineTransform& other) noexcept;
    // Then a rotation by the angle in radians (anticlockwise with y up).
    void Rotate(double angle) noexcept;
    // Then a scale; nothing happens when either factor is exactly 0.
    void Scale(double sx, double sy) noexcept;
    // Then a translation.
    void Translate(double dx, double dy) noexcept;
    // Inverts in place; throws Result::NoInverse, leaving it unchanged, when singular.
    void Invert();

    // Applies the map in place.
    void Transform(Point2<double>& point) const noexcept;
    // Applies the map in doubles and rounds half away from zero.
    void TransformRounded(ZandrivelCore::Point& point) const noexcept;
    // Replaces the rectangle by the bounding box of its transformed corners.
    void TransformRect(RectFP& rect) const noexcept;
    // Transforms a point in 1/64 units, giving whole units unless asked otherwise.
    void TransformScaled(const Point2<double>& source, Point2<double>& target,
                         ScaledResult result = ScaledResult::WholeUnits) const noexcept;
    // As TransformScaled, rounded half away from zero.
    void TransformScaledRounded(const ZandrivelCore::Point& source, ZandrivelCore::Point& target,
                                ScaledResult result = ScaledResult::WholeUnits) const noexcept;

    // The angle of the transformed x axis, -pi to pi.
    double RotationAngle() const noexcept;
    // Splits off the scale: afterwards, scaling by (sx, sy) and then applying this
    // equals the original. Throws Result::NoInverse when a scale factor is 0.
    void SplitScale(double& sx, double& sy);
    // The transform the fraction t of the way to the target, moving about the
    // step's fixed point; throws Result::NoInverse when this one is singular.
    AffineTransform Interpolate(const AffineTransform& target, double t) const;

    // -- Encoding --
    // Reads a, b, c, d, tx, ty as big-endian doubles (48 bytes); the stream's
    // Result when the data ends.
    static AffineTransform Read(InputStream& stream);
    // Writes a, b, c, d, tx, ty as big-endian doubles.
    void Write(OutputStream& stream) const;
};

} // namespace ZandrivelCore
