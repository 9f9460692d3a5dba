#pragma once

// A reachable area's outline as Boost rings, and the tolerances its checks
// against a plain search allow.

#include "geometry/shapes/Outline.h"
#include "routing/range/RangeOutline.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

namespace RangeBoost = boost::geometry;
using TRangeBoostPoint = RangeBoost::model::d2::point_xy<double>;
using TRangeBoostRing = RangeBoost::model::ring<TRangeBoostPoint>;

// The outline's contours as Boost rings, each turned the way Boost wants;
// the area is inside an odd number of them.
class TRangeArea {
public:
    explicit TRangeArea(const Outline& outline) {
        for (const Contour& contour : outline.Contours()) {
            TRangeBoostRing ring;
            for (const OutlinePoint& point : contour.Points())
                ring.emplace_back(point.x, point.y);
            RangeBoost::correct(ring);
            m_rings.push_back(std::move(ring));
        }
        const Rect box = outline.BoundingBox();
        cellSize = double(RangeGridSize(int64_t(box.maxX) - box.minX, int64_t(box.maxY) - box.minY).cellSize);
    }
    bool Within(const Point& point) const {
        int inside = 0;
        for (const TRangeBoostRing& ring : m_rings)
            inside += RangeBoost::within(TRangeBoostPoint(point.x, point.y), ring) ? 1 : 0;
        return inside % 2 == 1;
    }
    double BoundaryDistance(const Point& point) const {
        double nearest = 1e300;
        for (const TRangeBoostRing& ring : m_rings) {
            RangeBoost::model::linestring<TRangeBoostPoint> line(ring.begin(), ring.end());
            nearest = std::min(nearest, RangeBoost::distance(TRangeBoostPoint(point.x, point.y), line));
        }
        return nearest;
    }
    bool Empty() const { return m_rings.empty(); }

    // An upper bound of the outline's cell size, from its box.
    double cellSize = 0;

private:
    std::vector<TRangeBoostRing> m_rings;
};

// The outline's tolerances against the plain search, in cells. Reached nodes
// may lie this far outside it, not only one cell: the smoothing's cone is
// narrowed only by corners more than one cell off in x and in y, so a run may
// cut several cells off a staircase of marked cells (3.4 cells seen on
// Göteborg, read with a cell size from the outline's box).
inline constexpr double KReachedCellTolerance = 4;
// A far node counts only when no cell within this many of its own holds
// anything reached within the limit, with the roads leaving it whole.
inline constexpr int64_t KFarCellMargin = 2;

// The cells, of the area's cell size, that hold points of roads reached
// within the limit.
class TReachedCells {
public:
    explicit TReachedCells(double cellSize) : m_cellSize(cellSize) {}
    void Mark(double x, double y) { m_cells.insert(CellOf(x, y)); }
    // True when a cell within KFarCellMargin of the point's own is marked.
    bool Near(const Point& point) const {
        const auto [cx, cy] = CellOf(point.x, point.y);
        for (int64_t dx = -KFarCellMargin; dx <= KFarCellMargin; ++dx)
            for (int64_t dy = -KFarCellMargin; dy <= KFarCellMargin; ++dy)
                if (m_cells.count({cx + dx, cy + dy}) > 0)
                    return true;
        return false;
    }

private:
    std::pair<int64_t, int64_t> CellOf(double x, double y) const {
        return {int64_t(std::floor(x / m_cellSize)), int64_t(std::floor(y / m_cellSize))};
    }

    double m_cellSize;
    std::set<std::pair<int64_t, int64_t>> m_cells;
};

// Which way a node was checked against the area.
enum class TRangeNodeCheck {
    Inside,
    Outside,
    Unchecked
};

// A node reached below 0.9 of the limit lies inside the area or within the
// tolerance of its edge; a node costing more than 1.5 times the limit (not
// unreachable) and near no reached road lies outside.
inline TRangeNodeCheck ExpectRangeNodeHolds(const TRangeArea& area, const TReachedCells& reached, size_t node,
                                            const Point& position, uint64_t cost, uint64_t noRoute, uint32_t limit) {
    const double cell = area.cellSize;
    if (double(cost) < 0.9 * limit) {
        EXPECT_TRUE(area.Within(position) || area.BoundaryDistance(position) <= KReachedCellTolerance * cell)
            << "reached node " << node << " cost " << cost << " cells off " << area.BoundaryDistance(position) / cell;
        return TRangeNodeCheck::Inside;
    }
    if (cost == noRoute || double(cost) <= 1.5 * limit || reached.Near(position))
        return TRangeNodeCheck::Unchecked;
    EXPECT_FALSE(area.Within(position)) << "far node " << node << " at " << position.x << "," << position.y << " cost "
                                        << cost << " cells in " << area.BoundaryDistance(position) / cell << " cell "
                                        << cell;
    return TRangeNodeCheck::Outside;
}

} // namespace ZandrivelCore::Testing
