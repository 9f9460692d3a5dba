/*
 * Turns reached road paths into an area outline by drawing them on a coarse grid and tracing the
 * marked cells. BuildRangeOutline measures the paths, lets RangeGridSize choose the cell size,
 * draws each segment with TRangeRaster and scales the traced corners back to map units. Cells
 * count from the minimum corner of the bounds, so the offset subtracted before drawing must be the
 * one added afterwards.
 */
#include "routing/range/RangeOutline.h"

#include "geometry/shapes/Path.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace ZandrivelCore {

namespace {

constexpr int64_t KFirstCellSize = 1024;
constexpr int32_t KMostCells = 1024;

// Starts inverted, so that the first point sets all four sides and paths without points leave the
// maximum below the minimum.
struct TRangeBounds {
    int64_t minX = std::numeric_limits<int64_t>::max();
    int64_t minY = std::numeric_limits<int64_t>::max();
    int64_t maxX = std::numeric_limits<int64_t>::min();
    int64_t maxY = std::numeric_limits<int64_t>::min();
};

TRangeBounds BoundsOf(const MPath& paths) {
    TRangeBounds bounds;
    for (size_t c = 0; c < paths.ContourCount(); ++c) {
        const ContourView contour = paths.Contour(c);
        for (size_t i = 0; i < contour.PointCount(); ++i) {
            const OutlinePoint point = contour.Point(i);
            bounds.minX = std::min<int64_t>(bounds.minX, point.x);
            bounds.minY = std::min<int64_t>(bounds.minY, point.y);
            bounds.maxX = std::max<int64_t>(bounds.maxX, point.x);
            bounds.maxY = std::max<int64_t>(bounds.maxY, point.y);
        }
    }
    return bounds;
}

// Holds one byte a cell, row after row, 0 or 1; the grid limit of 1024 each way keeps this to
// about a million bytes.
class TRangeRaster {
public:
    explicit TRangeRaster(const TRangeGrid& grid)
        : m_grid(grid), m_cells(size_t(grid.columns) * size_t(grid.rows), 0) {}

    // Marks the cells of Bresenham's line between the two cells, both ends
    // included, with their edge neighbours.
    void MarkLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        const int64_t dx = std::llabs(x1 - x0);
        const int64_t dy = -std::llabs(y1 - y0);
        const int64_t stepX = x0 < x1 ? 1 : -1;
        const int64_t stepY = y0 < y1 ? 1 : -1;
        int64_t error = dx + dy;
        for (;;) {
            MarkWithNeighbours(x0, y0);
            if (x0 == x1 && y0 == y1)
                return;
            // Both tests use the value from before either step, so one pass can move in x and y
            // together. From (0,0) to (3,1) the line visits (0,0), (1,0), (2,1) and (3,1).
            const int64_t twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x0 += stepX;
            }
            if (twice <= dx) {
                error += dx;
                y0 += stepY;
            }
        }
    }

    std::vector<uint8_t>& Cells() noexcept { return m_cells; }

private:
    // The neighbours also join the cells of a diagonal step edge to edge, where the bare line
    // would touch only at corners.
    void MarkWithNeighbours(int64_t x, int64_t y) {
        Mark(x, y);
        Mark(x - 1, y);
        Mark(x + 1, y);
        Mark(x, y - 1);
        Mark(x, y + 1);
    }
    void Mark(int64_t x, int64_t y) {
        // Neighbours of border cells may lie outside the grid; without this test, x = -1 would
        // mark the last cell of the row before.
        if (x >= 0 && y >= 0 && x < m_grid.columns && y < m_grid.rows)
            m_cells[size_t(y * m_grid.columns + x)] = 1;
    }

    TRangeGrid m_grid;
    std::vector<uint8_t> m_cells;
};

int32_t ClampToMapUnits(int64_t value) noexcept {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

TRangeGrid RangeGridSize(int64_t width, int64_t height) noexcept {
    TRangeGrid grid;
    grid.cellSize = KFirstCellSize;
    for (;;) {
        // Adding a whole cell gives the far edge a cell of its own: a width of 1024 needs 2
        // columns, as its last point falls in column 1. A width of 2000000 gives 1954 columns, too
        // many, then 977 once the cell size is 2048.
        const int64_t columns = (width + grid.cellSize) / grid.cellSize;
        const int64_t rows = (height + grid.cellSize) / grid.cellSize;
        if (columns <= KMostCells && rows <= KMostCells) {
            grid.columns = int32_t(columns);
            grid.rows = int32_t(rows);
            return grid;
        }
        grid.cellSize *= 2;
    }
}

Outline BuildRangeOutline(const MPath& paths) {
    const TRangeBounds bounds = BoundsOf(paths);
    // The inverted bounds of empty paths must be caught first, since subtracting their extreme
    // values would overflow.
    if (bounds.maxX < bounds.minX || bounds.maxX - bounds.minX < 1 || bounds.maxY - bounds.minY < 1)
        return Outline();
    const TRangeGrid grid = RangeGridSize(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
    TRangeRaster raster(grid);
    const auto cellX = [&](int64_t x) { return (x - bounds.minX) / grid.cellSize; };
    const auto cellY = [&](int64_t y) { return (y - bounds.minY) / grid.cellSize; };
    for (size_t c = 0; c < paths.ContourCount(); ++c) {
        const ContourView contour = paths.Contour(c);
        // A single point has no segment to draw, although BoundsOf has counted it in the bounds.
        if (contour.PointCount() < 2)
            continue;
        for (size_t i = 1; i < contour.PointCount(); ++i) {
            const OutlinePoint q = contour.Point(i - 1);
            const OutlinePoint r = contour.Point(i);
            raster.MarkLine(cellX(q.x), cellY(q.y), cellX(r.x), cellY(r.y));
        }
    }
    const double cells = double(grid.columns) * double(grid.rows);
    Outline outline = Outline::FromCellGrid(raster.Cells(), grid.columns, grid.rows, 1.0, cells / 100);
    for (Contour& contour : outline.Contours()) {
        std::vector<OutlinePoint>& points = contour.Points();
        // Every contour is reversed alike, so outer outlines and holes keep their winding relative
        // to each other.
        std::reverse(points.begin(), points.end());
        for (OutlinePoint& point : points) {
            // The 64-bit cell size makes the product 64-bit too. With cells of 1024 and a minimum
            // of 5000, corner 3 becomes 3072 + 5000 = 8072.
            point.x = ClampToMapUnits(grid.cellSize * point.x + bounds.minX);
            point.y = ClampToMapUnits(grid.cellSize * point.y + bounds.minY);
        }
    }
    return outline;
}

} // namespace ZandrivelCore
