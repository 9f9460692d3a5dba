/*
 * Checks operations that build new outlines (transforming, one-sided envelopes, offsets, clipping,
 * trimming) and the yes-or-no intersection test. Shapes come from small builders that append
 * contours to an outline. Results with curved or rounded parts are judged by area, through
 * flattened contours and a tolerance, because their exact points are not fixed; straight results
 * are compared point by point. Most area checks take the absolute value, so they do not depend on
 * the direction of the resulting contours.
 */
#include "geometry/ops/PathOperations.h"

#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/PointTransformer.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Flatten;
using Testing::SignedArea;

Contour& Add(Outline& outline, std::initializer_list<OutlinePoint> points, bool closed) {
    Contour& contour = outline.AppendContour();
    for (const OutlinePoint& p : points)
        contour.Points().push_back(p);
    contour.SetClosed(closed);
    return contour;
}

Outline Shape(std::initializer_list<OutlinePoint> points, bool closed) {
    Outline outline;
    Add(outline, points, closed);
    return outline;
}

// Goes anticlockwise with y up, which decides the side that envelopes take and whether a second
// contour runs with or against it.
Outline SquareAt(int32_t x, int32_t y, int32_t side) {
    return Shape({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, true);
}

// The areas keep their signs, so a hole running against its outer contour is subtracted. Callers
// take the absolute value of the sum, not of each part.
double TotalArea(const MPath& path) {
    double area = 0;
    for (size_t i = 0; i < path.ContourCount(); ++i)
        area += SignedArea(Flatten(path.Contour(i)));
    return area;
}

TEST(PathOperationsTest, TransformedDropsEmptyContoursAndRounds) {
    Outline shape;
    Add(shape, {{3, 3}, {-3, 5, 2}, {7, 1}}, true);
    Add(shape, {}, false);
    Add(shape, {{1, 1}}, false);
    const Outline same = shape.Transformed(AffineTransform());
    // Only the contour without points is dropped; the single point stays.
    ASSERT_EQ(same.ContourCount(), 2u);
    EXPECT_EQ(same.Contours()[0].Points(), shape.Contours()[0].Points());
    EXPECT_TRUE(same.Contours()[0].IsClosed());
    const Outline half = shape.Transformed(AffineTransform(0.5, 0, 0, 0.5, 0, 0));
    // Halves round away from zero: 1.5 becomes 2, -1.5 becomes -2 and 2.5 becomes 3. The point
    // type 2 is carried over unchanged.
    EXPECT_EQ(half.Contours()[0].Points()[0], OutlinePoint(2, 2));
    EXPECT_EQ(half.Contours()[0].Points()[1], OutlinePoint(-2, 3, 2));
}

// Fails with code 6 at the first point whose x equals the given value. Other points have the
// coordinate type added to y, which makes the passed type visible in the output: y = 3 with type
// 10 gives 13.
class FailingAt : public MPointTransformer {
public:
    explicit FailingAt(int32_t x) : m_x(x) {}
    uint32_t Transform(Point& point, int coordType) override {
        if (point.x == m_x)
            return 6;
        point.y += coordType;
        return 0;
    }

private:
    int32_t m_x;
};

TEST(PathOperationsTest, TransformedOutlineStopsAtTheFirstFailure) {
    const Outline shape = Shape({{1, 1}, {2, 2}, {3, 3}}, false);
    // Starts at a value that neither outcome produces, so the check for 0 proves that success
    // writes the result too.
    uint32_t result = 99;
    FailingAt never(100);
    const Outline moved = shape.TransformedOutline(never, 10, result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(moved.Contours()[0].Points()[2], OutlinePoint(3, 13));
    FailingAt second(2);
    // The point (1, 1) is transformed before (2, 2) fails, yet no contour comes back: a failure
    // gives an empty outline, not a partial one.
    EXPECT_EQ(shape.TransformedOutline(second, 10, result).ContourCount(), 0u);
    EXPECT_EQ(result, 6u);
}

TEST(PathOperationsTest, EnvelopeOutlineTakesOneSide) {
    // Anticlockwise with y up: the right side is outside.
    const Outline square = SquareAt(0, 0, 6400);
    // Distance 0 keeps the points as they are but returns the contour open, unlike the closed
    // results for other distances.
    const Outline zero = square.EnvelopeOutline(0);
    ASSERT_EQ(zero.ContourCount(), 1u);
    EXPECT_FALSE(zero.Contours()[0].IsClosed());
    EXPECT_EQ(zero.Contours()[0].Points(), square.Contours()[0].Points());

    const Outline outer = square.EnvelopeOutline(320);
    ASSERT_EQ(outer.ContourCount(), 1u);
    EXPECT_TRUE(outer.Contours()[0].IsClosed());
    // Each side grows by 320 at both ends, 6400 + 640 = 7040. The outer corners are rounded, so
    // the four corner squares together lose (4 - pi) * 320 * 320.
    const double outerArea = 7040.0 * 7040 - (4 - std::numbers::pi) * 320 * 320;
    EXPECT_NEAR(std::fabs(TotalArea(outer)), outerArea, outerArea * 0.001);
    // Inside, the corners stay sharp, so the area is that of a plain square with side 6400 - 640 =
    // 5760.
    const Outline inner = square.EnvelopeOutline(-320);
    EXPECT_NEAR(std::fabs(TotalArea(inner)), 5760.0 * 5760, 5760.0 * 5760 * 0.001);

    // An open line going east: left (y up) for d < 0, right for d > 0.
    const Outline line = Shape({{0, 0}, {6400, 0}}, false);
    const Outline left = line.EnvelopeOutline(-64), right = line.EnvelopeOutline(64);
    ASSERT_EQ(left.ContourCount(), 1u);
    ASSERT_EQ(right.ContourCount(), 1u);
    EXPECT_EQ(left.Contours()[0].Points(), (std::vector<OutlinePoint>{{0, 64}, {6400, 64}}));
    // The right side comes back in reverse order, from the end of the line to its start, while the
    // left side keeps the direction of the line.
    EXPECT_EQ(right.Contours()[0].Points(), (std::vector<OutlinePoint>{{6400, -64}, {0, -64}}));
    EXPECT_FALSE(right.Contours()[0].IsClosed());
}

TEST(PathOperationsTest, ClipperIntersection) {
    Outline holed = SquareAt(500, 0, 1000);
    // Runs clockwise, against the square around it. The overlap is x from 500 to 1000, 500000 in
    // area, and this hole of 200 by 600 lies wholly inside it, leaving 380000.
    Add(holed, {{700, 200}, {700, 800}, {900, 800}, {900, 200}}, true);
    const Outline overlap = ClipPathsWithClipper(SquareAt(0, 0, 1000), holed);
    ASSERT_EQ(overlap.ContourCount(), 2u);
    EXPECT_NEAR(std::fabs(SignedArea(Flatten(overlap.Contour(0)))), 500.0 * 1000, 1);
    EXPECT_NEAR(std::fabs(SignedArea(Flatten(overlap.Contour(1)))), 200.0 * 600, 1);
    EXPECT_NEAR(std::fabs(TotalArea(overlap)), 500.0 * 1000 - 200.0 * 600, 1);

    const Outline line = Shape({{-500, 500}, {1500, 500}}, false);
    const Outline inside = ClipPathsWithClipper(line, SquareAt(0, 0, 1000));
    ASSERT_EQ(inside.ContourCount(), 1u);
    EXPECT_FALSE(inside.Contours()[0].IsClosed());
    // The box is compared instead of the points, so the test does not fix the direction in which
    // the clipped line runs.
    Rect box = Rect::EmptyBox();
    for (const OutlinePoint& p : inside.Contours()[0].Points())
        box.Combine(p);
    EXPECT_EQ(box, Rect(0, 500, 1000, 500));

    EXPECT_EQ(ClipPathsWithClipper(line, line).ContourCount(), 0u) << "open clip contours are left out";
}

TEST(PathOperationsTest, OffsetThroughClipper) {
    const Outline line = Shape({{0, 0}, {6400, 0}}, false);
    const Outline round = line.Offset(64, 1, false);
    ASSERT_EQ(round.ContourCount(), 1u);
    EXPECT_TRUE(round.Contours()[0].IsClosed());
    // Style 1 rounds both ends: a band of 6400 by 128 plus two half circles of radius 64.
    const double roundArea = 6400.0 * 128 + std::numbers::pi * 64 * 64;
    EXPECT_NEAR(std::fabs(TotalArea(round)), roundArea, roundArea * 0.003);
    // Style 0 ends the band flush with the line. Style 2 below carries it on by 64 at each end,
    // hence 6400 + 128 = 6528.
    EXPECT_NEAR(std::fabs(TotalArea(line.Offset(64, 0, false))), 6400.0 * 128, 6400.0 * 128 * 0.001);
    EXPECT_NEAR(std::fabs(TotalArea(line.Offset(64, 2, false))), 6528.0 * 128, 6528.0 * 128 * 0.001);
    // With the last argument true the style makes no difference: all four values, 7 included, give
    // the area with round ends.
    for (int style : {0, 1, 2, 7}) {
        SCOPED_TRACE(style);
        const Outline band = line.Offset(64, style, true);
        ASSERT_EQ(band.ContourCount(), 1u);
        EXPECT_TRUE(band.Contours()[0].IsClosed());
        EXPECT_NEAR(std::fabs(TotalArea(band)), roundArea, roundArea * 0.003);
    }
    const Outline grown = SquareAt(0, 0, 1000).Offset(100, 0, false);
    // The square, a strip of 1000 by 100 along each side and four quarter circles at the corners:
    // 1000000 + 400000 + 31416.
    const double grownArea = 1000.0 * 1000 + 4 * 1000 * 100 + std::numbers::pi * 100 * 100;
    EXPECT_NEAR(std::fabs(TotalArea(grown)), grownArea, grownArea * 0.002);
    EXPECT_NEAR(std::fabs(TotalArea(SquareAt(0, 0, 1000).Offset(-100, 0, false))), 800.0 * 800, 10);
}

TEST(PathOperationsTest, OffsetOfHostileDistancesIsBounded) {
    const Outline line = Shape({{0, 0}, {6400, 0}}, false);
    EXPECT_EQ(line.Offset(std::nan(""), 1, false).ContourCount(), 0u);
    EXPECT_EQ(line.Offset(HUGE_VAL, 1, false).ContourCount(), 0u);
    // A huge but finite distance may give a contour or nothing; the test only asks that the call
    // returns with no more than one.
    const Outline wide = line.Offset(1e300, 1, false);
    EXPECT_LE(wide.ContourCount(), 1u);
}

TEST(PathOperationsTest, PathsIntersectTable) {
    Outline holePoint;
    Add(holePoint, {{500, 500}}, false);
    // Lines that merely overlap along their length do not count as intersecting, whether level or
    // diagonal. The last case needs more than a box test: the boxes overlap, but the line is at y
    // = 110 where x = 0, above the corner at (0, 100).
    struct Case {
        const char* name;
        Outline a, b;
        bool expected;
    } cases[] = {
        {"squares whose boxes only touch", SquareAt(0, 0, 100), SquareAt(100, 0, 100), false},
        {"overlapping squares", SquareAt(0, 0, 100), SquareAt(50, 50, 100), true},
        {"point inside a polygon", Shape({{50, 50}}, false), Shape({{0, 0}, {100, 10}, {90, 100}, {5, 80}}, true),
         true},
        {"polygon around a point", Shape({{0, 0}, {100, 10}, {90, 100}, {5, 80}}, true), Shape({{50, 50}}, false),
         true},
        {"point in the hole of a ring",
         [] {
             Outline ring = SquareAt(0, 0, 1000);
             // Runs in the same direction as the outer square, so the point at (500, 500) is in a
             // hole only if the contours are counted by parity, not by direction.
             Add(ring, {{200, 200}, {800, 200}, {800, 800}, {200, 800}}, true);
             return ring;
         }(),
         holePoint, false},
        {"crossing open lines", Shape({{0, 0}, {100, 100}}, false), Shape({{0, 100}, {100, 0}}, false), true},
        {"parallel open lines", Shape({{0, 0}, {100, 100}}, false), Shape({{0, 10}, {100, 110}}, false), false},
        {"overlapping lines on one y", Shape({{0, 5}, {100, 5}}, false), Shape({{50, 5}, {150, 5}}, false), false},
        {"collinear diagonal lines", Shape({{0, 0}, {100, 100}}, false), Shape({{50, 50}, {150, 150}}, false), false},
        {"open line across a polygon", Shape({{-50, 50}, {150, 60}}, false),
         Shape({{0, 0}, {100, 10}, {90, 100}, {5, 80}}, true), true},
        {"polygon across an open line", Shape({{0, 0}, {100, 10}, {90, 100}, {5, 80}}, true),
         Shape({{-50, 50}, {150, 60}}, false), true},
        {"rectangle and a line through it", SquareAt(0, 0, 100), Shape({{-50, -40}, {150, 120}}, false), true},
        {"line past a rectangle corner", Shape({{-50, 60}, {60, 170}}, false), SquareAt(0, 0, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathsIntersect(c.a, c.b), c.expected);
    }
    // The same two squares intersect in the table above. Passing a box far from both turns the
    // answer to false, so a caller's box must really match its path.
    const Rect far(5000, 5000, 6000, 6000);
    EXPECT_FALSE(PathsIntersect(SquareAt(0, 0, 100), SquareAt(50, 50, 100), &far)) << "a given box is trusted";
}

TEST(PathOperationsTest, ClipSmoothAndTrimEachContour) {
    Outline shape = SquareAt(-500, -500, 1000);
    Add(shape, {{-1000, 100}, {1000, 100}}, false);
    Add(shape, {{5, 5}}, false);
    const Outline clipped = shape.ClipToRect({0, 0, 2000, 2000});
    // Allows a third contour because the single point (5, 5) lies inside the rectangle and its
    // fate is not fixed here.
    ASSERT_GE(clipped.ContourCount(), 2u);
    EXPECT_TRUE(clipped.Contours()[0].IsClosed());
    EXPECT_NEAR(std::fabs(SignedArea(Flatten(clipped.Contour(0)))), 500.0 * 500, 1);
    EXPECT_FALSE(clipped.Contours()[1].IsClosed());

    // A single point trims to nothing and is left out.
    const Outline trimmed = shape.Trimmed(10, 10);
    // Trimming takes 10 units from each end of the open line, so x runs from -990 to 990.
    ASSERT_EQ(trimmed.ContourCount(), 2u);
    EXPECT_EQ(trimmed.Contours()[1].Points().front(), OutlinePoint(-990, 100));
    EXPECT_EQ(trimmed.Contours()[1].Points().back(), OutlinePoint(990, 100));
}

} // namespace
} // namespace ZandrivelCore
