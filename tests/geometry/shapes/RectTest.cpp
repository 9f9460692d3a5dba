/*
 * Checks the integer and floating-point rectangles, and the point helpers they go with. The rules
 * at the edges differ by operation: Intersects needs a shared interior, whereas ClipLine keeps a
 * line that merely touches the border. Conversions to integers round halves away from zero and
 * hold values to the 32-bit range. A rectangle without width or height counts as empty when
 * rectangles are combined.
 */
#include "geometry/shapes/Rect.h"

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

TEST(Rect, CombineRectanglesSkipsEmptyOnes) {
    struct Case {
        const char* name;
        // Taking minima and maxima alone would go wrong here: the first row would stretch to x
        // from -5 to 20 because of a rectangle without height, and the fourth would keep the
        // corner (3, 3).
        Rect start, other, expected;
    } cases[] = {
        {"zero-height other leaves this", {0, 0, 10, 10}, {-5, 3, 20, 3}, {0, 0, 10, 10}},
        {"zero-width other leaves this", {0, 0, 10, 10}, {30, -5, 30, 20}, {0, 0, 10, 10}},
        {"union of two", {0, 0, 10, 10}, {5, -5, 20, 5}, {0, -5, 20, 10}},
        {"empty this becomes other", {3, 3, 3, 9}, {20, 20, 30, 30}, {20, 20, 30, 30}},
        {"empty box becomes other", Rect::EmptyBox(), {-1, -2, 3, 4}, {-1, -2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect r = c.start;
        r.Combine(c.other);
        EXPECT_EQ(r, c.expected);
    }
}

TEST(Rect, EmptyBoxAccumulatesPoints) {
    Rect box = Rect::EmptyBox();
    EXPECT_TRUE(box.IsEmpty());
    // After one point the box has neither width nor height, yet the next point must extend it.
    // Were it skipped as empty, as in combining rectangles, the result would be the point (-1, 7)
    // alone.
    box.Combine(Point(3, -4));
    EXPECT_EQ(box, Rect(3, -4, 3, -4));
    box.Combine(Point(-1, 7));
    EXPECT_EQ(box, Rect(-1, -4, 3, 7));
}

TEST(Rect, IntersectsNeedsOverlappingInteriors) {
    EXPECT_FALSE(Rect(0, 0, 10, 10).Intersects(Rect(10, 0, 20, 10)));
    EXPECT_FALSE(Rect(0, 0, 10, 10).Intersects(Rect(10, 10, 20, 20)));
    EXPECT_TRUE(Rect(0, 0, 10, 10).Intersects(Rect(9, 9, 20, 20)));
    EXPECT_TRUE(Rect::Unbounded().Intersects(Rect(-5, -5, 5, 5)));
}

TEST(Rect, IntersectOfDisjointIsInverted) {
    Rect r(0, 0, 10, 10);
    r.Intersect(Rect(20, 30, 40, 50));
    // The larger minima, 20 and 30, are kept with the smaller maxima, 10 and 10. The result isn't
    // put in order, so IsEmpty has to recognise negative extents too.
    EXPECT_EQ(r, Rect(20, 30, 10, 10));
    EXPECT_TRUE(r.IsEmpty());
}

TEST(Rect, RoundingFromDoubles) {
    EXPECT_EQ(Rect(RectFP(-3e9, 1.5, 2.5, 3e9)), Rect(Rect::Lowest, 2, 3, Rect::Highest));
    EXPECT_EQ(RectFP(-0.5, 0.49, 1.5, -1.5).ToRect(), Rect(-1, 0, 2, -2));
    // Out of range and NaN must not be undefined behaviour.
    EXPECT_EQ(RectFP(-1e300, 1e300, 0.0 / 0.0, 2147483647.4).ToRect(),
              Rect(Rect::Lowest, Rect::Highest, 0, Rect::Highest));
}

TEST(Rect, HeldSumStopsAtTheEdgesOfTheRange) {
    EXPECT_EQ(Rect::HeldSum(Rect::Lowest, -1), Rect::Lowest);
    EXPECT_EQ(Rect::HeldSum(Rect::Highest, 1), Rect::Highest);
    // The extremes add up to -1, which is in range and so stays as it is.
    EXPECT_EQ(Rect::HeldSum(Rect::Lowest, Rect::Highest), -1);
    EXPECT_EQ(Rect::HeldSum(-5, 3), -2);
}

TEST(RectFP, ClipLine) {
    const RectFP box(0, 0, 10, 10);
    // In "passing by the corner" the line's bounding box overlaps the rectangle, but at x = 0 the
    // line is already at y = 13, above the top edge at 10.
    struct Case {
        const char* name;
        Point2<double> a, b;
        bool visible;
        Point2<double> outA, outB;
    } cases[] = {
        {"inside unchanged", {1, 2}, {8, 9}, true, {1, 2}, {8, 9}},
        {"crossing gives entry and exit", {-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},
        {"diagonal through corners", {-10, -10}, {20, 20}, true, {0, 0}, {10, 10}},
        {"reversed crossing", {15, 5}, {5, 5}, true, {10, 5}, {5, 5}},
        {"along top edge stays", {-5, 10}, {15, 10}, true, {0, 10}, {10, 10}},
        {"touching a corner stays", {-5, 15}, {5, 5}, true, {0, 10}, {5, 5}},
        {"outside left", {-5, 0}, {-1, 10}, false, {}, {}},
        {"passing by the corner", {-5, 8}, {8, 21}, false, {}, {}},
        {"just above", {0, 10.5}, {10, 10.5}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Values outside the box, so that an output left unwritten shows up.
        Point2<double> outA{-99, -99}, outB{-99, -99};
        ASSERT_EQ(box.ClipLine(c.a, c.b, &outA, &outB), c.visible);
        if (!c.visible)
            continue;
        EXPECT_DOUBLE_EQ(outA.x, c.outA.x);
        EXPECT_DOUBLE_EQ(outA.y, c.outA.y);
        EXPECT_DOUBLE_EQ(outB.x, c.outB.x);
        EXPECT_DOUBLE_EQ(outB.y, c.outB.y);
    }
    // A box without width shows no line, not even one running along it.
    EXPECT_FALSE(RectFP(0, 0, 0, 10).ClipLine({0, 0}, {0, 10}));
}

TEST(Rect, ClipLineRoundsAndNeedsBothOutputs) {
    const Rect box(0, 0, 10, 10);
    Point a(-99, -99), b(-99, -99);
    // The line enters at x = 0, halfway along, where y is 1.5.
    EXPECT_TRUE(box.ClipLine(Point(-3, 0), Point(3, 3), &a, &b));
    EXPECT_EQ(a, Point(0, 2)); // 1.5 rounds away from zero
    EXPECT_EQ(b, Point(3, 3));
    Point only(-7, -7);
    // With one output missing the other is left untouched, but the return value still tells
    // whether the line is visible.
    EXPECT_TRUE(box.ClipLine(Point(-3, 0), Point(3, 3), &only, nullptr));
    EXPECT_EQ(only, Point(-7, -7));
    EXPECT_FALSE(box.ClipLine(Point(-3, 0), Point(-1, 3), &a, nullptr));
}

TEST(Point, RoundHalfAwayAndBoxContains) {
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(2.49), 2);
    EXPECT_EQ(RoundHalfAway(-2.49), -2);
    // The two corners may be any opposite pair: (10, 0) and (0, 10) span 0 to 10 both ways, edges
    // included.
    EXPECT_TRUE(Point(10, 0).BoxContains(Point(0, 10), Point(10, 10)));
    EXPECT_TRUE(Point(10, 0).BoxContains(Point(0, 10), Point(5, 5)));
    EXPECT_FALSE(Point(10, 0).BoxContains(Point(0, 10), Point(11, 5)));
    EXPECT_FALSE(Point(0, 0).BoxContains(Point(10, 10), Point(5, -1)));
}

} // namespace
} // namespace ZandrivelCore
