/*
 * Makes new or reduced contours from existing ones: sections, trimmed ends, smoothed outlines and
 * simplified point lists. Simplification works in place on a bare array and reports how many
 * points remain, and its callers then shrink their storage to that count. Smoothing repeats passes
 * over a copied list until a pass removes nothing. Sections are cut by position, and cutting
 * between two points first turns them into positions through the distance query.
 */
#include "geometry/ops/PointSimplification.h"
#include "geometry/ops/Segment.h"
#include "geometry/shapes/Contour.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ZandrivelCore {

namespace {

double SegmentLength(const OutlinePoint& a, const OutlinePoint& b) {
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// The point at a distance from one point towards another, rounded to the grid.
OutlinePoint TowardsRounded(const OutlinePoint& from, const OutlinePoint& to, double distance) {
    double x = 0, y = 0;
    PointAtDistanceOnSegment(from.x, from.y, to.x, to.y, distance, x, y);
    return OutlinePoint(RoundHalfAway(x), RoundHalfAway(y));
}

double TriangleArea(const Point& a, const Point& b, const Point& c) {
    return std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x)) / 2;
}

// Adds up the areas of the triangles formed with the last retained point and keeps a point once
// the sum reaches the threshold, so many small bends count together. For the open list (0, 0), (5,
// 1), (10, 0) the area is 5: a threshold of 4 keeps the middle point, one of 6 drops it.
template <typename T>
size_t SimplifyArray(T* points, size_t count, double threshold, bool closed) {
    if (count < 3)
        return count;
    size_t kept = 0;
    double sum = 0;
    if (!closed) {
        // The first and the last point always stay.
        T last = points[0];
        kept = 1;
        for (size_t i = 1; i + 1 < count; ++i) {
            sum += TriangleArea(last, points[i], points[i + 1]);
            // Reaching the threshold is enough here, while the closed branch must exceed it. With
            // threshold 0 an open list therefore keeps every point, and a closed one loses those
            // on a straight line.
            if (sum >= threshold) {
                last = points[i];
                points[kept++] = points[i];
                sum = 0;
            }
        }
        points[kept++] = points[count - 1];
        return kept;
    }
    // Every point may go, the first included; retained points move to the front
    // only over positions already read.
    T last = points[count - 1];
    const T first = points[0];
    for (size_t i = 0; i < count; ++i) {
        const T current = points[i];
        // After the last point comes the first retained one, which by then sits at index 0. Should
        // none be retained, the result may be empty.
        const T& next = i + 1 < count ? points[i + 1] : (kept ? points[0] : first);
        sum += TriangleArea(last, current, next);
        if (sum > threshold) {
            last = current;
            points[kept++] = current;
            sum = 0;
        }
    }
    return kept;
}

// One smoothing pass over a closed list of at least four on-curve points.
class TSmoothingPass {
public:
    // Holds a reference to the list, which must outlive the pass and stay unchanged while it runs.
    TSmoothingPass(const std::vector<Point>& points, bool clockwise) : m_points(points), m_clockwise(clockwise) {}

    std::vector<Point> Run(double distance) {
        const size_t n = m_points.size();
        size_t current = 0;
        // Moves to the end of a run first, so that the output does not begin in the middle of one.
        // Distance 0 switches the length limit off for this move.
        Step(current, 0, n);
        std::vector<Point> output;
        size_t budget = n;
        while (budget > 0) {
            const size_t steps = Step(current, distance, budget);
            // Step moves over at least one vertex, so the budget of one full round runs out and
            // the loop ends.
            budget -= std::min(budget, steps);
            output.push_back(m_points[current]);
        }
        return output;
    }

private:
    size_t Next(size_t k) const { return k + 1 == m_points.size() ? 0 : k + 1; }
    size_t Previous(size_t k) const { return k == 0 ? m_points.size() - 1 : k - 1; }

    // 1 for a vertex that turns the way the contour runs, -1 the other way, 0 straight on.
    int Class(size_t k) const {
        const Point& a = m_points[Previous(k)];
        const Point& b = m_points[k];
        const Point& c = m_points[Next(k)];
        const double turn = (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
        if (turn == 0)
            return 0;
        return (turn > 1) == m_clockwise ? 1 : -1;
    }

    // Moves from vertex `from` past a run of vertices of one class; gives the
    // number of vertices moved over and leaves `from` at the vertex reached.
    size_t Step(size_t& from, double distance, size_t budget) const {
        const Point anchor = m_points[from];
        size_t position = Next(from);
        const int runClass = Class(position);
        size_t count = 1;
        while (count < budget) {
            // A vertex of class 1 ends the move at once, and a run of another class stops on
            // reaching one, so these vertices all reach the output.
            if (runClass == 1)
                break;
            if (distance > 0 && runClass == -1) {
                const Point& beyond = m_points[Next(position)];
                // A run of class -1 may be bridged just as long as the straight line from the
                // anchor to the vertex beyond stays within the distance. Otherwise the current
                // vertex is kept.
                if (std::hypot(double(beyond.x) - anchor.x, double(beyond.y) - anchor.y) > distance)
                    break;
            }
            const bool sameClass = Class(Next(position)) == runClass;
            position = Next(position);
            ++count;
            if (!sameClass)
                break;
        }
        from = position;
        return count;
    }

    const std::vector<Point>& m_points;
    bool m_clockwise;
};

} // namespace

size_t SimplifyOutlinePointArray(OutlinePoint* points, size_t count, double threshold, bool closed) {
    return SimplifyArray(points, count, threshold, closed);
}

size_t SimplifyPointArray(Point* points, size_t count, double threshold, bool closed) {
    return SimplifyArray(points, count, threshold, closed);
}

Contour::Contour(const MContour& contour) {
    SetClosed(contour.IsClosed());
    AppendContour(contour.Contour(0));
}

// Takes the start, the whole positions between, and the end: from 0.5 to 2.25 it appends the
// points at 0.5, 1, 2 and 2.25. The type is written with its namespace because inside the class
// Contour names a method.
Contour MContour::SectionBetween(double start, double end) const {
    const size_t n = PointCount();
    // The subtraction is done in double, so an empty contour gives -1 and not a wrapped count.
    if (start <= 0 && end >= double(n) - 1)
        return ZandrivelCore::Contour(*this);
    ZandrivelCore::Contour section;
    if (n == 0)
        return section;
    // Positions are held within the contour (NaN counts as its start), since
    // InterpolatedPoint reads the point after any fractional position.
    const double last = double(n - 1);
    const auto hold = [last](double position) { return position >= 0 ? std::min(position, last) : 0.0; };
    double d = hold(start);
    const double e = hold(end);
    section.AppendPoint(InterpolatedPoint(d));
    while (d != e) {
        d = std::floor(d) + 1;
        // An end that lies before the start is also reached here on the first step, which leaves a
        // section of two points.
        if (e < d)
            d = e;
        section.AppendPoint(InterpolatedPoint(d));
    }
    if (section.PointCount() == 1)
        section.Points().push_back(section.Points().front());
    return section;
}

Contour MContour::SectionBetweenPoints(const Point2<double>* first, const Point2<double>* second) const {
    const size_t n = PointCount();
    if ((!first && !second) || n == 0)
        return ZandrivelCore::Contour(*this);
    const auto positionOf = [this](const Point2<double>& point) {
        PointToContour details;
        DistanceFromPoint(point, &details);
        return details.position;
    };
    // A missing point stands for the matching end of the contour.
    const double start = first ? positionOf(*first) : 0;
    const double end = second ? positionOf(*second) : double(n - 1);
    return SectionBetween(start, end);
}

// Drops whole segments from both ends, then cuts the remainder off the next one. With points at x
// 0, 10, 20 and 30, a start distance of 12 leaves d at 1 with 2 to go, an end distance of 5 leaves
// c at 3, and the result runs 12, 20, 25.
Contour MContour::Trimmed(double startDistance, double endDistance) const {
    ZandrivelCore::Contour trimmed;
    const size_t n = PointCount();
    if (n < 2)
        return trimmed;
    size_t d = 0;
    size_t c = n - 1;
    while (d < c && startDistance > 0) {
        const double length = SegmentLength(Point(d), Point(d + 1));
        if (length > startDistance)
            break;
        startDistance -= length;
        ++d;
    }
    while (d < c && endDistance > 0) {
        const double length = SegmentLength(Point(c - 1), Point(c));
        if (length > endDistance)
            break;
        endDistance -= length;
        --c;
    }
    if (d == c) {
        // The trimming used up the contour, so the point where both ends met is given twice.
        trimmed.Points().assign(2, Point(d));
        return trimmed;
    }
    trimmed.AppendPoint(TowardsRounded(Point(d), Point(d + 1), startDistance));
    for (size_t i = d + 1; i < c; ++i)
        trimmed.AppendPoint(Point(i));
    trimmed.AppendPoint(TowardsRounded(Point(c), Point(c - 1), endDistance));
    return trimmed;
}

Contour MContour::Smoothed(double distance, int orientationMode) const {
    const size_t n = PointCount();
    if (!IsClosed() || n < 4 || !(distance > 0))
        return ZandrivelCore::Contour(*this);
    std::vector<ZandrivelCore::Point> points;
    points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const OutlinePoint p = Point(i);
        // Repeated neighbours would count as straight vertices; the first point is compared with
        // the last because the list is closed.
        if (!(p == Point(i == 0 ? n - 1 : i - 1)))
            points.push_back(p);
    }
    // Mode 0 measures the direction, 2 means clockwise, and other values mean the opposite.
    const bool clockwise = orientationMode == 0 ? IsClockwise() : orientationMode == 2;
    for (int pass = 0; pass < 32 && points.size() >= 4; ++pass) {
        std::vector<ZandrivelCore::Point> smoothed = TSmoothingPass(points, clockwise).Run(distance);
        const bool reduced = smoothed.size() < points.size();
        points = std::move(smoothed);
        if (!reduced)
            break;
    }
    ZandrivelCore::Contour result;
    // Three points or fewer enclose too little to keep, and the result is an empty contour.
    if (points.size() <= 3)
        return result;
    result.SetClosed(true);
    for (const ZandrivelCore::Point& p : points)
        result.Points().push_back(OutlinePoint(p));
    return result;
}

Contour MContour::SimplifiedContour(double tolerance) const {
    ZandrivelCore::Contour copy(*this);
    auto& points = copy.Points();
    // The threshold is an area, so the tolerance, a length, is squared.
    points.resize(SimplifyOutlinePointArray(points.data(), points.size(), tolerance * tolerance, copy.IsClosed()));
    return copy;
}

// Simplifies the contour's own storage, whichever of the two point types it offers. If neither
// pointer is given, kept stays at n and nothing is reduced. Here the threshold is passed on as an
// area, not squared.
void MWritableContour::Simplify(double threshold) {
    const size_t n = PointCount();
    size_t kept = n;
    if (OutlinePoint* typed = OutlinePointData())
        kept = SimplifyOutlinePointArray(typed, n, threshold, IsClosed());
    else if (ZandrivelCore::Point* plain = PointData())
        kept = SimplifyPointArray(plain, n, threshold, IsClosed());
    if (kept < n)
        ReduceSize(kept);
}

// Leaves out a repeated point and merges steps along the same vertical or horizontal line by
// moving the last point: (0, 0), (5, 0), (9, 0) is stored as (0, 0), (9, 0). Points in line on a
// slope are kept.
void OnCurveContour::AddPoint(const ZandrivelCore::Point& point) {
    const size_t n = m_points.size();
    if (n > 0 && m_points[n - 1] == point)
        return;
    if (n >= 2) {
        const ZandrivelCore::Point& last = m_points[n - 1];
        const ZandrivelCore::Point& before = m_points[n - 2];
        if ((point.x == last.x && last.x == before.x) || (point.y == last.y && last.y == before.y)) {
            m_points[n - 1] = point;
            return;
        }
    }
    m_points.push_back(point);
}

} // namespace ZandrivelCore
