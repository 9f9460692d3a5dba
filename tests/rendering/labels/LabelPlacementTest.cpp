/*
 * Checks where labels may be tried: start distances along a path, and offsets around a rectangle
 * or a point. Candidates are compared in order, so the tests pin which place comes first as well
 * as the places themselves. The inputs are plain numbers, with no map or drawing context.
 */
#include "rendering/labels/LabelPlacement.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

TEST(LabelPlacement, StartDistancesAlongAPath) {
    const struct Case {
        const char* name;
        double pathLength;
        double labelWidth;
        LabelPlacement placement;
        // Neighbouring candidates lie the label width plus 1 apart. From the end of 200 that gives
        // 200 - 40 = 160, then 119, 78 and 37; the next, -4, would begin before the path.
        std::vector<double> distances;
    } cases[] = {
        // The next candidates, 162 and -2, no longer fit.
        {"centred on 200 pixels", 200, 40, LabelPlacement::Centred, {80, 121, 39}},
        {"centred on 100 pixels", 100, 40, LabelPlacement::Centred, {30}},
        {"from the start", 200, 40, LabelPlacement::FromStart, {0, 41, 82, 123}},
        {"from the end", 200, 40, LabelPlacement::FromEnd, {160, 119, 78, 37}},
        {"a path of length 0 gets one try", 0, 40, LabelPlacement::Centred, {0}},
        {"longer than the path", 30, 40, LabelPlacement::Centred, {}},
        {"ten tries at most", 1000, 10, LabelPlacement::FromStart, {0, 11, 22, 33, 44, 55, 66, 77, 88, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<double, KMaxPathLabelTries> distances{};
        const size_t count = LabelPathStartDistances(c.pathLength, c.labelWidth, c.placement, distances);
        // Slots past the returned count are left out of the comparison.
        EXPECT_EQ(std::vector<double>(distances.begin(), distances.begin() + long(count)), c.distances);
    }
}

TEST(LabelPlacement, RowsAroundARectangle) {
    // A 10 x 6 rectangle, a 40-pixel label reaching 8 above and 3 below its baseline.
    const auto around = AroundRectOffsets(10, 6, 0, 40, 8, 3);
    // Half the width plus 1 gives 6 to the right, and 6 + 40 gives -46 to the left. Above is -(3 +
    // 1 + 3) = -7, below is 3 + 1 + 8 = 12.
    const Point2<double> expected[KAroundRectRows] = {
        {6, 0}, {-46, 0}, {-20, -7}, {-20, 12}, {-10, -7}, {-10, 12}, {-30, -7}, {-30, 12},
    };
    const char* names[KAroundRectRows] = {"right",       "left",        "above",      "below",
                                          "above right", "below right", "above left", "below left"};
    for (size_t i = 0; i < KAroundRectRows; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_DOUBLE_EQ(around[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(around[i].y, expected[i].y);
    }
    // Around a point nothing is pushed out; a margin moves every row away.
    const auto point = AroundRectOffsets(0, 0, 2, 40, 8, 3);
    // Left is -(40 + 2), above -(2 + 3), below 2 + 8.
    EXPECT_DOUBLE_EQ(point[0].x, 2);
    EXPECT_DOUBLE_EQ(point[1].x, -42);
    EXPECT_DOUBLE_EQ(point[2].y, -5);
    EXPECT_DOUBLE_EQ(point[3].y, 10);
}
