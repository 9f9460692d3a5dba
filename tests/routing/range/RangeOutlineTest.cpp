#include "routing/range/RangeOutline.h"

#include "geometry/shapes/Outline.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

Outline RangePaths(const std::vector<std::vector<Point>>& contours) {
    Outline paths;
    for (const std::vector<Point>& points : contours) {
        Contour& contour = paths.AppendContour();
        for (const Point& point : points)
            contour.Points().emplace_back(point);
    }
    return paths;
}

// 100 m in map units of a metric map.
constexpr int32_t KRange100m = 3200;
// One cell at the first cell size.
constexpr int32_t KRangeCell = 1024;

TEST(BuildRangeOutline, PathsWithoutWidthOrHeightGiveNothing) {
    struct TCase {
        const char* name;
        std::vector<std::vector<Point>> paths;
    };
    const TCase cases[] = {
        {"no paths", {}},
        {"vertical only", {{{5000, 0}, {5000, 90000}}, {{5000, 100}, {5000, -400}}}},
        {"along the x axis", {{{0, 0}, {KRange100m, 0}}}},
        {"single points", {{{0, 0}}, {{KRange100m, KRange100m}}}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BuildRangeOutline(RangePaths(row.paths)).ContourCount(), 0u);
    }
}

TEST(BuildRangeOutline, DiagonalRoadGivesOnePolygonAroundItsCells) {
    const Outline outline = BuildRangeOutline(RangePaths({{{0, 0}, {KRange100m, KRange100m}}}));
    ASSERT_EQ(outline.ContourCount(), 1u);
    EXPECT_TRUE(outline.Contours()[0].IsClosed());
    // Cells 0 to 3 each way at 32 m, the diagonal and its neighbours; the
    // smoothing cuts the staircase above the diagonal down to the road.
    EXPECT_EQ(outline.BoundingBox(), Rect(0, 0, 4 * KRangeCell, 4 * KRangeCell));
    EXPECT_TRUE(outline.Contains(2.5 * KRangeCell, 2.0 * KRangeCell));
    EXPECT_FALSE(outline.Contains(3.5 * KRangeCell, 0.5 * KRangeCell));
}

// A square ring road of the given side in cells, in a grid made 100 x 100
// cells by a road along the diagonal, whose smallest keepable hole is 100 cells.
Outline RangeRing(int32_t sideCells) {
    const int32_t side = sideCells * KRangeCell;
    const int32_t far = 99 * KRangeCell;
    return BuildRangeOutline(RangePaths({
        {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}},
        {{side, side}, {far, far}},
    }));
}

TEST(BuildRangeOutline, RingRoadKeepsItsHoleOnlyAboveAHundredthOfTheGrid) {
    struct TCase {
        const char* name;
        int32_t sideCells;
        size_t contours;
    };
    const TCase cases[] = {
        // Cells 2 to 37 each way unreached: 1296 cells.
        {"large ring", 40, 2},
        // Cells 2 to 8 each way: 49 cells, under 100.
        {"small ring", 10, 1},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const Outline outline = RangeRing(row.sideCells);
        ASSERT_EQ(outline.ContourCount(), row.contours);
        if (row.contours == 2) {
            // Even-odd: inside the hole is outside the area.
            const double middle = (row.sideCells * KRangeCell) / 2.0;
            EXPECT_FALSE(outline.Contains(middle, middle));
        }
    }
}

TEST(BuildRangeOutline, CellsDoubleUntilTheGridFits) {
    struct TCase {
        const char* name;
        int64_t width;
        int64_t height;
        TRangeGrid expected;
    };
    const TCase cases[] = {
        {"2000 x 300 cells double once", 1999 * 1024, 299 * 1024, {2048, 1000, 150}},
        {"1024 columns fit", 1023 * 1024, 0, {1024, 1024, 1}},
        {"1025 columns double", 1024 * 1024, 0, {2048, 513, 1}},
        {"tall grid", 5, 5000 * 1024, {8192, 1, 626}},
        {"the whole 32-bit range", 0xFFFFFFFFll, 0xFFFFFFFFll, {1 << 22, 1024, 1024}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const TRangeGrid grid = RangeGridSize(row.width, row.height);
        EXPECT_EQ(grid.cellSize, row.expected.cellSize);
        EXPECT_EQ(grid.columns, row.expected.columns);
        EXPECT_EQ(grid.rows, row.expected.rows);
    }
}

// A hostile map's roads may span the whole 32-bit range: the span, the cell
// offsets and the corners mapped back must not wrap.
TEST(BuildRangeOutline, PathsAcrossTheWhole32BitRangeGiveAnOutlineAroundBothEnds) {
    constexpr int32_t low = std::numeric_limits<int32_t>::min();
    constexpr int32_t high = std::numeric_limits<int32_t>::max();
    const Outline outline = BuildRangeOutline(RangePaths({{{low, low}, {high, high}}}));
    ASSERT_EQ(outline.ContourCount(), 1u);
    const Rect box = outline.BoundingBox();
    EXPECT_EQ(box, Rect(low, low, high, high));
    EXPECT_GT(std::fabs(outline.SignedArea()), 0);
    EXPECT_FALSE(outline.Contains(high - 1000.0, low + 1000.0));
}

} // namespace
} // namespace ZandrivelCore
