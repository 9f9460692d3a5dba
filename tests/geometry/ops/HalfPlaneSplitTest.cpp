#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/PointSequence.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using SplitBoostPoint = boost::geometry::model::d2::point_xy<double>;
using SplitBoostPolygon = boost::geometry::model::polygon<SplitBoostPoint>;

OnCurveContour SplitContourOf(std::initializer_list<ZandrivelCore::Point> points) {
    OnCurveContour contour;
    contour.Points() = points;
    contour.SetClosed(true);
    return contour;
}

double SplitBoostArea(const MContour& contour) {
    SplitBoostPolygon polygon;
    for (size_t i = 0; i < contour.PointCount(); i++)
        polygon.outer().emplace_back(contour.Point(i).x, contour.Point(i).y);
    boost::geometry::correct(polygon);
    return boost::geometry::area(polygon);
}

// Which side of the line a piece lies on: the sign of the cross product of
// the direction and every point's offset from the reference (0 on the line).
int SplitPieceSide(const ContourView& piece, Point2<double> reference, Point2<double> direction) {
    int side = 0;
    for (size_t i = 0; i < piece.PointCount(); i++) {
        const double cross = direction.x * (piece.At(i).y - reference.y) - direction.y * (piece.At(i).x - reference.x);
        // A crossing is rounded to whole units: within one unit of the line counts as on it.
        const double slack = std::hypot(direction.x, direction.y);
        if (cross > slack)
            side = side < 0 ? 2 : 1;
        else if (cross < -slack)
            side = side > 0 ? 2 : -1;
    }
    return side;
}

// An L-shaped footprint, such as a gabled roof is split over.
const OnCurveContour KSplitLShape =
    SplitContourOf({{0, 0}, {6000, 0}, {6000, 2000}, {2000, 2000}, {2000, 5000}, {0, 5000}});

TEST(TransformedAndClipped, PiecesLieOnTheirSidesFirstSideFirstAndAddUpToTheArea) {
    struct Case {
        const char* name;
        Point2<double> reference;
        Point2<double> direction;
        size_t firstPieces;
        size_t secondPieces;
    };
    const Case cases[] = {
        // Direction +x: the first side is toward +y.
        {"horizontal through the foot", {3000, 1000}, {1, 0}, 1, 1},
        // Cut along x = 1000, direction +y: the first side is toward (-1, 0), the left.
        {"vertical through the stem", {1000, 2500}, {0, 1}, 1, 1},
        // Cut along y = 3000 crosses only the stem: nothing of the foot on the +y side.
        {"through the stem only", {1000, 3000}, {-1, 0}, 1, 1},
        // x + y > 5000 holds the ends of both arms, apart from each other.
        {"diagonal across both arms", {2500, 2500}, {1, -1}, 2, 1},
        {"zero direction is +x", {3000, 1000}, {0, 0}, 1, 1},
    };
    const double wholeArea = SplitBoostArea(KSplitLShape);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outline outline;
        const size_t first = MPath::TransformedAndClipped(KSplitLShape, outline, c.reference, c.direction);
        ASSERT_EQ(first, c.firstPieces);
        ASSERT_EQ(outline.ContourCount(), c.firstPieces + c.secondPieces);
        const Point2<double> direction = c.direction.x == 0 && c.direction.y == 0 ? Point2<double>(1, 0) : c.direction;
        double area = 0;
        for (size_t i = 0; i < outline.ContourCount(); i++) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(outline.Contour(i).IsClosed());
            EXPECT_EQ(SplitPieceSide(outline.Contour(i), c.reference, direction), i < first ? 1 : -1);
            area += SplitBoostArea(outline.Contour(i));
        }
        // Crossings are rounded to whole units: each moves an edge by at most
        // half a unit along a cut at most 8000 units long.
        EXPECT_NEAR(area, wholeArea, 8000.0);
    }
}

TEST(TransformedAndClipped, ALineMissingTheContourLeavesItWholeOnOneSide) {
    Outline outline;
    EXPECT_EQ(MPath::TransformedAndClipped(KSplitLShape, outline, {0, -100}, {1, 0}), 1u);
    ASSERT_EQ(outline.ContourCount(), 1u);
    EXPECT_DOUBLE_EQ(SplitBoostArea(outline.Contour(0)), SplitBoostArea(KSplitLShape));
    Outline none;
    EXPECT_EQ(MPath::TransformedAndClipped(SplitContourOf({{0, 0}, {5, 5}}), none, {0, 0}, {1, 0}), 0u);
    EXPECT_EQ(none.ContourCount(), 0u);
}

} // namespace
} // namespace ZandrivelCore
