/*
 * Checks how a clip region is made from a rectangle or an outline: its bounds, whether it counts
 * as a plain rectangle, and the outline it keeps. Shapes without area collapse to an empty
 * rectangle, and a polygon with many points is thinned while its bounds stay exact.
 */
#include "geometry/ops/ClipRegion.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

Outline OneContourShape(std::initializer_list<OutlinePoint> points, bool closed) {
    Outline outline;
    Contour& contour = outline.AppendContour();
    contour.Points().assign(points.begin(), points.end());
    contour.SetClosed(closed);
    return outline;
}

TEST(ClipRegionTest, FromARectangle) {
    // The corners are given in the wrong order and must come out sorted.
    const ClipRegion region(Rect(10, 10, 0, 0));
    EXPECT_EQ(region.Bounds(), Rect(0, 0, 10, 10));
    EXPECT_TRUE(region.IsRectangle());
    ASSERT_EQ(region.Shape().ContourCount(), 1u);
    EXPECT_TRUE(region.Shape().Contours()[0].IsClosed());
    EXPECT_EQ(region.Shape().Contours()[0].Points().size(), 4u);
}

TEST(ClipRegionTest, FromShapes) {
    // The repeated start point is dropped, so five points become four. An open rectangle keeps its
    // points but is not a rectangle. The horizontal line has no height, so its bounds become 0, 0,
    // 0, 0 and not 0, 5, 100, 5.
    struct Case {
        const char* name;
        Outline shape;
        Rect bounds;
        bool rectangle;
        size_t outlinePoints;
    } cases[] = {
        {"closed rectangle", OneContourShape({{0, 0}, {0, 20}, {30, 20}, {30, 0}}, true), {0, 0, 30, 20}, true, 4},
        {"closed rectangle repeating its start",
         OneContourShape({{30, 20}, {0, 20}, {0, 0}, {30, 0}, {30, 20}}, true),
         {0, 0, 30, 20},
         true,
         4},
        {"open rectangle", OneContourShape({{0, 0}, {0, 20}, {30, 20}, {30, 0}}, false), {0, 0, 30, 20}, false, 4},
        {"triangle", OneContourShape({{0, 0}, {30, 5}, {7, 20}}, true), {0, 0, 30, 20}, false, 3},
        {"single point", OneContourShape({{5, 5}}, false), {0, 0, 0, 0}, true, 0},
        {"horizontal line", OneContourShape({{0, 5}, {100, 5}}, false), {0, 0, 0, 0}, true, 0},
        {"empty shape", Outline(), {0, 0, 0, 0}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipRegion region(c.shape);
        EXPECT_EQ(region.Bounds(), c.bounds);
        EXPECT_EQ(region.IsRectangle(), c.rectangle);
        // Summing over contours lets an empty region pass with zero points, whether or not it
        // holds a contour.
        size_t points = 0;
        for (const Contour& contour : region.Shape().Contours())
            points += contour.Points().size();
        EXPECT_EQ(points, c.outlinePoints);
    }
}

TEST(ClipRegionTest, LargePolygonsAreSimplified) {
    // 300 points on a wavy circle of radius 100000.
    Outline shape;
    Contour& contour = shape.AppendContour();
    Rect box = Rect::EmptyBox();
    for (int i = 0; i < 300; ++i) {
        const double angle = i * 2 * std::numbers::pi / 300;
        // The radius alternates between 99700 and 100300, so the outline zigzags and has detail to
        // lose.
        const double radius = 100000 + (i % 2 ? 300 : -300);
        const Point p(RoundHalfAway(radius * std::cos(angle)), RoundHalfAway(radius * std::sin(angle)));
        contour.Points().emplace_back(p);
        box.Combine(p);
    }
    contour.SetClosed(true);
    const ClipRegion region(shape);
    EXPECT_FALSE(region.IsRectangle());
    // The box comes from the 300 original points, so thinning must not shrink the bounds.
    EXPECT_EQ(region.Bounds(), box);
    ASSERT_EQ(region.Shape().ContourCount(), 1u);
    EXPECT_LE(region.Shape().Contours()[0].Points().size(), 256u);
    EXPECT_GT(region.Shape().Contours()[0].Points().size(), 2u);
}

} // namespace
} // namespace ZandrivelCore
