/*
 * Checks the ready-made circles, ellipses, arcs, rectangles and bands that Contour builds from
 * lines and cubic curves. Small cases are compared point by point; larger ones are flattened and
 * measured by distance and area, which leaves room for rounding to whole units. Units differ
 * between the calls: Make functions and the arc calls take sizes in pixels and positions in 1/64
 * pixel, while SetCircle, SetEllipse and SetRoundedRectAlongLine take everything in stored units.
 */
#include "geometry/shapes/StandardShapes.h"

#include "geometry/shapes/ArcMode.h"
#include "geometry/shapes/Contour.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Flatten;
using Testing::ViewOf;

// Keeps only the ends of the curve pieces, so a test can fix the route of an arc without depending
// on how its control points are rounded.
std::vector<OutlinePoint> OnCurvePoints(const Contour& contour) {
    std::vector<OutlinePoint> out;
    for (const OutlinePoint& p : contour.Points())
        if (p.type == OutlinePoint::OnCurve)
            out.push_back(p);
    return out;
}

TEST(StandardShapesTest, CircleOfOnePixel) {
    const Contour circle = Contour::MakeCircle({0, 0}, 1);
    EXPECT_TRUE(circle.IsClosed());
    // One pixel is 64 units. Each quarter is a cubic with its controls about 0.5523 of the radius
    // along the tangents, 64 * 0.5523 = 35.3, stored as 35. The last point repeats the first.
    const std::vector<OutlinePoint> expected = {
        {0, -64, 0}, {-35, -64, 2}, {-64, -35, 2}, {-64, 0, 0},  {-64, 35, 2}, {-35, 64, 2}, {0, 64, 0},
        {35, 64, 2}, {64, 35, 2},   {64, 0, 0},    {64, -35, 2}, {35, -64, 2}, {0, -64, 0},
    };
    EXPECT_EQ(circle.Points(), expected);
}

TEST(StandardShapesTest, CirclesAndEllipsesLieOnTheirCurves) {
    struct Case {
        const char* name;
        Contour shape;
        double cx, cy, rx, ry, rotation; // drawing units
    } cases[] = {
        {"circle", Contour::MakeCircle({6400, -3200}, 10), 6400, -3200, 640, 640, 0},
        {"ellipse", Contour::MakeEllipse({640, 640}, 20, 5, 0), 640, 640, 1280, 320, 0},
        {"turned ellipse", Contour::MakeEllipse({640, 640}, 20, 5, 0.7), 640, 640, 1280, 320, 0.7},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A start point and four cubics of three points each: 1 + 4 * 3 = 13.
        ASSERT_EQ(c.shape.PointCount(), 13u);
        EXPECT_TRUE(c.shape.IsClosed());
        EXPECT_EQ(c.shape.Points().front(), c.shape.Points().back());
        for (const Point2<double>& p : Flatten(ViewOf(c.shape))) {
            const double x = p.x - c.cx, y = p.y - c.cy;
            // Turns the point back by the rotation into the ellipse's own axes, where a point on
            // the curve has hypot(u / rx, v / ry) equal to 1.
            const double u = x * std::cos(c.rotation) + y * std::sin(c.rotation);
            const double v = -x * std::sin(c.rotation) + y * std::cos(c.rotation);
            EXPECT_NEAR(std::hypot(u / c.rx, v / c.ry), 1.0, 0.004);
        }
        // The sign of the area depends on the drawing direction, which is not under test here, so
        // only its size is compared with pi * rx * ry.
        EXPECT_NEAR(std::fabs(Testing::SignedArea(Flatten(ViewOf(c.shape)))), std::numbers::pi * c.rx * c.ry,
                    std::numbers::pi * c.rx * c.ry * 0.002);
    }
}

// The same end angles, 0 and a quarter turn, are joined both ways. The shorter way is one cubic, 1
// + 3 = 4 points; the longer way goes through (0, -640) and (-640, 0) in three cubics, 1 + 3 * 3 =
// 10 points.
TEST(StandardShapesTest, ArcModesChooseTheWay) {
    Contour shorter;
    shorter.AppendEllipseArc({0, 0}, 10, 10, 0, 0, std::numbers::pi / 2, ShorterArc, true);
    EXPECT_EQ(OnCurvePoints(shorter), (std::vector<OutlinePoint>{{640, 0}, {0, 640}}));
    EXPECT_EQ(shorter.PointCount(), 4u);

    Contour longer;
    longer.AppendEllipseArc({0, 0}, 10, 10, 0, 0, std::numbers::pi / 2, LongerArc, true);
    EXPECT_EQ(OnCurvePoints(longer), (std::vector<OutlinePoint>{{640, 0}, {0, -640}, {-640, 0}, {0, 640}}));
    EXPECT_EQ(longer.PointCount(), 10u);
}

TEST(StandardShapesTest, SvgArcsEndOnTheirEndPoints) {
    struct Case {
        const char* name;
        Point start, end;
        double r;
        bool large, sweep;
        Point2<double> through; // a point on the arc, in 1/64 pixel
        // False where the radius is too small to reach the start. With radius 70 the arc lies 4480
        // units from the middle of the chord, while the start lies 6400 away.
        bool startsAtStart;
    } cases[] = {
        // "M0,0 A50,50 0 0 1 100,0" is the upper half on a y-down display.
        {"half circle clockwise on screen", {0, 0}, {6400, 0}, 50, false, true, {3200, -3200}, true},
        {"half circle anticlockwise", {0, 0}, {6400, 0}, 50, false, false, {3200, 3200}, true},
        // Drawn with its own radius about the chord's middle.
        {"radius too small by 30 pixels", {0, 0}, {12800, 0}, 70, false, true, {6400, -4480}, false},
        {"large three-quarter arc", {0, 0}, {6400, 6400}, 100, true, true, {12800, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Contour contour;
        contour.AppendSvgArc(c.start, c.r, c.r, 0, c.large, c.sweep, c.end, true);
        ASSERT_GE(contour.PointCount(), 4u);
        if (c.startsAtStart) {
            EXPECT_EQ(contour.Points().front(), OutlinePoint(c.start));
        }
        EXPECT_EQ(contour.Points().back(), OutlinePoint(c.end));
        // Starts above any real distance. The through point need not be among the flattened
        // points, so the nearest one may be up to 0.3 pixel, or 19.2 units, away.
        double nearest = 1e300;
        for (const Point2<double>& p : Flatten(ViewOf(contour)))
            nearest = std::min(nearest, std::hypot(p.x - c.through.x, p.y - c.through.y));
        EXPECT_LT(nearest, 64 * 0.3);
    }
}

TEST(StandardShapesTest, SvgArcCentreAndFailures) {
    // Quarter circle of radius 100 from (0, 0) to (100, 100): the small arc
    // with sweep set has its centre at (0, 100) on a y-down display.
    const SvgArcCenter arc = SvgArcToCenter({0, 0}, {100, 100}, 100, 100, 0, true);
    ASSERT_FALSE(arc.failed);
    EXPECT_NEAR(arc.centre.x, 0, 1e-9);
    EXPECT_NEAR(arc.centre.y, 100, 1e-9);
    // Seen from the centre (0, 100), the start (0, 0) lies straight up, which is minus a quarter
    // turn with y down, and the end (100, 100) lies along positive x.
    EXPECT_NEAR(arc.startAngle, -std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(arc.endAngle, 0, 1e-12);

    // Half the chord is 100 and the radius 60, a gap of 40, which is refused. The same chord with
    // radius 70, a gap of 30, is still drawn in the test above.
    EXPECT_TRUE(SvgArcToCenter({0, 0}, {200, 0}, 60, 60, 0, true).failed);
    Contour contour;
    // A refused arc and an arc whose ends coincide both leave the contour untouched, without even
    // the end point.
    contour.AppendSvgArc({0, 0}, 60, 60, 0, false, true, {12800, 0}, true);
    contour.AppendSvgArc({0, 0}, 60, 60, 0, false, true, {0, 0}, true);
    EXPECT_EQ(contour.PointCount(), 0u);
    // A zero radius turns the arc into a straight line, so only its end point is added.
    contour.AppendSvgArc({0, 0}, 0, 60, 0, false, true, {640, 0}, true);
    EXPECT_EQ(contour.Points(), (std::vector<OutlinePoint>{{640, 0}}));
}

TEST(StandardShapesTest, Rectangles) {
    // One corner radius of 0 is enough to give square corners. The far corner is 64 + 10 * 64 =
    // 704 and 128 + 5 * 64 = 448.
    const Contour plain = Contour::MakeRoundedRect({64, 128}, 10, 5, 0, 3);
    EXPECT_EQ(plain.Points(), (std::vector<OutlinePoint>{{64, 128}, {704, 128}, {704, 448}, {64, 448}}));
    EXPECT_TRUE(plain.IsClosed());
    // With no width the corners coincide in pairs, and each pair is stored once.
    const Contour thin = Contour::MakeRect({64, 128}, 0, 5);
    EXPECT_EQ(thin.Points(), (std::vector<OutlinePoint>{{64, 128}, {64, 448}}));

    const Contour rounded = Contour::MakeRoundedRect({0, 0}, 40, 20, 8, 4);
    EXPECT_TRUE(rounded.IsClosed());
    // Each corner is an on-curve point and one cubic, 4 points, so four corners make 16. The start
    // is on the left side, one vertical radius (4 * 64 = 256) below the top.
    EXPECT_EQ(rounded.PointCount(), 16u);
    EXPECT_EQ(rounded.Points().front(), OutlinePoint(0, 256));
    // Each corner loses its box of 512 by 256 less a quarter ellipse. Together that is (4 - pi) *
    // 512 * 256, about 112,500 square units.
    const double area = 2560.0 * 1280 - (4 - std::numbers::pi) * 512 * 256;
    EXPECT_NEAR(std::fabs(Testing::SignedArea(Flatten(ViewOf(rounded)))), area, area * 0.001);
}

TEST(StandardShapesTest, BandAlongALine) {
    Contour square;
    // The width of 200 is laid half to each side of the line. A radius of 0.5 still gives square
    // corners, and the first point is repeated at the end.
    square.SetRoundedRectAlongLine(0, 0, 1000, 0, 200, 0.5);
    EXPECT_EQ(square.Points(), (std::vector<OutlinePoint>{{0, -100}, {1000, -100}, {1000, 100}, {0, 100}, {0, -100}}));
    EXPECT_TRUE(square.IsClosed());

    Contour round;
    // The line (600, 800) has length 1000, so the expected area stays simple while the band runs
    // at a slant.
    round.SetRoundedRectAlongLine(0, 0, 600, 800, 200, 500);
    ASSERT_EQ(round.PointCount(), 17u);
    EXPECT_EQ(round.Points().front(), round.Points().back());
    // The radius is cut to the half width 100: both ends are half circles.
    const double area = 1000.0 * 200 - (4 - std::numbers::pi) * 100 * 100;
    EXPECT_NEAR(std::fabs(Testing::SignedArea(Flatten(ViewOf(round)))), area, area * 0.001);

    Contour degenerate;
    // A line without length has no direction to offset along. The points must still stay within 10
    // units of it, counted as |dx| + |dy|.
    degenerate.SetRoundedRectAlongLine(5, 5, 5, 5, 10, 3);
    EXPECT_TRUE(degenerate.IsClosed());
    for (const OutlinePoint& p : degenerate.Points())
        EXPECT_LE(std::abs(p.x - 5) + std::abs(p.y - 5), 10);
}

TEST(StandardShapesTest, EllipseByConstants) {
    Contour circle;
    circle.SetCircle(1000, 2000, 100);
    ASSERT_EQ(circle.PointCount(), 13u);
    EXPECT_TRUE(circle.IsClosed());
    EXPECT_EQ(circle.Points()[0], OutlinePoint(1000, 1900, 0));
    EXPECT_EQ(circle.Points()[1], OutlinePoint(945, 1900, 2));
    EXPECT_EQ(circle.Points()[3], OutlinePoint(900, 2000, 0));

    Contour turned;
    // The angle is in degrees here, not radians as in MakeEllipse, and it turns the other way: the
    // top point (0, -100) moves to the left at (-100, 0).
    turned.SetEllipse(0, 0, 200, 100, 90);
    EXPECT_EQ(turned.Points()[0], OutlinePoint(-100, 0, 0));
    EXPECT_EQ(turned.Points()[3], OutlinePoint(0, 200, 0));
}

TEST(StandardShapesTest, AppendsPixelPointsInSixtyFourths) {
    // Pixels are multiplied by 64, so 1.5 becomes 96 and -2.25 becomes -144. Values beyond 32 bits
    // stop at the limits instead of wrapping, and the type is passed through.
    const struct {
        double x, y;
        int32_t type;
        OutlinePoint expected;
    } cases[] = {
        {1.5, -2.25, OutlinePoint::OnCurve, {96, -144, OutlinePoint::OnCurve}},
        // Half a 1/64 pixel rounds away from zero on both sides.
        {0.5 / 64, -0.5 / 64, OutlinePoint::QuadraticControl, {1, -1, OutlinePoint::QuadraticControl}},
        {1e12, -1e12, OutlinePoint::CubicControl, {2147483647, -2147483647 - 1, OutlinePoint::CubicControl}},
    };
    Contour contour;
    for (const auto& c : cases)
        contour.AppendPoint(c.x, c.y, c.type);
    ASSERT_EQ(contour.Points().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(contour.Points()[i], cases[i].expected);
    }
}

} // namespace
} // namespace ZandrivelCore
