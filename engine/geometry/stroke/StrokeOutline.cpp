#include "geometry/stroke/StrokeOutline.h"

#include "foundation/core/Result.h"
#include "geometry/ops/Segment.h"
#include "geometry/shapes/ArcMode.h"
#include "geometry/shapes/ContourWalker.h"
#include "geometry/shapes/Envelope.h"
#include "geometry/shapes/Outline.h"
#include "geometry/stroke/StrokeJoin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ZandrivelCore {

namespace {

// NaN and negative widths stroke nothing; widths past ten million pixels would
// only push offset points out of the 32-bit range.
double UsableWidth(double width) noexcept { return width > 0 ? std::min(width, 1.0e7) : 0.0; }

int32_t Saturate(int64_t value) noexcept { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

Point Offset(Point p, int64_t dx, int64_t dy) noexcept {
    return {Saturate(int64_t(p.x) + dx), Saturate(int64_t(p.y) + dy)};
}

// The midpoint of two coordinates without overflow, as the curve splitter
// takes it.
int32_t Mid(int32_t a, int32_t b) noexcept { return (a >> 1) + (b >> 1) + (a & b & 1); }

Point Mid(Point a, Point b) noexcept { return {Mid(a.x, b.x), Mid(a.y, b.y)}; }

bool WithinTolerance(Point a, Point b, int64_t tolerance) noexcept {
    return std::llabs(int64_t(a.x) - b.x) <= tolerance && std::llabs(int64_t(a.y) - b.y) <= tolerance;
}

// The crossing of the lines through two segments; false for parallel lines.
// Tells whether the crossing lies on both segments.
bool CrossLines(Point a0, Point a1, Point b0, Point b1, Point& crossing, bool* onBoth) {
    SegmentPositions positions;
    if (IntersectSegments(a0, a1, b0, b1, crossing, &positions) != Result::Success)
        return false;
    if (onBoth)
        *onBoth = positions.first == SegmentPosition::OnSegment && positions.second == SegmentPosition::OnSegment;
    return true;
}

// One segment moved sideways, on one side.
struct SideSegment {
    Point start;
    Point end;
};

// A segment moved to both sides, with its direction.
struct OffsetSegment {
    SideSegment side[2];
    int64_t dx = 0;
    int64_t dy = 0;
};

// Strokes up to this width (pixels) are thin: their round joins are drawn
// with straight edges (see TEnvelopeBuilder::ThinRoundJoin).
constexpr double KThinStrokeWidth = 3;
// On a thin line, points closer than this (1/64 pixel: an eighth of a pixel)
// to the last point kept are dropped; the line moves by less than that. A
// quarter pixel moved the thin roads of the whole sample map visibly.
constexpr int64_t KThinPointSpacing = 8;

// Up to 36 pending points of a curve being split (the splitter's buffer of
// about 287 bytes): deeper splits are not worth their cost.
constexpr int SplitBufferPoints = 36;

// The state of one contour being stroked into the two sides of an envelope.
class TEnvelopeBuilder {
public:
    TEnvelopeBuilder(CEnvelope& envelope, const StrokeParam& param, bool closed, bool area)
        : m_side{&envelope.First(), &envelope.Second()}, m_param(param), m_closed(closed) {
        const double width = UsableWidth(param.width);
        m_halfWidth = width * 32;
        m_width = width;
        m_tolerance = width > 8 ? 127 : int64_t(RoundHalfAway(width * 64)) / 4 - 1;
        m_thin = area && width <= KThinStrokeWidth;
        m_side[1]->Clear();
    }

    void MoveTo(Point p) {
        m_first = m_previous = p;
        m_hasPoint = true;
    }

    void LineTo(Point c);
    void ThinLineTo(Point c);
    void FlushDropped();
    void QuadraticTo(Point control, Point end);
    void CubicTo(Point control1, Point control2, Point end);
    void Close();
    void Finish(bool asArea);
    void AddTypedContour(const ContourView& contour);

private:
    OffsetSegment OffsetOf(Point p, Point c) const;
    void Begin(const OffsetSegment& segment, Point p, Point c);
    void Join(Point vertex, const OffsetSegment& next, bool closing);
    void InnerJoin(int side, const SideSegment& next, bool closing);
    void OuterJoin(int side, Point vertex, const SideSegment& next);
    void MiterJoin(int side, Point vertex, const SideSegment& next);
    void ThinRoundJoin(int side, Point vertex, const SideSegment& next);
    bool CanOffsetCurve(const Point* points, int count) const;
    void CurveTo(const Point* points, int count);
    void OffsetCurve(const Point* points, int count);
    Point OffsetControlPoint(const Point* points, int count, int index, int side, const bool* usable,
                             const OffsetSegment* legs) const;
    void SquareCaps();
    void Append(int side, Point p, int32_t type = OutlinePoint::OnCurve) {
        m_side[side]->AppendPoint(OutlinePoint(p, type));
    }
    size_t Count(int side) const { return m_side[side]->PointCount(); }
    Point PointAt(int side, size_t index) const { return m_side[side]->Point(index); }
    void SetPointAt(int side, size_t index, Point p) {
        m_side[side]->SetPoint(index, OutlinePoint(p, m_side[side]->Point(index).type));
    }

    CFastPath* m_side[2];
    const StrokeParam& m_param;
    bool m_closed;
    double m_width = 0;
    double m_halfWidth = 0;
    int64_t m_tolerance = 0;
    bool m_thin = false;
    // The last point a thin line dropped, drawn to when the contour turns
    // into a curve or ends so that the line still reaches it.
    Point m_dropped;
    bool m_hasDropped = false;
    bool m_hasPoint = false;
    bool m_started = false;
    bool m_afterCurve = false;
    Point m_first;
    Point m_previous;
    // The first segment, offset again when a closed contour is closed.
    Point m_firstSegmentStart;
    Point m_firstSegmentEnd;
    // The direction and offset sides of the segment that ended last.
    OffsetSegment m_last;
};

OffsetSegment TEnvelopeBuilder::OffsetOf(Point p, Point c) const {
    OffsetSegment segment;
    segment.dx = int64_t(c.x) - p.x;
    segment.dy = int64_t(c.y) - p.y;
    const double dx = double(segment.dx), dy = double(segment.dy);
    double length;
    if (dx == 0)
        length = std::fabs(dy);
    else if (dy == 0)
        length = std::fabs(dx);
    else
        length = std::hypot(dx, dy);
    const double e = length > 0 ? m_halfWidth / length : 1.0;
    const int64_t fx = RoundHalfAway(e * dx), fy = RoundHalfAway(e * dy);
    segment.side[0] = {Offset(p, -fy, fx), Offset(c, -fy, fx)};
    segment.side[1] = {Offset(p, fy, -fx), Offset(c, fy, -fx)};
    return segment;
}

void TEnvelopeBuilder::Begin(const OffsetSegment& segment, Point p, Point c) {
    m_side[0]->BeginContour(m_closed);
    m_side[1]->BeginContour(m_closed);
    Append(0, segment.side[0].start);
    Append(1, segment.side[1].start);
    m_firstSegmentStart = p;
    m_firstSegmentEnd = c;
    m_started = true;
}

void TEnvelopeBuilder::LineTo(Point c) {
    if (!m_hasPoint) {
        MoveTo(c);
        return;
    }
    if (c == m_previous)
        return;
    const OffsetSegment segment = OffsetOf(m_previous, c);
    if (!m_started)
        Begin(segment, m_previous, c);
    else
        Join(m_previous, segment, false);
    Append(0, segment.side[0].end);
    Append(1, segment.side[1].end);
    m_last = segment;
    m_previous = c;
    m_afterCurve = false;
}

void TEnvelopeBuilder::ThinLineTo(Point c) {
    if (!m_thin || !m_hasPoint) {
        LineTo(c);
        return;
    }
    const int64_t dx = int64_t(c.x) - m_previous.x, dy = int64_t(c.y) - m_previous.y;
    // The box test first keeps the squares of far-apart points from overflowing.
    if (std::llabs(dx) < KThinPointSpacing && std::llabs(dy) < KThinPointSpacing &&
        dx * dx + dy * dy < KThinPointSpacing * KThinPointSpacing) {
        m_dropped = c;
        m_hasDropped = c != m_previous;
        return;
    }
    m_hasDropped = false;
    LineTo(c);
}

void TEnvelopeBuilder::FlushDropped() {
    if (!m_hasDropped)
        return;
    m_hasDropped = false;
    LineTo(m_dropped);
}

void TEnvelopeBuilder::Join(Point vertex, const OffsetSegment& next, bool closing) {
    if (next.side[0].start == m_last.side[0].end && next.side[1].start == m_last.side[1].end)
        return;
    // The sign of the turn decides which side is inside the corner; doubles keep
    // the products of far-apart points from overflowing.
    const double cross = double(m_last.dy) * double(next.dx) - double(m_last.dx) * double(next.dy);
    if (cross < 0) {
        InnerJoin(0, next.side[0], closing);
        OuterJoin(1, vertex, next.side[1]);
    } else if (cross > 0) {
        OuterJoin(0, vertex, next.side[0]);
        InnerJoin(1, next.side[1], closing);
    } else {
        OuterJoin(0, vertex, next.side[0]);
        OuterJoin(1, vertex, next.side[1]);
    }
}

void TEnvelopeBuilder::InnerJoin(int side, const SideSegment& next, bool closing) {
    const SideSegment& previous = m_last.side[side];
    if (WithinTolerance(previous.end, next.start, m_tolerance))
        return;
    Point crossing;
    bool onBoth = false;
    if (!CrossLines(previous.start, previous.end, next.start, next.end, crossing, &onBoth) || !onBoth) {
        Append(side, next.start);
        return;
    }
    if (closing) {
        // The side's first point is the start of the first segment: move it to
        // the crossing so the closed side has no spike at its seam.
        if (!m_afterCurve && Count(side) > 1)
            m_side[side]->ReduceSize(Count(side) - 1);
        SetPointAt(side, 0, crossing);
        return;
    }
    if (m_afterCurve)
        Append(side, crossing);
    else
        SetPointAt(side, Count(side) - 1, crossing);
}

void TEnvelopeBuilder::OuterJoin(int side, Point vertex, const SideSegment& next) {
    const SideSegment& previous = m_last.side[side];
    if (WithinTolerance(previous.end, next.start, m_tolerance))
        return;
    if (m_param.lineJoin != LineJoin::Round)
        MiterJoin(side, vertex, next);
    else if (m_thin)
        ThinRoundJoin(side, vertex, next);
    else
        AddStrokeJoin(*m_side[side], vertex, previous.end, next.start, ShorterArc, false);
}

// The round join of a thin line as the scan converter draws it: the arc is
// cut into pieces of at most a quarter turn, and each piece of a radius up to
// one and a half pixels lies so close to its chord that it is filled as the
// chord. So the join is its chord, or for a turn of more than a quarter the
// two chords through the arc's middle, without the arc's trigonometry and
// control points.
void TEnvelopeBuilder::ThinRoundJoin(int side, Point vertex, const SideSegment& next) {
    const Point start = m_last.side[side].end;
    const double ax = double(start.x) - vertex.x, ay = double(start.y) - vertex.y;
    const double bx = double(next.start.x) - vertex.x, by = double(next.start.y) - vertex.y;
    if (ax * bx + ay * by < 0) {
        // The middle of the shorter arc; for a full reversal the arc turns
        // the positive way, as AddStrokeJoin turns it.
        double mx = ax + bx, my = ay + by;
        double length = std::hypot(mx, my);
        if (length < 1e-9) {
            mx = -ay;
            my = ax;
            length = std::hypot(mx, my);
        }
        const double scale = std::hypot(ax, ay) / length;
        Append(side, Offset(vertex, RoundHalfAway(mx * scale), RoundHalfAway(my * scale)));
    }
    Append(side, next.start);
}

void TEnvelopeBuilder::MiterJoin(int side, Point vertex, const SideSegment& next) {
    const SideSegment& previous = m_last.side[side];
    Point tip;
    if (!CrossLines(previous.start, previous.end, next.start, next.end, tip, nullptr)) {
        Append(side, next.start);
        return;
    }
    const double tx = double(tip.x) - vertex.x, ty = double(tip.y) - vertex.y;
    const double distance = std::hypot(tx, ty);
    const double limit = m_halfWidth * m_param.miterLimit;
    if (!(distance > limit) || distance == 0) {
        Append(side, tip);
        return;
    }
    // Cut the mitre by the line across the vertex-to-tip direction at the limit.
    const double ux = tx / distance, uy = ty / distance;
    auto cut = [&](Point onLine, Point towards) -> Point {
        const double lx = double(towards.x) - onLine.x, ly = double(towards.y) - onLine.y;
        const double along = lx * ux + ly * uy;
        if (std::fabs(along) < 1e-9)
            return onLine;
        const double s = (limit - ((double(onLine.x) - vertex.x) * ux + (double(onLine.y) - vertex.y) * uy)) / along;
        return {RoundHalfAway(onLine.x + s * lx), RoundHalfAway(onLine.y + s * ly)};
    };
    Append(side, cut(previous.end, tip));
    Append(side, cut(next.start, tip));
}

bool TEnvelopeBuilder::CanOffsetCurve(const Point* points, int count) const {
    double lastX = 0, lastY = 0;
    bool haveLast = false;
    for (int i = 0; i + 1 < count; ++i) {
        if (WithinTolerance(points[i], points[i + 1], m_tolerance))
            continue;
        const double x = double(points[i + 1].x) - points[i].x, y = double(points[i + 1].y) - points[i].y;
        if (haveLast && lastX * x + lastY * y < 0)
            return false;
        lastX = x;
        lastY = y;
        haveLast = true;
    }
    return true;
}

void TEnvelopeBuilder::QuadraticTo(Point control, Point end) {
    FlushDropped();
    const Point points[3] = {m_previous, control, end};
    CurveTo(points, 3);
}

void TEnvelopeBuilder::CubicTo(Point control1, Point control2, Point end) {
    FlushDropped();
    const Point points[4] = {m_previous, control1, control2, end};
    CurveTo(points, 4);
}

// Splits the curve at its middle until every piece can be offset by moving its
// control points, first half first. Pieces are kept end first, so the piece
// at the highest index is the next one along the curve.
void TEnvelopeBuilder::CurveTo(const Point* points, int count) {
    if (!m_hasPoint)
        MoveTo(points[0]);
    Point buffer[SplitBufferPoints];
    const int stride = count - 1;
    for (int i = 0; i < count; ++i)
        buffer[i] = points[count - 1 - i];
    int base = 0;
    for (;;) {
        Point* piece = buffer + base;
        Point forward[4];
        for (int i = 0; i < count; ++i)
            forward[i] = piece[count - 1 - i];
        if (!CanOffsetCurve(forward, count) && base + 2 * stride < SplitBufferPoints) {
            if (count == 4) {
                const Point a = Mid(forward[0], forward[1]), b = Mid(forward[1], forward[2]);
                const Point c = Mid(forward[2], forward[3]), d = Mid(a, b), e = Mid(b, c), m = Mid(d, e);
                const Point halves[7] = {forward[3], c, e, m, d, a, forward[0]};
                std::copy(halves, halves + 7, piece);
            } else {
                const Point a = Mid(forward[0], forward[1]), b = Mid(forward[1], forward[2]), m = Mid(a, b);
                const Point halves[5] = {forward[2], b, m, a, forward[0]};
                std::copy(halves, halves + 5, piece);
            }
            base += stride;
            continue;
        }
        OffsetCurve(forward, count);
        if (base == 0)
            break;
        base -= stride;
    }
}

Point TEnvelopeBuilder::OffsetControlPoint(const Point* points, int count, int index, int side, const bool* usable,
                                           const OffsetSegment* legs) const {
    int before = -1, after = -1;
    for (int leg = index - 1; leg >= 0 && before < 0; --leg)
        if (usable[leg])
            before = leg;
    for (int leg = index; leg + 1 < count && after < 0; ++leg)
        if (usable[leg])
            after = leg;
    const int any = before >= 0 ? before : after;
    const SideSegment& near = legs[any].side[side];
    // The control point moved like the leg it lies on.
    const Point moved =
        Offset(points[index], int64_t(near.start.x) - points[any].x, int64_t(near.start.y) - points[any].y);
    if (before < 0 || after < 0 || before == after)
        return moved;
    const SideSegment& a = legs[before].side[side];
    const SideSegment& b = legs[after].side[side];
    Point crossing;
    if (!CrossLines(a.start, a.end, b.start, b.end, crossing, nullptr))
        return moved;
    // Legs turning by up to a quarter put the crossing within sqrt(2) half
    // widths; one much farther comes from a piece left unsplit and would spike.
    const double far = 2 * m_halfWidth + 2;
    if (std::fabs(double(crossing.x) - points[index].x) > far || std::fabs(double(crossing.y) - points[index].y) > far)
        return moved;
    return crossing;
}

void TEnvelopeBuilder::OffsetCurve(const Point* points, int count) {
    bool usable[3] = {false, false, false};
    OffsetSegment legs[3];
    int first = -1, last = -1;
    for (int leg = 0; leg + 1 < count; ++leg) {
        if (points[leg] == points[leg + 1] || WithinTolerance(points[leg], points[leg + 1], m_tolerance))
            continue;
        usable[leg] = true;
        legs[leg] = OffsetOf(points[leg], points[leg + 1]);
        if (first < 0)
            first = leg;
        last = leg;
    }
    if (first < 0) {
        LineTo(points[count - 1]);
        return;
    }
    if (!m_started)
        Begin(legs[first], points[first], points[first + 1]);
    else
        Join(points[0], legs[first], false);
    const int32_t type = count == 4 ? OutlinePoint::CubicControl : OutlinePoint::QuadraticControl;
    for (int side = 0; side < 2; ++side) {
        for (int index = 1; index + 1 < count; ++index)
            Append(side, OffsetControlPoint(points, count, index, side, usable, legs), type);
        const SideSegment& end = legs[last].side[side];
        Append(side, Offset(points[count - 1], int64_t(end.end.x) - points[last + 1].x,
                            int64_t(end.end.y) - points[last + 1].y));
    }
    m_last = legs[last];
    m_last.side[0].end = PointAt(0, Count(0) - 1);
    m_last.side[1].end = PointAt(1, Count(1) - 1);
    m_previous = points[count - 1];
    m_afterCurve = true;
}

void TEnvelopeBuilder::Close() {
    FlushDropped();
    if (!m_started)
        return;
    if (m_previous == m_first && Count(0) > 0 && Count(1) > 0) {
        const OffsetSegment segment = OffsetOf(m_firstSegmentStart, m_firstSegmentEnd);
        Join(m_first, segment, true);
        // A join that came back to the side's first point leaves a repeat of it.
        for (int side = 0; side < 2; ++side) {
            const size_t count = Count(side);
            if (count > 2 && PointAt(side, count - 1) == PointAt(side, 0) &&
                m_side[side]->Point(count - 2).type == OutlinePoint::OnCurve)
                m_side[side]->ReduceSize(count - 1);
        }
    }
    m_side[0]->SetClosed(true);
    m_side[1]->SetClosed(true);
}

void TEnvelopeBuilder::SquareCaps() {
    auto extension = [this](Point from, Point to) {
        const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
        const double length = std::hypot(dx, dy);
        if (length == 0)
            return Point();
        return Point(RoundHalfAway(dx * m_halfWidth / length), RoundHalfAway(dy * m_halfWidth / length));
    };
    const Point back = extension(m_firstSegmentEnd, m_firstSegmentStart);
    const Point endDirection(Saturate(m_last.dx), Saturate(m_last.dy));
    const Point forward = extension(Point(), endDirection);
    for (int side = 0; side < 2; ++side) {
        SetPointAt(side, 0, Offset(PointAt(side, 0), back.x, back.y));
        const size_t last = Count(side) - 1;
        SetPointAt(side, last, Offset(PointAt(side, last), forward.x, forward.y));
    }
}

void TEnvelopeBuilder::Finish(bool asArea) {
    FlushDropped();
    if (!m_started)
        return;
    CFastPath& first = *m_side[0];
    const CFastPath& second = *m_side[1];
    const ContourView reversed = second.Contour(second.ContourCount() - 1);
    const size_t count = reversed.PointCount();
    if (m_closed || !asArea) {
        first.SetClosed(m_closed);
        first.BeginContour(m_closed);
        for (size_t i = count; i-- > 0;)
            first.AppendPoint(reversed.At(i));
        return;
    }
    if (m_param.lineCap == LineCap::Square)
        SquareCaps();
    const ContourView side = second.Contour(second.ContourCount() - 1);
    const Point firstEnd = PointAt(0, Count(0) - 1), secondEnd = side.At(count - 1);
    if (m_param.lineCap == LineCap::Round)
        AddRoundCap(first, Mid(firstEnd, secondEnd), firstEnd, secondEnd, false);
    else
        first.AppendPoint(OutlinePoint(secondEnd));
    for (size_t i = count - 1; i-- > 0;)
        first.AppendPoint(side.At(i));
    if (m_param.lineCap == LineCap::Round) {
        const Point firstStart = PointAt(0, 0), secondStart = side.At(0);
        AddRoundCap(first, Mid(firstStart, secondStart), secondStart, firstStart, false);
    }
    first.SetClosed(true);
}

// The contour walker's calls, made on the builder.
class TBuilderSink {
public:
    explicit TBuilderSink(TEnvelopeBuilder& builder) noexcept : m_builder(builder) {}

    void MoveTo(Point p) { m_builder.MoveTo(p); }
    void LineTo(Point p) { m_builder.ThinLineTo(p); }
    void QuadTo(Point control, Point end) { m_builder.QuadraticTo(control, end); }
    void CubicTo(Point control1, Point control2, Point end) { m_builder.CubicTo(control1, control2, end); }

private:
    TEnvelopeBuilder& m_builder;
};

// Walks the contour, typed or plain, as every consumer of contours reads it,
// and closes a closed one.
void TEnvelopeBuilder::AddTypedContour(const ContourView& contour) {
    TBuilderSink sink(*this);
    WalkContour(contour, sink);
    if (m_closed)
        Close();
}

// An open contour that never leaves its first point has no direction to offset,
// but its round or square cap still covers a disc or a square there: that is how a
// dash list with 0-length entries ("0, 4") draws a dotted line. Butt caps cover nothing.
bool AddDot(CEnvelope& envelope, const ContourView& contour, const StrokeParam& param) {
    if (contour.IsClosed() || contour.PointCount() == 0 || param.lineCap == LineCap::Butt)
        return false;
    const Point centre = contour.At(0);
    for (size_t i = 1; i < contour.PointCount(); ++i)
        if (Point(contour.At(i)) != centre)
            return false;
    const double width = UsableWidth(param.width);
    if (width <= 0)
        return true;
    const double half = width / 2;
    const Contour dot =
        param.lineCap == LineCap::Round
            ? Contour::MakeCircle(centre, half)
            : Contour::MakeRect(Point(RoundHalfAway(centre.x - half * 64), RoundHalfAway(centre.y - half * 64)), width,
                                width);
    CFastPath& side = envelope.First();
    side.BeginContour(true);
    for (const OutlinePoint& point : dot.Points())
        side.AppendPoint(point);
    return true;
}

void BuildContour(CEnvelope& envelope, const ContourView& contour, const StrokeParam& param, bool asArea) {
    const bool closed = contour.IsClosed();
    if (asArea && AddDot(envelope, contour, param))
        return;
    if (contour.PointCount() < (closed ? 3u : 2u))
        return;
    TEnvelopeBuilder builder(envelope, param, closed, asArea);
    builder.AddTypedContour(contour);
    builder.Finish(asArea);
}

void AddContourToEnvelope(CEnvelope& envelope, const ContourView& contour, const StrokeParam& param, const Rect* clip,
                          bool asArea) {
    if (clip && !clip->IsUnbounded() && contour.ExtendsOutside(*clip)) {
        const Outline pieces = contour.ClipToRect(*clip);
        for (size_t i = 0; i < pieces.ContourCount(); ++i)
            BuildContour(envelope, pieces.Contour(i), param, asArea);
        return;
    }
    BuildContour(envelope, contour, param, asArea);
}

} // namespace

void StrokePathToOutline(CEnvelope& envelope, const MPath& path, const StrokeParam& param, const Rect* clip) {
    envelope.First().Clear();
    envelope.Second().Clear();
    for (size_t i = 0; i < path.ContourCount(); ++i)
        AddContourToEnvelope(envelope, path.Contour(i), param, clip, true);
}

void StrokeContourToOutline(CEnvelope& envelope, const ContourView& contour, double width, const Rect* clip) {
    envelope.First().Clear();
    envelope.Second().Clear();
    StrokeParam param;
    param.width = width;
    param.lineCap = LineCap::Round;
    param.lineJoin = LineJoin::Round;
    param.miterLimit = 2.0;
    AddContourToEnvelope(envelope, contour, param, clip, false);
}

} // namespace ZandrivelCore
