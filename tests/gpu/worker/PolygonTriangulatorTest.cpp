/*
 * Checks the polygon triangulators against areas that Boost.Geometry computes on its own. Contours
 * written as lists of integer points go two ways: into an Outline that is triangulated, and into
 * Boost polygons that give the expected area. Both the float and the 16-bit triangles are
 * flattened to x, y pairs, six doubles to a triangle, so one area sum and one centroid check serve
 * both outputs. The later tests cover contours without area, several threads at once and heights.
 */
#include "gpu/groups/PolygonTriangulator.h"

#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

using TriBoostPoint = boost::geometry::model::d2::point_xy<double>;
using TriBoostPolygon = boost::geometry::model::polygon<TriBoostPoint>;
using TriBoostMultiPolygon = boost::geometry::model::multi_polygon<TriBoostPolygon>;

using TriPoints = std::vector<std::pair<int32_t, int32_t>>;

Outline TriOutline(const std::vector<TriPoints>& contours) {
    Outline outline;
    for (const TriPoints& points : contours) {
        Contour& contour = outline.AppendContour();
        for (const auto& [x, y] : points)
            contour.Points().emplace_back(x, y);
        contour.SetClosed(true);
    }
    return outline;
}

TriBoostPolygon TriRing(const TriPoints& points) {
    TriBoostPolygon polygon;
    for (const auto& [x, y] : points)
        polygon.outer().emplace_back(x, y);
    // Boost's default polygon is clockwise and closed, while the lists here are open and run in
    // either direction. This adds the closing point and turns the ring where needed; without it
    // areas could come out negative and the set operations below would be wrong.
    boost::geometry::correct(polygon);
    return polygon;
}

// The outer ring with its holes, as Boost.Geometry sees a polygon.
TriBoostMultiPolygon TriWithHoles(const TriPoints& outer, const std::vector<TriPoints>& holes) {
    TriBoostMultiPolygon result;
    result.push_back(TriRing(outer));
    for (const TriPoints& hole : holes) {
        // Each hole gets a fresh target, because result is still read as input while the
        // difference is written.
        TriBoostMultiPolygon difference;
        boost::geometry::difference(result, TriRing(hole), difference);
        result = difference;
    }
    return result;
}

// The area that lies in exactly one of the two rings, which is what the odd winding rule leaves of
// two overlapping contours.
TriBoostMultiPolygon TriSymmetricDifference(const TriPoints& a, const TriPoints& b) {
    TriBoostMultiPolygon result;
    boost::geometry::sym_difference(TriRing(a), TriRing(b), result);
    return result;
}

// Triangle corners as x, y pairs of doubles, from either triangulator.
std::vector<double> TriFloatCorners(const Outline& outline) {
    // Each corner takes three floats: x, y and height. The loop below steps by three and drops the
    // height, so that the corners have the same layout as the 16-bit ones.
    std::vector<float> target;
    const double height[1] = {0};
    TFloatPolygonTriangulator(target).Triangulate(outline, height, TriangulationHeights::Constant);
    std::vector<double> corners;
    for (size_t i = 0; i + 2 < target.size(); i += 3) {
        corners.push_back(target[i]);
        corners.push_back(target[i + 1]);
    }
    return corners;
}

std::vector<double> TriShortCorners(const Outline& outline) {
    std::vector<int16_t> target;
    // The return value counts corners, not numbers: each corner is two shorts, so a single
    // triangle returns 3 and leaves 6 values.
    const size_t added = TPolygonTriangulator(target).Triangulate(outline);
    EXPECT_EQ(added * 2, target.size());
    return std::vector<double>(target.begin(), target.end());
}

// Half the cross product of the two edges from the first corner, made positive so that a
// triangle's direction does not matter. For (0, 0), (100, 0), (0, 100) it is |100 · 100 − 0 · 0| /
// 2 = 5000. Triangles that overlap are counted twice.
double TriTrianglesArea(const std::vector<double>& corners) {
    double area = 0;
    for (size_t i = 0; i + 5 < corners.size(); i += 6)
        area += std::fabs((corners[i + 2] - corners[i]) * (corners[i + 5] - corners[i + 1]) -
                          (corners[i + 4] - corners[i]) * (corners[i + 3] - corners[i + 1])) /
                2;
    return area;
}

// Counts triangles whose centroid is not inside the expected area.
size_t TriCentroidsOutside(const std::vector<double>& corners, const TriBoostMultiPolygon& area) {
    size_t outside = 0;
    for (size_t i = 0; i + 5 < corners.size(); i += 6) {
        const TriBoostPoint centroid((corners[i] + corners[i + 2] + corners[i + 4]) / 3,
                                     (corners[i + 1] + corners[i + 3] + corners[i + 5]) / 3);
        // A point on the border is not within, so a flat triangle lying along an edge counts as
        // outside too.
        if (!boost::geometry::within(centroid, area))
            outside++;
    }
    return outside;
}

const TriPoints KTriOuter = {{-8000, -6000}, {9000, -7000}, {10000, 8000}, {-7000, 9000}};
const TriPoints KTriHole = {{-2000, -1000}, {3000, -2000}, {1000, 4000}};
// Concave, with a notch; its vertices are integers and no edges cross.
const TriPoints KTriNotched = {{0, 0}, {12000, 0}, {12000, 9000}, {6000, 3000}, {0, 9000}};
const TriPoints KTriOverlapA = {{0, 0}, {8000, 0}, {8000, 8000}, {0, 8000}};
// Crosses the square's right side near (8000, 3888.9) and its top near (5111.1, 8000), so this
// pair needs corners that are neither input points nor integers.
const TriPoints KTriOverlapB = {{4000, 3000}, {13000, 5000}, {6000, 12000}};

TEST(PolygonTriangulator, TrianglesCoverTheOddWindingAreaAsBoostGeometryComputesIt) {
    struct Case {
        const char* name;
        std::vector<TriPoints> contours;
        TriBoostMultiPolygon area;
    };
    // The hole is given in both directions against the same expected area, since under odd winding
    // a contour's direction must not matter.
    const Case cases[] = {
        {"hole", {KTriOuter, KTriHole}, TriWithHoles(KTriOuter, {KTriHole})},
        {"hole wound the same way as its outer contour",
         {KTriOuter, {KTriHole.rbegin(), KTriHole.rend()}},
         TriWithHoles(KTriOuter, {KTriHole})},
        {"concave", {KTriNotched}, TriWithHoles(KTriNotched, {})},
        {"overlapping contours leave their overlap",
         {KTriOverlapA, KTriOverlapB},
         TriSymmetricDifference(KTriOverlapA, KTriOverlapB)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outline outline = TriOutline(c.contours);
        const double expected = boost::geometry::area(c.area);
        const std::vector<double> floats = TriFloatCorners(outline);
        ASSERT_FALSE(floats.empty());
        // Crossing points are made in doubles and stored as floats: their
        // rounding moves the area by far less than a millionth.
        EXPECT_NEAR(TriTrianglesArea(floats), expected, expected * 1e-6);
        // An equal area alone could hide a triangle in the hole that makes up for a gap elsewhere;
        // the centroids rule that out.
        EXPECT_EQ(TriCentroidsOutside(floats, c.area), 0u);
        // Only the centroids are checked for shorts: the overlapping case has crossing points that
        // must be rounded to whole numbers, which moves its area.
        const std::vector<double> shorts = TriShortCorners(outline);
        EXPECT_EQ(TriCentroidsOutside(shorts, c.area), 0u);
    }
}

TEST(PolygonTriangulator, ShortTrianglesOfIntegerContoursThatDoNotCrossAreExact) {
    for (const std::vector<TriPoints>& contours :
         {std::vector<TriPoints>{KTriOuter, KTriHole}, std::vector<TriPoints>{KTriNotched}}) {
        const TriBoostMultiPolygon area =
            contours.size() == 2 ? TriWithHoles(contours[0], {contours[1]}) : TriWithHoles(contours[0], {});
        // Compared without a tolerance: with whole-number corners, twice each area is a whole
        // number that a double holds exactly. The notched contour gives 12000 · 9000 less a notch
        // of 12000 · 6000 / 2, which is 72 000 000.
        EXPECT_EQ(TriTrianglesArea(TriShortCorners(TriOutline(contours))), boost::geometry::area(area));
    }
}

TEST(PolygonTriangulator, StraightAndShortContoursAddNothing) {
    // A horizontal line that doubles back on itself, a vertical one that does the same, and a
    // contour of only two points.
    const std::vector<TriPoints> straight[] = {
        {{{0, 5}, {100, 5}, {40, 5}, {700, 5}}},
        {{{-3, 0}, {-3, 900}, {-3, 20}}},
        {{{0, 0}, {100, 100}}},
    };
    for (const std::vector<TriPoints>& contours : straight) {
        std::vector<int16_t> shorts;
        EXPECT_EQ(TPolygonTriangulator(shorts).Triangulate(TriOutline(contours)), 0u);
        EXPECT_TRUE(shorts.empty());
    }
    // Beside a real contour a straight one changes nothing.
    const std::vector<double> alone = TriShortCorners(TriOutline({KTriNotched}));
    // The horizontal line runs inside the notched contour from its left side, where it could split
    // triangles. The comparison covers the order of the corners as well as their values.
    const std::vector<double> beside = TriShortCorners(TriOutline({KTriNotched, straight[0][0]}));
    EXPECT_EQ(alone, beside);
}

TEST(PolygonTriangulator, ThreadsTriangulateAtOnceWithTheirOwnTessellators) {
    constexpr int KThreads = 8;
    constexpr int KPolygons = 2000;
    // Each thread writes only its own element, and the counts are read after every join, so no
    // lock is needed.
    std::vector<int> wrong(KThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < KThreads; t++)
        threads.emplace_back([t, &wrong] {
            // A fixed seed for each thread makes a failing run repeatable and gives the threads
            // different polygons.
            std::mt19937 random(uint32_t(t + 1));
            std::uniform_int_distribution<int32_t> offset(-6000, 6000);
            for (int i = 0; i < KPolygons; i++) {
                const int32_t dx = offset(random), dy = offset(random);
                // Offsets stay within ±6000, so coordinates lie between −6000 and 10000 and fit
                // into 16 bits.
                const TriPoints outer = {{dx, dy}, {dx + 4000, dy}, {dx + 4000, dy + 3000}, {dx, dy + 3000}};
                const TriPoints hole = {{dx + 1000, dy + 1000}, {dx + 2000, dy + 1000}, {dx + 2000, dy + 2000}};
                std::vector<int16_t> target;
                TPolygonTriangulator(target).Triangulate(TriOutline({outer, hole}));
                const std::vector<double> corners(target.begin(), target.end());
                // 4000 × 3000 less the triangular hole of 500 000.
                if (TriTrianglesArea(corners) != 11500000.0)
                    wrong[size_t(t)]++;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < KThreads; t++)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
}

TEST(PolygonTriangulator, PerVertexHeightsFollowTheirPointsAndStartAgainForEachContour) {
    // Six points but only three heights: the height index must begin again at the second contour.
    const Outline outline = TriOutline({{{0, 0}, {100, 0}, {0, 100}}, {{200, 0}, {300, 0}, {200, 100}}});
    const double heights[3] = {5, 6, 7};
    std::vector<float> target;
    ASSERT_EQ(TFloatPolygonTriangulator(target).Triangulate(outline, heights, TriangulationHeights::PerVertex), 6u);
    for (size_t i = 0; i < target.size(); i += 3) {
        // The second contour is the first moved by 200, so the remainder folds both onto the same
        // points: (300, 0) becomes x = 100 and expects 6, while (200, 100) becomes x = 0 with y =
        // 100 and expects 7.
        const double x = std::fmod(double(target[i]), 200.0), y = target[i + 1];
        const double expected = x == 100 ? 6 : y == 100 ? 7 : 5;
        EXPECT_EQ(target[i + 2], expected) << target[i] << ", " << target[i + 1];
    }
}

} // namespace
