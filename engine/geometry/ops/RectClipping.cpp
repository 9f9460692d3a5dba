/*
 * Cuts contours to a rectangle, with one method for areas and another for lines. Closed contours
 * go through TSlabClipper twice, first for x and then for y on the result of the first pass, and
 * come out as at most one closed contour. Open contours go through TLineClipper, which starts a
 * new open contour for each visible part. Both receive MoveTo, LineTo, QuadTo and CubicTo calls in
 * path order and remember the current point between them. Splitting along a line uses the same
 * code on a turned copy, and polygons of doubles use the area passes alone. Contours are appended
 * to the caller's outline, whose existing contours stay.
 */
#include "geometry/ops/RectClipping.h"

#include "geometry/ops/BezierClip.h"
#include "geometry/shapes/ContourWalker.h"
#include "geometry/shapes/Outline.h"
#include "geometry/transform/AffineTransform.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace ZandrivelCore {

namespace {

// Curve pieces are halved until they are monotone; a piece that is still not
// monotone after this many halvings (only degenerate input gets there) is
// taken as its chord, so hostile coordinates cannot recurse without end.
constexpr int MaxSplitDepth = 48;
// Bisection steps for a cut; 0.25 units is reached long before on any real piece.
constexpr int MaxBisectionSteps = 100;

// A point in doubles with its curve type, so that cuts and splits keep their fractions through
// both passes and are rounded once, at the end.
struct TypedPoint {
    double x = 0;
    double y = 0;
    int32_t type = OutlinePoint::OnCurve;

    constexpr TypedPoint() noexcept = default;
    constexpr TypedPoint(double px, double py, int32_t pointType) noexcept : x(px), y(py), type(pointType) {}
    // Integer contours are walked, and polygons of doubles fed, straight into the area clipper.
    constexpr TypedPoint(const Point& p) noexcept : x(p.x), y(p.y) {}
    constexpr TypedPoint(const Point2<double>& p) noexcept : x(p.x), y(p.y) {}
};

bool SamePosition(const TypedPoint& a, const TypedPoint& b) { return a.x == b.x && a.y == b.y; }

// The second pass of area clipping walks the first pass's list of doubles;
// there an implied point is the exact mean.
TypedPoint ImpliedOnCurve(const TypedPoint& a, const TypedPoint& b) {
    return TypedPoint{(a.x + b.x) / 2, (a.y + b.y) / 2, OutlinePoint::OnCurve};
}

// de Casteljau's split of a piece of 3 or 4 points at t: the first half goes
// to before, the second to after.
void SplitPiece(const TypedPoint* piece, int count, double t, TypedPoint* before, TypedPoint* after) {
    TypedPoint work[4];
    std::copy(piece, piece + count, work);
    before[0] = work[0];
    after[count - 1] = work[count - 1];
    for (int level = 1; level < count; ++level) {
        for (int i = 0; i < count - level; ++i) {
            work[i].x += t * (work[i + 1].x - work[i].x);
            work[i].y += t * (work[i + 1].y - work[i].y);
        }
        before[level] = work[0];
        after[count - 1 - level] = work[count - 1 - level];
    }
    // The copies out of work carry the types of the points they were computed from, so the types
    // are set again by position.
    for (int i = 0; i < count; ++i) {
        before[i].type = piece[i].type;
        after[i].type = piece[i].type;
    }
    // The split point lies on the curve and is the end of one half and the start of the other.
    before[count - 1].type = OutlinePoint::OnCurve;
    after[0].type = OutlinePoint::OnCurve;
}

// One pass of area clipping: the band lo..hi on one axis, with the
// Sutherland-Hodgman rule applied to both of its edges at once. Contours and
// polygons of doubles are both clipped through it, so the rule is written once.
class TSlabClipper {
public:
    // The whole rectangle is kept besides the band, because curves are tested against both axes.
    TSlabClipper(const RectFP& rect, bool yAxis)
        : m_rect(rect), m_yAxis(yAxis), m_lo(yAxis ? rect.minY : rect.minX), m_hi(yAxis ? rect.maxY : rect.maxX) {}

    // A start outside the band is only remembered; the segment that later enters the band outputs
    // the crossing.
    void MoveTo(const TypedPoint& p) {
        m_current = p;
        if (InBand(Axis(p)))
            Output(p, OutlinePoint::OnCurve);
    }
    void LineTo(const TypedPoint& q) {
        Segment(m_current, q);
        m_current = q;
    }
    // The types are set here by position, whatever the given points carry, since Curve copies them
    // to the output.
    void QuadTo(const TypedPoint& control, const TypedPoint& end) {
        const TypedPoint piece[3] = {Start(), Control(control, OutlinePoint::QuadraticControl), End(end)};
        Curve(piece, 3, 0);
    }
    void CubicTo(const TypedPoint& control1, const TypedPoint& control2, const TypedPoint& end) {
        const TypedPoint piece[4] = {Start(), Control(control1, OutlinePoint::CubicControl),
                                     Control(control2, OutlinePoint::CubicControl), End(end)};
        Curve(piece, 4, 0);
    }

    const std::vector<TypedPoint>& Points() const noexcept { return m_output; }

private:
    TypedPoint Start() const { return TypedPoint{m_current.x, m_current.y, OutlinePoint::OnCurve}; }
    static TypedPoint Control(const TypedPoint& p, int32_t type) { return TypedPoint{p.x, p.y, type}; }
    static TypedPoint End(const TypedPoint& p) { return TypedPoint{p.x, p.y, OutlinePoint::OnCurve}; }

    double Axis(const TypedPoint& p) const { return m_yAxis ? p.y : p.x; }
    bool InBand(double value) const { return value >= m_lo && value <= m_hi; }
    void Output(const TypedPoint& p, int32_t type) { m_output.push_back(TypedPoint{p.x, p.y, type}); }

    // The point of the segment whose axis value is exactly v.
    TypedPoint Crossing(const TypedPoint& p, const TypedPoint& q, double v) const {
        // The callers pass ends on different sides of v or with one end on it, never two equal
        // axis values, so the divisor is not zero. The axis value is then set to v itself instead
        // of being computed, which leaves no rounding error at the edge.
        const double t = (v - Axis(p)) / (Axis(q) - Axis(p));
        if (m_yAxis)
            return TypedPoint{p.x + t * (q.x - p.x), v, OutlinePoint::OnCurve};
        return TypedPoint{v, p.y + t * (q.y - p.y), OutlinePoint::OnCurve};
    }

    // Outputs only what follows p, as a visible p was output by the step before. With the band
    // 0..10, going from 5 to 15 outputs the crossing at 10; going from 15 to 5 outputs that
    // crossing and then q.
    void Segment(const TypedPoint& p, const TypedPoint& q) {
        const double a = Axis(p);
        const double b = Axis(q);
        // Nothing is output while the outline stays beyond one edge. The next crossing then joins
        // the last one by a line along that edge, which keeps the area closed.
        if ((a < m_lo && b < m_lo) || (a > m_hi && b > m_hi))
            return;
        if (InBand(a) && InBand(b)) {
            Output(q, OutlinePoint::OnCurve);
            return;
        }
        // Both ends are outside but the middle is visible, so both crossings are needed, in the
        // direction of travel.
        if (a < m_lo && b > m_hi) {
            Output(Crossing(p, q, m_lo), OutlinePoint::OnCurve);
            Output(Crossing(p, q, m_hi), OutlinePoint::OnCurve);
            return;
        }
        if (a > m_hi && b < m_lo) {
            Output(Crossing(p, q, m_hi), OutlinePoint::OnCurve);
            Output(Crossing(p, q, m_lo), OutlinePoint::OnCurve);
            return;
        }
        // One end is in the band here and the other is not, so exactly one edge is crossed.
        Output(Crossing(p, q, a < m_lo || b < m_lo ? m_lo : m_hi), OutlinePoint::OnCurve);
        if (!InBand(a))
            Output(q, OutlinePoint::OnCurve);
    }

    // Takes the box of all the points, controls included. A Bezier curve stays within the hull of
    // its points, so no overlap means that no part of the curve shows. A box that only touches the
    // rectangle does not overlap it.
    bool BoxOverlapsRect(const TypedPoint* piece, int count) const {
        double minX = piece[0].x, maxX = piece[0].x, minY = piece[0].y, maxY = piece[0].y;
        for (int i = 1; i < count; ++i) {
            minX = std::min(minX, piece[i].x);
            maxX = std::max(maxX, piece[i].x);
            minY = std::min(minY, piece[i].y);
            maxY = std::max(maxY, piece[i].y);
        }
        return minX < m_rect.maxX && m_rect.minX < maxX && minY < m_rect.maxY && m_rect.minY < maxY;
    }

    // Looks at this pass's axis alone. If the points never turn back on it, neither does the
    // curve, which is what the bisection in Cut relies on. Equal neighbours fit both directions.
    bool Monotone(const TypedPoint* piece, int count) const {
        bool up = true;
        bool down = true;
        for (int i = 1; i < count; ++i) {
            up = up && Axis(piece[i]) >= Axis(piece[i - 1]);
            down = down && Axis(piece[i]) <= Axis(piece[i - 1]);
        }
        return up || down;
    }

    double AxisAt(const TypedPoint* piece, int count, double t) const {
        TypedPoint before[4], after[4];
        SplitPiece(piece, count, t, before, after);
        return Axis(after[0]);
    }

    // Cuts a monotone piece where its axis value is v (to within 0.25 units)
    // and keeps the part before or after the cut.
    void Cut(TypedPoint* piece, int count, double v, bool keepLater) const {
        const bool upwards = Axis(piece[count - 1]) >= Axis(piece[0]);
        double low = 0, high = 1, t = 0.5;
        for (int step = 0; step < MaxBisectionSteps; ++step) {
            const double value = AxisAt(piece, count, t);
            // For an edge at a whole number this is less than half a unit, so rounding to the
            // nearest integer puts the cut on the edge.
            if (std::fabs(value - v) <= 0.25)
                break;
            // On a rising piece a value above v means the cut lies earlier; on a falling piece it
            // is the other way round.
            if (upwards ? value > v : value < v)
                high = t;
            else
                low = t;
            t = (low + high) / 2;
        }
        TypedPoint before[4], after[4];
        SplitPiece(piece, count, t, before, after);
        std::copy(keepLater ? after : before, (keepLater ? after : before) + count, piece);
    }

    // Takes the cheapest case that fits: a chord for a hidden piece, a plain copy for one within
    // the band, cuts for a monotone one, and otherwise two halves. Each case leaves m_current at
    // the end of the piece, where the second half or the next segment goes on.
    void Curve(const TypedPoint* given, int count, int depth) {
        const TypedPoint& end = given[count - 1];
        if (!BoxOverlapsRect(given, count)) {
            // The chord is still clipped to the band, so the outline stays connected although the
            // curve is not visible.
            LineTo(end);
            return;
        }
        bool allInBand = true;
        for (int i = 0; i < count; ++i)
            allInBand = allInBand && InBand(Axis(given[i]));
        if (allInBand) {
            // Starts at 1, because the start point is in the band and is already in the output.
            for (int i = 1; i < count; ++i)
                Output(given[i], given[i].type);
            m_current = end;
            return;
        }
        if (Monotone(given, count)) {
            // Set from the uncut end, since the next segment begins there even if the visible part
            // stops earlier.
            m_current = end;
            TypedPoint piece[4];
            std::copy(given, given + count, piece);
            const double a = Axis(piece[0]);
            const double b = Axis(piece[count - 1]);
            const bool upwards = b >= a;
            const double low = std::min(a, b);
            const double high = std::max(a, b);
            // The piece overlaps the band, so some of it is left after the cuts. With the band
            // 0..10 and a piece rising from -5 to 20, the cut at 0 keeps the later part and the
            // cut at 10 the earlier one, leaving 0 to 10. For a falling piece both choices swap.
            if (m_lo > low && m_lo < high)
                Cut(piece, count, m_lo, upwards);
            if (m_hi > low && m_hi < high)
                Cut(piece, count, m_hi, !upwards);
            // The start is output here as well, because it may be a cut point that no earlier step
            // has written.
            Output(piece[0], OutlinePoint::OnCurve);
            for (int i = 1; i < count - 1; ++i)
                Output(piece[i], piece[i].type);
            Output(piece[count - 1], OutlinePoint::OnCurve);
            return;
        }
        if (depth >= MaxSplitDepth) {
            LineTo(end);
            return;
        }
        TypedPoint before[4], after[4];
        SplitPiece(given, count, 0.5, before, after);
        Curve(before, count, depth + 1);
        Curve(after, count, depth + 1);
    }

    RectFP m_rect;
    bool m_yAxis;
    double m_lo;
    double m_hi;
    // The end of the last step as it was given, not as it was clipped, so it may lie outside the
    // band.
    TypedPoint m_current;
    std::vector<TypedPoint> m_output;
};

Point ToPoint(const TypedPoint& p) { return Point(RoundHalfAway(p.x), RoundHalfAway(p.y)); }

// The mean rounded down, without a sum that could overflow int32_t. The last term restores the
// unit lost when both are odd: 3 and 5 give 1 + 2 + 1 = 4, while 3 and 4 give 1 + 2 + 0 = 3.
Point IntegerMidpoint(const Point& a, const Point& b) {
    return Point((a.x >> 1) + (b.x >> 1) + (a.x & b.x & 1), (a.y >> 1) + (b.y >> 1) + (a.y & b.y & 1));
}

// Line clipping: every visible part becomes an open contour of its own.
class TLineClipper {
public:
    TLineClipper(const Rect& rect, Outline& outline) : m_rect(rect), m_outline(outline) {}

    // Does not end a piece that is being written, so one clipper serves one contour;
    // ClipContourToRect makes a new one each time.
    void MoveTo(const Point& p) { m_current = p; }
    void LineTo(const Point& q) { Segment(q); }
    void QuadTo(const Point& control, const Point& end) {
        Point piece[5] = {m_current, control, end};
        Curve(piece, 3, 0);
    }
    void CubicTo(const Point& control1, const Point& control2, const Point& end) {
        Point piece[7] = {m_current, control1, control2, end};
        Curve(piece, 4, 0);
    }

private:
    // The contour is created with its first point, so a line that is never visible adds none.
    void Append(const Point& p, int32_t type) {
        if (!m_open) {
            m_outline.AppendContour();
            m_open = true;
        }
        m_outline.Contours().back().AppendPoint(OutlinePoint(p, type));
    }

    // The left and top edges count as inside, the right and bottom ones as outside. With a
    // rectangle 0..10, a piece that reaches x = 10 ends there and the next visible part starts a
    // new contour.
    void EndPieceIfOutside() {
        if (m_current.x < m_rect.minX || m_current.y < m_rect.minY || m_current.x >= m_rect.maxX ||
            m_current.y >= m_rect.maxY)
            m_open = false;
    }

    void Segment(const Point& q) {
        const Point p = m_current;
        m_current = q;
        Point a, b;
        bool visible = m_rect.ClipLine(p, q, &a, &b);
        if (!visible) {
            // A segment lying on the left or top edge is clipped once more
            // against the rectangle with that edge moved out by one unit.
            Rect wider = m_rect;
            // The comparison with Lowest keeps the decrement from overflowing when the rectangle
            // already reaches the end of the range.
            if (p.x == q.x && p.x == m_rect.minX && m_rect.minX > Rect::Lowest)
                --wider.minX;
            else if (p.y == q.y && p.y == m_rect.minY && m_rect.minY > Rect::Lowest)
                --wider.minY;
            if (!(wider == m_rect))
                visible = wider.ClipLine(p, q, &a, &b);
        }
        if (visible) {
            // While a piece is open its last point is where this segment starts, so only a new
            // piece needs the entry point.
            if (!m_open)
                Append(a, OutlinePoint::OnCurve);
            Append(b, OutlinePoint::OnCurve);
        }
        EndPieceIfOutside();
    }

    // Both axes must be monotone here, unlike in TSlabClipper, because the piece is clipped to all
    // four sides in one step.
    static bool Monotone(const Point* piece, int count) {
        bool upX = true, downX = true, upY = true, downY = true;
        for (int i = 1; i < count; ++i) {
            upX = upX && piece[i].x >= piece[i - 1].x;
            downX = downX && piece[i].x <= piece[i - 1].x;
            upY = upY && piece[i].y >= piece[i - 1].y;
            downY = downY && piece[i].y <= piece[i - 1].y;
        }
        return (upX || downX) && (upY || downY);
    }

    void Curve(Point* piece, int count, int depth) {
        if (Monotone(piece, count)) {
            // Taken before the clipping, which receives the points as a writable span and may move
            // the end.
            m_current = piece[count - 1];
            const bool kept = count == 3 ? ClipQuadSegmentToBox(std::span<Point, 3>(piece, 3), m_rect)
                                         : ClipSegmentToBox(std::span<Point, 4>(piece, 4), m_rect);
            if (kept) {
                if (!m_open)
                    Append(piece[0], OutlinePoint::OnCurve);
                const int32_t controlType = count == 3 ? OutlinePoint::QuadraticControl : OutlinePoint::CubicControl;
                for (int i = 1; i < count - 1; ++i)
                    Append(piece[i], controlType);
                Append(piece[count - 1], OutlinePoint::OnCurve);
            }
            EndPieceIfOutside();
            return;
        }
        if (depth >= MaxSplitDepth) {
            // The chord from m_current, which at this point is still the start of the piece.
            Segment(piece[count - 1]);
            return;
        }
        if (count == 4) {
            Point halves[7] = {piece[0], piece[1], piece[2], piece[3]};
            SplitCubicAtMiddle(halves);
            Curve(halves, 4, depth + 1);
            Curve(halves + 3, 4, depth + 1);
        } else {
            // The same halving as for a cubic, with one level less. For (0, 0), (4, 8), (8, 0) the
            // middles are (2, 4) and (6, 4), and the split point is (4, 4).
            const Point m01 = IntegerMidpoint(piece[0], piece[1]);
            const Point m12 = IntegerMidpoint(piece[1], piece[2]);
            Point halves[5] = {piece[0], m01, IntegerMidpoint(m01, m12), m12, piece[2]};
            Curve(halves, 3, depth + 1);
            Curve(halves + 2, 3, depth + 1);
        }
    }

    Rect m_rect;
    Outline& m_outline;
    Point m_current;
    bool m_open = false;
};

// Parts that the rectangle separates stay in one contour, joined along its edges, because each
// pass writes a single list of points.
void ClipArea(const ContourView& view, const Rect& rect, Outline& outline) {
    const RectFP bounds(rect);
    TSlabClipper xPass(bounds, false);
    WalkContour(view, xPass);
    // A reference into xPass, which therefore has to outlive the second pass.
    const std::vector<TypedPoint>& between = xPass.Points();
    TSlabClipper yPass(bounds, true);
    const auto pointAt = [&between](size_t i) -> const TypedPoint& { return between[i]; };
    WalkTypedPoints(between.size(), pointAt, true, yPass);
    const std::vector<TypedPoint>& clipped = yPass.Points();
    // The contour is appended only after this check, so an area that misses the rectangle leaves
    // the outline as it was.
    if (clipped.size() <= 1)
        return;
    ZandrivelCore::Contour& contour = outline.AppendContour();
    contour.SetClosed(true);
    for (const TypedPoint& p : clipped)
        contour.AppendPoint(OutlinePoint(ToPoint(p), p.type));
}

} // namespace

// Reads points 0 to 3 and leaves the first half in 0 to 3 and the second in 3 to 6. On one axis 0,
// 8, 8, 0 becomes 0, 4, 6, 6, 6, 4, 0.
void SplitCubicAtMiddle(Point points[7]) noexcept {
    // Copied first, because the results overwrite the points they are computed from.
    const Point p0 = points[0], p1 = points[1], p2 = points[2], p3 = points[3];
    const Point m01 = IntegerMidpoint(p0, p1);
    const Point m12 = IntegerMidpoint(p1, p2);
    const Point m23 = IntegerMidpoint(p2, p3);
    const Point m012 = IntegerMidpoint(m01, m12);
    const Point m123 = IntegerMidpoint(m12, m23);
    points[1] = m01;
    points[2] = m012;
    points[3] = IntegerMidpoint(m012, m123);
    points[4] = m123;
    points[5] = m23;
    points[6] = p3;
}

// Only contour 0 is clipped. Being closed decides the method: an area gives at most one contour, a
// line may give several.
void ClipContourToRect(const MContour& contour, const Rect& rect, Outline& outline) {
    const ContourView view = contour.Contour(0);
    if (view.IsClosed()) {
        ClipArea(view, rect, outline);
        return;
    }
    TLineClipper clipper(rect, outline);
    WalkContour(view, clipper);
}

Outline ClipPath(const MContour& contour, const Rect& rect) {
    Outline outline;
    ClipContourToRect(contour, rect, outline);
    return outline;
}

// Moves and turns a copy so that the dividing line becomes y = 0, clips it to each half plane and
// turns the pieces back. The return value counts the contours of the y >= 0 side, which are
// appended first; those appended after them belong to the other side.
size_t MContour::SplitAlongLine(Outline& outline, const Point2<double>& point, const Point2<double>& direction) const {
    const ContourView view = Contour(0);
    const size_t count = view.PointCount();
    if (count == 0)
        return 0;
    AffineTransform toLine;
    toLine.Translate(-point.x, -point.y);
    // A direction of zero length gives the angle 0, so the line then runs along the x axis.
    toLine.Rotate(direction.x == 0 && direction.y == 0 ? 0 : std::atan2(-direction.y, direction.x));
    ZandrivelCore::Contour turned;
    turned.SetClosed(view.IsClosed());
    turned.Points().reserve(count);
    for (size_t i = 0; i < count; ++i) {
        OutlinePoint p = view.At(i);
        toLine.TransformRounded(p);
        turned.Points().push_back(p);
    }
    const size_t before = outline.ContourCount();
    ClipContourToRect(turned, Rect(Rect::Lowest, 0, Rect::Highest, Rect::Highest), outline);
    const size_t firstSide = outline.ContourCount() - before;
    ClipContourToRect(turned, Rect(Rect::Lowest, Rect::Lowest, Rect::Highest, 0), outline);
    AffineTransform back = toLine;
    back.Invert();
    // Starts at the old count, so contours that were in the outline before the call are not
    // transformed.
    for (size_t i = before; i < outline.ContourCount(); ++i)
        for (OutlinePoint& p : outline.Contours()[i].Points())
            back.TransformRounded(p);
    return firstSide;
}

// Gives either nothing or one polygon, which holds all visible parts. Coordinates stay doubles and
// are not rounded.
std::vector<std::vector<Point2<double>>> ClipPolygonToRect(const std::vector<Point2<double>>& polygon,
                                                           const RectFP& rect) {
    if (polygon.size() < 2)
        return {};
    std::vector<TypedPoint> points(polygon.begin(), polygon.end());
    for (const bool yAxis : {false, true}) {
        // The polygon's edges, the closing one from the last point to the
        // first included, through the area clipper's pass on this axis.
        TSlabClipper pass(rect, yAxis);
        pass.MoveTo(points.front());
        // The modulo leads the last step back to the start: with 4 points, h runs from 1 to 4 and
        // visits the points 1, 2, 3 and 0.
        for (size_t h = 1; h <= points.size(); ++h)
            pass.LineTo(points[h % points.size()]);
        // The output of the x pass is the input of the y pass; an empty one ends the work early,
        // as front() needs a point.
        points = pass.Points();
        if (points.empty())
            return {};
    }
    if (points.size() > 1 && SamePosition(points.back(), points.front()))
        points.pop_back();
    if (points.size() < 3)
        return {};
    std::vector<Point2<double>> clipped;
    clipped.reserve(points.size());
    for (const TypedPoint& p : points)
        clipped.emplace_back(p.x, p.y);
    return {clipped};
}

} // namespace ZandrivelCore
