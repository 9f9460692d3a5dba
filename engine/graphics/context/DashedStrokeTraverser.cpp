#include "graphics/context/DashedStrokeTraverser.h"

#include "geometry/ops/Segment.h"
#include "geometry/stroke/StrokeParam.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/paint/DashArray.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ZandrivelCore {

namespace {

// An entry as the walk takes it. One too short to advance the walk (or not a
// number) is an entry of 0: a gap of 0 becomes one pixel, a dash of 0 a single point.
double WalkedLength(double entry, bool dash) {
    if (entry >= CDashedStrokeTraverser::KShortest)
        return entry;
    return dash ? 0.0 : 1.0;
}

// Roles alternate from entry to entry, so a list of odd length repeats with the
// same roles only after two passes.
double CycleLength(const std::vector<double>& lengths) {
    const size_t n = lengths.size();
    const size_t entries = n % 2 == 0 ? n : 2 * n;
    double sum = 0;
    for (size_t k = 0; k < entries; ++k)
        sum += WalkedLength(lengths[k % n], k % 2 == 0);
    return sum;
}

// The larger singular value of the linear part, in the closed form for 2 x 2
// matrices, which neither overflows nor cancels as the eigenvalue form can.
double LargestStretch(const AffineTransform& t) {
    const double e = (t.a + t.d) / 2, f = (t.a - t.d) / 2;
    const double g = (t.b + t.c) / 2, h = (t.b - t.c) / 2;
    return std::hypot(e, h) + std::hypot(f, g);
}

// Mitres reaching further than this many half widths from their vertex are
// not waited for: only turns sharper than about 11 degrees make them, and a
// miter limit below 1, not a number or infinite would otherwise leave no bound.
constexpr double KLongestMitre = 10;

// How far from its centre line a dash's outline is taken to reach, in pixels
// before the transform. A longer mitre of a dash lying wholly farther out is
// lost, as it is without a transform, where contours are cut to the clip
// widened by the line width before the walk.
double OutlineReach(const StrokeParam& stroke) {
    const double half = stroke.width > 0 ? stroke.width / 2 : 0;
    // Square caps reach their corners, half the width across and along.
    double factor = std::sqrt(2.0);
    if (stroke.lineJoin != LineJoin::Round) {
        // A mitre is cut at the miter limit times half the width from its
        // vertex, and the cut runs at most half the width across; with a limit
        // below 1 the cut can fall anywhere along the offset side.
        const bool usual = stroke.miterLimit >= 1 && stroke.miterLimit <= KLongestMitre;
        factor = std::max(factor, (usual ? stroke.miterLimit : KLongestMitre) + 1);
    }
    return half * factor;
}

} // namespace

CDashedStrokeTraverser::CDashedStrokeTraverser(GraphicsContext& context, const AffineTransform* transform)
    // A squared tolerance of 1024 in 1/64 pixel: curves stay within half a pixel.
    : TFlattenTraverser(1024), m_context(context), m_transform(transform),
      m_dashes(std::move(context.m_stroke.dashArray)) {
    context.m_stroke.dashArray.reset();
    if (!m_dashes || m_dashes->Size() == 0)
        return;
    m_cycle = CycleLength(m_dashes->Lengths());
    if (transform)
        m_stretch = LargestStretch(*transform);
    // Without a transform the contours are cut to the clip before the walk.
    const Rect clip = context.PlaneClip();
    if (!transform || clip.IsUnbounded())
        return;
    // Beyond the outline's reach: 1/64 pixel for the rounding of dash ends
    // before the transform, and one pixel for the anti-aliased edge and the
    // rounding after it.
    const double margin = m_stretch * (OutlineReach(context.GetStrokeParam()) + 1.0 / 64) + 1;
    if (!std::isfinite(margin))
        return;
    m_hiding = true;
    m_shown = RectFP(clip.minX - margin, clip.minY - margin, clip.maxX + margin, clip.maxY + margin);
}

CDashedStrokeTraverser::~CDashedStrokeTraverser() { m_context.m_stroke.dashArray = std::move(m_dashes); }

void CDashedStrokeTraverser::Stroke(const MPath& path, const Rect* clip) {
    if (!m_dashes || m_dashes->Size() == 0)
        return;
    if (m_cycle * m_stretch < KShortestPeriod) {
        // The context has no dash list while the traverser lives: this strokes solid.
        m_context.StrokePath(path, m_transform, false);
        return;
    }
    TraversePath(path, clip);
    Finish();
}

void CDashedStrokeTraverser::OnMoveTo(const Point2<double>& point) {
    m_current = Point2<double>(point.x / 64, point.y / 64);
    m_restartPending = true;
}

void CDashedStrokeTraverser::StrokeOpenDash() {
    if (!m_penDown || !m_dashShown)
        return;
    m_context.StrokePath(m_dash, m_transform, false);
}

void CDashedStrokeTraverser::StartEntry() {
    const std::vector<double>& lengths = m_dashes->Lengths();
    m_index = (m_index + 1) % int64_t(lengths.size());
    m_penDown = !m_penDown;
    m_remaining = WalkedLength(lengths[size_t(m_index)], m_penDown);
    ++m_entriesWalked;
}

void CDashedStrokeTraverser::StartDash(const Point2<double>& from, const Point2<double>& to, double length,
                                       double distance) {
    m_dash.Points().clear();
    m_dash.SetClosed(false);
    m_dashShown = false;
    AddDashPoint(from, to, length, distance);
}

void CDashedStrokeTraverser::AddDashPoint(const Point2<double>& from, const Point2<double>& to, double length,
                                          double distance) {
    LineSegmentFP segment{from.x, from.y, to.x, to.y, length};
    const Point2<double> p = PointAtDistanceOnLine(segment, distance);
    m_dash.AddPoint(Point(RoundHalfAway(p.x * 64), RoundHalfAway(p.y * 64)));
}

// From the start of a new entry, carries the pattern over a stretch where
// nothing shows without stroking: whole cycles by arithmetic (fmod is exact),
// the rest entry by entry. The entry that runs on past the stretch is left
// started with what remains of it. Within one cycle some entry is longer than
// what is left to jump, so the loop ends within about two cycles.
void CDashedStrokeTraverser::JumpHidden(double distance) {
    if (std::isfinite(m_cycle) && distance >= m_cycle)
        distance = std::fmod(distance, m_cycle);
    for (;;) {
        StartEntry();
        if (m_remaining > distance) {
            m_remaining -= distance;
            return;
        }
        distance -= m_remaining;
    }
}

CDashedStrokeTraverser::TShownSpan CDashedStrokeTraverser::ShownSpan(const Point2<double>& from,
                                                                     const Point2<double>& to, double length) const {
    if (!m_hiding)
        return {0, length};
    // The image of the segment is a segment with the same parameter, so it is
    // clipped on the target (Liang and Barsky) and the fractions carried back.
    // Showing nothing, the span begins at the segment's end, so that the walk
    // jumps there, and ends before its start, so that no dash counts as shown.
    const TShownSpan nothing{length, -1};
    Point2<double> a = from, b = to;
    m_transform->Transform(a);
    m_transform->Transform(b);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - m_shown.minX, m_shown.maxX - a.x, a.y - m_shown.minY, m_shown.maxY - a.y};
    double u0 = 0, u1 = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return nothing;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            u0 = std::max(u0, r);
        else
            u1 = std::min(u1, r);
    }
    if (u0 > u1)
        return nothing;
    return {u0 * length, u1 * length};
}

void CDashedStrokeTraverser::OnLineTo(const Point2<double>& point) {
    if (m_restartPending && m_index != -1) {
        StrokeOpenDash();
        m_index = -1;
        m_remaining = 0;
        m_penDown = false;
    }
    m_restartPending = false;
    const Point2<double> from = m_current;
    const Point2<double> to(point.x / 64, point.y / 64);
    m_current = to;
    if (!m_dashes || m_dashes->Size() == 0)
        return;
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    const TShownSpan shown = ShownSpan(from, to, length);
    double t = 0;
    while (t < length) {
        if (m_remaining < KShortest) {
            StrokeOpenDash();
            // The end of the stretch from t on that cannot show; t when t is in view.
            const double hiddenEnd = t < shown.begin ? shown.begin : t >= shown.end ? length : t;
            if (hiddenEnd > t) {
                JumpHidden(hiddenEnd - t);
                t = hiddenEnd;
                // A dash reaching into view from the hidden stretch starts where
                // the jump lands: nothing of it before that point could show.
                if (m_penDown)
                    StartDash(from, to, length, t);
                continue;
            }
            StartEntry();
            if (m_penDown)
                StartDash(from, to, length, t);
        }
        const double m = std::min(t + m_remaining, length);
        m_remaining -= m - t;
        if (m_penDown) {
            AddDashPoint(from, to, length, m);
            if (m >= shown.begin && t <= shown.end)
                m_dashShown = true;
        }
        t = m;
    }
}

void CDashedStrokeTraverser::Finish() {
    if (m_penDown) {
        AddDashPoint(m_current, m_current, 0, 0);
        StrokeOpenDash();
    }
}

} // namespace ZandrivelCore
