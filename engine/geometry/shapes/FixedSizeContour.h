#pragma once

#include "geometry/shapes/Path.h"

#include <cstddef>

namespace ZandrivelCore {

// A closed contour of N inline typed points, for temporary rectangles,
// quadrilaterals and triangles that must not allocate. Only single-contour
// shapes exist, so ContourCountV is always 1.
template <size_t N, size_t ContourCountV = 1>
class FixedSizeContour final : public MContour {
    static_assert(ContourCountV == 1 && N > 0);

public:
    FixedSizeContour() = default;
    // Takes the points in order.
    template <typename... Points>
    explicit FixedSizeContour(const Points&... points) noexcept : m_points{OutlinePoint(points)...} {
        static_assert(sizeof...(Points) == N);
    }

    size_t ContourCount() const override { return 1; }
    // A view of the inline points; the index is ignored.
    ContourView Contour(size_t) const override { return ContourView(m_points, N, true); }
    bool MayHaveCurves() const override { return true; }
    size_t PointCount() const override { return N; }
    OutlinePoint Point(size_t index) const override { return m_points[index]; }
    bool IsClosed() const override { return true; }

    // The inline point at the index, for filling in.
    OutlinePoint& operator[](size_t index) noexcept { return m_points[index]; }
    const OutlinePoint& operator[](size_t index) const noexcept { return m_points[index]; }

private:
    OutlinePoint m_points[N] = {};
};

} // namespace ZandrivelCore
