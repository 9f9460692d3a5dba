/*
 * Checks the longest stretch of a line that lies inside a closed contour, and the crossings of a
 * line with single edges. Simple shapes have their chords written out by hand. Random star
 * polygons are built twice from the same rounded corners, once as a Contour and once as a Boost
 * ring, and the chord length is compared with the longest piece Boost finds, allowing for the
 * rounding of crossings to whole units.
 */
#include "geometry/ops/LineCrossings.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Rect.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<double>;
using BoostPolygon = bg::model::polygon<BoostPoint>;
using BoostLine = bg::model::linestring<BoostPoint>;

Contour Closed(std::initializer_list<Point> points) {
    Contour contour;
    for (const Point& p : points)
        contour.Points().push_back(OutlinePoint(p));
    contour.SetClosed(true);
    return contour;
}

double Length(const std::pair<Point, Point>& chord) {
    // Widened to double before subtracting, so the difference cannot overflow an integer type. A
    // line that misses gives two equal points and so a length of 0.
    return std::hypot(double(chord.second.x) - chord.first.x, double(chord.second.y) - chord.first.y);
}

TEST(MContourLongestChord, SimpleShapes) {
    // a and b fix a line that runs on past both of them: (50, 20) and (60, 20) give a chord from x
    // = 0 to x = 100. The comparison is exact, so the order of the ends matters too; it follows
    // the direction from a to b. In the U the stretches are 30 and 10 long. A line that misses
    // gives a twice.
    struct Case {
        const char* name;
        Contour contour;
        Point a;
        Point b;
        std::pair<Point, Point> chord;
    };
    const Case cases[] = {
        {"across a rectangle",
         Closed({{0, 0}, {100, 0}, {100, 40}, {0, 40}}),
         Point(50, 20),
         Point(60, 20),
         {Point(0, 20), Point(100, 20)}},
        {"down a rectangle",
         Closed({{0, 0}, {100, 0}, {100, 40}, {0, 40}}),
         Point(50, 20),
         Point(50, 30),
         {Point(50, 0), Point(50, 40)}},
        // A U: the line through both arms gives two stretches; the longer wins.
        {"the longer arm of a U",
         Closed({{0, 0}, {30, 0}, {30, 60}, {70, 60}, {70, 0}, {80, 0}, {80, 100}, {0, 100}}),
         Point(0, 30),
         Point(10, 30),
         {Point(0, 30), Point(30, 30)}},
        {"a line that misses",
         Closed({{0, 0}, {100, 0}, {100, 40}, {0, 40}}),
         Point(0, 50),
         Point(10, 50),
         {Point(0, 50), Point(0, 50)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.contour.LongestChord(c.a, c.b), c.chord);
    }
}

TEST(MContourLongestChord, ALimitCutsTheContourFirst) {
    const Contour rectangle = Closed({{0, 0}, {100, 0}, {100, 40}, {0, 40}});
    // The limit spans x = 20 to 70, so the chord shrinks from 100 to 50 units.
    const Rect limit(20, 0, 70, 40);
    EXPECT_EQ(rectangle.LongestChord(Point(50, 20), Point(60, 20), &limit),
              std::make_pair(Point(20, 20), Point(70, 20)));
}

TEST(TLineCrossings, SkipsParallelEdgesAndRepeatedCrossings) {
    TLineCrossings crossings(Point(0, 10), Point(10, 10));
    // Up through the line, along it, and through it again at the same point's neighbour.
    crossings.MoveTo(Point(0, 0));
    // This edge ends on the line y = 10 and gives the first crossing. The next edge starts at that
    // same point and adds no second one, the edge along y = 20 is parallel, and the last crosses
    // at (20, 10). Each crossing keeps the start of the edge that made it.
    crossings.AddEdgeTo(Point(0, 10));
    crossings.AddEdgeTo(Point(0, 20));
    crossings.AddEdgeTo(Point(20, 20));
    crossings.AddEdgeTo(Point(20, 0));
    ASSERT_EQ(crossings.Crossings().size(), 2u);
    EXPECT_EQ(crossings.Crossings()[0].point, Point(0, 10));
    EXPECT_EQ(crossings.Crossings()[0].edgeStart, Point(0, 0));
    EXPECT_EQ(crossings.Crossings()[1].point, Point(20, 10));
    EXPECT_EQ(crossings.Crossings()[1].edgeStart, Point(20, 20));
}

// A star-shaped polygon: corners at sorted random angles and random radii
// about the centre, so the contour never crosses itself.
Contour RandomStar(std::mt19937& random, std::vector<BoostPoint>& ring) {
    std::uniform_int_distribution<int> corners(5, 40);
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
    std::uniform_real_distribution<double> radius(2000, 20000);
    std::vector<double> angles(size_t(corners(random)));
    for (double& a : angles)
        a = angle(random);
    std::sort(angles.begin(), angles.end());
    Contour contour;
    ring.clear();
    for (const double a : angles) {
        const double r = radius(random);
        const Point p(RoundHalfAway(r * std::cos(a)), RoundHalfAway(r * std::sin(a)));
        // Rounding can make neighbouring corners coincide. Such a corner is skipped for the
        // contour and the ring alike, since both must describe the same polygon for the comparison
        // to mean anything.
        if (!contour.Points().empty() && Point(contour.Points().back()) == p)
            continue;
        contour.Points().push_back(OutlinePoint(p));
        ring.emplace_back(p.x, p.y);
    }
    contour.SetClosed(true);
    return contour;
}

// Boost's longest piece of the polygon's intersection with a long segment of the line.
double BoostLongestPiece(const std::vector<BoostPoint>& ring, const Point& a, const Point& b) {
    BoostPolygon polygon;
    for (const BoostPoint& p : ring)
        bg::append(polygon.outer(), p);
    // Closes the ring and gives it the orientation Boost expects; without this the intersection
    // could not be relied on.
    bg::correct(polygon);
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double length = std::hypot(dx, dy);
    // Scales the direction so that the segment reaches 1e6 units to each side of a. Corners lie at
    // most about 20000 from the centre and a within 1500 in x and y, so the segment ends far
    // outside the polygon.
    const double reach = 1e6 / length;
    BoostLine line;
    bg::append(line, BoostPoint(a.x - dx * reach, a.y - dy * reach));
    bg::append(line, BoostPoint(a.x + dx * reach, a.y + dy * reach));
    std::vector<BoostLine> pieces;
    bg::intersection(polygon, line, pieces);
    // Stays 0 when the line misses, which matches the zero length of our chord in that case.
    double longest = 0;
    for (const BoostLine& piece : pieces)
        longest = std::max(longest, double(bg::length(piece)));
    return longest;
}

TEST(MContourLongestChord, AgreesWithBoostGeometry) {
    // The fixed seed repeats the same polygons on each run with the same standard library, so the
    // number in the trace identifies a failing one.
    std::mt19937 random(14);
    std::uniform_real_distribution<double> direction(0, std::numbers::pi);
    std::uniform_int_distribution<int> offset(-1500, 1500);
    std::vector<BoostPoint> ring;
    int compared = 0;
    for (int i = 0; i < 300; i++) {
        const Contour star = RandomStar(random, ring);
        const Point a(offset(random), offset(random));
        const double t = direction(random);
        // Rounded before either side uses it, so both measure along exactly the same line. The
        // distance of about 1000 keeps a and b well apart.
        const Point b(RoundHalfAway(a.x + 1000 * std::cos(t)), RoundHalfAway(a.y + 1000 * std::sin(t)));
        const double ours = Length(star.LongestChord(a, b));
        const double boost = BoostLongestPiece(ring, a, b);
        SCOPED_TRACE(testing::Message() << "polygon " << i);
        // Our crossings are integer points: each end may move by half a unit
        // in x and y, so the length by up to 1.5 units.
        EXPECT_NEAR(ours, boost, 1.5);
        compared++;
    }
    EXPECT_EQ(compared, 300);
}

} // namespace
