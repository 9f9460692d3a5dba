/*
 * Checks the geometric queries of contours: winding, containment, centroid, bounds, direction,
 * distance and positions along the line. Small shapes with results worked out by hand fix the
 * conventions for edges, ties and empty input, and random polygons are compared with the Clipper
 * library. Some queries are also made through outlines, fast paths and free functions on points of
 * doubles, which must follow the same rules. Left is the +y side of a segment that runs towards
 * +x, and the square that turns from +x to +y counts as clockwise.
 */
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/FastPath.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/PointSequence.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <polyclipping/clipper.hpp>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using P = Point2<double>;

OnCurveContour OnCurveContourOf(std::initializer_list<ZandrivelCore::Point> points, bool closed = true) {
    OnCurveContour contour;
    contour.Points() = points;
    contour.SetClosed(closed);
    return contour;
}

// Reversing the points flips the winding but keeps the closed flag and the set of segments, apart
// from their direction.
OnCurveContour Reversed(const OnCurveContour& contour) {
    OnCurveContour reversed = contour;
    std::reverse(reversed.Points().begin(), reversed.Points().end());
    return reversed;
}

const OnCurveContour kSquare = OnCurveContourOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});

TEST(ContourQueries, SquareBasics) {
    EXPECT_TRUE(kSquare.IsClockwise());
    EXPECT_FALSE(Reversed(kSquare).IsClockwise());
    EXPECT_TRUE(kSquare.Contains(5, 5));
    // Points on the left and right edges both count as outside, unlike in DistanceFromPoint and
    // DistanceToContour, where touching gives distance 0.
    EXPECT_FALSE(kSquare.Contains(0, 5)) << "left edge";
    EXPECT_FALSE(kSquare.Contains(10, 5)) << "right edge";
    EXPECT_EQ(kSquare.Centroid(), P(5, 5));
    // An open contour has no area to weigh, so its first point stands for the centroid.
    EXPECT_EQ(OnCurveContourOf({{3, 4}, {9, 9}}, false).Centroid(), P(3, 4));
    EXPECT_FALSE(OnCurveContourOf({{0, 0}, {10, 0}}).Contains(5, 0));
}

TEST(ContourQueries, ClockwiseWithRepeatedAndCollinearPivot) {
    // The pivot (0, 0) repeats, and its neighbours are collinear with it, so the
    // signed-area fallback decides.
    const OnCurveContour repeated = OnCurveContourOf({{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}});
    EXPECT_TRUE(repeated.IsClockwise());
    EXPECT_FALSE(Reversed(repeated).IsClockwise());
    // Coinciding points have no area, and the fallback then answers false.
    EXPECT_FALSE(OnCurveContourOf({{4, 4}, {4, 4}, {4, 4}}).IsClockwise());
}

// Outside truth: Clipper's orientation and even-odd point test on random
// star-shaped (simple) and scribbled (self-crossing) polygons.
TEST(ContourQueries, AgreeWithClipper) {
    // The fixed seed repeats the same numbers on each run. The distribution is left to the
    // standard library, so another library may produce other polygons.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> coordinate(-1000, 1000);
    for (int polygon = 0; polygon < 200; polygon++) {
        SCOPED_TRACE(polygon);
        const bool star = polygon % 2 == 0;
        // Counts run from 3 to 11. Stars have even polygon numbers and scribbles odd ones, and as
        // 9 is odd, both kinds meet each count.
        const int count = 3 + polygon % 9;
        OnCurveContour contour;
        contour.SetClosed(true);
        ClipperLib::Path path;
        for (int i = 0; i < count; i++) {
            ZandrivelCore::Point p(coordinate(random), coordinate(random));
            if (star) {
                // The random part moves a vertex by at most half a sector, so the angles grow with
                // i and the star does not cross itself. With four points, vertex 1 lies between 90
                // and 135 degrees.
                const double angle = 2 * std::numbers::pi * (i + 0.5 * (coordinate(random) + 1000) / 2000.0) / count;
                const double radius = 100 + (coordinate(random) + 1000) / 2;
                p = {RoundHalfAway(radius * std::cos(angle)), RoundHalfAway(radius * std::sin(angle))};
            }
            contour.Points().push_back(p);
            path.emplace_back(p.x, p.y);
        }
        // A scribble that crosses itself has no single winding, so just the stars are compared.
        // Zero area is left out because Clipper reports it as positive orientation, while
        // IsClockwise answers false.
        if (star && ClipperLib::Area(path) != 0) {
            EXPECT_EQ(contour.IsClockwise(), ClipperLib::Orientation(path));
        }
        for (int probe = 0; probe < 50; probe++) {
            const ZandrivelCore::Point q(coordinate(random), coordinate(random));
            // Clipper returns 1 for inside, 0 for outside and -1 for a point on the boundary.
            const int clipper = ClipperLib::PointInPolygon(ClipperLib::IntPoint(q.x, q.y), path);
            if (clipper < 0)
                continue; // on the boundary, where the rules differ by design
            EXPECT_EQ(contour.Contains(q.x, q.y), clipper == 1) << q.x << ", " << q.y;
        }
    }
}

TEST(ContourQueries, IntersectsRect) {
    // This contour surrounds the small rectangle without an edge touching it, so it meets the
    // rectangle by enclosing it. The same points left open enclose nothing and must not meet it.
    const OnCurveContour big = OnCurveContourOf({{-100, -100}, {100, -100}, {100, 100}, {-100, 100}});
    const OnCurveContour line = OnCurveContourOf({{-100, 5}, {100, 5}}, false);
    // The contour is held by reference. Temporaries in the braced rows live as long as the array,
    // but copying the rows into a vector would leave references to destroyed contours.
    struct Case {
        const char* name;
        const OnCurveContour& contour;
        Rect rect;
        bool meets;
    } cases[] = {
        {"point inside", kSquare, {5, 5, 20, 20}, true},
        {"point on the maximum edge is outside", OnCurveContourOf({{20, 5}}), {0, 0, 20, 20}, false},
        {"point on the minimum edge is inside", OnCurveContourOf({{0, 5}}), {0, 0, 20, 20}, true},
        {"edge touching the maximum edge meets", OnCurveContourOf({{20, 0}, {30, 0}, {30, 30}}), {0, 0, 20, 20}, true},
        {"edge crossing", line, {0, 0, 10, 10}, true},
        {"closing edge crossing", OnCurveContourOf({{-5, 5}, {-5, -5}, {15, -5}, {15, 5}}), {0, 0, 10, 3}, true},
        {"enclosing contour", big, {0, 0, 10, 10}, true},
        {"enclosing line does not",
         OnCurveContourOf({{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}, false),
         {0, 0, 10, 10},
         false},
        {"apart", kSquare, {20, 20, 30, 30}, false},
        {"single point outside", OnCurveContourOf({{50, 50}}), {0, 0, 10, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.contour.IntersectsRect(c.rect), c.meets);
        // The free function gets the same points as doubles and must agree with the member in each
        // row, including the half-open rule for a single point: 0 is inside and 20 is outside.
        std::vector<P> points;
        for (const ZandrivelCore::Point& p : c.contour.Points())
            points.emplace_back(p);
        EXPECT_EQ(PolygonIntersectsRect(points, c.contour.IsClosed(), RectFP(c.rect)), c.meets);
    }
}

TEST(ContourQueries, IsRectangle) {
    Contour five;
    five.SetClosed(true);
    for (const OutlinePoint& p : {OutlinePoint(0, 0), OutlinePoint(0, 10), OutlinePoint(20, 10), OutlinePoint(20, 0)})
        five.Points().push_back(p);
    // A fifth point that repeats the first is accepted, as long as it is an on-curve point.
    five.Points().push_back(OutlinePoint(0, 0));
    Rect rect;
    EXPECT_TRUE(five.IsRectangle(&rect));
    EXPECT_EQ(rect, Rect(0, 0, 20, 10));
    five.Points().back().type = OutlinePoint::QuadraticControl;
    EXPECT_FALSE(five.IsRectangle());

    // The winding does not matter, and the rectangle comes back with sorted corners.
    EXPECT_TRUE(Reversed(kSquare).IsRectangle(&rect));
    EXPECT_EQ(rect, Rect(0, 0, 10, 10));
    EXPECT_FALSE(OnCurveContourOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false).IsRectangle());
    // Moving one corner by a single unit makes a side slanted, which is enough to refuse it.
    EXPECT_FALSE(OnCurveContourOf({{0, 0}, {10, 0}, {10, 10}, {1, 10}}).IsRectangle());
    EXPECT_FALSE(OnCurveContourOf({{0, 0}, {10, 10}, {20, 0}}).IsRectangle());
}

TEST(ContourQueries, Bounds) {
    const std::vector<P> points = {{1, -2}, {-3, 4}, {0.5, 0}};
    EXPECT_EQ(BoundsOfPoints(points), RectFP(-3, -2, 1, 4));
    EXPECT_EQ(BoundsOfPoints({}), RectFP());
    // The empty list is skipped and does not pull the box to the origin: the smallest x is 5, not
    // 0.
    EXPECT_EQ(BoundsOfPointLists({{}, {{5, 5}}, {{7, -1}, {6, 9}}}), RectFP(5, -1, 7, 9));
    EXPECT_EQ(BoundsOfPointLists({{}, {}}), RectFP());
}

// A coordinate that is not a number makes both bounds of its axis not a
// number, wherever its point comes; the other axis keeps its bounds.
TEST(ContourQueries, BoundsWithACoordinateThatIsNotANumber) {
    // Comparisons with a NaN are false, so a plain running minimum would keep or lose it depending
    // on where it comes. The rows therefore put it in the first, a later and the last point, and
    // in a second list.
    const double nan = std::nan("");
    const struct {
        const char* name;
        std::vector<std::vector<P>> lists;
        bool xIsNumber;
        bool yIsNumber;
    } cases[] = {
        {"x of the first point", {{{nan, 1}, {2, 3}}}, false, true},
        {"x of a later point", {{{0, 1}, {nan, 3}, {2, 5}}}, false, true},
        {"y of the last point", {{{0, 1}, {2, nan}}}, true, false},
        {"y in a later list", {{{0, 1}}, {{2, 3}, {4, nan}}}, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<RectFP> boxes = {BoundsOfPointLists(row.lists)};
        // BoundsOfPoints takes one list, so it joins the check for rows that have just one.
        if (row.lists.size() == 1)
            boxes.push_back(BoundsOfPoints(row.lists[0]));
        for (const RectFP& box : boxes) {
            EXPECT_EQ(!std::isnan(box.minX), row.xIsNumber);
            EXPECT_EQ(!std::isnan(box.maxX), row.xIsNumber);
            EXPECT_EQ(!std::isnan(box.minY), row.yIsNumber);
            EXPECT_EQ(!std::isnan(box.maxY), row.yIsNumber);
        }
    }
}

TEST(ContourQueries, CentroidOfShapes) {
    Outline shape;
    // This contour has no area and so no weight: the result must be the square's own centroid, 5,
    // 5, not a point drawn towards 1, 1.
    shape.AppendContour().AppendPoint({1, 1}); // supplies the reference only
    shape.Contours().push_back(Contour());
    for (const ZandrivelCore::Point& p : kSquare.Points())
        shape.Contours().back().AppendPoint(p);
    shape.Contours().back().SetClosed(true);
    const P centroid = shape.Centroid();
    EXPECT_DOUBLE_EQ(centroid.x, 5);
    EXPECT_DOUBLE_EQ(centroid.y, 5);
    EXPECT_EQ(Outline().Centroid(), P(0, 0));
    // A triangle's centroid is the mean of its corners.
    const P triangle = OnCurveContourOf({{0, 0}, {9, 0}, {0, 6}}).Centroid();
    EXPECT_DOUBLE_EQ(triangle.x, 3);
    EXPECT_DOUBLE_EQ(triangle.y, 2);
}

TEST(ContourQueries, Orientation) {
    const OnCurveContour thin = OnCurveContourOf({{0, 0}, {100, 0}, {100, 10}, {0, 10}});
    // The sign of the direction follows the winding, so reversing the points turns 1, 0 into -1,
    // 0. The shape thin along y is the first one turned by 90 degrees, and its direction turns
    // with it. Two points have no area and get 1, 0, although their line runs along y.
    struct Case {
        const char* name;
        OnCurveContour contour;
        P direction;
    } cases[] = {
        {"thin along x, clockwise", thin, {1, 0}},
        {"thin along x, anticlockwise", Reversed(thin), {-1, 0}},
        {"thin along y, clockwise", OnCurveContourOf({{0, 0}, {0, 100}, {-10, 100}, {-10, 0}}), {0, 1}},
        {"two points", OnCurveContourOf({{0, 0}, {0, 100}}), {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P centroid, direction;
        c.contour.CentroidAndOrientation(centroid, direction);
        EXPECT_NEAR(direction.x, c.direction.x, 1e-12);
        EXPECT_NEAR(direction.y, c.direction.y, 1e-12);
    }
    P centroid, direction;
    thin.CentroidAndOrientation(centroid, direction);
    EXPECT_EQ(centroid, P(50, 5));
}

TEST(ContourQueries, PrincipalDirection) {
    const OnCurveContour thin = OnCurveContourOf({{0, 0}, {100, 0}, {100, 10}, {0, 10}});
    // The argument is the contour's centroid, about which the spread of the points is measured.
    const ZandrivelCore::Point along = thin.PrincipalDirection({50, 5});
    EXPECT_GT(along.x, 0);
    EXPECT_EQ(along.y, 0);
    // Same direction for the huge version, with no overflow along the way.
    const OnCurveContour huge = OnCurveContourOf(
        {{-2000000000, -100000000}, {2000000000, -100000000}, {2000000000, 100000000}, {-2000000000, 100000000}});
    const ZandrivelCore::Point far = huge.PrincipalDirection({0, 0});
    EXPECT_GT(far.x, 0);
    EXPECT_LE(far.x, 2047);
    EXPECT_EQ(far.y, 0);
    // Without points the result is 0, 1, whereas CentroidAndOrientation falls back to 1, 0.
    EXPECT_EQ(OnCurveContourOf({}).PrincipalDirection({0, 0}), ZandrivelCore::Point(0, 1));
}

TEST(ContourDistances, FromPoint) {
    PointToContour details;
    // By default a closed contour counts as an area, so an inside point is at distance 0 and is
    // its own nearest point. ClosedContourAs::Line measures to the outline instead.
    EXPECT_EQ(kSquare.DistanceFromPoint({5, 4}, &details), 0);
    EXPECT_EQ(details.nearest, P(5, 4));
    EXPECT_DOUBLE_EQ(kSquare.DistanceFromPoint({5, 4}, &details, ClosedContourAs::Line), 4);
    EXPECT_EQ(details.nearest, P(5, 0));
    EXPECT_EQ(details.segment, 0);
    // The position is the segment number plus the fraction of that segment, while along is the
    // length from the start: 5 of 10 units on segment 0 gives 0.5 and 5.
    EXPECT_DOUBLE_EQ(details.position, 0.5);
    EXPECT_DOUBLE_EQ(details.along, 5);
    EXPECT_TRUE(details.left);

    // The closing segment (0, 10) to (0, 0) is segment 3, 30 along.
    EXPECT_DOUBLE_EQ(kSquare.DistanceFromPoint({-2, 4}, &details), 2);
    EXPECT_EQ(details.segment, 3);
    EXPECT_DOUBLE_EQ(details.along, 36);
    EXPECT_DOUBLE_EQ(details.position, 3.6);
    EXPECT_FALSE(details.left);

    // A repeated first point: the closing segment is not measured twice, and of
    // two equally near segments the earlier one wins.
    const OnCurveContour repeated = OnCurveContourOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    EXPECT_DOUBLE_EQ(repeated.DistanceFromPoint({-3, -4}, &details, ClosedContourAs::Line), 5);
    EXPECT_EQ(details.segment, 0);
    EXPECT_EQ(details.position, 0);
    const OnCurveContour line = OnCurveContourOf({{0, 0}, {10, 0}, {10, 10}}, false);
    // The nearest point is the corner 10, 0, which segments 0 and 1 share; the earlier one is
    // reported.
    EXPECT_DOUBLE_EQ(line.DistanceFromPoint({13, -3}, &details), std::sqrt(18.0));
    EXPECT_EQ(details.segment, 0);

    // An empty contour and a single point both give segment -1. They differ in the distance, which
    // is DBL_MAX when there is nothing to measure to.
    EXPECT_EQ(OnCurveContourOf({}).DistanceFromPoint({1, 1}, &details), DBL_MAX);
    EXPECT_EQ(details.segment, -1);
    EXPECT_EQ(details.nearest, P(DBL_MAX, DBL_MAX));
    EXPECT_DOUBLE_EQ(OnCurveContourOf({{3, 4}}).DistanceFromPoint({0, 0}, &details), 5);
    EXPECT_EQ(details.segment, -1);
    EXPECT_EQ(details.nearest, P(3, 4));
}

TEST(ContourDistances, BetweenContours) {
    const OnCurveContour small = OnCurveContourOf({{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    const OnCurveContour apart = OnCurveContourOf({{20, 0}, {30, 0}, {30, 10}});
    // Distance 0 covers touching, crossing and containment, so the relation tells them apart. A
    // single point on an edge counts as inside, though Contains would say otherwise. The point 13,
    // 14 is nearest to the corner 10, 10, with steps 3 and 4, hence 5.
    struct Case {
        const char* name;
        const OnCurveContour& a;
        const OnCurveContour& b;
        double distance;
        ContourRelation relation;
    } cases[] = {
        {"crossing", OnCurveContourOf({{0, 0}, {10, 10}}, false), OnCurveContourOf({{0, 10}, {10, 0}}, false), 0,
         ContourRelation::TouchingOrCrossing},
        {"small inside large", kSquare, small, 0, ContourRelation::OtherInsideThis},
        {"large around small", small, kSquare, 0, ContourRelation::ThisInsideOther},
        {"apart", kSquare, apart, 10, ContourRelation::Apart},
        {"same contour", kSquare, kSquare, 0, ContourRelation::TouchingOrCrossing},
        {"point on the edge", OnCurveContourOf({{10, 5}}), kSquare, 0, ContourRelation::ThisInsideOther},
        {"point inside", kSquare, OnCurveContourOf({{5, 5}}), 0, ContourRelation::OtherInsideThis},
        {"point away", kSquare, OnCurveContourOf({{13, 14}}), 5, ContourRelation::Apart},
        {"empty", kSquare, OnCurveContourOf({}), DBL_MAX, ContourRelation::Apart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting afresh in each row keeps the relation of the row before from passing as this
        // one's.
        ContourRelation relation{};
        EXPECT_DOUBLE_EQ(c.a.DistanceToContour(c.b, nullptr, nullptr, &relation), c.distance);
        EXPECT_EQ(relation, c.relation);
    }
    P here, there;
    kSquare.DistanceToContour(apart, &here, &there);
    EXPECT_EQ(here, P(10, 0));
    EXPECT_EQ(there, P(20, 0));
}

TEST(ContourDistances, InterpolatedPoint) {
    Contour contour;
    contour.Points() = {{0, 0}, {10, 0, OutlinePoint::QuadraticControl}, {10, 10}};
    // Position 1.5 is halfway from 10, 0 to 10, 10. A point between two others is on-curve, but a
    // whole position returns the stored point with its type, as the next check shows.
    EXPECT_EQ(contour.InterpolatedPoint(1.5), OutlinePoint(10, 5));
    EXPECT_EQ(contour.InterpolatedPoint(1), OutlinePoint(10, 0, OutlinePoint::QuadraticControl));
    EXPECT_EQ(contour.InterpolatedPoint(0.25), OutlinePoint(3, 0)); // 2.5 rounds away
    EXPECT_EQ(contour.InterpolatedPoint(2), OutlinePoint(10, 10));
    // Positions past the end must not read beyond the points.
    EXPECT_EQ(contour.InterpolatedPoint(2.5), OutlinePoint(10, 10));
    EXPECT_EQ(contour.InterpolatedPoint(7), OutlinePoint(10, 10));
    EXPECT_EQ(contour.InterpolatedPoint(-1), OutlinePoint(0, 0));
    contour.SetClosed(true);
    // Once closed, segment 2 runs from 10, 10 back to 0, 0, so 2.5 is its middle; while open, the
    // same position stopped at the last point.
    EXPECT_EQ(contour.InterpolatedPoint(2.5), OutlinePoint(5, 5)) << "along the closing segment";
}

TEST(ContourDistances, OffsetPointAtDistance) {
    const OnCurveContour line = OnCurveContourOf({{0, 0}, {10, 0}, {10, 10}}, false);
    // Distance 15 is 5 into the second segment, at 10, 5. That segment runs towards +y, so its
    // left is -x and an offset of -1 gives 11, 5. A corner belongs to the segment that ends there.
    // Distances outside the line stop at its ends, yet the offset still applies, as -3 with offset
    // 2 gives 0, 2.
    struct Case {
        const char* name;
        double distance, offset;
        P point;
        int64_t segment;
    } cases[] = {
        {"on the first segment", 4, 0, {4, 0}, 0},     {"to the left", 4, 2, {4, 2}, 0},
        {"on the second segment", 15, -1, {11, 5}, 1}, {"at a corner", 10, 0, {10, 0}, 0},
        {"beyond the end", 50, 0, {10, 10}, 1},        {"negative", -3, 2, {0, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No valid answer is -2, so the check fails if the segment is not written.
        int64_t segment = -2;
        EXPECT_EQ(line.OffsetPointAtDistance(c.distance, c.offset, &segment), c.point);
        EXPECT_EQ(segment, c.segment);
    }
    int64_t segment = 0;
    // Without points the offset is ignored. A single point is offset as if the line ran towards
    // +x, so 3, 3 becomes 3, 4.
    EXPECT_EQ(OnCurveContourOf({}).OffsetPointAtDistance(1, 1, &segment), P(0, 0));
    EXPECT_EQ(segment, -1);
    EXPECT_EQ(OnCurveContourOf({{3, 3}}).OffsetPointAtDistance(5, 1, &segment), P(3, 4));
    EXPECT_EQ(segment, -1);
}

TEST(ContourQueries, FastPathIsReadAsItsLastContour) {
    CFastPath path;
    path.BeginContour(true);
    // The far point in the first contour would spoil the answers if it were taken into account,
    // since it lies outside the square.
    path.AppendPoint({100, 100});
    path.BeginContour(true);
    for (const ZandrivelCore::Point& p : kSquare.Points())
        path.AppendPoint(p);
    EXPECT_TRUE(path.Contains(5, 5));
    EXPECT_TRUE(path.IsClockwise());
    EXPECT_TRUE(path.IsRectangle());
}

} // namespace
} // namespace ZandrivelCore
