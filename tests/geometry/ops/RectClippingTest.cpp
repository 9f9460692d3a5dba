/*
 * Checks cutting contours and plain polygons to a rectangle, splitting a contour along a line and
 * halving a cubic. Closed contours are treated as areas and come back closed, while open ones come
 * back as one open piece for each visible part. Small cases fix the exact points and their order.
 * Random polygons are compared with Clipper by area, and extreme coordinates only by their limits,
 * because there the exact points cannot be written down by hand.
 */
#include "geometry/ops/RectClipping.h"

#include "geometry/shapes/Outline.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <random>
#include <vector>

#include <clipper.hpp>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::MakeContour;

// Copies the points out of the view so that a whole contour, point types included, can be compared
// with one list.
std::vector<OutlinePoint> PointsOf(const Outline& outline, size_t index) {
    const ContourView view = outline.Contour(index);
    std::vector<OutlinePoint> points;
    for (size_t i = 0; i < view.PointCount(); ++i)
        points.push_back(view.At(i));
    return points;
}

TEST(ClipContourToRect, AreasOfStraightContours) {
    const Rect rect(0, 0, 100, 100);
    // The order of the points is part of what is checked. A contour starting inside ends with its
    // first point repeated, unless it already did; the enclosing one starts outside and gives the
    // four corners once.
    const struct {
        const char* name;
        Contour contour;
        std::vector<std::vector<OutlinePoint>> expected;
    } cases[] = {
        {"inside: the same points and the first repeated",
         MakeContour({{10, 10}, {90, 10}, {90, 90}, {10, 90}}, true),
         {{{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}}}},
        {"inside, already ending at its start",
         MakeContour({{10, 10}, {90, 10}, {90, 90}, {10, 10}}, true),
         {{{10, 10}, {90, 10}, {90, 90}, {10, 10}}}},
        {"enclosing: the rectangle's edges",
         MakeContour({{-10, -10}, {120, -10}, {120, 120}, {-10, 120}}, true),
         {{{100, 0}, {100, 100}, {0, 100}, {0, 0}}}},
        {"crossing the right edge",
         MakeContour({{50, 20}, {150, 20}, {150, 60}, {50, 60}}, true),
         {{{50, 20}, {100, 20}, {100, 60}, {50, 60}, {50, 20}}}},
        {"wholly outside", MakeContour({{200, 0}, {300, 0}, {300, 50}}, true), {}},
        {"a single point", MakeContour({{50, 50}}, true), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outline clipped = ClipPath(c.contour, rect);
        // Must stop the test on a mismatch, because the loop below uses the expected count to
        // index the result.
        ASSERT_EQ(clipped.ContourCount(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_TRUE(clipped.Contour(i).IsClosed());
            EXPECT_EQ(PointsOf(clipped, i), c.expected[i]);
        }
    }
}

// Clipper's intersection of a polygon with a rectangle as the outside truth.
double ClipperIntersectionArea(const std::vector<OutlinePoint>& polygon, const Rect& rect) {
    ClipperLib::Path subject;
    for (const OutlinePoint& p : polygon)
        subject.push_back({p.x, p.y});
    const ClipperLib::Path clip = {
        {rect.minX, rect.minY}, {rect.maxX, rect.minY}, {rect.maxX, rect.maxY}, {rect.minX, rect.maxY}};
    ClipperLib::Clipper clipper;
    clipper.AddPath(subject, ClipperLib::ptSubject, true);
    clipper.AddPath(clip, ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    // The even-odd rule makes the direction of the polygon irrelevant.
    clipper.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double area = 0;
    // Areas are signed, so they are summed first and made positive at the end; holes would then
    // subtract.
    for (const ClipperLib::Path& path : solution)
        area += ClipperLib::Area(path);
    return std::fabs(area);
}

TEST(ClipContourToRect, AreaAgreesWithClipperOnRandomStarPolygons) {
    // A fixed seed gives the same engine output on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> radius(50, 3000);
    std::uniform_int_distribution<int> centre(-2000, 2000);
    // Centres reach 2000 and radii 3000, so polygons can miss the rectangle, cross it or cover it.
    const Rect rect(-1000, -500, 1500, 800);
    for (int round = 0; round < 200; ++round) {
        // Points at increasing angles round a centre make a simple polygon.
        const int cx = centre(random), cy = centre(random);
        // Gives 3 to 22 corners, starting over every 20 rounds. Three is the least that keeps
        // neighbouring corners under 180 degrees apart as seen from the centre.
        const int count = 3 + round % 20;
        std::vector<OutlinePoint> polygon;
        for (int i = 0; i < count; ++i) {
            const double angle = 2 * M_PI * i / count;
            const double r = radius(random);
            polygon.push_back({RoundHalfAway(cx + r * std::cos(angle)), RoundHalfAway(cy + r * std::sin(angle))});
        }
        Contour contour;
        contour.Points() = polygon;
        contour.SetClosed(true);
        const Outline clipped = ClipPath(contour, rect);
        const double expected = ClipperIntersectionArea(polygon, rect);
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Nothing returned is right only if Clipper also finds less than one square unit.
        if (clipped.ContourCount() == 0) {
            EXPECT_LT(expected, 1);
            continue;
        }
        // The overlap can fall into separate parts, but an area comes back as a single contour.
        // That is why areas are compared here and not points.
        ASSERT_EQ(clipped.ContourCount(), 1u);
        const Rect box = clipped.BoundingBox();
        EXPECT_GE(box.minX, rect.minX);
        EXPECT_GE(box.minY, rect.minY);
        EXPECT_LE(box.maxX, rect.maxX);
        EXPECT_LE(box.maxY, rect.maxY);
        // Rounding a point to the grid moves it by less than a unit, which
        // changes the area by less than the lengths of its two edges.
        const std::vector<OutlinePoint> points = PointsOf(clipped, 0);
        double perimeter = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const OutlinePoint& a = points[i];
            // The remainder leads from the last point back to the first. If the first point is
            // already repeated, this adds a length of zero.
            const OutlinePoint& b = points[(i + 1) % points.size()];
            perimeter += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        }
        EXPECT_NEAR(std::fabs(clipped.SignedArea()), expected, perimeter + 1);
    }
}

TEST(ClipContourToRect, CurvesAreCutExactlyAtTheEdges) {
    const Rect rect(0, 0, 100, 100);
    // x(t) = 50 + 400 t (1 - t), y(t) = 100 t: it leaves the rectangle at
    // t = (1 -+ sqrt(0.5)) / 2, where y is 14.64 and 85.36.
    const Contour bulge = MakeContour({{50, 0}, {250, 50, 1}, {50, 100}}, true);
    const Outline clipped = ClipPath(bulge, rect);
    ASSERT_EQ(clipped.ContourCount(), 1u);
    // Collects the heights at which points on the curve meet the right edge, leaving out control
    // points.
    std::vector<double> crossings;
    int controls = 0;
    for (const OutlinePoint& p : PointsOf(clipped, 0)) {
        EXPECT_LE(p.x, 100);
        if (p.type == 1)
            ++controls;
        else if (p.x == 100)
            crossings.push_back(p.y);
    }
    // One control point for each quadratic piece that is kept, below the first crossing and above
    // the second.
    EXPECT_EQ(controls, 2);
    // Also keeps the searches below from dereferencing the end of an empty list.
    ASSERT_GE(crossings.size(), 2u);
    EXPECT_NEAR(*std::min_element(crossings.begin(), crossings.end()), 50 - 50 * std::sqrt(0.5), 1);
    EXPECT_NEAR(*std::max_element(crossings.begin(), crossings.end()), 50 + 50 * std::sqrt(0.5), 1);

    // A cubic piece whose box only touches the rectangle is taken as its chord.
    const Contour tab = MakeContour({{50, 50}, {100, 50}, {140, 50, 2}, {140, 80, 2}, {100, 80}}, true);
    // The cubic spans x from 100 to 140 and meets the rectangle only at x = 100, so it is replaced
    // by the straight edge from (100, 50) to (100, 80).
    const Outline chord = ClipPath(tab, rect);
    ASSERT_EQ(chord.ContourCount(), 1u);
    EXPECT_EQ(PointsOf(chord, 0), (std::vector<OutlinePoint>{{50, 50}, {100, 50}, {100, 80}, {50, 50}}));
}

TEST(ClipContourToRect, LinesBecomeOnePieceForEachVisiblePart) {
    const Rect rect(0, 0, 100, 100);
    // Running along an edge counts as inside. In the quadratic case x = 50 + 100 t reaches 100 at
    // t = 0.5, where y = 50 * 0.25 = 12.5 rounds to 13; the new control point is halfway between
    // the first two, (75, 0).
    const struct {
        const char* name;
        Contour contour;
        std::vector<std::vector<OutlinePoint>> expected;
    } cases[] = {
        {"leaving and coming back",
         MakeContour({{10, 50}, {150, 50}, {150, 80}, {50, 80}}, false),
         {{{10, 50}, {100, 50}}, {{100, 80}, {50, 80}}}},
        {"inside", MakeContour({{10, 10}, {20, 30}, {40, 10}}, false), {{{10, 10}, {20, 30}, {40, 10}}}},
        {"passing by", MakeContour({{-10, -10}, {-10, 200}, {200, 200}}, false), {}},
        {"along the left edge", MakeContour({{0, 10}, {0, 90}}, false), {{{0, 10}, {0, 90}}}},
        {"a quadratic cut at the right edge",
         MakeContour({{50, 0}, {100, 0, 1}, {150, 50}}, false),
         {{{50, 0}, {75, 0, 1}, {100, 13}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outline clipped = ClipPath(c.contour, rect);
        ASSERT_EQ(clipped.ContourCount(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_FALSE(clipped.Contour(i).IsClosed());
            EXPECT_EQ(PointsOf(clipped, i), c.expected[i]);
        }
    }
}

// Coordinates at the ends of the 32-bit range with curves of every kind: the
// clippers finish, and what they keep lies in the rectangle (cut points within
// the quarter unit of the bisection, then rounded).
TEST(ClipContourToRect, ExtremeCoordinatesStayInsideWithoutFailing) {
    // The difference between these two does not fit in 32 bits, so edges between them test the
    // width of the arithmetic.
    const int32_t lo = Rect::Lowest;
    const int32_t hi = Rect::Highest;
    const Rect rect(-1000, -1000, 1000, 1000);
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "area" : "line");
        const Contour wild = MakeContour(
            {{lo, lo}, {hi, lo, 2}, {lo, hi, 2}, {hi, hi}, {0, 0, 1}, {lo, 0, 1}, {5, hi}, {hi, -3, 1}}, closed);
        const Outline clipped = ClipPath(wild, rect);
        for (size_t i = 0; i < clipped.ContourCount(); ++i) {
            for (const OutlinePoint& p : PointsOf(clipped, i)) {
                // Control points are skipped because a curve inside the rectangle may still have
                // them outside.
                if (p.type != 0)
                    continue;
                EXPECT_GE(p.x, rect.minX - 1);
                EXPECT_LE(p.x, rect.maxX + 1);
                EXPECT_GE(p.y, rect.minY - 1);
                EXPECT_LE(p.y, rect.maxY + 1);
            }
        }
        Outline halves;
        // The direction is almost level but not quite, which keeps the split away from the plain
        // horizontal case while the line still runs through the shape.
        wild.SplitAlongLine(halves, {0, 0}, {1, 1e-9});
        EXPECT_GT(halves.ContourCount(), 0u);
    }
}

TEST(ClipContourToRect, AppendsToTheOutlineItIsGiven) {
    Outline outline;
    // Gives the outline a contour beforehand; the clipped line must then land at index 1 and not
    // replace it.
    outline.SetRect(Rect(0, 0, 5, 5));
    ClipContourToRect(MakeContour({{10, 50}, {150, 50}}, false), Rect(0, 0, 100, 100), outline);
    ASSERT_EQ(outline.ContourCount(), 2u);
    EXPECT_EQ(PointsOf(outline, 1), (std::vector<OutlinePoint>{{10, 50}, {100, 50}}));
}

TEST(SplitAlongLine, GivesEachSideFirstSideFirst) {
    const Contour square = MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    Outline halves;
    // The return value is the number of contours on the first side, which come first in the
    // outline; the rest belong to the other side. Here the first side is the left one, above y = 5
    // for a direction going east.
    EXPECT_EQ(square.SplitAlongLine(halves, {5, 5}, {1, 0}), 1u);
    ASSERT_EQ(halves.ContourCount(), 2u);
    EXPECT_TRUE(halves.Contour(0).IsClosed());
    EXPECT_EQ(halves.Contour(0).BoundingBox(), Rect(0, 5, 10, 10));
    EXPECT_EQ(halves.Contour(1).BoundingBox(), Rect(0, 0, 10, 5));
    EXPECT_DOUBLE_EQ(std::fabs(halves.Contour(0).SignedArea()), 50);

    // A diagonal line: every point of each part lies on its side.
    Outline diagonal;
    const Contour big = MakeContour({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, true);
    const size_t first = big.SplitAlongLine(diagonal, {0, 0}, {1, 1});
    ASSERT_EQ(first, 1u);
    ASSERT_EQ(diagonal.ContourCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        for (const OutlinePoint& p : PointsOf(diagonal, i)) {
            // The cross product of the direction (1, 1) with the point: positive on the left of
            // the line, negative on the right. The slack of 2 allows for cut points rounded to
            // whole units.
            const double side = 1.0 * p.y - 1.0 * p.x;
            if (i == 0)
                EXPECT_GE(side, -2);
            else
                EXPECT_LE(side, 2);
        }
        // Half of 1000 * 1000. The tolerance is a little more than the length of the cut, about
        // 1414, along which rounding can shift the area.
        EXPECT_NEAR(std::fabs(diagonal.Contour(i).SignedArea()), 500000, 2000);
    }

    Outline none;
    // A contour without points adds nothing and reports no contours for the first side.
    EXPECT_EQ(Contour().SplitAlongLine(none, {0, 0}, {1, 0}), 0u);
    EXPECT_EQ(none.ContourCount(), 0u);
}

TEST(ClipPolygonToRect, KeepsOnlyThePartInside) {
    const RectFP rect(0, 0, 10, 10);
    using Polygon = std::vector<Point2<double>>;
    // Coordinates stay fractional here. In the case across the whole width, the edge from (15, 5)
    // to (5, 8) is halfway at x = 10, so y = 6.5 with no rounding. As with contours, the first
    // point is repeated only when the walk starts inside.
    const struct {
        const char* name;
        Polygon polygon;
        std::vector<Polygon> expected;
    } cases[] = {
        {"inside", {{1, 1}, {9, 1}, {5, 8}}, {{{1, 1}, {9, 1}, {5, 8}, {1, 1}}}},
        {"across the right edge", {{5, 2}, {15, 2}, {15, 6}, {5, 6}}, {{{5, 2}, {10, 2}, {10, 6}, {5, 6}, {5, 2}}}},
        {"starting outside, entering and leaving across the left edge",
         {{-5, 2}, {5, 2}, {5, 6}, {-5, 6}},
         {{{0, 2}, {5, 2}, {5, 6}, {0, 6}}}},
        {"an edge across the whole width gives both crossings",
         {{-5, 5}, {15, 5}, {5, 8}},
         {{{0, 5}, {10, 5}, {10, 6.5}, {5, 8}, {0, 6.5}}}},
        {"outside", {{20, 20}, {30, 20}, {30, 30}}, {}},
        {"one point", {{5, 5}}, {}},
        // Walked there and back, two points make a polygon without area.
        {"two points", {{1, 1}, {5, 5}}, {{{1, 1}, {5, 5}, {1, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClipPolygonToRect(c.polygon, rect), c.expected);
    }
}

TEST(SplitCubicAtMiddle, IntegerMidpointsRoundDown) {
    // The four input points fill the first slots, but the array needs room for seven: the result
    // is two cubics that share the point at index 3.
    Point points[7] = {{0, 0}, {3, 9}, {-7, 5}, {10, -1}};
    SplitCubicAtMiddle(points);
    // Floors of the averages, in x: (0+3)/2 = 1, (3-7)/2 = -2, (-7+10)/2 = 1,
    // then (1-2)/2 = -1, (-2+1)/2 = -1 and (-1-1)/2 = -1.
    const Point expected[7] = {{0, 0}, {1, 4}, {-1, 5}, {-1, 4}, {-1, 4}, {1, 2}, {10, -1}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i], expected[i]);
    }
}

} // namespace
} // namespace ZandrivelCore
