/*
 * Checks plane segment arithmetic, Bezier clipping against a box and the densifying of geographic
 * contours against fixed expected values. The table-driven tests name each row through
 * SCOPED_TRACE, make one call for it and compare the return value and the outputs. Intersection
 * and split points are whole numbers rounded half away from zero, whereas distances are doubles.
 * Clipping, splitting and densifying change their argument in place, so the tests hand over local
 * objects and inspect those afterwards.
 */
#include "geometry/ops/Segment.h"

#include "foundation/core/Result.h"
#include "geometry/ops/BezierClip.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/shapes/MapGeometry.h"

#include <array>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using P = Point2<double>;
// These tell where the meeting point of two infinite lines falls on a segment. Both ends count as
// on the segment, and Parallel is given for both segments when the lines have no single meeting
// point.
constexpr auto Before = SegmentPosition::BeforeStart;
constexpr auto On = SegmentPosition::OnSegment;
constexpr auto Beyond = SegmentPosition::BeyondEnd;
constexpr auto Parallel = SegmentPosition::Parallel;

// The distance is squared: (-3, 4) gives 9 + 16 = 25, not 5. The foot of the perpendicular is held
// to the ends of the segment, so x = 13 reports (10, 0) as nearest.
TEST(Segment, DistanceSquaredToSegment) {
    struct Case {
        const char* name;
        P point;
        double distance;
        P nearest;
    } cases[] = {
        {"above the middle", {5, 5}, 25, {5, 0}},
        {"before the start", {-3, 4}, 25, {0, 0}},
        {"beyond the end", {13, -4}, 25, {10, 0}},
        {"on the segment", {7, 0}, 0, {7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P nearest{-1, -1};
        EXPECT_DOUBLE_EQ(DistanceSquaredToSegment(0, 0, 10, 0, c.point.x, c.point.y, &nearest.x, &nearest.y),
                         c.distance);
        EXPECT_DOUBLE_EQ(nearest.x, c.nearest.x);
        EXPECT_DOUBLE_EQ(nearest.y, c.nearest.y);
    }
    // Both ends at (2, 2) give no direction to project on, and dividing by the squared length
    // would be 0 / 0. The distance to that one point is expected: 3 * 3 + 4 * 4 = 25.
    EXPECT_DOUBLE_EQ(DistanceSquaredToSegment(2, 2, 2, 2, 5, 6), 25) << "a segment of one point";
}

// Lines with no single meeting point return ParallelLines and put the start of the first segment
// in the intersection: the collinear row gives (3, 3). Otherwise the infinite lines are
// intersected, even outside the segments. In the last row they meet at x = -2000000000 -
// 4000000000 = -6000000000, and x is held at the lowest 32-bit value while both positions stay
// BeforeStart.
TEST(Segment, IntersectSegments) {
    struct Case {
        const char* name;
        Point a0, a1, b0, b1;
        uint32_t result;
        // In the row with the half, the lines cross at x = -1.5 and -2 is expected; truncation
        // would give -1.
        Point intersection;
        SegmentPositions positions;
    } cases[] = {
        {"crossing", {0, 0}, {10, 0}, {5, -5}, {5, 5}, Result::Success, {5, 0}, {On, On}},
        {"beyond the end of the first", {0, 0}, {10, 0}, {20, -5}, {20, 5}, Result::Success, {20, 0}, {Beyond, On}},
        {"before the first, beyond the second",
         {0, 0},
         {10, 10},
         {-10, -1},
         {-5, -1},
         Result::Success,
         {-1, -1},
         {Before, Beyond}},
        {"touching at an end", {0, 0}, {10, 0}, {10, 0}, {10, 7}, Result::Success, {10, 0}, {On, On}},
        {"rounds half away", {0, 0}, {1, 0}, {0, 0}, {0, 0}, Result::ParallelLines, {0, 0}, {Parallel, Parallel}},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, Result::ParallelLines, {0, 0}, {Parallel, Parallel}},
        {"collinear", {3, 3}, {6, 6}, {0, 0}, {10, 10}, Result::ParallelLines, {3, 3}, {Parallel, Parallel}},
        {"degenerate second", {1, 2}, {5, 9}, {4, 4}, {4, 4}, Result::ParallelLines, {1, 2}, {Parallel, Parallel}},
        {"half rounds away from zero", {0, 0}, {-3, 0}, {-1, -1}, {-2, 1}, Result::Success, {-2, 0}, {On, On}},
        {"far meeting stays in 32 bits",
         {0, 0},
         {2000000000, 1},
         {0, 1},
         {2000000000, 2},
         Result::ParallelLines,
         {0, 0},
         {Parallel, Parallel}},
        {"nearly parallel clamps",
         {0, 0},
         {2000000000, 0},
         {0, 1},
         {2000000000, 0},
         Result::Success,
         {2000000000, 0},
         {On, On}},
        {"nearly parallel far away clamps",
         {-2000000000, 0},
         {2000000000, 1},
         {-2000000000, 1},
         {2000000000, 3},
         Result::Success,
         {-2147483647 - 1, -1},
         {Before, Before}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with values that no case expects, so parallel results have to write
        // them too.
        Point intersection(-99, -99);
        SegmentPositions positions{Beyond, Beyond};
        EXPECT_EQ(IntersectSegments(c.a0, c.a1, c.b0, c.b1, intersection, &positions), c.result);
        EXPECT_EQ(intersection, c.intersection);
        EXPECT_EQ(positions, c.positions);
    }
}

// The positions tell where the infinite lines meet, not where the nearest points lie. In the last
// row the lines meet at (27, 0), before the start of the second segment, yet the nearest point on
// that segment is its middle (11, 4), at 1 + 16 = 17 from (10, 0). The fully overlapping parallel
// row has many equally near pairs and expects the one at the starts.
TEST(Segment, DistanceSquaredBetweenSegments) {
    struct Case {
        const char* name;
        P p0, p1, q0, q1;
        double distance;
        P nearest1, nearest2;
        SegmentPositions positions;
    } cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 0, {5, 5}, {5, 5}, {On, On}},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, 1, {0, 0}, {0, 1}, {Parallel, Parallel}},
        {"parallel offset", {0, 0}, {10, 0}, {12, 2}, {20, 2}, 8, {10, 0}, {12, 2}, {Parallel, Parallel}},
        {"second ends short of the first", {0, 0}, {10, 0}, {5, 3}, {5, 1}, 1, {5, 0}, {5, 1}, {On, Beyond}},
        {"first ends short of the second", {0, 0}, {4, 0}, {5, -5}, {5, 5}, 1, {4, 0}, {5, 0}, {Beyond, On}},
        {"both short", {0, 0}, {4, 0}, {6, 3}, {6, 1}, 5, {4, 0}, {6, 1}, {Beyond, Beyond}},
        {"nearly parallel, meeting beyond both",
         {0, 0},
         {10, 0},
         {19, 2},
         {3, 6},
         17,
         {10, 0},
         {11, 4},
         {Beyond, Before}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P nearest1, nearest2;
        SegmentPositions positions;
        EXPECT_DOUBLE_EQ(DistanceSquaredBetweenSegments(c.p0, c.p1, c.q0, c.q1, &nearest1, &nearest2, &positions),
                         c.distance);
        EXPECT_EQ(nearest1, c.nearest1);
        EXPECT_EQ(nearest2, c.nearest2);
        EXPECT_EQ(positions, c.positions);
    }
}

TEST(Segment, PointsAtDistance) {
    LineSegmentFP segment{0, 0, 6, 8};
    // The direction is scaled by distance over length: 15 / 10 of (6, 8) is (9, 12). A negative
    // distance goes back past the start.
    EXPECT_EQ(PointAtDistanceOnLine(segment, 15), P(9, 12));
    EXPECT_EQ(segment.length, 10);
    EXPECT_EQ(PointAtDistanceOnLine(segment, -5), P(-3, -4));
    // A segment of one point has no direction; the distance is then laid off along positive x, 2 +
    // 3 = 5.
    LineSegmentFP point{2, 3, 2, 3};
    EXPECT_EQ(PointAtDistanceOnLine(point, 3), P(5, 3));
    double x = 0, y = 0;
    PointAtDistanceOnSegment(0, 0, 0, -4, 1, x, y);
    EXPECT_EQ(P(x, y), P(0, -1));
}

TEST(Point3, Normalized) {
    // The zero vector has no direction, and the unit x vector stands in for it instead of a
    // division by zero.
    EXPECT_EQ(Point3::Normalized({0, 0, 0}), (Point3{1, 0, 0}));
    const Point3 n = Point3::Normalized({3, 0, 4});
    EXPECT_DOUBLE_EQ(n.x, 0.6);
    EXPECT_DOUBLE_EQ(n.y, 0);
    EXPECT_DOUBLE_EQ(n.z, 0.8);
}

// The part inside the box replaces the piece and keeps its direction, so the backwards row expects
// its ends swapped. Touching an edge in one point does not keep a piece: the one ending at x = 0
// is dropped.
TEST(BezierClip, CubicPieces) {
    const Rect box(0, 0, 50, 100);
    struct Case {
        const char* name;
        std::array<Point, 4> piece;
        bool kept;
        Point start, end;
    } cases[] = {
        {"straight across", {{{-100, 50}, {-30, 50}, {30, 50}, {100, 50}}}, true, {0, 50}, {50, 50}},
        {"straight across backwards", {{{100, 50}, {30, 50}, {-30, 50}, {-100, 50}}}, true, {50, 50}, {0, 50}},
        {"inside unchanged", {{{10, 10}, {20, 20}, {30, 30}, {40, 40}}}, true, {10, 10}, {40, 40}},
        {"rising through the top", {{{10, 60}, {10, 90}, {10, 120}, {10, 150}}}, true, {10, 60}, {10, 100}},
        {"left of the box", {{{-100, 10}, {-50, 20}, {-20, 30}, {-1, 40}}}, false, {}, {}},
        {"ending on the left edge", {{{-100, 10}, {-50, 20}, {-20, 30}, {0, 40}}}, false, {}, {}},
        {"below the box", {{{10, -50}, {20, -40}, {30, -30}, {40, -1}}}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<Point, 4> piece = c.piece;
        ASSERT_EQ(ClipSegmentToBox(piece, box), c.kept);
        if (!c.kept)
            continue;
        EXPECT_EQ(piece[0], c.start);
        EXPECT_EQ(piece[3], c.end);
    }
}

TEST(BezierClip, QuadraticPieces) {
    // Evenly spaced control points make this piece straight; x = 0 falls at its middle, where y =
    // 100.
    std::array<Point, 3> piece{{{-100, 0}, {0, 100}, {100, 200}}};
    ASSERT_TRUE(ClipQuadSegmentToBox(piece, Rect(0, 0, 1000, 1000)));
    EXPECT_EQ(piece[0], Point(0, 100));
    EXPECT_EQ(piece[2], Point(100, 200));

    // A curved piece: y = x * x / 100 from (0, 0) to (100, 100), cut at x = 50.
    std::array<Point, 3> curve{{{0, 0}, {50, 0}, {100, 100}}};
    SplitQuadSegmentAtX(curve, 50, KeepPart::Before);
    EXPECT_EQ(curve[2], Point(50, 25));
    std::array<Point, 3> untouched{{{0, 0}, {50, 0}, {100, 100}}};
    SplitQuadSegmentAtY(untouched, 100, KeepPart::Before);
    EXPECT_EQ(untouched, (std::array<Point, 3>{{{0, 0}, {50, 0}, {100, 100}}})) << "the value must lie strictly inside";

    std::array<Point, 4> cubic{{{0, 0}, {0, 30}, {30, 60}, {90, 90}}};
    // Repeated halving of the control polygon gives (22.5, 45) as the split point, followed by
    // (37.5, 60), (60, 75) and the unchanged end.
    SplitCubicSegmentAt(cubic, 0.5, KeepPart::After);
    EXPECT_EQ(cubic, (std::array<Point, 4>{{{23, 45}, {38, 60}, {60, 75}, {90, 90}}})); // 22.5 and 37.5 round away
}

// One degree of the equator is about 111.3 km, so a limit of 10 km needs 12 pieces and 13 points;
// 11 pieces would each be too long.
TEST(DensifyContours, OpenLine) {
    MapGeometry geometry;
    geometry.contours = {{{0, 0, 0}, {1, 0, 0}}};
    ASSERT_EQ(DensifyContours(geometry, 10000), Result::Success);
    ASSERT_EQ(geometry.contours.size(), 1u);
    const MapGeometry::VertexList& points = geometry.contours[0];
    ASSERT_EQ(points.size(), 13u);
    EXPECT_EQ(points.front(), (MapGeometry::Vertex{0, 0, 0}));
    EXPECT_EQ(points.back(), (MapGeometry::Vertex{1, 0, 0}));
    for (size_t i = 1; i < points.size(); i++)
        EXPECT_LE(Wgs84Distance(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y), 10000);

    MapGeometry projected;
    projected.coordType = CoordType::MapUnits;
    projected.contours = {{{0, 0, 0}, {1, 0, 0}}};
    // Map units are refused, and the contour must keep its two points.
    EXPECT_EQ(DensifyContours(projected, 10000), Result::Unimplemented);
    EXPECT_EQ(projected.contours[0].size(), 2u);
}

TEST(DensifyContours, ClosedContoursAndControlPoints) {
    MapGeometry geometry;
    geometry.closed = true;
    geometry.contours = {
        {},
        {{0, 0, 0}, {0.1, 0, 0}, {0.1, 0.1, 0}},
        {},
        {{5, 5, 0}, {5.05, 5, 1}, {5.1, 5, 0}},
        {{9, 9, 0}, {9.1, 9, 0}},
    };
    ASSERT_EQ(DensifyContours(geometry, 5000), Result::Success);
    // The two empty contours are removed, which turns five into three.
    ASSERT_EQ(geometry.contours.size(), 3u);
    // Triangle: the closing edge (0.1 0.1 back to 0 0, about 15.7 km) comes first.
    const MapGeometry::VertexList& triangle = geometry.contours[0];
    // The closing edge is cut in 4 and puts 3 new points before (0, 0) at index 3. The two sides
    // of about 11 km are cut in 3, each adding 2 points and its end.
    ASSERT_EQ(triangle.size(), 4u + 3 + 3);
    EXPECT_EQ(triangle[3], (MapGeometry::Vertex{0, 0, 0}));
    EXPECT_EQ(triangle[6], (MapGeometry::Vertex{0.1, 0, 0}));
    EXPECT_EQ(triangle.back(), (MapGeometry::Vertex{0.1, 0.1, 0}));
    // The closing edge joins on-curve ends and is densified; the control point
    // keeps the edges beside it as they are.
    const MapGeometry::VertexList& curved = geometry.contours[1];
    ASSERT_EQ(curved.size(), 3u + 2);
    EXPECT_EQ(curved[2], (MapGeometry::Vertex{5, 5, 0}));
    EXPECT_EQ(curved[3], (MapGeometry::Vertex{5.05, 5, 1}));
    // Two points: no closing edge.
    EXPECT_EQ(geometry.contours[2].size(), 4u);
}

} // namespace
} // namespace ZandrivelCore
