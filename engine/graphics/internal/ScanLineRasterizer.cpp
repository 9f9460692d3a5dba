#include "graphics/internal/ScanLineRasterizer.h"

#include "geometry/shapes/ContourWalker.h"
#include "geometry/shapes/Path.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

// The cell and sweep arithmetic follows the classic exact-area coverage
// rasterizer: every cell keeps the signed height its edges cross (cover, in
// 1/64 pixel) and twice the signed area left of them within the cell (area);
// a pixel's coverage is the row's accumulated cover times 128 minus the area.
// Positions are kept in 64 bits so that no 32-bit coordinate can overflow.

namespace ZandrivelCore {

namespace {

constexpr int64_t KOne = 64;

int64_t Trunc(int64_t v) { return v >> 6; }

// Quotient rounded toward minus infinity and the matching non-negative remainder.
void FloorDivide(int64_t p, int64_t d, int64_t& quotient, int64_t& remainder) {
    quotient = p / d;
    remainder = p % d;
    if (remainder < 0) {
        quotient -= 1;
        remainder += d;
    }
}

// Takes k steps of a floor-division stepper at once (mod runs in [-divisor, 0),
// each step adds rem and carries one when mod reaches 0) and returns the sum
// of the k deltas.
int64_t AdvanceSteps(int64_t& mod, int64_t lift, int64_t rem, int64_t divisor, int64_t k) {
    const int64_t total = mod + divisor + k * rem;
    const int64_t carries = total / divisor;
    mod = total - carries * divisor - divisor;
    return k * lift + carries;
}

int64_t HalfFloor(int64_t a, int64_t b) { return (a + b) >> 1; }

// The limits of the curve stacks: deeper splits cannot change a pixel, and a
// hostile curve must not run past the end of the stack.
constexpr int KMaxConicArcs = 40;
constexpr int KMaxCubicArcs = 64;

} // namespace

CScanLineRasterizer::CScanLineRasterizer(void* block, size_t blockBytes) noexcept
    : m_cells(static_cast<TCell*>(block)), m_cellCapacity(blockBytes / sizeof(TCell)),
      m_gridBlock(static_cast<TGridCell*>(block)), m_gridCapacity(blockBytes / sizeof(TGridCell)),
      m_blockBytes(m_gridCapacity * sizeof(TGridCell)), m_dirtyBytes(m_blockBytes) {
    m_bandHeight = std::max<int64_t>(1, int64_t(m_cellCapacity / 8));
}

void CScanLineRasterizer::Render(const MPath& path, MRaster& raster) {
    m_path = &path;
    m_raster = &raster;
    m_cellCount = 0;
    m_area = 0;
    m_cover = 0;
    m_invalid = true;
    m_spanCount = 0;
    m_spanRow = -1;
    m_bandHeight = std::max<int64_t>(1, int64_t(m_cellCapacity / 8));
    RenderBands();
}

void CScanLineRasterizer::RenderBands() {
    int64_t minX = INT64_MAX;
    int64_t minY = INT64_MAX;
    int64_t maxX = INT64_MIN;
    int64_t maxY = INT64_MIN;
    const size_t contours = m_path->ContourCount();
    for (size_t i = 0; i < contours; i++) {
        const ContourView view = m_path->Contour(i);
        const size_t count = view.PointCount();
        for (size_t j = 0; j < count; j++) {
            const OutlinePoint p = view.At(j);
            minX = std::min<int64_t>(minX, p.x);
            minY = std::min<int64_t>(minY, p.y);
            maxX = std::max<int64_t>(maxX, p.x);
            maxY = std::max<int64_t>(maxY, p.y);
        }
    }
    if (minX > maxX)
        return;

    m_left = (minX - KOne) >> 6;
    m_top = (minY - KOne) >> 6;
    m_right = (maxX + KOne) >> 6;
    int64_t bottom = (maxY + KOne) >> 6;

    const Rect& clip = m_raster->ClipRect();
    if (m_right <= clip.minX || m_left >= clip.maxX || bottom <= clip.minY || m_top >= clip.maxY)
        return;
    m_left = std::max<int64_t>(m_left, clip.minX);
    m_top = std::max<int64_t>(m_top, clip.minY);
    m_right = std::min<int64_t>(m_right, clip.maxX);
    bottom = std::min<int64_t>(bottom, clip.maxY);
    // An inverted clip (a clip intersected with a disjoint rectangle) holds no pixel.
    if (m_left >= m_right || m_top >= bottom)
        return;
    m_width = m_right - m_left + 1;
    m_boxBottom64 = bottom * KOne;

    int64_t bandCount = (bottom - m_top) / m_bandHeight;
    if (bandCount == 0)
        bandCount = 1;
    if (bandCount > 38)
        bandCount = 39;

    int64_t bandTop = m_top;
    for (int64_t band = 0; band < bandCount; band++) {
        int64_t bandBottom = bandTop + m_bandHeight;
        if (band == bandCount - 1 || bandBottom > bottom)
            bandBottom = bottom;
        m_bands[0] = TBand{bandTop, bandBottom};
        m_bandCount = 1;
        while (m_bandCount > 0) {
            const TBand current = m_bands[m_bandCount - 1];
            m_top = current.top;
            m_bottom = current.bottom;
            if (RenderBand()) {
                m_bandCount--;
                continue;
            }
            if (m_bottom - m_top < 2)
                throw TCellOverflow();
            const int64_t middle = m_top + (m_bottom - m_top) / 2;
            m_bands[m_bandCount - 1] = TBand{middle, m_bottom};
            m_bands[m_bandCount] = TBand{m_top, middle};
            m_bandCount++;
        }
        bandTop = bandBottom;
    }
}

// Feeds the path into the current band's cells and sweeps them; false when the
// cells overflowed and the band must be split.
bool CScanLineRasterizer::RenderBand() {
    m_cellCount = 0;
    m_invalid = true;
    m_area = 0;
    m_cover = 0;
    const int64_t rows = m_bottom - m_top;
    // Each grid row takes one more slot for its span.
    m_sparse = rows > int64_t(m_gridCapacity) / (m_width + 1);
    if (!m_sparse) {
        PrepareGrid(rows);
        DecomposeIntoGrid();
        SweepGrid();
        return true;
    }
    // Until the cells are counted, any of them may have been written.
    const size_t dirtyBefore = m_dirtyBytes;
    m_dirtyBytes = m_blockBytes;
    const bool fitted = DecomposePath() && (m_invalid || (m_area == 0 && m_cover == 0) || RecordCell());
    m_dirtyBytes = std::max(dirtyBefore, m_cellCount * sizeof(TCell));
    if (!fitted)
        return false;
    if (m_cellCount == 0)
        return true;
    SortCells();
    SweepCells();
    return true;
}

// Lays out the band's row spans and grid at the start of the block and clears
// the part of the grid that earlier work left dirty. The whole layout counts
// as dirty until the sweep has cleared the grid again, so that a throw on the
// way leaves nothing behind that the next grid would take for its own.
void CScanLineRasterizer::PrepareGrid(int64_t rows) {
    const size_t spanBytes = size_t(rows) * sizeof(TRowSpan);
    const size_t gridEnd = spanBytes + size_t(rows * m_width) * sizeof(TGridCell);
    static_assert(sizeof(TRowSpan) == sizeof(TGridCell));
    m_rowSpans = static_cast<TRowSpan*>(static_cast<void*>(m_gridBlock));
    m_grid = m_gridBlock + rows;
    if (m_dirtyBytes > spanBytes)
        std::memset(static_cast<void*>(m_grid), 0, std::min(m_dirtyBytes, gridEnd) - spanBytes);
    m_dirtyAfterSweep = std::max(spanBytes, m_dirtyBytes > gridEnd ? m_dirtyBytes : 0);
    m_dirtyBytes = std::max(m_dirtyBytes, gridEnd);
    for (int64_t y = 0; y < rows; y++)
        m_rowSpans[y] = TRowSpan{INT32_MAX, -1};
}

// Cells of a grid never overflow, so the walk cannot fail.
void CScanLineRasterizer::DecomposeIntoGrid() {
    const bool walked = DecomposePath();
    if (!m_invalid && (m_area != 0 || m_cover != 0))
        static_cast<void>(RecordCell());
    assert(walked);
    static_cast<void>(walked);
}

// Feeds the walk of a contour into the cells; a false return (the cells
// overflowed) stops the walk.
class CScanLineRasterizer::TContourSink {
public:
    explicit TContourSink(CScanLineRasterizer& rasterizer) noexcept : m_rasterizer(rasterizer) {}

    bool MoveTo(const Point& p) { return m_rasterizer.MoveTo(p.x, p.y); }
    bool LineTo(const Point& p) { return m_rasterizer.RenderLine(p.x, p.y); }
    bool QuadTo(const Point& control, const Point& p) { return m_rasterizer.RenderConic(Vector(control), Vector(p)); }
    bool CubicTo(const Point& control1, const Point& control2, const Point& p) {
        return m_rasterizer.RenderCubic(Vector(control1), Vector(control2), Vector(p));
    }

private:
    static TVector Vector(const Point& p) noexcept { return TVector{p.x, p.y}; }

    CScanLineRasterizer& m_rasterizer;
};

bool CScanLineRasterizer::DecomposePath() {
    TContourSink sink(*this);
    const size_t contours = m_path->ContourCount();
    for (size_t i = 0; i < contours; i++) {
        if (!WalkContour(m_path->Contour(i), sink))
            return false;
    }
    return true;
}

bool CScanLineRasterizer::MoveTo(int64_t x, int64_t y) {
    if (!RecordCell())
        return false;
    m_area = 0;
    m_cover = 0;
    m_ex = std::max(Trunc(x), m_left - 1);
    m_ey = Trunc(y);
    m_penRowTop = Trunc(y) * KOne;
    m_invalid = false;
    if (!SetCell(m_ex, m_ey))
        return false;
    m_x = x;
    m_y = y;
    return true;
}

bool CScanLineRasterizer::SetCell(int64_t ex, int64_t ey) {
    const bool valid = ey >= m_top && ey < m_bottom && ex < m_right;
    if (valid && ex < m_left)
        ex = m_left - 1;
    if (valid && ex == m_ex && ey == m_ey) {
        if (m_invalid) {
            m_area = 0;
            m_cover = 0;
        }
    } else {
        if (!RecordCell())
            return false;
        m_area = 0;
        m_cover = 0;
    }
    m_ex = ex;
    m_ey = ey;
    m_invalid = !valid;
    return true;
}

bool CScanLineRasterizer::RecordCell() {
    if (m_invalid || (m_area == 0 && m_cover == 0))
        return true;
    // Wrapping adds: a hostile path may pile up more area in one cell than 32
    // bits hold; the pixel is then wrong but nothing is undefined.
    if (!m_sparse) {
        const int32_t column = int32_t(m_ex - m_left + 1);
        TGridCell& entry = m_grid[(m_ey - m_top) * m_width + column];
        entry.cover = int32_t(uint32_t(entry.cover) + uint32_t(m_cover));
        entry.area = int32_t(uint32_t(entry.area) + uint32_t(m_area));
        TRowSpan& span = m_rowSpans[m_ey - m_top];
        span.first = std::min(span.first, column);
        span.last = std::max(span.last, column);
        return true;
    }
    if (m_cellCount >= m_cellCapacity)
        return false;
    m_cells[m_cellCount++] = TCell{int32_t(m_ex - m_left), int32_t(m_ey - m_top), int32_t(m_cover), int32_t(m_area)};
    return true;
}

bool CScanLineRasterizer::RenderLine(int64_t x2, int64_t y2) {
    const int64_t x1 = m_x;
    const int64_t y1 = m_y;
    if (x2 == x1 && y2 == y1)
        return true;
    int64_t ey1 = Trunc(m_penRowTop);
    const int64_t ey2 = Trunc(y2);
    const int64_t fy1 = y1 - m_penRowTop;
    const int64_t fy2 = y2 & 63;
    const int64_t dx = x2 - x1;
    int64_t dy = y2 - y1;

    if (std::min(ey1, ey2) >= m_bottom || std::max(ey1, ey2) < m_top) {
        // Wholly outside the band: only the pen moves.
    } else if (ey1 == ey2) {
        if (!RenderScanline(ey1, x1, fy1, x2, fy2))
            return false;
    } else {
        int64_t p;
        int64_t first;
        int64_t step;
        if (dy >= 0) {
            p = (KOne - fy1) * dx;
            first = KOne;
            step = 1;
        } else {
            p = fy1 * dx;
            first = 0;
            step = -1;
            dy = -dy;
        }
        int64_t delta;
        int64_t mod;
        FloorDivide(p, dy, delta, mod);
        int64_t x = x1 + delta;
        if (!RenderScanline(ey1, x1, fy1, x, first))
            return false;
        ey1 += step;
        if (!SetCell(Trunc(x), ey1))
            return false;
        if (ey1 != ey2) {
            int64_t lift;
            int64_t rem;
            FloorDivide(KOne * dx, dy, lift, rem);
            mod -= dy;
            while (ey1 != ey2) {
                // Rows outside the band leave no cells, so a line reaching far
                // beyond it jumps over them instead of walking every row.
                if ((step > 0 && ey1 >= m_bottom) || (step < 0 && ey1 < m_top))
                    return SetCell(Trunc(x2), ey2) && MovePen(x2, y2);
                const int64_t before = step > 0 ? std::min(m_top - 1, ey2) : std::max(m_bottom, ey2);
                const int64_t skip = (before - ey1) * step;
                if (skip > 0) {
                    x += AdvanceSteps(mod, lift, rem, dy, skip);
                    ey1 = before;
                    if (!SetCell(Trunc(x), ey1))
                        return false;
                    continue;
                }
                delta = lift;
                mod += rem;
                if (mod >= 0) {
                    mod -= dy;
                    delta++;
                }
                const int64_t xNext = x + delta;
                if (!RenderScanline(ey1, x, KOne - first, xNext, first))
                    return false;
                x = xNext;
                ey1 += step;
                if (!SetCell(Trunc(x), ey1))
                    return false;
            }
        }
        if (!RenderScanline(ey1, x, KOne - first, x2, fy2))
            return false;
    }
    return MovePen(x2, y2);
}

bool CScanLineRasterizer::MovePen(int64_t x, int64_t y) {
    m_x = x;
    m_y = y;
    m_penRowTop = Trunc(y) * KOne;
    return true;
}

bool CScanLineRasterizer::RenderScanline(int64_t ey, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    int64_t ex1 = Trunc(x1);
    const int64_t ex2 = Trunc(x2);
    const int64_t fx1 = x1 & 63;
    const int64_t fx2 = x2 & 63;

    // A row outside the band or a piece wholly right of the box leaves no
    // cell: only where it ends matters.
    if (y1 == y2 || ey < m_top || ey >= m_bottom || std::min(ex1, ex2) >= m_right)
        return SetCell(ex2, ey);
    if (ex1 == ex2) {
        m_area += (fx1 + fx2) * (y2 - y1);
        m_cover += y2 - y1;
        return true;
    }

    int64_t dx = x2 - x1;
    int64_t p;
    int64_t first;
    int64_t step;
    if (dx >= 0) {
        p = (KOne - fx1) * (y2 - y1);
        first = KOne;
        step = 1;
    } else {
        p = fx1 * (y2 - y1);
        first = 0;
        step = -1;
        dx = -dx;
    }
    int64_t delta;
    int64_t mod;
    FloorDivide(p, dx, delta, mod);
    m_area += (fx1 + first) * delta;
    m_cover += delta;
    ex1 += step;
    if (!SetCell(ex1, ey))
        return false;
    int64_t y = y1 + delta;

    if (ex1 != ex2) {
        int64_t lift;
        int64_t rem;
        FloorDivide(KOne * (y2 - y1), dx, lift, rem);
        mod -= dx;
        while (ex1 != ex2) {
            // Columns right of the box leave no cell, and every column left
            // of it adds to the one cell left of the box: take them at once.
            if (step > 0 && ex1 >= m_right)
                return SetCell(ex2, ey);
            int64_t skip = 0;
            if (step < 0 && ex1 > m_right)
                skip = ex1 - m_right;
            else if (step < 0 && ex1 < m_left)
                skip = ex1 - ex2;
            else if (step > 0 && ex1 < m_left - 1)
                skip = std::min(m_left - 1, ex2) - ex1;
            if (skip > 0) {
                delta = AdvanceSteps(mod, lift, rem, dx, skip);
                if (ex1 < m_left) {
                    m_area += KOne * delta;
                    m_cover += delta;
                }
                y += delta;
                ex1 += step * skip;
                if (!SetCell(ex1, ey))
                    return false;
                continue;
            }
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dx;
                delta++;
            }
            m_area += KOne * delta;
            m_cover += delta;
            y += delta;
            ex1 += step;
            if (!SetCell(ex1, ey))
                return false;
        }
    }
    delta = y2 - y;
    m_area += (fx2 + KOne - first) * delta;
    m_cover += delta;
    return true;
}

// True when an arc's control points reach into the rows of the whole box, so
// that subdividing it can change pixels.
bool CScanLineRasterizer::CrossesBox(const TVector* arc, int count) const {
    int64_t minY = arc[0].y;
    int64_t maxY = arc[0].y;
    for (int i = 1; i < count; i++) {
        minY = std::min(minY, arc[i].y);
        maxY = std::max(maxY, arc[i].y);
    }
    return minY < m_boxBottom64 && maxY >= 0;
}

bool CScanLineRasterizer::RenderConic(TVector control, TVector to) {
    const TVector from{m_x, m_y};
    const int64_t ddx = std::llabs(from.x + to.x - 2 * control.x);
    const int64_t ddy = std::llabs(from.y + to.y - 2 * control.y);
    const int64_t d = std::max(ddx, ddy) + ((107 * std::min(ddx, ddy) + 255) >> 8);
    if (d <= 32)
        return RenderLine(to.x, to.y);
    int levels = 1;
    for (int64_t h = d / 32; h > 1; h >>= 2)
        levels++;

    // Arcs are stored end first; the arc on top starts at arc[2].
    TVector stack[2 * KMaxConicArcs + 1];
    int arcLevels[KMaxConicArcs];
    TVector* arc = stack;
    arc[0] = to;
    arc[1] = control;
    arc[2] = from;
    int top = 0;
    arcLevels[0] = levels;
    while (top >= 0) {
        const int level = arcLevels[top];
        if (level > 1 && top + 1 < KMaxConicArcs && CrossesBox(arc, 3)) {
            arc[4] = arc[2];
            const TVector b = arc[1];
            const TVector a{HalfFloor(arc[2].x, b.x), HalfFloor(arc[2].y, b.y)};
            const TVector c{HalfFloor(arc[0].x, b.x), HalfFloor(arc[0].y, b.y)};
            arc[3] = a;
            arc[1] = c;
            arc[2] = TVector{HalfFloor(a.x, c.x), HalfFloor(a.y, c.y)};
            arc += 2;
            arcLevels[top] = level - 1;
            top++;
            arcLevels[top] = level - 1;
            continue;
        }
        if (!RenderLine(arc[0].x, arc[0].y))
            return false;
        top--;
        arc -= 2;
    }
    return true;
}

bool CScanLineRasterizer::RenderCubic(TVector control1, TVector control2, TVector to) {
    // Arcs are stored end first; the arc on top starts at arc[3].
    TVector stack[3 * KMaxCubicArcs + 1];
    TVector* arc = stack;
    arc[0] = to;
    arc[1] = control2;
    arc[2] = control1;
    arc[3] = TVector{m_x, m_y};
    int depth = 0;
    for (;;) {
        bool split = false;
        if (depth + 1 < KMaxCubicArcs && CrossesBox(arc, 4)) {
            const TVector& p0 = arc[3];
            const TVector& p1 = arc[2];
            const TVector& p2 = arc[1];
            const TVector& p3 = arc[0];
            const int64_t dx = p3.x - p0.x;
            const int64_t dy = p3.y - p0.y;
            const int64_t adx = std::llabs(dx);
            const int64_t ady = std::llabs(dy);
            const int64_t chord = (236 * std::max(adx, ady) + 97 * std::min(adx, ady)) >> 8;
            if (chord >= 32768) {
                split = true;
            } else {
                const int64_t limit = 42 * chord;
                split = std::llabs(dy * (p1.x - p0.x) - dx * (p1.y - p0.y)) > limit ||
                        std::llabs(dy * (p2.x - p0.x) - dx * (p2.y - p0.y)) > limit ||
                        (p1.x - p0.x) * dx + (p1.y - p0.y) * dy < 0 || (p2.x - p0.x) * dx + (p2.y - p0.y) * dy < 0 ||
                        (p3.x - p1.x) * dx + (p3.y - p1.y) * dy < 0 || (p3.x - p2.x) * dx + (p3.y - p2.y) * dy < 0;
            }
        }
        if (split) {
            arc[6] = arc[3];
            TVector c = arc[1];
            TVector d = arc[2];
            TVector a{HalfFloor(arc[3].x, d.x), HalfFloor(arc[3].y, d.y)};
            TVector b{HalfFloor(arc[0].x, c.x), HalfFloor(arc[0].y, c.y)};
            arc[5] = a;
            arc[1] = b;
            const TVector m{HalfFloor(c.x, d.x), HalfFloor(c.y, d.y)};
            a = TVector{HalfFloor(a.x, m.x), HalfFloor(a.y, m.y)};
            b = TVector{HalfFloor(b.x, m.x), HalfFloor(b.y, m.y)};
            arc[4] = a;
            arc[2] = b;
            arc[3] = TVector{HalfFloor(a.x, b.x), HalfFloor(a.y, b.y)};
            arc += 3;
            depth++;
            continue;
        }
        if (!RenderLine(arc[0].x, arc[0].y))
            return false;
        if (arc == stack)
            return true;
        arc -= 3;
        depth--;
    }
}

void CScanLineRasterizer::SortCells() {
    std::sort(m_cells, m_cells + m_cellCount,
              [](const TCell& a, const TCell& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
}

void CScanLineRasterizer::SweepCell(int64_t x, int32_t cover, int32_t area, int64_t& acc, int64_t& runStart,
                                    int64_t y) {
    if (x > runStart)
        AddSpan(runStart, y, acc * 128, x - runStart);
    acc += cover;
    if (area != 0 && x >= 0) {
        AddSpan(x, y, acc * 128 - area, 1);
        runStart = x + 1;
    } else {
        runStart = std::max<int64_t>(x, 0);
    }
}

void CScanLineRasterizer::EndRow(int64_t acc, int64_t runStart, int64_t y) {
    const int64_t end = m_right - m_left;
    if (acc != 0 && end > runStart)
        AddSpan(runStart, y, acc * 128, end - runStart);
}

void CScanLineRasterizer::SweepCells() {
    m_spanCount = 0;
    m_spanRow = -1;
    size_t i = 0;
    while (i < m_cellCount) {
        const int32_t y = m_cells[i].y;
        int64_t acc = 0;
        int64_t runStart = 0;
        while (i < m_cellCount && m_cells[i].y == y) {
            const int32_t x = m_cells[i].x;
            uint32_t cover = 0;
            uint32_t area = 0;
            for (; i < m_cellCount && m_cells[i].y == y && m_cells[i].x == x; i++) {
                cover += uint32_t(m_cells[i].cover);
                area += uint32_t(m_cells[i].area);
            }
            SweepCell(x, int32_t(cover), int32_t(area), acc, runStart, y);
        }
        EndRow(acc, runStart, y);
    }
    FlushSpans();
}

void CScanLineRasterizer::SweepGrid() {
    m_spanCount = 0;
    m_spanRow = -1;
    const int64_t rows = m_bottom - m_top;
    for (int64_t y = 0; y < rows; y++) {
        const TRowSpan span = m_rowSpans[y];
        TGridCell* row = m_grid + y * m_width;
        int64_t acc = 0;
        int64_t runStart = 0;
        bool any = false;
        for (int64_t j = span.first; j <= span.last; j++) {
            const TGridCell cell = row[j];
            if (cell.cover == 0 && cell.area == 0)
                continue;
            row[j] = TGridCell{0, 0};
            any = true;
            SweepCell(j - 1, cell.cover, cell.area, acc, runStart, y);
        }
        if (any)
            EndRow(acc, runStart, y);
    }
    FlushSpans();
    m_dirtyBytes = m_dirtyAfterSweep;
}

void CScanLineRasterizer::AddSpan(int64_t x, int64_t y, int64_t value, int64_t length) {
    int64_t coverage = value >> 5;
    if (coverage < 0)
        coverage = -coverage;
    if (coverage >= 256)
        coverage = 255;
    if (coverage == 0)
        return;
    x += m_left;
    y += m_top;
    if (m_spanCount > 0 && m_spanRow == y) {
        RasterSpan& last = m_spans[m_spanCount - 1];
        if (last.x + last.length == x && last.coverage == coverage) {
            last.length += int32_t(length);
            return;
        }
    }
    if (m_spanRow != y || m_spanCount == 32) {
        FlushSpans();
        m_spanRow = y;
    }
    m_spans[m_spanCount++] = RasterSpan{int16_t(x), uint16_t(length), int32_t(coverage)};
}

void CScanLineRasterizer::FlushSpans() {
    if (m_spanCount > 0)
        m_raster->DrawSpans(int32_t(m_spanRow), m_spanCount, m_spans);
    m_spanCount = 0;
}

} // namespace ZandrivelCore
