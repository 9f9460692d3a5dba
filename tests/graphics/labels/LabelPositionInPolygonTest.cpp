/*
 * Checks which baselines LabelPositionInPolygon picks for a label inside a polygon. Each test
 * builds a simple shape and a label size, runs the search and examines the three baselines that
 * come back, best first, with zero baselines standing for places not found. Coordinates are in
 * 1/64 pixel, so 64 is one pixel row. The cases go from empty input through plain, holed, narrow
 * and turned shapes to a clip and a perspective context, whose answer is held against the search
 * without a context.
 */
#include "graphics/labels/LabelPositionInPolygon.h"

#include "geometry/shapes/Outline.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "support/RasterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The corners run (x0, y0), (x1, y0), (x1, y1), (x0, y1); the ring test relies on this fixed order
// when it reverses a box to make a hole.
Contour Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return MakeContour({x0, y0, x1, y0, x1, y1, x0, y1}); }

// The units differ: length is in 1/64 pixel like the coordinates, while above and below are whole
// pixels.
LabelExtent Extent(int32_t length, int32_t above, int32_t below) {
    LabelExtent extent;
    extent.length = length;
    extent.abovePixels = above;
    extent.belowPixels = below;
    return extent;
}

// The area a label covers on its baseline. Both edges are taken from left.y, so this holds for
// level baselines only. With 4 pixels above and below, a baseline at y 1600 gives a box from 1344
// to 1856.
Rect BoxOf(const BaselineSegment& baseline, const LabelExtent& extent) {
    return Rect(baseline.left.x, baseline.left.y - 64 * extent.abovePixels, baseline.right.x,
                baseline.left.y + 64 * extent.belowPixels);
}

// The direction for unrotated text; (1, 0) is the quarter turn used below.
const Point2<double> KUpright(0, 1);

TEST(LabelPositionInPolygon, NothingToSearchGivesZeroBaselines) {
    const std::array<BaselineSegment, 3> none{};
    EXPECT_EQ(LabelPositionInPolygon(Outline(), nullptr, Extent(100, 1, 1), KUpright), none);
    const Rect clip(10000, 10000, 20000, 20000);
    EXPECT_EQ(LabelPositionInPolygon(Box(0, 0, 6400, 3200), nullptr, Extent(100, 1, 1), KUpright, nullptr, &clip),
              none);
    // The clip must also miss the polygon when the search runs in the turned direction.
    EXPECT_EQ(
        LabelPositionInPolygon(Box(0, 0, 6400, 3200), nullptr, Extent(100, 1, 1), Point2<double>(1, 0), nullptr, &clip),
        none);
}

TEST(LabelPositionInPolygon, ARectangleGivesItsCentreLineFirst) {
    const Contour rectangle = Box(0, 0, 6400, 3200);
    // Flat labels: every line competes, the centre line wins, its neighbours follow.
    const auto flat = LabelPositionInPolygon(rectangle, nullptr, Extent(1000, 0, 0), KUpright);
    EXPECT_EQ(flat[0], (BaselineSegment{Point(0, 1600), Point(6400, 1600)}));
    EXPECT_EQ(flat[1].right.x - flat[1].left.x, 6400);
    // Both neighbours are one pixel row from the centre, so either side may come first.
    EXPECT_EQ(std::abs(flat[1].left.y - 1600), 64);
    EXPECT_EQ(std::abs(flat[2].left.y - 1600), 64);
    // Labels of a height: the three boxes are apart, the best runs the full
    // width within a label's height of the centre line.
    const LabelExtent tall = Extent(1000, 4, 4);
    const auto spread = LabelPositionInPolygon(rectangle, nullptr, tall, KUpright);
    EXPECT_EQ(spread[0].right.x - spread[0].left.x, 6400);
    // 4 + 4 pixels of label height are 512 units.
    EXPECT_LE(std::abs(spread[0].left.y - 1600), 512);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_FALSE(spread[i].IsZero());
        for (size_t j = i + 1; j < 3; j++)
            EXPECT_FALSE(BoxOf(spread[i], tall).Intersects(BoxOf(spread[j], tall))) << i << ", " << j;
    }
}

TEST(LabelPositionInPolygon, ARingNeverGivesABaselineAcrossItsHole) {
    Contour hole = Box(1600, 1600, 4800, 4800);
    // The hole runs against the outer box, so the middle stays empty under a nonzero winding rule
    // as well.
    std::reverse(hole.Points().begin(), hole.Points().end());
    const Outline ring = MakeOutline({Box(0, 0, 6400, 6400), hole});
    const auto baselines = LabelPositionInPolygon(ring, nullptr, Extent(400, 2, 2), KUpright);
    for (const BaselineSegment& baseline : baselines) {
        // A zero baseline has y 0 and would slip past the hole check below.
        ASSERT_FALSE(baseline.IsZero());
        // Rows exactly on the hole's edges, 1600 and 4800, are left out, as a baseline there may
        // span the full width.
        if (baseline.left.y > 1600 && baseline.left.y < 4800) {
            EXPECT_TRUE(baseline.right.x <= 1600 || baseline.left.x >= 4800)
                << baseline.left.x << " " << baseline.right.x << " at " << baseline.left.y;
        }
    }
}

TEST(LabelPositionInPolygon, NarrowPolygonsGiveNoCandidate) {
    const std::array<BaselineSegment, 3> none{};
    // 200 units wide: less than a quarter of the label length 1000.
    EXPECT_EQ(LabelPositionInPolygon(Box(0, 0, 200, 6400), nullptr, Extent(1000, 1, 1), KUpright), none);
    // A quarter exactly is wide enough.
    EXPECT_FALSE(LabelPositionInPolygon(Box(0, 0, 250, 6400), nullptr, Extent(1000, 1, 1), KUpright)[0].IsZero());
}

TEST(LabelPositionInPolygon, RotatedTextRunsAlongTheTurnedPolygon) {
    // Tall and narrow: upright labels lie across it, labels turned by 90 degrees along it.
    const Contour tall = Box(0, 0, 640, 6400);
    const auto turned = LabelPositionInPolygon(tall, nullptr, Extent(1000, 1, 1), Point2<double>(1, 0));
    const BaselineSegment& best = turned[0];
    ASSERT_FALSE(best.IsZero());
    // One unit of slack allows for rounding when the result is turned back.
    EXPECT_LE(std::abs(best.left.x - best.right.x), 1);
    // The absolute value leaves open which end is on top.
    EXPECT_GE(std::abs(best.left.y - best.right.y), 6399);
    EXPECT_NEAR((best.left.x + best.right.x) / 2.0, 320, 64);
    // Turned back by the rotation, so a point still inside the polygon.
    EXPECT_GE(best.left.x, 0);
    EXPECT_LE(best.left.x, 640);
}

TEST(LabelPositionInPolygon, AClipLimitsTheSearch) {
    const Rect clip(0, 0, 3200, 3200);
    const auto baselines =
        LabelPositionInPolygon(Box(0, 0, 6400, 6400), nullptr, Extent(1000, 1, 1), KUpright, nullptr, &clip);
    for (const BaselineSegment& baseline : baselines) {
        ASSERT_FALSE(baseline.IsZero());
        EXPECT_LE(baseline.right.x, 3200);
        // Strict, unlike the check on x: a baseline may end on the clip's right edge but not lie
        // on its bottom edge.
        EXPECT_LT(baseline.left.y, 3200);
    }
}

TEST(LabelPositionInPolygon, APerspectiveContextSearchesTheFlatPlaneWithPerspectiveOn) {
    C32BitColorBitmapGraphicsContext target(std::make_shared<CEngine>(), 200, 200);
    PerspectiveView view;
    view.eyeX = 100;
    view.eyeY = 100;
    // Half of the 60 degree view covers 100 pixels at this height, about 173.2, so the 200 pixel
    // view fits exactly and the scale is one to one.
    view.eyeZ = 100 / std::tan(30 * std::numbers::pi / 180);
    view.declinationDegrees = 90;
    view.fieldOfViewDegrees = 60;
    view.viewX1 = 200;
    view.viewY1 = 200;
    CPerspectiveGraphicsContext perspective(target, SetPerspectiveView(view));
    // Off beforehand, so that the last check can tell whether the search restored the setting.
    perspective.EnablePerspective(false);
    // Looking straight down the plane maps onto itself: the plain search's answer.
    const Contour rectangle = Box(640, 640, 7040, 3840);
    const auto plain = LabelPositionInPolygon(rectangle, nullptr, Extent(1000, 0, 0), KUpright);
    const auto seen = LabelPositionInPolygon(rectangle, &perspective, Extent(1000, 0, 0), KUpright);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_NEAR(seen[i].left.x, plain[i].left.x, 1);
        EXPECT_NEAR(seen[i].left.y, plain[i].left.y, 1);
        EXPECT_NEAR(seen[i].right.x, plain[i].right.x, 1);
    }
    // The switch is put back as it was.
    EXPECT_FALSE(perspective.EnablePerspective(false));
}

} // namespace
