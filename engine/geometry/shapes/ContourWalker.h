#pragma once

#include "geometry/shapes/Path.h"
#include "geometry/shapes/Point.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ZandrivelCore {

// The one reading of a contour's points as a move, straight segments and
// quadratic and cubic pieces, in the manner of FreeType's FT_Outline_Decompose.
// The scan converter, the flattener, the rectangle clipper and the stroker all
// walk contours through here, so that a filled glyph, its stroked halo, its
// dashes and its clipped copy follow one curve.
//
// A sink has MoveTo(p), LineTo(p), QuadTo(control, p) and CubicTo(control1,
// control2, p). Points arrive as the contour holds them (their type fields
// mean nothing there: the call says what each point is). A call may return
// nothing or a bool; false stops the walk, and the walk then returns false.
//
// Typed contours, malformed ones included, are read this way:
// - Fewer than two points give nothing.
// - The walk starts at the first point when it is on the curve. A contour
//   starting with a control point (quadratic or cubic) starts at its last point
//   when that is on the curve, and that point is not walked again. A contour
//   starting and ending with quadratic controls starts at the point implied
//   between its last and first points. Any other start (a cubic control first
//   and a last point off the curve, a quadratic control first and a cubic
//   control last, a first point of unknown type) has no point on the curve to
//   start from and gives nothing.
// - Between two quadratic controls lies the implied on-curve point
//   (ImpliedOnCurve). A run of quadratic controls that reaches the end of the
//   contour curves back to the start, open or closed.
// - A cubic control needs a second cubic control after it; the point after the
//   pair ends the piece whatever its type, or the start does when the contour
//   ends after the pair, open or closed.
// - Any other sequence ends the walk where it stands: a lone cubic control, a
//   cubic control followed by a point of another type, a run of quadratic
//   controls meeting a cubic control, a point of unknown type.
// - A closed contour ends with a straight segment back to its start unless the
//   walk already stands there, also when the walk ended early: a malformed
//   contour still encloses an area, where an open edge would leave the scan
//   converter's coverage unbalanced and its fill wrong.
// A contour of plain points is a move to its first point, a segment to each
// further point and, when closed, a segment back to the first unless the last
// point is there.

// The on-curve point implied between two quadratic controls: their mean taken
// in 64 bits and rounded toward zero, as FreeType's decomposer does, so that
// glyphs read the same here as there and a mirrored contour (y-flipped glyphs)
// implies the mirrored points.
constexpr Point ImpliedOnCurve(const Point& a, const Point& b) noexcept {
    return Point(int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2));
}

constexpr OutlinePoint ImpliedOnCurve(const OutlinePoint& a, const OutlinePoint& b) noexcept {
    return OutlinePoint(ImpliedOnCurve(Point(a), Point(b)), OutlinePoint::OnCurve);
}

namespace ContourWalkerDetail {

// A sink call that returns nothing goes on; one that returns a bool decides.
template <typename Call>
constexpr bool Proceeds(const Call& call) {
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return true;
    } else {
        return bool(call());
    }
}

// How a walk goes on after a piece.
enum class TStep {
    Next,
    Ended,
    SinkStopped
};

// A piece's step, the index after it and, when it moved, where it ended.
template <typename TPoint>
struct TPieceEnd {
    TStep step = TStep::Ended;
    size_t index = 0;
    bool moved = false;
    TPoint last{};
};

// Where a walk starts and the points it walks, [index, end).
template <typename TPoint>
struct TWalkStart {
    bool found = false;
    TPoint start{};
    size_t index = 0;
    size_t end = 0;
};

// The start of a contour of at least two points; not found when it has no
// point on the curve to start from.
template <typename PointAt, typename TPoint = std::remove_cvref_t<std::invoke_result_t<const PointAt&, size_t>>>
TWalkStart<TPoint> FindStart(const PointAt& pointAt, size_t count) {
    const TPoint first = pointAt(0);
    if (first.type == OutlinePoint::OnCurve)
        return {true, first, 1, count};
    if (first.type != OutlinePoint::QuadraticControl && first.type != OutlinePoint::CubicControl)
        return {};
    const TPoint last = pointAt(count - 1);
    if (last.type == OutlinePoint::OnCurve)
        return {true, last, 0, count - 1};
    if (first.type != OutlinePoint::QuadraticControl || last.type != OutlinePoint::QuadraticControl)
        return {};
    return {true, ImpliedOnCurve(last, first), 0, count};
}

// From the quadratic control at the index, one piece per control, to the
// on-curve point after the run or, when the run reaches the end, to the start.
template <typename PointAt, typename Sink, typename TPoint>
TPieceEnd<TPoint> QuadraticRun(const PointAt& pointAt, Sink& sink, size_t index, size_t end, const TPoint& start) {
    TPieceEnd<TPoint> piece;
    TPoint control = pointAt(index);
    for (++index;; ++index) {
        const bool atEnd = index >= end;
        const TPoint next = atEnd ? start : pointAt(index);
        const bool implied = !atEnd && next.type == OutlinePoint::QuadraticControl;
        if (!atEnd && !implied && next.type != OutlinePoint::OnCurve)
            return piece;
        piece.moved = true;
        piece.last = implied ? ImpliedOnCurve(control, next) : next;
        if (!Proceeds([&] { return sink.QuadTo(control, piece.last); })) {
            piece.step = TStep::SinkStopped;
            return piece;
        }
        if (!implied) {
            piece.step = atEnd ? TStep::Ended : TStep::Next;
            piece.index = index + 1;
            return piece;
        }
        control = next;
    }
}

// The cubic piece of the pair of controls at the index, ending at the point
// after them or, when the contour ends there, at the start.
template <typename PointAt, typename Sink, typename TPoint>
TPieceEnd<TPoint> CubicPair(const PointAt& pointAt, Sink& sink, size_t index, size_t end, const TPoint& start) {
    if (index + 1 >= end || pointAt(index + 1).type != OutlinePoint::CubicControl)
        return {TStep::Ended, index, false, TPoint{}};
    const TPoint control1 = pointAt(index);
    const TPoint control2 = pointAt(index + 1);
    const bool wraps = index + 2 >= end;
    const TPoint to = wraps ? start : pointAt(index + 2);
    const bool goesOn = Proceeds([&] { return sink.CubicTo(control1, control2, to); });
    return {goesOn ? (wraps ? TStep::Ended : TStep::Next) : TStep::SinkStopped, index + 3, true, to};
}

} // namespace ContourWalkerDetail

// Walks count typed points, point i given by pointAt(i) (a value with x, y and
// type, for which ImpliedOnCurve is defined); false when the sink stopped it.
//
// The position in the contour and the coordinates of the current point are
// plain locals, and points are read in place, so that the run of on-curve
// points stays in registers: the scan converter walks every contour once per band.
template <typename PointAt, typename Sink>
bool WalkTypedPoints(size_t count, const PointAt& pointAt, bool closed, Sink& sink) {
    using namespace ContourWalkerDetail;
    using TPoint = std::remove_cvref_t<std::invoke_result_t<const PointAt&, size_t>>;
    if (count < 2)
        return true;
    const TWalkStart<TPoint> walk = FindStart(pointAt, count);
    if (!walk.found)
        return true;
    const TPoint start = walk.start;
    if (!Proceeds([&] { return sink.MoveTo(start); }))
        return false;
    size_t index = walk.index;
    auto currentX = start.x;
    auto currentY = start.y;
    while (index < walk.end) {
        const auto& p = pointAt(index);
        if (p.type == OutlinePoint::OnCurve) {
            if (!Proceeds([&] { return sink.LineTo(p); }))
                return false;
            currentX = p.x;
            currentY = p.y;
            ++index;
            continue;
        }
        TPieceEnd<TPoint> piece;
        if (p.type == OutlinePoint::QuadraticControl)
            piece = QuadraticRun(pointAt, sink, index, walk.end, start);
        else if (p.type == OutlinePoint::CubicControl)
            piece = CubicPair(pointAt, sink, index, walk.end, start);
        if (piece.step == TStep::SinkStopped)
            return false;
        if (piece.moved) {
            currentX = piece.last.x;
            currentY = piece.last.y;
        }
        if (piece.step == TStep::Ended)
            break;
        index = piece.index;
    }
    if (closed && !(currentX == start.x && currentY == start.y))
        return Proceeds([&] { return sink.LineTo(start); });
    return true;
}

// Walks a contour of typed points; false when the sink stopped it.
template <typename Sink>
bool WalkContour(const OutlinePoint* points, size_t count, bool closed, Sink& sink) {
    const auto pointAt = [points](size_t i) -> const OutlinePoint& { return points[i]; };
    return WalkTypedPoints(count, pointAt, closed, sink);
}

// Walks a contour of plain points; false when the sink stopped it.
template <typename Sink>
bool WalkContour(const Point* points, size_t count, bool closed, Sink& sink) {
    using ContourWalkerDetail::Proceeds;
    if (count < 2)
        return true;
    if (!Proceeds([&] { return sink.MoveTo(points[0]); }))
        return false;
    for (size_t i = 1; i < count; ++i)
        if (!Proceeds([&] { return sink.LineTo(points[i]); }))
            return false;
    if (closed && !(points[count - 1] == points[0]))
        return Proceeds([&] { return sink.LineTo(points[0]); });
    return true;
}

// Walks a contour view, typed or plain; false when the sink stopped it.
template <typename Sink>
bool WalkContour(const ContourView& contour, Sink& sink) {
    if (contour.Typed())
        return WalkContour(static_cast<const OutlinePoint*>(contour.Data()), contour.PointCount(), contour.IsClosed(),
                           sink);
    return WalkContour(static_cast<const Point*>(contour.Data()), contour.PointCount(), contour.IsClosed(), sink);
}

} // namespace ZandrivelCore
