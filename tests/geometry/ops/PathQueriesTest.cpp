/*
 * Checks the read-only questions a path can answer: counts, boxes, area, containment, distances,
 * lengths and sizes in metres. Four shared squares, two large and two small in both directions,
 * serve most tests, so changing their points or order shifts many expected values. Several queries
 * are asked both of single contours and of outlines, where empty contours, several contours and
 * the choice of the nearest one come into play. The metric test takes its reference values from
 * the geodesic functions instead of fixed numbers.
 */
#include "geometry/ops/PathQueries.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Outline.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::MakeContour;

// Copies each contour as it is, empty ones included, which the tests for empty contours rely on.
Outline MakeOutline(std::initializer_list<Contour> contours) {
    Outline outline;
    for (const Contour& contour : contours)
        outline.Contours().push_back(contour);
    return outline;
}

// Anticlockwise with y up, which makes the signed area positive. The closing edge from (0, 10)
// back to (0, 0) is implied, not stored, and queries differ in whether they count it.
const Contour Square = MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
const Contour SquareClockwise = MakeContour({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true);
const Contour Inner = MakeContour({{3, 3}, {3, 7}, {7, 7}, {7, 3}}, true);
const Contour InnerAnticlockwise = MakeContour({{3, 3}, {7, 3}, {7, 7}, {3, 7}}, true);

TEST(PathQueries, CountsAndEnds) {
    const Outline none;
    const Outline empty = MakeOutline({Contour()});
    // Holds 4 + 0 + 3 + 0 = 7 points. The empty contour at the end makes sure that the search for
    // the last point goes back to (9, 9).
    const Outline mixed = MakeOutline({Square, Contour(), MakeContour({{1, 2}, {5, 5, 1}, {9, 9}}, false), Contour()});
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(mixed.IsEmpty());
    EXPECT_EQ(mixed.PointCount(), 7u);
    EXPECT_TRUE(mixed.HasCurves());
    EXPECT_FALSE(Square.HasCurves());
    OutlinePoint last;
    EXPECT_TRUE(mixed.LastPoint(last));
    EXPECT_EQ(last, OutlinePoint(9, 9));
    EXPECT_FALSE(empty.LastPoint(last));
    // A failed call does not leave the old value: the point is reset to the origin.
    EXPECT_EQ(last, OutlinePoint(0, 0));
}

TEST(PathQueries, BoundingBoxAndRectangles) {
    // No contours at all gives a zero rectangle, while a contour without points gives the empty
    // box. Callers that merge boxes must tell the two apart, since the first would add the origin.
    EXPECT_EQ(Outline().BoundingBox(), Rect(0, 0, 0, 0));
    EXPECT_EQ(MakeOutline({Contour()}).BoundingBox(), Rect::EmptyBox());
    // A control point counts towards the box even if no curve reaches it: (-5, 20) stretches the
    // box of the small square, 3 to 7, to the left and up.
    EXPECT_EQ(MakeOutline({Inner, MakeContour({{-5, 20, 2}}, false)}).BoundingBox(), Rect(-5, 3, 7, 20));

    const struct {
        const char* name;
        Outline shape;
        bool rectangle;
    } cases[] = {
        {"closed four points", MakeOutline({Square}), true},
        {"first point repeated", MakeOutline({MakeContour({{0, 0}, {0, 5}, {8, 5}, {8, 0}, {0, 0}}, true)}), true},
        {"open", MakeOutline({MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false)}), false},
        {"two contours", MakeOutline({Square, Inner}), false},
        {"not axis-aligned", MakeOutline({MakeContour({{0, 0}, {10, 1}, {10, 10}, {0, 10}}, true)}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shape.IsRectangle(), c.rectangle);
    }
    Rect rect;
    // The rectangle may start at any corner and run either way; the result still has its minimum
    // first.
    EXPECT_TRUE(MakeOutline({MakeContour({{8, 5}, {8, 0}, {0, 0}, {0, 5}}, true)}).IsRectangle(&rect));
    EXPECT_EQ(rect, Rect(0, 0, 8, 5));
}

TEST(PathQueries, SignedAreaAndContainment) {
    EXPECT_DOUBLE_EQ(Square.SignedArea(), 100);
    EXPECT_DOUBLE_EQ(SquareClockwise.SignedArea(), -100);
    // The small square runs clockwise and counts as -16, so the sum is 100 - 16.
    EXPECT_DOUBLE_EQ(MakeOutline({Square, Inner}).SignedArea(), 84);
    EXPECT_DOUBLE_EQ(MakeContour({{0, 0}, {10, 0}}, false).SignedArea(), 0);
    // Far from the origin the area stays exact.
    const Contour far =
        MakeContour({{2000000000, 2000000000}, {2000000003, 2000000000}, {2000000003, 2000000002}}, false);
    // A triangle with legs 3 and 2. Products of such coordinates are near 4e18, beyond the 2^53 up
    // to which a double holds every integer, so multiplying them directly would lose the small
    // difference.
    EXPECT_DOUBLE_EQ(far.SignedArea(), 3);

    // All four pairings of directions must agree: a point inside both squares is in a hole
    // whichever way either runs.
    for (const auto& outer : {Square, SquareClockwise}) {
        for (const auto& inner : {Inner, InnerAnticlockwise}) {
            const Outline nested = MakeOutline({outer, inner});
            EXPECT_TRUE(nested.Contains(1, 5));
            EXPECT_TRUE(nested.Contains(8.5, 9));
            EXPECT_FALSE(nested.Contains(5, 5));
            EXPECT_FALSE(nested.Contains(12, 5));
        }
    }
    // Two points enclose nothing, even for a point lying on the line between them.
    EXPECT_FALSE(MakeContour({{0, 0}, {10, 10}}, true).Contains(5, 5));
    EXPECT_FALSE(Outline().Contains(0, 0));
    // Contours joined only through the first point still count on their own.
    const Outline apart = MakeOutline({Square, MakeContour({{20, 0}, {30, 0}, {30, 10}, {20, 10}}, true)});
    EXPECT_TRUE(apart.Contains(25, 5));
    EXPECT_FALSE(apart.Contains(15, 5));
}

TEST(PathQueries, ExtendsOutsideAndIntersects) {
    const Rect clip(0, 0, 100, 100);
    // The answer goes by the points, not the drawn curve: the control point at x = 150 is outside,
    // though the quadratic itself only reaches 0.25 * 10 + 0.5 * 150 + 0.25 * 10 = 80.
    const Contour curveOut = MakeContour({{10, 10}, {150, 50, 1}, {10, 90}}, false);
    const Contour lineOut = MakeContour({{10, 10}, {150, 50}}, false);
    OnCurveContour plainOut;
    plainOut.AppendPoint(OutlinePoint(10, 10));
    plainOut.AppendPoint(OutlinePoint(150, 50));
    // The paths are held by reference. A temporary written directly in the braces lives as long as
    // the table; one returned through a helper taking a reference would not. Expected is 0 for
    // inside, 1 for leaving with straight lines and 2 with curves.
    const struct {
        const char* name;
        const MPath& path;
        Rect clip;
        int expected;
    } cases[] = {
        {"curve leaving", curveOut, clip, 2},
        {"straight line leaving", lineOut, clip, 1},
        {"plain points leaving", plainOut, clip, 1},
        {"inside", Square, clip, 0},
        {"unbounded clip", curveOut, Rect::Unbounded(), 0},
        {"on the edge counts as inside", MakeContour({{0, 0}, {100, 100}}, false), clip, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.path.ExtendsOutside(c.clip), c.expected);
        EXPECT_EQ(c.path.ExtendsOutsideRect(c.clip), c.expected != 0);
    }
    EXPECT_TRUE(MakeOutline({Inner, Square}).IntersectsRect(Rect(9, 9, 20, 20)));
    EXPECT_FALSE(MakeOutline({Inner}).IntersectsRect(Rect(9, 9, 20, 20)));
}

TEST(PathQueries, DistanceFromPoint) {
    MPath::NearestPoint nearest;
    const MPath& square = Square;
    // A closed contour counts as an area by default, so a point inside is at distance 0 and is its
    // own nearest point.
    EXPECT_EQ(square.DistanceFromPoint({4, 5}, &nearest), 0);
    EXPECT_EQ(nearest.point, Point2<double>(4, 5));
    // Taken as a line, only the boundary counts. The nearest place, (0, 5), lies on the implied
    // closing edge.
    EXPECT_DOUBLE_EQ(square.DistanceFromPoint({4, 5}, &nearest, ClosedContourAs::Line), 4);
    EXPECT_EQ(nearest.point, Point2<double>(0, 5));
    const Outline two = MakeOutline({MakeContour({{100, 0}, {100, 50}}, false), Square});
    EXPECT_DOUBLE_EQ(two.DistanceFromPoint({15, 2}, &nearest), 5);
    EXPECT_EQ(nearest.contour, 1u);
    EXPECT_EQ(nearest.segment, 1);
    // The position is the segment index plus the fraction along it: 2 of 10 units up segment 1
    // gives 1.2.
    EXPECT_DOUBLE_EQ(nearest.position, 1.2);
    EXPECT_EQ(nearest.point, Point2<double>(10, 2));
    // With nothing to measure to, the distance is the largest double, so any real distance
    // compares smaller.
    EXPECT_EQ(Outline().DistanceFromPoint({0, 0}), std::numeric_limits<double>::max());
}

TEST(PathQueries, DistanceToPath) {
    const Outline outer = MakeOutline({Square});
    const Outline inner = MakeOutline({Inner});
    const Outline far = MakeOutline({MakeContour({{20, 0}, {30, 0}}, false), MakeContour({{40, 0}, {50, 0}}, false)});
    const Outline crossing =
        MakeOutline({MakeContour({{5, -5}, {5, 5}}, false), MakeContour({{40, 0}, {50, 0}}, false)});
    // Both contours lie in the large square. The other path also has a lone point far away, which
    // must not spoil the answer that this path is inside.
    const Outline bothInside = MakeOutline({Inner, MakeContour({{4, 4}, {5, 5}}, false)});
    const struct {
        const char* name;
        const MPath& a;
        const MPath& b;
        ContourRelation relation;
        double distance;
    } cases[] = {
        {"outer with inner", outer, inner, ContourRelation::OtherInsideThis, 0},
        {"inner with outer", inner, outer, ContourRelation::ThisInsideOther, 0},
        {"apart, several contours", outer, far, ContourRelation::Apart, 10},
        {"meeting", crossing, outer, ContourRelation::TouchingOrCrossing, 0},
        {"several contours all inside", bothInside, MakeOutline({Square, MakeContour({{90, 90}}, false)}),
         ContourRelation::ThisInsideOther, 0},
        {"nothing", Outline(), outer, ContourRelation::Apart, std::numeric_limits<double>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so a call that fails to write the distance is caught.
        double distance = -1;
        EXPECT_EQ(c.a.DistanceToPath(c.b, &distance), c.relation);
        EXPECT_DOUBLE_EQ(distance, c.distance);
    }
    ContourRelation relation = ContourRelation::Apart;
    Point2<double> here, there;
    EXPECT_DOUBLE_EQ(PathDistance(outer, far, &here, &there, &relation), 10);
    EXPECT_EQ(here, Point2<double>(10, 0));
    EXPECT_EQ(there, Point2<double>(20, 0));
}

TEST(PathQueries, LengthAndPointAtDistance) {
    // The distance 15 runs 10 along the bottom and 5 up the right side. Negative distances give
    // the first point, and those past the end the last one.
    const struct {
        double distance;
        Point2<double> point;
    } cases[] = {{15, {10, 5}}, {100, {0, 10}}, {-3, {0, 0}}, {0, {0, 0}}, {30, {0, 10}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(Square.PointAtDistance(c.distance), c.point);
    }
    // Three stored edges of 10; the implied closing edge is not counted, although the contour is
    // closed.
    EXPECT_DOUBLE_EQ(Square.Length(), 30);
    Point2<double> point;
    // The returned length is 20, not the full 30: it covers the segments up to and including the
    // one that holds the point.
    EXPECT_DOUBLE_EQ(Square.LengthAndPointAtDistance(15, &point), 20);
    // Contours are not joined; a distance beyond the end gives the last point
    // of the last contour that has points.
    const Outline two =
        MakeOutline({MakeContour({{0, 0}, {3, 4}}, false), MakeContour({{100, 0}, {100, 10}}, false), Contour()});
    EXPECT_DOUBLE_EQ(two.Length(), 15);
    // The first contour uses up 5, leaving 2 for the second. The gap between them costs nothing.
    EXPECT_EQ(two.PointAtDistance(7), Point2<double>(100, 2));
    EXPECT_EQ(two.PointAtDistance(70), Point2<double>(100, 10));
    EXPECT_EQ(Outline().PointAtDistance(5), Point2<double>(0, 0));
}

TEST(PathQueries, RadiusBound) {
    // The bound is 1.42 times the largest absolute coordinate, rounded up. As 1.42 is just above
    // the square root of 2, a circle of that radius round the origin covers every point: 1.42 *
    // 100 = 142, and 1.42 becomes 2 below.
    EXPECT_EQ(MakeContour({{10, -100}, {50, 3}}, false).RadiusBound(), 142);
    EXPECT_EQ(MakeContour({{1, 1}}, false).RadiusBound(), 2);
    // Computed in 64 bits: 1.42 times the largest coordinate still fits.
    EXPECT_EQ(MakeContour({{-2147483647 - 1, 0}}, false).RadiusBound(), 3049426781);
}

TEST(PathQueries, LengthAndAreaInMetresFollowTheGeodesics) {
    const auto webMercator = MakeMercatorProjection(0);
    const auto mapPoint = [&](double longitude, double latitude) {
        const Point2<double> p = webMercator->DegreesToMapUnits({longitude, latitude});
        return OutlinePoint(RoundHalfAway(p.x), RoundHalfAway(p.y));
    };
    const Contour line = MakeContour({mapPoint(0, 0), mapPoint(1, 0), mapPoint(1, 1)}, false);
    // Both start at -1 so that the call has to write them, including the area of 0 for an open
    // line.
    double length = -1;
    double area = -1;
    line.LengthAndAreaInMetres(*webMercator, &area, &length);
    EXPECT_EQ(area, 0);
    // A map unit is 1/32 metre, so the ends move by less than 0.1 metre.
    const double expected = Wgs84Distance(0, 0, 1, 0) + Wgs84Distance(1, 0, 1, 1);
    EXPECT_NEAR(length, expected, 0.1);

    const Contour ring = MakeContour({mapPoint(0, 0), mapPoint(1, 0), mapPoint(1, 1), mapPoint(0, 1)}, true);
    ring.LengthAndAreaInMetres(*webMercator, &area, nullptr);
    double ringArea = 0, ringPerimeter = 0;
    const Point2<double> corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    size_t next = 0;
    // The callback hands out one corner per call and a null pointer to end the ring.
    Wgs84AreaAndPerimeter([&]() -> const Point2<double>* { return next < 4 ? &corners[next++] : nullptr; },
                          Wgs84Shape::Ring, &ringArea, &ringPerimeter);
    // Guards against a reference that is itself near zero, which would let the relative comparison
    // below pass. One degree is about 111 km, so the cell is near 1.23e10 square metres.
    EXPECT_GT(area, 1.2e10);
    EXPECT_NEAR(area, ringArea, ringArea * 1e-6);
    // Either output may be left out, as the length is above, but asking for neither is an invalid
    // argument.
    EXPECT_EQ(ResultOf([&] { ring.LengthAndAreaInMetres(*webMercator, nullptr, nullptr); }), Result::InvalidArgument);
}

} // namespace
} // namespace ZandrivelCore
