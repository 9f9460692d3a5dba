#pragma once

#include "geometry/shapes/Contour.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ZandrivelCore {

class Projection;

// An owning list of typed contours: the result of almost every operation that
// makes a shape. Returned by moving.
class Outline : public MPath {
public:
    Outline() = default;
    Outline(const Outline&) = default;
    Outline(Outline&& other) noexcept : m_contours(std::move(other.m_contours)) { other.m_contours.clear(); }
    // A copy of any shape's contours.
    explicit Outline(const MPath& path) { Assign(path); }
    Outline& operator=(const Outline& other);
    // Takes over the other's contours, leaving it empty.
    Outline& operator=(Outline&& other) noexcept;

    size_t ContourCount() const override { return m_contours.size(); }
    ContourView Contour(size_t index) const override;
    bool MayHaveCurves() const override { return true; }

    // Replaces the contours by copies of the path's, empty ones and point types
    // included; the path may be this outline or a part of it.
    void Assign(const MPath& path);
    // Replaces the contours by one closed contour round the rectangle, starting
    // at its minimum corner.
    void SetRect(const Rect& rect);
    // Appends an empty open contour; the reference lasts until the list changes.
    ZandrivelCore::Contour& AppendContour();
    // Removes all contours.
    void Clear() noexcept { m_contours.clear(); }

    // The contours themselves.
    const std::vector<ZandrivelCore::Contour>& Contours() const noexcept { return m_contours; }
    std::vector<ZandrivelCore::Contour>& Contours() noexcept { return m_contours; }

    // -- Conversions --
    // Converts points holding degrees in units of 2^-n degree to map units in place.
    void DegreesToMapUnits(const Projection& projection, int fractionalBits);
    // Converts points in map units to degrees in units of 2^-n degree in place.
    void MapUnitsToDegrees(const Projection& projection, int fractionalBits);

    // -- Cell grids --
    // The boundaries of the marked cells (byte bit 1) of a grid of one byte
    // per cell, row 0 first, in cell units: outer boundaries whose area is at
    // least minOuterArea and holes whose area is at least minHoleArea, each a
    // closed contour in the order found, its staircase smoothed. The walk
    // adds bit 2 to a cell whose left edge it walked down and bit 4 to one
    // whose right edge it walked up. Result::InvalidArgument when the grid
    // is not columns x rows bytes.
    static Outline FromCellGrid(std::span<uint8_t> grid, int32_t columns, int32_t rows, double minOuterArea,
                                double minHoleArea);
    // FromCellGrid without the smoothing: every corner where the boundary
    // turns, starting at the upper-left corner of the walk's first cell.
    static Outline TraceCellGrid(std::span<uint8_t> grid, int32_t columns, int32_t rows, double minOuterArea,
                                 double minHoleArea);

    // -- Encoding --
    // Reads the binary path encoding; the stream's results pass out (10 for a
    // value beyond 32 bits, its end-of-data result for truncated data).
    static Outline ReadBinary(InputStream& stream);
    // Reads path XML; a malformed contour gives the reader's semantic XML error
    // with its position, malformed XML the reader's own error.
    static Outline ReadXml(InputStream& stream);

private:
    std::vector<ZandrivelCore::Contour> m_contours;
};

} // namespace ZandrivelCore
