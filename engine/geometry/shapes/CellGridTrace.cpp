/*
 * Turns a grid of marked cells into closed contours along the cell edges, and can then straighten
 * their staircases. TraceCellGrid scans the rows for vertical edges not yet walked; from there
 * TCellGridTracer follows the boundary, keeping marked cells on one side, and leaves flags in the
 * caller's grid so that a walked edge does not start another walk. The sign of DoubleArea tells
 * outer boundaries from holes, and the area limits decide what is kept. FromCellGrid then runs
 * SmoothStaircase on each contour.
 */
#include "foundation/core/Result.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

namespace {

constexpr uint8_t KMarked = 1;
// This flag and the next are written into the caller's grid during a trace. They must be clear on
// entry: an edge whose flag is set counts as walked, so tracing the same grid a second time finds
// nothing.
constexpr uint8_t KLeftEdgeDown = 2;
constexpr uint8_t KRightEdgeUp = 4;

enum class TTraceDirection : uint8_t {
    Down,
    Right,
    Up,
    Left,
};

class TCellGridTracer {
public:
    TCellGridTracer(std::span<uint8_t> grid, int32_t columns, int32_t rows)
        : m_grid(grid), m_columns(columns), m_rows(rows) {}

    // Cells outside the grid count as unmarked.
    bool Marked(int64_t x, int64_t y) const noexcept {
        if (x < 0 || y < 0 || x >= m_columns || y >= m_rows)
            return false;
        return m_grid[size_t(y * m_columns + x)] & KMarked;
    }
    // Does no range check, so Move tests Inside first.
    uint8_t& Cell(int64_t x, int64_t y) noexcept { return m_grid[size_t(y * m_columns + x)]; }
    bool Inside(int64_t x, int64_t y) const noexcept { return x >= 0 && y >= 0 && x < m_columns && y < m_rows; }

    // The corners of one boundary walk from the start corner until it comes
    // back to the stop corner.
    std::vector<Point> Walk(Point start, Point stop, TTraceDirection direction) {
        std::vector<Point> corners{start};
        Point at = start;
        bool first = true;
        TTraceDirection previous = direction;
        // Every corner's four edges can be walked at most once each way, so a
        // longer walk would mean a broken grid; it ends there all the same.
        const int64_t mostSteps = 4 * (int64_t(m_columns) + 1) * (int64_t(m_rows) + 1);
        for (int64_t step = 0; step < mostSteps; ++step) {
            at = Move(at, direction);
            // The stop corner is not stored again; DoubleArea and the closed flag supply the last
            // edge.
            if (at == stop)
                break;
            // Extends a straight run instead of adding a corner. The first step is exempt because
            // previous starts out equal to direction, and the start corner would be overwritten.
            if (!first && direction == previous)
                corners.back() = at;
            else
                corners.push_back(at);
            first = false;
            previous = direction;
            direction = NextDirection(at, direction);
        }
        return corners;
    }

private:
    // Only vertical steps leave a flag, since the scan starts walks at vertical edges alone. Going
    // down, the marked cell lies to the right of the edge; going up, to its left.
    Point Move(Point at, TTraceDirection direction) noexcept {
        switch (direction) {
            case TTraceDirection::Down:
                if (Inside(at.x, at.y))
                    Cell(at.x, at.y) |= KLeftEdgeDown;
                return {at.x, at.y + 1};
            case TTraceDirection::Right:
                return {at.x + 1, at.y};
            case TTraceDirection::Up:
                if (Inside(int64_t(at.x) - 1, int64_t(at.y) - 1))
                    Cell(at.x - 1, at.y - 1) |= KRightEdgeUp;
                return {at.x, at.y - 1};
            case TTraceDirection::Left:
                break;
        }
        return {at.x - 1, at.y};
    }

    // Picks the next edge so that marked cells stay on the same side. The cell diagonally across
    // the corner is tested first, so marked cells that touch only at a corner are joined in one
    // boundary: moving down with the south-west cell marked turns left even when the south-east
    // one is unmarked.
    TTraceDirection NextDirection(Point at, TTraceDirection moving) const noexcept {
        const int64_t x = at.x;
        const int64_t y = at.y;
        const bool northWest = Marked(x - 1, y - 1);
        const bool northEast = Marked(x, y - 1);
        const bool southWest = Marked(x - 1, y);
        const bool southEast = Marked(x, y);
        switch (moving) {
            case TTraceDirection::Down:
                return southWest ? TTraceDirection::Left : southEast ? TTraceDirection::Down : TTraceDirection::Right;
            case TTraceDirection::Right:
                return southEast ? TTraceDirection::Down : northEast ? TTraceDirection::Right : TTraceDirection::Up;
            case TTraceDirection::Up:
                return northEast ? TTraceDirection::Right : northWest ? TTraceDirection::Up : TTraceDirection::Left;
            case TTraceDirection::Left:
                break;
        }
        return northWest ? TTraceDirection::Up : southWest ? TTraceDirection::Left : TTraceDirection::Down;
    }

    std::span<uint8_t> m_grid;
    int32_t m_columns;
    int32_t m_rows;
};

// Twice the signed area (negative for outer boundaries), closing back to the
// first corner; 64-bit, so that a full grid's corners cannot overflow it.
int64_t DoubleArea(const std::vector<Point>& corners) noexcept {
    // A single cell walked as (0, 0), (0, 1), (1, 1), (1, 0) sums to -2, an area of -1.
    int64_t sum = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Point& before = corners[i == 0 ? corners.size() - 1 : i - 1];
        const Point& at = corners[i];
        sum += int64_t(before.x) * at.y - int64_t(at.x) * before.y;
    }
    return sum;
}

int64_t Cross(const Point& a, const Point& b) noexcept { return int64_t(a.x) * b.y - int64_t(a.y) * b.x; }

// The two directions from a corner that touch the square of half-size 1
// around a point at the offset, counter-clockwise bound first.
std::pair<Point, Point> ConeAround(const Point& d) noexcept {
    // Both offsets must be beyond 1 in size, which the caller ensures; the later tests rely on it,
    // so x > 1 alone means y < -1 by then. For example, (2, 2) gives (1, 3) and (3, 1).
    if (d.x > 1 && d.y > 1)
        return {{d.x - 1, d.y + 1}, {d.x + 1, d.y - 1}};
    if (d.x > 1)
        return {{d.x + 1, d.y + 1}, {d.x - 1, d.y - 1}};
    if (d.y < -1)
        return {{d.x + 1, d.y - 1}, {d.x - 1, d.y + 1}};
    return {{d.x - 1, d.y - 1}, {d.x + 1, d.y + 1}};
}

} // namespace

Outline Outline::FromCellGrid(std::span<uint8_t> grid, int32_t columns, int32_t rows, double minOuterArea,
                              double minHoleArea) {
    Outline result = TraceCellGrid(grid, columns, rows, minOuterArea, minHoleArea);
    for (ZandrivelCore::Contour& contour : result.Contours())
        contour.SmoothStaircase();
    return result;
}

Outline Outline::TraceCellGrid(std::span<uint8_t> grid, int32_t columns, int32_t rows, double minOuterArea,
                               double minHoleArea) {
    // Negative sizes are refused first because the casts would make them huge; the product is
    // taken in 64 bits so that it cannot wrap.
    if (columns < 0 || rows < 0 || uint64_t(grid.size()) != uint64_t(columns) * uint64_t(rows))
        throw Result(Result::InvalidArgument);
    TCellGridTracer tracer(grid, columns, rows);
    Outline result;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            // Read anew for each cell, as earlier walks may have set its flags.
            const uint8_t cell = grid[size_t(int64_t(y) * columns + x)];
            const bool leftMarked = tracer.Marked(int64_t(x) - 1, y);
            std::vector<Point> corners;
            // Holes start here too, at the marked cell to the right of the gap; their walk runs
            // the other way round and gives a positive area.
            if ((cell & KMarked) && !leftMarked && !(cell & KLeftEdgeDown)) {
                corners = tracer.Walk({x, y}, {x, y}, TTraceDirection::Down);
            } else if (!(cell & KMarked) && leftMarked &&
                       !(grid[size_t(int64_t(y) * columns + x - 1)] & KRightEdgeUp)) {
                // Only marks the edge: the walk is back at its stop after one
                // step, and its single corner has no area to keep.
                corners = tracer.Walk({x, y + 1}, {x, y}, TTraceDirection::Up);
            } else {
                continue;
            }
            const double area = double(DoubleArea(corners)) / 2;
            // With both limits at 2, a lone cell (area -1) and a one-cell hole (area 1) are both
            // dropped.
            if (!(-area >= minOuterArea || area >= minHoleArea))
                continue;
            ZandrivelCore::Contour& contour = result.AppendContour();
            contour.Points().reserve(corners.size());
            for (const Point& corner : corners)
                contour.Points().emplace_back(corner);
            contour.SetClosed(true);
        }
    }
    return result;
}

// Each run starts at an origin corner and grows while the next corner lies inside a cone of
// directions that earlier corners have narrowed. A run leaves its first and last corner, and the
// next run begins at the corner that broke it. From (0, 0), the corner (2, 2) sets the cone (1, 3)
// to (3, 1), (2, 3) narrows it to (1, 3) to (3, 2), and (5, 3) falls outside and ends the run.
void Contour::SmoothStaircase() {
    const size_t count = m_points.size();
    if (count < 4)
        return;
    std::vector<OutlinePoint> output;
    size_t p = 0;
    while (count - p >= 3) {
        const ZandrivelCore::Point origin = m_points[p];
        bool coneDefined = false;
        ZandrivelCore::Point lower;
        ZandrivelCore::Point upper;
        size_t stop = count;
        for (size_t q = p + 1; q < count; ++q) {
            const ZandrivelCore::Point at = m_points[q];
            const ZandrivelCore::Point d{at.x - origin.x, at.y - origin.y};
            // A run cannot end before some corner has set the cone, so stop is at least p + 2 and
            // the outer loop advances.
            if (coneDefined && (Cross(lower, d) > 0 || Cross(upper, d) < 0)) {
                stop = q;
                break;
            }
            // A corner within 1 of the origin on either axis has been tested against the cone, but
            // does not set or narrow it.
            if (!((d.x > 1 || d.x < -1) && (d.y > 1 || d.y < -1)))
                continue;
            const auto [newLower, newUpper] = ConeAround(d);
            if (!coneDefined) {
                lower = newLower;
                upper = newUpper;
                coneDefined = true;
                continue;
            }
            // A bound is replaced only when the new one lies further in, so the cone never widens.
            if (Cross(lower, newLower) < 0)
                lower = newLower;
            if (Cross(upper, newUpper) > 0)
                upper = newUpper;
        }
        output.push_back(m_points[p]);
        output.push_back(m_points[stop - 1]);
        p = stop;
    }
    m_points = std::move(output);
}

} // namespace ZandrivelCore
