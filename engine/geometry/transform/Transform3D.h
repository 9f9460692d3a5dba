#pragma once

#include "geometry/shapes/Point.h"

#include <cstdint>

namespace ZandrivelCore {

struct AffineTransform;

// A 4x4 homogeneous matrix, row-major (element (i, j) is m[4 i + j]), acting on
// column vectors; the translation sits in m[3], m[7], m[11]. Concatenating o
// means "this, then o" (M becomes O M); every rotate, scale or translate acts
// after what is there already.
struct Transform3D {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr Transform3D() noexcept = default;
    // The affine map in x and y, with z scaled as much as x.
    explicit Transform3D(const AffineTransform& affine) noexcept;

    friend constexpr bool operator==(const Transform3D&, const Transform3D&) noexcept = default;

    // Makes it the identity.
    void SetIdentity() noexcept { *this = Transform3D(); }
    // The x-y part as an affine map.
    AffineTransform ToAffine() const noexcept;
    // This, then the other.
    void Concat(const Transform3D& other) noexcept;
    // The full homogeneous product, without division.
    void TransformVector(double& x, double& y, double& z, double& w) const noexcept;
    // Transforms (x, y, z, 1), dividing by w unless w is exactly 0 or 1.
    void TransformPoint(Point3& point) const noexcept;
    // Then a translation; nothing happens when all three are exactly 0.
    void Translate(double x, double y, double z) noexcept;
    // Then a scale; nothing happens when any factor is exactly 0.
    void Scale(double x, double y, double z) noexcept;
    // Then rotations about the axes, angles in radians.
    void RotateX(double angle) noexcept;
    void RotateY(double angle) noexcept;
    void RotateZ(double angle) noexcept;
    // Then a mirror about the line y = height.
    void FlipY(double height) noexcept;
    // Then the usual OpenGL perspective (vertical field of view in degrees,
    // camera looking along -z); returns Result::InvalidArgument and changes nothing
    // for arguments outside 0 < fov <= 180, aspect > 0, 0 < near < far; else
    // Result::Success.
    uint32_t Perspective(double fieldOfViewDegrees, double aspect, double nearDistance, double farDistance) noexcept;
    // Inverts in place; throws Result::NoInverse, leaving it unchanged, when singular.
    void Invert();
    // Maps a display point back along its viewing ray onto the plane z = 0; this
    // matrix is the inverse of a projection.
    void UnprojectToGround(Point2<double>& point) const noexcept;
};

} // namespace ZandrivelCore
