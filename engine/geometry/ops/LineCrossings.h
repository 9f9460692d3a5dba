#pragma once

#include "geometry/shapes/Point.h"

#include <vector>

namespace ZandrivelCore {

class MContour;
class MPath;

// Collects where the edges walked into it cross the unbounded line through
// two points, each crossing with the start vertex of its edge. Curves are not
// followed: control points are passed over, so the edges join on-curve points.
class TLineCrossings {
public:
    struct TCrossing {
        Point point;
        // The start vertex of the edge that crosses there.
        Point edgeStart;
    };

    // The line through a and b.
    TLineCrossings(const Point& a, const Point& b) noexcept : m_a(a), m_b(b) {}

    // Starts a new walk at the vertex, with no edge yet.
    void MoveTo(const Point& vertex) noexcept;
    // Records where the edge from the previous vertex to this one crosses the
    // line: not for an edge parallel to it, nor for a crossing outside the
    // edge's box, nor for a repeat of the last crossing recorded.
    void AddEdgeTo(const Point& vertex);
    // Walks the contour's edges, and its closing edge when it is closed.
    void AddContour(const MContour& contour);
    // Walks every contour of the shape.
    void AddPath(const MPath& path);

    const std::vector<TCrossing>& Crossings() const noexcept { return m_crossings; }

private:
    Point m_a;
    Point m_b;
    Point m_previous;
    bool m_started = false;
    std::vector<TCrossing> m_crossings;
};

} // namespace ZandrivelCore
