/*
 * Walks paths by distance and checks the position, angle, contour and segment the iterator
 * reports. An iterator keeps its place between calls, so each result depends on the calls before
 * it in the same test. Moving to a nearest point sets a new place from which later advances go on.
 */
#include "geometry/ops/PathIterator.h"

#include "geometry/shapes/Outline.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

Outline OpenShape(std::initializer_list<std::initializer_list<OutlinePoint>> contours) {
    Outline outline;
    for (const auto& points : contours)
        outline.AppendContour().Points().assign(points.begin(), points.end());
    return outline;
}

TEST(PathIteratorTest, AdvancesAlongTheSegments) {
    const Outline path = OpenShape({{{0, 0}, {0, 100}, {100, 100}}});
    PathIterator it(path);
    EXPECT_EQ(it.Position(), Point(0, 0));
    EXPECT_EQ(it.Angle(), 0);
    EXPECT_TRUE(it.Advance(0));
    EXPECT_TRUE(it.Advance(-5));
    EXPECT_EQ(it.Position(), Point(0, 0));
    // Uses up the 100 units of the first segment and 50 of the second. Angle 0 points up y, so
    // going east reads -pi/2.
    EXPECT_TRUE(it.Advance(150));
    EXPECT_EQ(it.Position(), Point(50, 100));
    EXPECT_DOUBLE_EQ(it.Angle(), -std::numbers::pi / 2);
    EXPECT_EQ(it.SegmentIndex(), 1u);
    // Only 50 units are left. Running out gives false and leaves the iterator at the start of the
    // last segment.
    EXPECT_FALSE(it.Advance(100));
    EXPECT_EQ(it.Position(), Point(0, 100));
    EXPECT_EQ(it.DistanceAlong(), 0);
}

TEST(PathIteratorTest, PassesSinglePointsAndEmptyContours) {
    const Outline path = OpenShape({{{7, 7}}, {}, {{0, 0}, {30, 40}}});
    PathIterator it(path);
    EXPECT_EQ(it.Position(), Point(7, 7));
    EXPECT_TRUE(it.Advance(25));
    EXPECT_EQ(it.ContourIndex(), 2u);
    EXPECT_EQ(it.Position(), Point(15, 20));
    EXPECT_FALSE(it.Advance(HUGE_VAL));
    const Outline none;
    PathIterator empty(none);
    EXPECT_FALSE(empty.Advance(1));
    EXPECT_EQ(empty.Position(), Point(0, 0));
}

TEST(PathIteratorTest, MovesToTheNearestPoint) {
    const Outline path = OpenShape({{{0, 0}, {0, 100}, {100, 100}}, {{1000, 0}, {1000, 500}}});
    PathIterator it(path);
    it.MoveToNearestPoint({60, 90});
    EXPECT_EQ(it.ContourIndex(), 0u);
    EXPECT_EQ(it.Position(), Point(60, 100));
    EXPECT_EQ(it.SegmentIndex(), 1u);
    // Distance counts from the start of the segment; along the contour it would be 160.
    EXPECT_DOUBLE_EQ(it.DistanceAlong(), 60);
    EXPECT_TRUE(it.Advance(10));
    EXPECT_EQ(it.Position(), Point(70, 100));

    it.MoveToNearestPoint({990, 300});
    EXPECT_EQ(it.ContourIndex(), 1u);
    EXPECT_EQ(it.SegmentIndex(), 0u);
    EXPECT_EQ(it.Position(), Point(1000, 300));
    EXPECT_DOUBLE_EQ(it.DistanceAlong(), 300);
}

} // namespace
} // namespace ZandrivelCore
