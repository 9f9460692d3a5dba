/*
 * Checks the view transform, which maps map units to sixty-fourths of a display pixel and derives
 * an inverse, a scale and a thinning step from that forward transform. Tests set a forward
 * transform, move the view by panning, rotating or scaling, and then follow points in both
 * directions. Display positions are given in whole pixels unless a call asks for sixty-fourths, so
 * factors of 64 run through the expected values. Contours are both thinned and rounded depending
 * on the step, which is why their results change with the scale.
 */
#include "geometry/transform/ViewTransform.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Contour.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

ViewTransform WithForward(const AffineTransform& forward) {
    ViewTransform view;
    view.SetForward(forward);
    return view;
}

// The result is in sixty-fourths of a pixel, so display pixel 100 shows up as 6400 in the tests
// below.
Point2<double> Forward(const ViewTransform& view, Point2<double> p) {
    view.Forward().Transform(p);
    return p;
}

// The scale is 32 a / 64 = a / 2, and the step follows its reciprocal as a whole number of at
// least 1. For a = 0.6 the scale is 0.3 and 1 / 0.3 = 3.33 gives 3; for a = 4 the reciprocal is
// 0.5 and the step is still 1.
TEST(ViewTransformTest, ScaleGivesTheThinningStep) {
    struct Case {
        double a; // 32 map units become 32 a sixty-fourths of a pixel
        double scale;
        int32_t step;
    } cases[] = {{4, 2, 1}, {0.5, 0.25, 4}, {0.6, 0.3, 3}, {1, 0.5, 2}, {2, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        // The offset of (7, 9) must have no influence on the scale or the step.
        const ViewTransform view = WithForward({c.a, 0, 0, c.a, 7, 9});
        EXPECT_DOUBLE_EQ(view.Scale(), c.scale);
        EXPECT_EQ(view.ThinningStep(), c.step);
    }
    const ViewTransform identity;
    EXPECT_EQ(identity.Forward(), AffineTransform());
    EXPECT_EQ(identity.Inverse(), AffineTransform());
    // The identity has a scale of 1 / 2, so even a default view thins with step 2.
    EXPECT_EQ(identity.ThinningStep(), 2);
}

TEST(ViewTransformTest, ThinningKeepsCurvesAndTheLastPoint) {
    // Scale 0.25 (step 4) with a forward transform that only scales by 0.5.
    const ViewTransform view = WithForward({0.5, 0, 0, 0.5, 0, 0});
    ASSERT_EQ(view.ThinningStep(), 4);

    OnCurveContour plain;
    plain.Points() = {{0, 0}, {1, 1}, {2, 2}, {10, 0}};
    view.TransformContour(plain);
    // (1, 1) and (2, 2) lie too close to the first point for step 4 and are dropped. (10, 0) stays
    // and is halved to (5, 0).
    EXPECT_EQ(plain.Points(), (std::vector<Point>{{0, 0}, {5, 0}}));

    Contour typed;
    typed.Points() = {{0, 0, 0}, {1, 0, 0}, {2, 0, 2}, {3, 0, 0}, {4, 0, 0}, {20, 0, 0}};
    view.TransformContour(typed);
    // The point marked 2 is kept although it is only 2 units from the start, and so is the point
    // right after it. That one is at 3 * 0.5 = 1.5, cut to 1, so two kept points share a position
    // and must not be merged. (4, 0) is dropped again.
    EXPECT_EQ(typed.Points(), (std::vector<OutlinePoint>{{0, 0, 0}, {1, 0, 2}, {1, 0, 0}, {10, 0, 0}}));
}

TEST(ViewTransformTest, StepOneRoundsAndLargerStepsTruncate) {
    struct Case {
        double scale;
        int32_t x;
        int32_t expected;
    } cases[] = {
        {2.7, 1, 3},
        {-2.7, 1, -3}, // step 1: half away from zero
        {0.27, 10, 2},
        {-0.27, 10, -2}, // step above 1: toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const ViewTransform view = WithForward({c.scale, 0, 0, std::fabs(c.scale), 0, 0});
        OnCurveContour contour;
        contour.Points() = {{c.x, 0}};
        view.TransformContour(contour);
        EXPECT_EQ(contour.Points()[0].x, c.expected);
    }
}

TEST(ViewTransformTest, RotationAboutADisplayPointKeepsItFixed) {
    ViewTransform view = WithForward({4, 0, 0, -4, 1000, 2000});
    const ViewTransform before = view;
    // A zero angle with factor 1 must not disturb the matrix even by rounding, hence the exact
    // comparison.
    view.RotateAndScaleAbout(0, 1, 100, 100);
    EXPECT_EQ(view.Forward(), before.Forward());

    // The map point under pixel (100, 100), remembered before turning: x = (6400 - 1000) / 4 =
    // 1350 and y = (6400 - 2000) / -4 = -1100. It must still map to 6400 in both axes after each
    // turn.
    const Point2<double> fixed = view.DisplayToMap({100, 100});
    view.RotateAndScaleAbout(std::numbers::pi / 2, 1, 100, 100);
    const Point2<double> shown = Forward(view, fixed);
    EXPECT_NEAR(shown.x, 6400, 1e-6);
    EXPECT_NEAR(shown.y, 6400, 1e-6);
    EXPECT_NEAR(view.Forward().RotationAngle(), std::numbers::pi / 2, 1e-12);

    const AffineTransform rotated = view.Forward();
    // Asking for the angle the view already has changes nothing, even about a different centre.
    view.SetRotationAbout(view.Forward().RotationAngle(), 50, 50);
    EXPECT_EQ(view.Forward(), rotated);
    // The angle is absolute, not added: the view goes from pi/2 to 0.25.
    view.SetRotationAbout(0.25, 100, 100);
    EXPECT_NEAR(view.Forward().RotationAngle(), 0.25, 1e-12);
    const Point2<double> still = Forward(view, fixed);
    EXPECT_NEAR(still.x, 6400, 1e-6);
    EXPECT_NEAR(still.y, 6400, 1e-6);
}

TEST(ViewTransformTest, PanTranslateFlipAndInverse) {
    ViewTransform view = WithForward({2, 0, 0, 2, 0, 0});
    view.FlipY();
    view.Pan(10, 20);
    view.Pan(5, 5, DisplayUnits::SixtyFourths);
    // Pan() takes pixels by default, so 10 * 64 + 5 = 645 and 20 * 64 + 5 = 1285. The flip came
    // first and therefore does not negate the later offsets.
    EXPECT_EQ(view.Forward(), AffineTransform(2, 0, 0, -2, 645, 1285));
    const Point2<double> map(123, -456);
    const Point2<double> before = Forward(view, map);
    view.TranslateMap(10, -3);
    // After the map origin moves by (10, -3), the same place has coordinates smaller by that
    // amount, (113, -453), and must show at the same display position.
    const Point2<double> after = Forward(view, {map.x - 10, map.y + 3});
    EXPECT_DOUBLE_EQ(after.x, before.x);
    EXPECT_DOUBLE_EQ(after.y, before.y);
    // The position is already in sixty-fourths; without the unit argument it would be taken as
    // pixels and scaled by 64 again.
    const Point2<double> back = view.DisplayToMap({after.x, after.y}, DisplayUnits::SixtyFourths);
    EXPECT_NEAR(back.x, map.x - 10, 1e-9);
    EXPECT_NEAR(back.y, map.y + 3, 1e-9);
}

TEST(ViewTransformTest, DisplayRectangleUnderRotationGrows) {
    ViewTransform view = WithForward({64, 0, 0, 64, 0, 0});
    EXPECT_EQ(view.DisplayRectToMap({0, 0, 10, 20}), Rect(0, 0, 10, 20));
    view.RotateAndScaleAbout(std::numbers::pi / 4, 1, 0, 0);
    const Rect box = view.DisplayRectToMap({0, 0, 10, 10});
    // One map unit is one pixel here. Turned back by 45 degrees, the corners (10, 0), (10, 10) and
    // (0, 10) land near (7.07, -7.07), (14.14, 0) and (7.07, 7.07), and their bounds round to this
    // box.
    EXPECT_EQ(box, Rect(0, -7, 14, 7));
    const RectFP exact = view.DisplayRectToMapFP({0, 0, 10, 10});
    EXPECT_NEAR(exact.maxX - exact.minX, 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(exact.maxY - exact.minY, 10 * std::sqrt(2.0), 1e-9);
}

TEST(ViewTransformTest, CombinedInterpolatesBetweenViews) {
    const ViewTransform from = WithForward({2, 0, 0, -2, 100, 100});
    ViewTransform to = from;
    to.Pan(50, 0);
    to.RotateAndScaleAbout(0.5, 2, 10, 10);
    // Both ends must be reproduced exactly, so that an animation starts and stops on the given
    // views without a jump.
    EXPECT_EQ(from.Combined(to, 0).Forward(), from.Forward());
    EXPECT_EQ(from.Combined(to, 1).Forward(), to.Forward());
    const ViewTransform middle = from.Combined(to, 0.5);
    EXPECT_GT(middle.Scale(), from.Scale());
    EXPECT_LT(middle.Scale(), to.Scale());
}

TEST(ViewTransformTest, SingularForwardThrowsAndKeepsItsOldDerivedValues) {
    ViewTransform view = WithForward({4, 0, 0, 4, 0, 0});
    try {
        view.SetForward({1, 1, 1, 1, 0, 0});
        FAIL() << "expected Result::NoInverse";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::NoInverse);
    }
    // After the throw the two transforms compare equal, so Inverse() no longer undoes the first
    // forward transform, whose inverse would scale by 0.25. The scale and step still belong to
    // that first transform: 4 / 2 = 2 and step 1.
    EXPECT_EQ(view.Forward(), view.Inverse());
    EXPECT_DOUBLE_EQ(view.Scale(), 2);
    EXPECT_EQ(view.ThinningStep(), 1);
}

} // namespace
} // namespace ZandrivelCore
