/*
 * Checks the 2D affine transform and the 4 by 4 3D transform against small cases whose results can
 * be worked out by hand. The tests fix the order convention first: an operation appended to a
 * transform acts after what it already holds. Later tests build on that to rebuild matrices from
 * their parts, undo them, blend them and project points. Results that pass through sines,
 * divisions or inverses are compared with a tolerance, while results that must come back
 * untouched, such as a transform after a refused operation, are compared exactly.
 */
#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/Transform3D.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

constexpr double pi = std::numbers::pi;

// The tolerance is absolute and applies to each of the six elements. It is needed because, for
// example, cos(pi / 2) in doubles is about 6e-17 and not 0, so a rotated matrix rarely equals its
// literal.
void ExpectNear(const AffineTransform& actual, const AffineTransform& expected) {
    const double tolerance = 1e-9;
    EXPECT_NEAR(actual.a, expected.a, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.c, expected.c, tolerance);
    EXPECT_NEAR(actual.d, expected.d, tolerance);
    EXPECT_NEAR(actual.tx, expected.tx, tolerance);
    EXPECT_NEAR(actual.ty, expected.ty, tolerance);
}

// Transform() overwrites its argument, so the point is taken by value and the changed copy
// returned. That lets calls be nested, as in Apply(second, Apply(first, p)).
Point2<double> Apply(const AffineTransform& t, Point2<double> p) {
    t.Transform(p);
    return p;
}

// Relies on Rotate() and Translate() acting after what t already holds: (x, y) first moves to the
// origin, stays there under the rotation, and is then moved back, so it is the fixed point of the
// result.
AffineTransform RotationAbout(double angle, double x, double y) {
    AffineTransform t(1, 0, 0, 1, -x, -y);
    t.Rotate(angle);
    t.Translate(x, y);
    return t;
}

TEST(AffineTransform, ConcatIsThisThenOther) {
    const AffineTransform shift(1, 0, 0, 1, 10, 0);
    AffineTransform rotate;
    rotate.Rotate(pi / 2);

    // Shift first, then rotate: (0, 0) goes to (10, 0), and the quarter turn carries that to (0,
    // 10).
    AffineTransform concat = shift;
    concat.Concat(rotate);
    const Point2<double> p = Apply(concat, {0, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 10, 1e-12);

    // Prepend puts the rotation first. It leaves (0, 0) in place and the shift then gives (10, 0),
    // so the two orders cannot be confused.
    AffineTransform prepend = shift;
    prepend.Prepend(rotate);
    const Point2<double> q = Apply(prepend, {0, 0});
    EXPECT_NEAR(q.x, 10, 1e-12);
    EXPECT_NEAR(q.y, 0, 1e-12);

    // Both orders against applying one after the other, on a general pair.
    const AffineTransform first(1.5, 0.25, -0.5, 2, 3, -7), second(0.3, -1.2, 0.8, 0.4, -2, 5);
    AffineTransform both = first;
    both.Concat(second);
    AffineTransform reversed = second;
    reversed.Prepend(first);
    ExpectNear(both, reversed);
    const Point2<double> direct = Apply(both, {4, -9});
    const Point2<double> stepwise = Apply(second, Apply(first, {4, -9}));
    EXPECT_NEAR(direct.x, stepwise.x, 1e-12);
    EXPECT_NEAR(direct.y, stepwise.y, 1e-12);
}

// There is no tolerance: negative zero passes because it compares equal to zero, while an offset
// of 1e-300 already fails. NaN compares unequal to everything, so a transform holding one is not
// the identity.
TEST(AffineTransform, IsIdentityComparesExactly) {
    EXPECT_TRUE(AffineTransform().IsIdentity());
    EXPECT_TRUE(AffineTransform(1, 0, 0, 1, 0, -0.0).IsIdentity());
    EXPECT_FALSE(AffineTransform(1, 0, 0, 1, 1e-300, 0).IsIdentity());
    EXPECT_FALSE(AffineTransform(1, 0, 0, 1, 0, std::nan("")).IsIdentity());
}

TEST(AffineTransform, ZeroScaleIsIgnoredAndRoundingIsHalfAway) {
    AffineTransform t(2, 0, 0, 3, 1, 1);
    // One zero factor drops the whole call: the y factor of 2 is not applied either, and d stays
    // 3.
    t.Scale(0, 2);
    EXPECT_EQ(t, AffineTransform(2, 0, 0, 3, 1, 1));

    // The offsets put each result exactly on a half: (2, -2) becomes (2.5, -2.5) and rounds to (3,
    // -3), and (-3, 3) becomes (-2.5, 2.5) and rounds to (-3, 3). Rounding halves upward would
    // give -2 in both negative places.
    const AffineTransform half(1, 0, 0, 1, 0.5, -0.5);
    struct Case {
        ZandrivelCore::Point in, out;
    } cases[] = {{{2, -2}, {3, -3}}, {{-3, 3}, {-3, 3}}, {{0, 0}, {1, -1}}};
    for (const Case& c : cases) {
        ZandrivelCore::Point p = c.in;
        half.TransformRounded(p);
        EXPECT_EQ(p, c.out);
    }
    ZandrivelCore::Point scaled;
    // By default the result is divided by 64 before rounding: 64 + 32 = 96 gives 1.5, and 64 - 32
    // = 32 gives 0.5.
    AffineTransform(1, 0, 0, 1, 32, -32).TransformScaledRounded({64, 64}, scaled);
    EXPECT_EQ(scaled, ZandrivelCore::Point(2, 1)); // 1.5 and 0.5 round away
    // With SixtyFourths the division is left out, so the identity returns 64 and not 1.
    AffineTransform().TransformScaledRounded({64, 64}, scaled, ScaledResult::SixtyFourths);
    EXPECT_EQ(scaled, ZandrivelCore::Point(64, 64));
}

TEST(AffineTransform, InvertRoundTripsAndFailsOnSingular) {
    AffineTransform t(1.5, 0.25, -0.5, 2, 3, -7);
    t.Invert();
    // Despite its name this starts as the original matrix; it becomes the identity once the
    // inverse is appended.
    AffineTransform identity(1.5, 0.25, -0.5, 2, 3, -7);
    identity.Concat(t);
    ExpectNear(identity, AffineTransform());

    // The determinant is 2 * 0 - 0 * 0 = 0, so there is no inverse. The failure must be thrown
    // before anything is written, since the matrix is compared exactly afterwards.
    AffineTransform singular(2, 0, 0, 0, 1, 1);
    try {
        singular.Invert();
        FAIL() << "no exception";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::NoInverse);
    }
    EXPECT_EQ(singular, AffineTransform(2, 0, 0, 0, 1, 1));
}

TEST(AffineTransform, RotationAngleAndRect) {
    EXPECT_EQ(AffineTransform().RotationAngle(), 0);
    AffineTransform t;
    t.Rotate(-pi / 2);
    EXPECT_NEAR(t.RotationAngle(), -pi / 2, 1e-12);
    // Rotations add up: -pi/2 + 3pi/4 = pi/4. The negative angle before it shows that the result
    // is signed and not wrapped into 0 to 2 pi.
    t.Rotate(pi / 4 + pi / 2);
    EXPECT_NEAR(t.RotationAngle(), pi / 4, 1e-12);

    RectFP rect(0, 0, 10, 20);
    AffineTransform rotate;
    rotate.Rotate(pi / 2);
    // A quarter turn takes (x, y) to (-y, x), so x now spans -20 to 0 and y spans 0 to 10. The
    // rectangle is rebuilt as the bounds of the turned corners, which keeps each minimum below its
    // maximum.
    rotate.TransformRect(rect);
    EXPECT_NEAR(rect.minX, -20, 1e-12);
    EXPECT_NEAR(rect.minY, 0, 1e-12);
    EXPECT_NEAR(rect.maxX, 0, 1e-12);
    EXPECT_NEAR(rect.maxY, 10, 1e-12);
}

// SplitScale() takes out a scale that acts before the rest, so a and b are divided by sx, c and d
// by sy, and the offset is left alone. An axis-aligned mirror keeps its sign in the rest, while a
// mirror combined with a rotation puts it into sy: {0, 2, 2, 0} gives 2 and -2 with a plain
// quarter turn left over.
TEST(AffineTransform, SplitScale) {
    struct Case {
        const char* name;
        AffineTransform start;
        double sx, sy;
        AffineTransform rest;
    } cases[] = {
        {"rotation scaled by 2", {0, 2, -2, 0, 5, 5}, 2, 2, {0, 1, -1, 0, 5, 5}},
        {"axis-aligned mirror", {-3, 0, 0, 4, 1, 2}, 3, 4, {-1, 0, 0, 1, 1, 2}},
        {"shear without rotation", {2, 0, 1, 4, 0, 0}, 2, 4, {1, 0, 0.25, 1, 0, 0}},
        {"mirror with rotation", {0, 2, 2, 0, 0, 0}, 2, -2, {0, 1, -1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AffineTransform t = c.start;
        double sx = 0, sy = 0;
        t.SplitScale(sx, sy);
        EXPECT_NEAR(sx, c.sx, 1e-12);
        EXPECT_NEAR(sy, c.sy, 1e-12);
        ExpectNear(t, c.rest);
        // Scaling first and then applying the rest must give the start again, which ties the
        // expected factors to the expected remainder.
        AffineTransform rebuilt(sx, 0, 0, sy, 0, 0);
        rebuilt.Concat(t);
        ExpectNear(rebuilt, c.start);
    }
    // No rotation is needed here, so the zero x scale is seen exactly.
    AffineTransform flat(0, 0, 1, 1, 0, 0);
    double sx = 0, sy = 0;
    EXPECT_THROW(flat.SplitScale(sx, sy), Result);
}

TEST(AffineTransform, Interpolate) {
    const AffineTransform identity;
    ExpectNear(identity.Interpolate(AffineTransform(1, 0, 0, 1, 10, 0), 0.5), AffineTransform(1, 0, 0, 1, 5, 0));
    // The centre has to stay fixed on the way. The full turn has offset (200, 0), and halving that
    // would give (100, 0), but a turn of pi/4 about (100, 100) needs about (100, -41.4).
    ExpectNear(identity.Interpolate(RotationAbout(pi / 2, 100, 100), 0.5), RotationAbout(pi / 4, 100, 100));
    const AffineTransform mirrored(-1, 0, 0, 1, 0, 0);
    // A mirrored and an unmirrored transform are not blended: half way still gives the start, and
    // the end appears at 1. The comparisons are exact because one of the inputs is returned as it
    // is.
    EXPECT_EQ(identity.Interpolate(mirrored, 0.5), identity);
    EXPECT_EQ(identity.Interpolate(mirrored, 1), mirrored);
    EXPECT_EQ(mirrored.Interpolate(identity, -1), mirrored);
    // Zooming by 4 about the origin: the reciprocal scale moves linearly, so
    // half way the scale is 1 / (0.5 * (1/4 - 1) + 1) = 1.6.
    ExpectNear(identity.Interpolate(AffineTransform(4, 0, 0, 4, 0, 0), 0.5), AffineTransform(1.6, 0, 0, 1.6, 0, 0));
    // A start that collapses the plane to a point cannot be interpolated from, and this is
    // reported by throwing.
    EXPECT_THROW(AffineTransform(0, 0, 0, 0, 0, 0).Interpolate(identity, 0.5), Result);
}

void ExpectNear(const Transform3D& actual, const Transform3D& expected, double tolerance = 1e-9) {
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

TEST(Transform3D, AffineRoundTripAndConcatOrder) {
    const AffineTransform affine(1.5, 0.25, -0.5, 2, 3, -7);
    const Transform3D t(affine);
    EXPECT_EQ(t.ToAffine(), affine);
    // The z scale is derived from a and c so that depth grows along with the plane: sqrt(2.25 +
    // 0.25) is about 1.58.
    EXPECT_DOUBLE_EQ(t.m[10], std::sqrt(1.5 * 1.5 + 0.5 * 0.5));

    // Same order rule as in 2D: the origin is shifted to (10, 0, 0) and then turned to (0, 10, 0).
    Transform3D m;
    m.Translate(10, 0, 0);
    m.RotateZ(pi / 2);
    Point3 p{0, 0, 0};
    m.TransformPoint(p);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 10, 1e-12);

    Transform3D unchanged;
    // As in 2D, a zero factor makes the whole scale a no-op, so the matrix stays invertible.
    unchanged.Scale(1, 0, 1);
    unchanged.Translate(0, 0, 0);
    EXPECT_EQ(unchanged, Transform3D());

    Transform3D flip;
    flip.FlipY(0);
    Point3 q{1, 2, 3};
    flip.TransformPoint(q);
    // The extra parentheses keep the preprocessor from splitting the braced value at its commas
    // into several macro arguments.
    EXPECT_EQ(q, (Point3{1, -2, 3}));
}

TEST(Transform3D, RotationsFollowTheRightHandRule) {
    struct Case {
        const char* name;
        // A pointer to member lets one loop run all three rotations, each on a fresh identity so
        // that no turn affects the next.
        void (Transform3D::*rotate)(double);
        Point3 in, out;
    } cases[] = {
        {"x turns y to z", &Transform3D::RotateX, {0, 1, 0}, {0, 0, 1}},
        {"y turns z to x", &Transform3D::RotateY, {0, 0, 1}, {1, 0, 0}},
        {"z turns x to y", &Transform3D::RotateZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform3D t;
        (t.*c.rotate)(pi / 2);
        Point3 p = c.in;
        t.TransformPoint(p);
        EXPECT_NEAR(p.x, c.out.x, 1e-12);
        EXPECT_NEAR(p.y, c.out.y, 1e-12);
        EXPECT_NEAR(p.z, c.out.z, 1e-12);
    }
}

// Perspective() reports bad arguments through its return value and does not throw. A field of view
// of 180 is still accepted while 0 and 181 are not; a zero aspect, a zero near distance and equal
// near and far distances are refused.
TEST(Transform3D, PerspectiveArguments) {
    struct Case {
        double fov, aspect, nearDistance, farDistance;
        uint32_t result;
    } cases[] = {
        {0, 1, 1, 10, Result::InvalidArgument},   {45, 1, 10, 10, Result::InvalidArgument},
        {181, 1, 1, 10, Result::InvalidArgument}, {45, 0, 1, 10, Result::InvalidArgument},
        {45, 1, 0, 10, Result::InvalidArgument},  {180, 1, 1, 10, Result::Success},
        {90, 2, 1, 10, Result::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fov);
        Transform3D t;
        EXPECT_EQ(t.Perspective(c.fov, c.aspect, c.nearDistance, c.farDistance), c.result);
        // A refused call must leave the matrix as it was.
        if (c.result != Result::Success) {
            EXPECT_EQ(t, Transform3D());
        }
    }
    // The near and far planes land on depths -1 and 1.
    Transform3D t;
    ASSERT_EQ(t.Perspective(90, 2, 1, 10), Result::Success);
    // With 90 degrees the half height at distance 1 is tan(45 degrees) = 1, and the aspect of 2
    // makes the half width 2. So (2, 1, -1) is a corner of the near plane and lands on (1, 1, -1).
    // The viewer looks along negative z.
    Point3 nearPoint{2, 1, -1}, farPoint{0, 0, -10};
    t.TransformPoint(nearPoint);
    t.TransformPoint(farPoint);
    EXPECT_NEAR(nearPoint.x, 1, 1e-12);
    EXPECT_NEAR(nearPoint.y, 1, 1e-12);
    EXPECT_NEAR(nearPoint.z, -1, 1e-12);
    EXPECT_NEAR(farPoint.z, 1, 1e-12);
}

TEST(Transform3D, DivisionOnlyForProperW) {
    Transform3D t;
    // The rest of the w row is zero in an identity, so w' equals this element for every point. At
    // 0 the division is skipped and the point comes back unchanged; at 2 each coordinate is
    // halved.
    t.m[15] = 0; // w' = 0
    Point3 p{1, 2, 3};
    t.TransformPoint(p);
    EXPECT_EQ(p, (Point3{1, 2, 3}));
    t.m[15] = 2;
    t.TransformPoint(p);
    EXPECT_EQ(p, (Point3{0.5, 1, 1.5}));
}

TEST(Transform3D, InvertAndUnprojectToGround) {
    Transform3D view;
    view.RotateZ(0.3);
    view.RotateX(-0.6);
    // Moves the ground about 30 units in front of the viewer. The points below lie within 8 units
    // of the origin, so even tilted they stay between the near and far distances of 1 and 100.
    view.Translate(1, -2, -30);
    ASSERT_EQ(view.Perspective(45, 1.5, 1, 100), Result::Success);

    Transform3D inverse = view;
    inverse.Invert();
    Transform3D product = view;
    product.Concat(inverse);
    ExpectNear(product, Transform3D());

    const Point3 grounds[] = {{3, 4, 0}, {-7, 2.5, 0}, {0, 0, 0}};
    for (const Point3& ground : grounds) {
        Point3 display = ground;
        view.TransformPoint(display);
        // The depth is dropped on purpose. UnprojectToGround() has to recover the point from x and
        // y alone, which works because the ground is known to be z = 0.
        Point2<double> back{display.x, display.y};
        inverse.UnprojectToGround(back);
        EXPECT_NEAR(back.x, ground.x, 1e-9);
        EXPECT_NEAR(back.y, ground.y, 1e-9);
    }

    Transform3D singular;
    // Flattening z makes the determinant zero. Invert() must throw and leave the matrix as it was.
    singular.m[10] = 0;
    EXPECT_THROW(singular.Invert(), Result);
    Transform3D expected;
    expected.m[10] = 0;
    EXPECT_EQ(singular, expected);
}

} // namespace
} // namespace ZandrivelCore
