#pragma once

#include "graphics/raster/Raster.h"

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

class MPath;

// Turns filled paths (1/64 pixel, non-zero winding) into anti-aliased spans with
// exact per-pixel coverage. Works inside a caller's memory block and allocates
// nothing while drawing; one render at a time. The block keeps state between
// renders (which of its bytes are still zero), so the caller must not write to
// it. Only graphics uses it (the graphics contexts through CEngine), so its
// cells stay out of other subsystems.
class CScanLineRasterizer {
public:
    // Thrown when a single pixel row needs more cells than the block holds;
    // drawing calls turn it into a Result. Not a Result itself, so that only
    // the drawing call that owns the block decides what the caller sees.
    struct TCellOverflow {};

    // Uses the block (kept by the caller, at least 16 bytes, aligned for int32)
    // for its cells; 64 KB gives bands of 512 rows.
    CScanLineRasterizer(void* block, size_t blockBytes) noexcept;
    CScanLineRasterizer(const CScanLineRasterizer&) = delete;
    CScanLineRasterizer& operator=(const CScanLineRasterizer&) = delete;

    // Fills the path into the raster, limited to the raster's clip; throws
    // TCellOverflow when even one row does not fit the block.
    void Render(const MPath& path, MRaster& raster);

private:
    struct TCell {
        int32_t x;
        int32_t y;
        int32_t cover;
        int32_t area;
    };
    struct TGridCell {
        int32_t cover;
        int32_t area;
    };
    // The columns of one grid row that cells were recorded in; first > last
    // while there are none.
    struct TRowSpan {
        int32_t first;
        int32_t last;
    };
    struct TVector {
        int64_t x;
        int64_t y;
    };
    struct TBand {
        int64_t top;
        int64_t bottom;
    };
    class TContourSink;

    void RenderBands();
    [[nodiscard]] bool RenderBand();
    void PrepareGrid(int64_t rows);
    void DecomposeIntoGrid();
    [[nodiscard]] bool DecomposePath();
    [[nodiscard]] bool MoveTo(int64_t x, int64_t y);
    [[nodiscard]] bool RenderLine(int64_t x, int64_t y);
    bool MovePen(int64_t x, int64_t y);
    [[nodiscard]] bool RenderScanline(int64_t ey, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
    [[nodiscard]] bool RenderConic(TVector control, TVector to);
    [[nodiscard]] bool RenderCubic(TVector control1, TVector control2, TVector to);
    [[nodiscard]] bool SetCell(int64_t ex, int64_t ey);
    [[nodiscard]] bool RecordCell();
    bool CrossesBox(const TVector* arc, int count) const;
    void SortCells();
    void SweepCells();
    void SweepGrid();
    void SweepCell(int64_t x, int32_t cover, int32_t area, int64_t& acc, int64_t& runStart, int64_t y);
    void EndRow(int64_t acc, int64_t runStart, int64_t y);
    void AddSpan(int64_t x, int64_t y, int64_t value, int64_t length);
    void FlushSpans();

    TCell* m_cells;
    size_t m_cellCapacity;
    TGridCell* m_gridBlock;
    size_t m_gridCapacity;
    size_t m_blockBytes;
    size_t m_cellCount = 0;

    // The grid of the current band and its row spans, both inside the block.
    TGridCell* m_grid = nullptr;
    TRowSpan* m_rowSpans = nullptr;
    // The bytes at the start of the block that may be other than zero: every
    // grid is left cleared by its sweep, so only what lies below this needs
    // clearing before the next grid.
    size_t m_dirtyBytes;
    // What stays dirty once the current grid is swept.
    size_t m_dirtyAfterSweep = 0;

    int64_t m_left = 0;
    int64_t m_right = 0;
    int64_t m_width = 0;
    int64_t m_top = 0;
    int64_t m_bottom = 0;
    int64_t m_boxBottom64 = 0;

    int64_t m_area = 0;
    int64_t m_cover = 0;
    int64_t m_ex = 0;
    int64_t m_ey = 0;
    bool m_invalid = true;

    int64_t m_x = 0;
    int64_t m_y = 0;
    int64_t m_penRowTop = 0;

    const MPath* m_path = nullptr;
    MRaster* m_raster = nullptr;

    RasterSpan m_spans[32];
    int32_t m_spanCount = 0;
    int64_t m_spanRow = -1;

    int64_t m_bandHeight = 1;
    TBand m_bands[40];
    int m_bandCount = 0;
    bool m_sparse = false;
};

} // namespace ZandrivelCore
