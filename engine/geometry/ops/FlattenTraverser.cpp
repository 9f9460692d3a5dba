/*
 * Turns contours of lines and quadratic or cubic curves into a stream of move-to and line-to
 * calls. The traversal methods clip where asked and pass this object to the contour walker; curves
 * go through one shared subdivision loop, and subclasses receive the result in OnMoveTo and
 * OnLineTo. The operations share m_current, the start of the next segment, so a contour has to
 * begin with a move. MPath::Flattened uses this to build an outline rounded to integers.
 */
#include "geometry/ops/FlattenTraverser.h"

#include "geometry/ops/RectClipping.h"
#include "geometry/ops/Segment.h"
#include "geometry/shapes/ContourWalker.h"
#include "geometry/shapes/Outline.h"

namespace ZandrivelCore {

namespace {

// The stack holds a quadratic halved 47 times (3 + 2 * 47 points) or a cubic
// halved 31 times (4 + 3 * 31 points).
constexpr int StackPoints = 97;

constexpr int MaxHalvings(int count) { return count == 3 ? 47 : 31; }

Point2<double> Mid(const Point2<double>& a, const Point2<double>& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

} // namespace

void TFlattenTraverser::MoveTo(const Point& point) {
    m_current = Point2<double>(point);
    OnMoveTo(m_current);
}

void TFlattenTraverser::LineTo(const Point& point) {
    m_current = Point2<double>(point);
    OnLineTo(m_current);
}

void TFlattenTraverser::QuadTo(const Point& control, const Point& end) {
    // The curve starts at m_current, which therefore moves to the new end only after the
    // flattening.
    const Point2<double> curve[3] = {m_current, Point2<double>(control), Point2<double>(end)};
    FlattenCurve<3>(curve);
    m_current = Point2<double>(end);
}

void TFlattenTraverser::CubicTo(const Point& control1, const Point& control2, const Point& end) {
    const Point2<double> curve[4] = {m_current, Point2<double>(control1), Point2<double>(control2),
                                     Point2<double>(end)};
    FlattenCurve<4>(curve);
    m_current = Point2<double>(end);
}

// Pieces lie on the stack end first, so that a piece and the one after it
// share a point; the piece on top is the next along the curve.
template <int Count>
void TFlattenTraverser::FlattenCurve(const Point2<double> (&curve)[size_t(Count)]) {
    constexpr int Step = Count - 1;
    Point2<double> stack[StackPoints];
    int halvings[size_t(StackPoints / Step + 1)];
    for (int i = 0; i < Count; ++i)
        stack[i] = curve[Count - 1 - i];
    int top = 0;
    halvings[0] = 0;
    while (top >= 0) {
        Point2<double>* piece = stack + top * Step;
        const Point2<double>& start = piece[Step];
        const Point2<double>& end = piece[0];
        // A piece is flat when its inner control points lie within the tolerance of its chord. A
        // curve stays inside the hull of its points, so it is then just as near.
        bool flat = true;
        for (int i = 1; i < Step && flat; ++i)
            flat =
                DistanceSquaredToSegment(start.x, start.y, end.x, end.y, piece[i].x, piece[i].y) <= m_squaredTolerance;
        // A piece's index on the stack never exceeds its halvings, so this limit keeps the writes
        // inside the array: piece 47 of a quadratic takes points 94 to 96.
        if (flat || halvings[top] >= MaxHalvings(Count)) {
            OnLineTo(end);
            --top;
            continue;
        }
        // de Casteljau at the middle: the later half stays in place, the
        // earlier half goes on top.
        Point2<double> points[size_t(Count)];
        for (int i = 0; i < Count; ++i)
            points[i] = piece[Step - i];
        Point2<double> left[size_t(Count)], right[size_t(Count)];
        left[0] = points[0];
        right[Count - 1] = points[Count - 1];
        // The first and last point of each level belong to the halves: (0,0), (4,8), (8,0) gives
        // (0,0), (2,4), (4,4) and (4,4), (6,4), (8,0).
        for (int level = 1; level < Count; ++level) {
            for (int i = 0; i < Count - level; ++i)
                points[i] = Mid(points[i], points[i + 1]);
            left[level] = points[0];
            right[Count - 1 - level] = points[Count - 1 - level];
        }
        // The halves share the middle point, so right[0] and the last of left write the same slot.
        for (int i = 0; i < Count; ++i) {
            piece[Step - i] = right[i];
            piece[2 * Step - i] = left[i];
        }
        const int level = halvings[top] + 1;
        halvings[top] = level;
        halvings[++top] = level;
    }
}

void TFlattenTraverser::TraverseContour(const OutlinePoint* points, size_t count, bool closed) {
    WalkContour(points, count, closed, *this);
}

void TFlattenTraverser::TraverseContourView(const ContourView& contour, const Rect* clip) {
    if (clip && !clip->IsUnbounded() && contour.ExtendsOutside(*clip) != 0) {
        if (contour.PointCount() < 2)
            return;
        const Outline clipped = ClipPath(contour, *clip);
        // The pieces are already clipped, so they are walked without a clip; each one starts its
        // own contour.
        for (size_t i = 0; i < clipped.ContourCount(); ++i)
            TraverseContourView(clipped.Contour(i), nullptr);
        return;
    }
    WalkContour(contour, *this);
}

void TFlattenTraverser::TraversePath(const MPath& path, const Rect* clip) {
    const size_t count = path.ContourCount();
    for (size_t i = 0; i < count; ++i)
        TraverseContourView(path.Contour(i), clip);
}

void TFlatPathTraverser::OnMoveTo(const Point2<double>& point) {
    ZandrivelCore::Contour& contour = m_outline.AppendContour();
    contour.SetClosed(m_pendingClosed);
    contour.AppendPoint(OutlinePoint(RoundHalfAway(point.x), RoundHalfAway(point.y)));
}

void TFlatPathTraverser::OnLineTo(const Point2<double>& point) {
    // Needs a contour begun by OnMoveTo. Rounding touches only the output, while m_current keeps
    // its exact value and errors do not add up.
    m_outline.Contours().back().AppendPoint(OutlinePoint(RoundHalfAway(point.x), RoundHalfAway(point.y)));
}

Outline MPath::Flattened(double tolerance) const {
    Outline outline;
    // Tolerances below 0.001, zero and negative ones included, count as 0.001, whose square is
    // 1e-6; 0.5 becomes 0.25.
    TFlatPathTraverser traverser(outline, tolerance < 0.001 ? 1e-6 : tolerance * tolerance);
    const size_t count = ContourCount();
    for (size_t i = 0; i < count; ++i) {
        const ContourView contour = Contour(i);
        // Set before the walk, because OnMoveTo reads the flag when it creates the contour.
        traverser.SetPendingClosed(contour.IsClosed());
        traverser.TraverseContourView(contour, nullptr);
    }
    return outline;
}

} // namespace ZandrivelCore
