/*
 * Collects the points where a shape's edges cross a line, and from them finds the longest stretch
 * of that line between crossings. TLineCrossings is fed vertices and keeps the previous one, so
 * each new vertex makes an edge; its list grows over all contours walked. MContour::LongestChord
 * sorts that list and uses the side on which each crossing edge starts to tell inside from
 * outside.
 */
#include "geometry/ops/LineCrossings.h"

#include "foundation/core/Result.h"
#include "geometry/ops/RectClipping.h"
#include "geometry/ops/Segment.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Path.h"
#include "geometry/transform/AffineTransform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ZandrivelCore {

void TLineCrossings::MoveTo(const Point& vertex) noexcept {
    m_previous = vertex;
    m_started = true;
}

void TLineCrossings::AddEdgeTo(const Point& vertex) {
    if (!m_started) {
        MoveTo(vertex);
        return;
    }
    const Point start = m_previous;
    // Moved on before the early returns, so that an edge without a crossing still leaves the right
    // start for the next one.
    m_previous = vertex;
    Point crossing;
    if (IntersectSegments(start, vertex, m_a, m_b, crossing) == Result::ParallelLines)
        return;
    // The intersection is that of unbounded lines, so it may lie on the edge's extension.
    if (!start.BoxContains(vertex, crossing))
        return;
    // A vertex on the line belongs to two successive edges; it is kept once, with the start of the
    // earlier edge.
    if (!m_crossings.empty() && m_crossings.back().point == crossing)
        return;
    m_crossings.push_back(TCrossing{crossing, start});
}

void TLineCrossings::AddContour(const MContour& contour) {
    const ContourView view = contour.Contour(0);
    const size_t count = view.PointCount();
    // Forgetting the previous vertex prevents an edge from one contour to the next.
    m_started = false;
    bool haveFirst = false;
    Point first;
    for (size_t i = 0; i < count; i++) {
        const OutlinePoint p = view.At(i);
        if (p.type != OutlinePoint::OnCurve)
            continue;
        if (!haveFirst) {
            first = p;
            haveFirst = true;
            MoveTo(p);
            continue;
        }
        AddEdgeTo(p);
    }
    if (haveFirst && view.IsClosed())
        AddEdgeTo(first);
}

void TLineCrossings::AddPath(const MPath& path) {
    for (size_t i = 0; i < path.ContourCount(); i++)
        AddContour(path.Contour(i));
}

std::pair<Point, Point> MContour::LongestChord(const ZandrivelCore::Point& a, const ZandrivelCore::Point& b,
                                               const Rect* limit) const {
    TLineCrossings walk(a, b);
    if (limit && ExtendsOutsideRect(*limit) && PointCount() >= 2)
        walk.AddPath(ClipPath(*this, *limit));
    else
        walk.AddContour(*this);

    std::vector<TLineCrossings::TCrossing> crossings = walk.Crossings();
    if (crossings.size() < 2)
        return {a, a};
    // Ordering by x alone would leave the crossings of a vertical line unsorted, hence y as the
    // second key.
    std::stable_sort(crossings.begin(), crossings.end(), [](const auto& p, const auto& q) {
        return p.point.x != q.point.x ? p.point.x < q.point.x : p.point.y < q.point.y;
    });

    // In this frame the line is the x axis, so the sign of a vertex's y tells its side.
    AffineTransform frame;
    frame.Translate(-double(a.x), -double(a.y));
    frame.Rotate(std::atan2(-(double(b.y) - a.y), double(b.x) - a.x));
    const auto sideOf = [&frame](const ZandrivelCore::Point& vertex) {
        ZandrivelCore::Point mapped = vertex;
        frame.TransformRounded(mapped);
        return mapped.y;
    };
    const auto length = [](const ZandrivelCore::Point& p, const ZandrivelCore::Point& q) {
        return std::hypot(double(q.x) - p.x, double(q.y) - p.y);
    };

    const size_t n = crossings.size();
    // Successive crossings into and out of a shape have edges starting on opposite sides, so a
    // change of side toggles inside. For the square (0,0) to (10,10) and the line y = 5, the edges
    // start at (0,10) and (10,0): the side changes and the chord is (0,5) to (10,5).
    bool inside = sideOf(crossings[0].edgeStart) != 0;
    bool side = sideOf(crossings[0].edgeStart) > 0;
    ZandrivelCore::Point stretchStart = crossings[0].point;
    double best = 0;
    std::pair<ZandrivelCore::Point, ZandrivelCore::Point> chord{a, a};
    for (size_t k = 1; k < n; k++) {
        const bool last = k == n - 1;
        const bool wasInside = inside;
        const ZandrivelCore::Point candidate = k == 1 ? crossings[0].point : crossings[k].point;
        const int32_t y = sideOf(crossings[k].edgeStart);
        // An edge starting on the line tells no side, so its crossing is passed over.
        if (y == 0 && !last)
            continue;
        const bool newSide = y > 0;
        if (newSide == side && !last) {
            if (!inside)
                stretchStart = candidate;
            continue;
        }
        if (newSide == side && !inside)
            stretchStart = candidate;
        side = newSide;
        inside = !inside;
        if (!wasInside)
            stretchStart = candidate;
        // The last crossing gets past both early exits, so at least one stretch is measured and
        // replaces the initial {a, a}.
        if (wasInside || last) {
            const double stretch = length(stretchStart, crossings[k].point);
            // Of equally long stretches the later one wins.
            if (stretch >= best) {
                best = stretch;
                chord = {stretchStart, crossings[k].point};
            }
        }
    }
    return chord;
}

} // namespace ZandrivelCore
