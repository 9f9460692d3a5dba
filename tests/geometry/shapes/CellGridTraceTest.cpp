#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// A grid drawn as text, one string per row, '#' for a marked cell.
struct TCellGridPicture {
    std::vector<uint8_t> cells;
    int32_t columns = 0;
    int32_t rows = 0;
};

TCellGridPicture CellGridFromPicture(const std::vector<std::string>& picture) {
    TCellGridPicture grid;
    grid.rows = int32_t(picture.size());
    grid.columns = int32_t(picture.front().size());
    for (const std::string& row : picture)
        for (char c : row)
            grid.cells.push_back(c == '#' ? 1 : 0);
    return grid;
}

bool CellGridMarked(const TCellGridPicture& grid, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < grid.columns && y < grid.rows && (grid.cells[size_t(y * grid.columns + x)] & 1);
}

std::vector<Point> CellGridCorners(const Contour& contour) {
    std::vector<Point> corners;
    for (const OutlinePoint& point : contour.Points())
        corners.emplace_back(point.x, point.y);
    return corners;
}

// Checks what the direction table promises of every traced contour, whatever
// the order of its corners: each side runs along cell edges with a marked
// cell on its inner side (right of a downward edge, above a rightward one, left
// of an upward one, below a leftward one) and an unmarked one on the other;
// sides turn at every corner; and the walks together take every boundary edge
// of the grid exactly once.
void ExpectCellGridBoundaryWalks(const TCellGridPicture& grid, const Outline& traced) {
    // Edges by their start corner and direction (0 down, 1 right, 2 up, 3 left).
    std::map<std::tuple<int32_t, int32_t, int>, int> walked;
    for (const Contour& contour : traced.Contours()) {
        const std::vector<Point> corners = CellGridCorners(contour);
        ASSERT_GE(corners.size(), 4u);
        EXPECT_TRUE(contour.IsClosed());
        int previousDirection = -1;
        for (size_t i = 0; i <= corners.size(); ++i) {
            const Point from = corners[i % corners.size()];
            const Point to = corners[(i + 1) % corners.size()];
            ASSERT_TRUE((from.x == to.x) != (from.y == to.y)) << "a side leaves the cell edges";
            const int direction = from.x == to.x ? (to.y > from.y ? 0 : 2) : (to.x > from.x ? 1 : 3);
            if (previousDirection >= 0 && i + 1 < corners.size()) {
                EXPECT_NE(direction, previousDirection) << "a corner where the boundary runs straight on";
            }
            previousDirection = direction;
            if (i == corners.size())
                break;
            const int32_t dx = direction == 1 ? 1 : direction == 3 ? -1 : 0;
            const int32_t dy = direction == 0 ? 1 : direction == 2 ? -1 : 0;
            for (Point at = from; at != to; at = Point{at.x + dx, at.y + dy}) {
                ++walked[{at.x, at.y, direction}];
                bool inner = false;
                bool outer = false;
                switch (direction) {
                    case 0:
                        inner = CellGridMarked(grid, at.x, at.y);
                        outer = CellGridMarked(grid, at.x - 1, at.y);
                        break;
                    case 1:
                        inner = CellGridMarked(grid, at.x, at.y - 1);
                        outer = CellGridMarked(grid, at.x, at.y);
                        break;
                    case 2:
                        inner = CellGridMarked(grid, at.x - 1, at.y - 1);
                        outer = CellGridMarked(grid, at.x, at.y - 1);
                        break;
                    default:
                        inner = CellGridMarked(grid, at.x - 1, at.y);
                        outer = CellGridMarked(grid, at.x - 1, at.y - 1);
                        break;
                }
                EXPECT_TRUE(inner && !outer) << "edge at " << at.x << "," << at.y << " direction " << direction;
            }
        }
    }
    size_t boundaryEdges = 0;
    for (int32_t y = 0; y <= grid.rows; ++y)
        for (int32_t x = 0; x <= grid.columns; ++x) {
            boundaryEdges += CellGridMarked(grid, x, y) != CellGridMarked(grid, x - 1, y);
            boundaryEdges += CellGridMarked(grid, x, y) != CellGridMarked(grid, x, y - 1);
        }
    size_t walkedEdges = 0;
    for (const auto& [edge, count] : walked) {
        EXPECT_EQ(count, 1) << "edge walked twice";
        walkedEdges += size_t(count);
    }
    EXPECT_EQ(walkedEdges, boundaryEdges);
}

TEST(CellGridTrace, OneMarkedCellGivesOneOuterContourAndMarksItsEdges) {
    TCellGridPicture grid = CellGridFromPicture({"...", ".#.", "..."});
    const Outline traced = Outline::TraceCellGrid(grid.cells, grid.columns, grid.rows, 1.0, 0.09);
    ASSERT_EQ(traced.ContourCount(), 1u);
    EXPECT_EQ(CellGridCorners(traced.Contours()[0]), (std::vector<Point>{{1, 1}, {1, 2}, {2, 2}, {2, 1}}));
    // Its left edge walked down and its right edge walked up; no other cell is touched.
    EXPECT_EQ(grid.cells[4], 1 | 2 | 4);
    for (size_t i = 0; i < grid.cells.size(); ++i) {
        if (i != 4) {
            EXPECT_EQ(grid.cells[i], 0) << i;
        }
    }

    grid = CellGridFromPicture({"...", ".#.", "..."});
    const Outline smoothed = Outline::FromCellGrid(grid.cells, grid.columns, grid.rows, 1.0, 0.09);
    EXPECT_EQ(smoothed.ContourCount(), 1u);
}

// Every one of the sixteen 2 x 2 patterns, apart and side by side, so that
// the walk meets each kind of corner: convex, concave, straight on, and both
// saddles.
TEST(CellGridTrace, WalksFollowTheDirectionTableAtEveryKindOfCorner) {
    std::vector<std::string> picture(7, std::string(48, '.'));
    for (int pattern = 0; pattern < 16; ++pattern) {
        const size_t x = size_t(pattern) * 3 + 1;
        picture[1][x] = (pattern & 1) ? '#' : '.';
        picture[1][x + 1] = (pattern & 2) ? '#' : '.';
        picture[2][x] = (pattern & 4) ? '#' : '.';
        picture[2][x + 1] = (pattern & 8) ? '#' : '.';
        // Below, the same patterns touching their neighbours.
        picture[4][x] = picture[1][x];
        picture[4][x + 1] = picture[1][x + 1];
        picture[4][x + 2] = (pattern & 1) ? '#' : '.';
        picture[5][x] = picture[2][x];
        picture[5][x + 1] = picture[2][x + 1];
        picture[5][x + 2] = (pattern & 8) ? '#' : '.';
    }
    picture[3] = "#..##.#.#..#..##...#.#.#..##..#.#...##..#...#..#";
    TCellGridPicture grid = CellGridFromPicture(picture);
    const TCellGridPicture original = grid;
    const Outline traced = Outline::TraceCellGrid(grid.cells, grid.columns, grid.rows, 1.0, 0.5);
    ExpectCellGridBoundaryWalks(original, traced);
}

// Cells touching only at a corner belong to one boundary: at a saddle the
// walk turns so as to keep to the cell it came along.
TEST(CellGridTrace, SaddlesJoinDiagonalCells) {
    struct TCase {
        const char* name;
        std::vector<std::string> picture;
        std::vector<Point> corners;
    };
    const TCase cases[] = {
        {"falling diagonal", {"#.", ".#"}, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 0}}},
        {"rising diagonal", {".#", "#."}, {{1, 0}, {1, 1}, {0, 1}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        TCellGridPicture grid = CellGridFromPicture(row.picture);
        const Outline traced = Outline::TraceCellGrid(grid.cells, grid.columns, grid.rows, 1.0, 0.04);
        ASSERT_EQ(traced.ContourCount(), 1u);
        EXPECT_EQ(CellGridCorners(traced.Contours()[0]), row.corners);
    }
}

// A ring: its outer boundary runs with negative area, its hole with positive.
// The scan meets the hole's first cell before the hole's own walk and starts
// the opposite walk there, whose single corner has no area and is dropped.
TEST(CellGridTrace, RingGivesAnOuterContourAndAHoleAboveTheHoleArea) {
    const std::vector<std::string> ring{
        ".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#####.", ".......",
    };
    struct TCase {
        const char* name;
        double minHoleArea;
        size_t contours;
    };
    const TCase cases[] = {
        {"hole kept", 0.49, 2},
        {"hole exactly at the minimum", 9.0, 2},
        {"hole under the minimum dropped", 9.01, 1},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        TCellGridPicture grid = CellGridFromPicture(ring);
        const Outline traced = Outline::TraceCellGrid(grid.cells, grid.columns, grid.rows, 1.0, row.minHoleArea);
        ASSERT_EQ(traced.ContourCount(), row.contours);
        // The closing side keeps the corner one step before the start.
        EXPECT_EQ(CellGridCorners(traced.Contours()[0]), (std::vector<Point>{{1, 1}, {1, 6}, {6, 6}, {6, 1}, {2, 1}}));
        if (row.contours == 2) {
            EXPECT_EQ(CellGridCorners(traced.Contours()[1]),
                      (std::vector<Point>{{5, 2}, {5, 5}, {2, 5}, {2, 2}, {4, 2}}));
        }
    }
}

TEST(CellGridTrace, OuterBoundariesUnderTheMinimumAreaAreDropped) {
    TCellGridPicture grid = CellGridFromPicture({"#..", "...", ".##"});
    const Outline traced = Outline::TraceCellGrid(grid.cells, grid.columns, grid.rows, 1.5, 0.09);
    ASSERT_EQ(traced.ContourCount(), 1u);
    EXPECT_EQ(CellGridCorners(traced.Contours()[0]), (std::vector<Point>{{1, 2}, {1, 3}, {3, 3}, {3, 2}, {2, 2}}));
}

TEST(CellGridTrace, GridOfTheWrongSizeIsRefused) {
    std::vector<uint8_t> cells(5, 1);
    EXPECT_THROW(Outline::FromCellGrid(cells, 2, 3, 1.0, 0.1), Result);
    EXPECT_THROW(Outline::FromCellGrid(cells, -5, -1, 1.0, 0.1), Result);
}

TEST(SmoothStaircase, ShortContoursStayAndStaircasesStraighten) {
    struct TCase {
        const char* name;
        std::vector<Point> points;
        std::vector<Point> expected;
    };
    std::vector<Point> stairs;
    for (int32_t k = 0; k < 20; ++k) {
        stairs.push_back({k, k});
        stairs.push_back({k, k + 1});
    }
    const TCase cases[] = {
        {"three points stay", {{0, 0}, {0, 5}, {7, 5}}, {{0, 0}, {0, 5}, {7, 5}}},
        {"two points stay", {{0, 0}, {3, 3}}, {{0, 0}, {3, 3}}},
        {"unit staircase is one run", stairs, {{0, 0}, {19, 20}}},
        // (10, 4) leaves the cone of the staircase, so the corner before it
        // ends the first run, and the next run starts at (10, 4) itself.
        {"a run ends where the line turns",
         {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {4, 4}, {10, 4}, {10, 10}, {0, 10}},
         {{0, 0}, {4, 4}, {10, 4}, {0, 10}}},
        // (0, 5) leaves the first run's cone; the two points from there on
        // are too few for a run and are not carried over.
        {"leftover after the last run", {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 1}}, {{0, 0}, {5, 5}}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Contour contour;
        for (const Point& point : row.points)
            contour.Points().emplace_back(point);
        contour.SmoothStaircase();
        EXPECT_EQ(CellGridCorners(contour), row.expected);
    }
}

} // namespace
} // namespace ZandrivelCore
