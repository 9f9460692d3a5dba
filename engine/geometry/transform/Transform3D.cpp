/*
 * Builds and applies 4x4 matrices for 3-D placement and perspective. Each operation writes its own
 * matrix row by row through Matrix and hands it to Concat, which multiplies it on the left.
 * TransformPoint adds the division by w that a perspective needs, and UnprojectToGround uses it
 * twice to follow a viewing ray.
 */
#include "geometry/transform/Transform3D.h"

#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"

#include <cmath>
#include <numbers>

namespace ZandrivelCore {

namespace {

Transform3D Matrix(const double (&values)[16]) noexcept {
    Transform3D t;
    for (int i = 0; i < 16; i++)
        t.m[i] = values[i];
    return t;
}

// The determinant of the 3x3 minor left after removing row r and column c.
double Minor(const double* m, int r, int c) noexcept {
    double v[9];
    int k = 0;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (i != r && j != c)
                v[k++] = m[4 * i + j];
    // The kept elements are in row-major order, so this expands the 3x3 determinant along its
    // first row.
    return v[0] * (v[4] * v[8] - v[5] * v[7]) - v[1] * (v[3] * v[8] - v[5] * v[6]) + v[2] * (v[3] * v[7] - v[4] * v[6]);
}

} // namespace

Transform3D::Transform3D(const AffineTransform& t) noexcept {
    // z gets the length of the first row as its scale: a = 3 and c = 4 give 5.
    const double s = std::sqrt(t.a * t.a + t.c * t.c);
    *this = Matrix({t.a, t.c, 0, t.tx, t.b, t.d, 0, t.ty, 0, 0, s, 0, 0, 0, 0, 1});
}

AffineTransform Transform3D::ToAffine() const noexcept { return AffineTransform(m[0], m[4], m[1], m[5], m[3], m[7]); }

void Transform3D::Concat(const Transform3D& other) noexcept {
    const Transform3D old = *this;
    // Sending each old column through the other matrix as a vector yields the product O M.
    for (int j = 0; j < 4; j++) {
        double x = old.m[j], y = old.m[4 + j], z = old.m[8 + j], w = old.m[12 + j];
        other.TransformVector(x, y, z, w);
        m[j] = x;
        m[4 + j] = y;
        m[8 + j] = z;
        m[12 + j] = w;
    }
}

void Transform3D::TransformVector(double& x, double& y, double& z, double& w) const noexcept {
    const double vx = x, vy = y, vz = z, vw = w;
    x = m[0] * vx + m[1] * vy + m[2] * vz + m[3] * vw;
    y = m[4] * vx + m[5] * vy + m[6] * vz + m[7] * vw;
    z = m[8] * vx + m[9] * vy + m[10] * vz + m[11] * vw;
    w = m[12] * vx + m[13] * vy + m[14] * vz + m[15] * vw;
}

void Transform3D::TransformPoint(Point3& point) const noexcept {
    double w = 1;
    TransformVector(point.x, point.y, point.z, w);
    // A w of 0 is a point at infinity, and dividing would give infinities or NaN.
    if (w != 0 && w != 1) {
        point.x /= w;
        point.y /= w;
        point.z /= w;
    }
}

void Transform3D::Translate(double x, double y, double z) noexcept {
    if (x == 0 && y == 0 && z == 0)
        return;
    Concat(Matrix({1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}));
}

void Transform3D::Scale(double x, double y, double z) noexcept {
    if (x == 0 || y == 0 || z == 0)
        return;
    Concat(Matrix({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}));
}

void Transform3D::RotateX(double angle) noexcept {
    const double c = std::cos(angle), s = std::sin(angle);
    Concat(Matrix({1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}));
}

void Transform3D::RotateY(double angle) noexcept {
    const double c = std::cos(angle), s = std::sin(angle);
    Concat(Matrix({c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}));
}

void Transform3D::RotateZ(double angle) noexcept {
    const double c = std::cos(angle), s = std::sin(angle);
    Concat(Matrix({c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

// The line is moved to y = 0, mirrored and moved back: with height 10, y = 3 goes to -7, 7 and
// then 17.
void Transform3D::FlipY(double height) noexcept {
    Translate(0, -height, 0);
    Scale(1, -1, 1);
    if (height != 0)
        Translate(0, height, 0);
}

uint32_t Transform3D::Perspective(double fov, double aspect, double nearDistance, double farDistance) noexcept {
    // Testing the negated condition also rejects NaN arguments, since each comparison with NaN is
    // false.
    if (!(fov > 0 && fov <= 180 && aspect > 0 && nearDistance > 0 && farDistance > 0 && nearDistance < farDistance))
        return Result::InvalidArgument;
    const double h = std::tan(fov / 2 * std::numbers::pi / 180);
    const double depth = farDistance - nearDistance;
    // The last row puts -z into w. With near 1 and far 3 the z row is -2 z - 3, so after the
    // division z = -1 gives -1 and z = -3 gives 3 / 3 = 1.
    Concat(Matrix({1 / (aspect * h), 0, 0, 0, 0, 1 / h, 0, 0, 0, 0, -(farDistance + nearDistance) / depth,
                   -2 * farDistance * nearDistance / depth, 0, 0, -1, 0}));
    return Result::Success;
}

void Transform3D::Invert() {
    double cofactor[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            cofactor[4 * i + j] = ((i + j) % 2 ? -1 : 1) * Minor(m, i, j);
    const double det = m[0] * cofactor[0] + m[1] * cofactor[1] + m[2] * cofactor[2] + m[3] * cofactor[3];
    // The matrix is written only after this test, so a throw leaves it as it was. The swapped
    // indices below transpose the cofactors.
    if (det == 0)
        throw Result(Result::NoInverse);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m[4 * i + j] = cofactor[4 * j + i] / det;
}

// The points at depth 0 and 1 fix the ray, which is followed to z = 0. For (2, 4, 4) and (3, 6, 2)
// diff is -2 and the result is (4, 8). When both have the same z, there is no single crossing and
// y is set to 0.
void Transform3D::UnprojectToGround(Point2<double>& point) const noexcept {
    Point3 a{point.x, point.y, 0};
    Point3 b{point.x, point.y, 1};
    TransformPoint(a);
    TransformPoint(b);
    const double diff = b.z - a.z;
    if (diff == 0) {
        point = {a.x, 0};
        return;
    }
    point = {a.x - (b.x - a.x) * a.z / diff, a.y - (b.y - a.y) * a.z / diff};
}

} // namespace ZandrivelCore
