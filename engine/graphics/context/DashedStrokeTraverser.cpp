#include "graphics/context/DashedStrokeTraverser.h"

#include "geometry/ops/Segment.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/paint/DashArray.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

CDashedStrokeTraverser::CDashedStrokeTraverser(GraphicsContext& context, const AffineTransform* transform)
    // A squared tolerance of 1024 in 1/64 pixel: curves stay within half a pixel.
    : TFlattenTraverser(1024), m_context(context), m_transform(transform),
      m_dashes(std::move(context.m_stroke.dashArray)) {
    context.m_stroke.dashArray.reset();
}

CDashedStrokeTraverser::~CDashedStrokeTraverser() { m_context.m_stroke.dashArray = std::move(m_dashes); }

void CDashedStrokeTraverser::OnMoveTo(const Point2<double>& point) {
    m_current = Point2<double>(point.x / 64, point.y / 64);
    m_restartPending = true;
}

void CDashedStrokeTraverser::StrokeOpenDash() {
    if (!m_penDown)
        return;
    m_context.StrokePath(m_dash, m_transform, false);
}

void CDashedStrokeTraverser::AddDashPoint(const Point2<double>& from, const Point2<double>& to, double length,
                                          double distance) {
    LineSegmentFP segment{from.x, from.y, to.x, to.y, length};
    const Point2<double> p = PointAtDistanceOnLine(segment, distance);
    m_dash.AddPoint(Point(RoundHalfAway(p.x * 64), RoundHalfAway(p.y * 64)));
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
    const std::vector<double>& lengths = m_dashes->Lengths();
    if (lengths.empty())
        return;
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    double t = 0;
    while (t < length) {
        if (m_remaining < KShortest) {
            StrokeOpenDash();
            m_index = (m_index + 1) % int64_t(lengths.size());
            m_penDown = !m_penDown;
            m_remaining = lengths[size_t(m_index)];
            // An entry too short to advance the walk is an entry of 0: a gap
            // of 0 becomes one pixel, a dash of 0 a single point.
            if (m_remaining < KShortest)
                m_remaining = m_penDown ? 0 : 1.0;
            if (m_penDown) {
                m_dash.Points().clear();
                m_dash.SetClosed(false);
                AddDashPoint(from, to, length, t);
            }
        }
        const double m = std::min(t + m_remaining, length);
        m_remaining -= m - t;
        if (m_penDown)
            AddDashPoint(from, to, length, m);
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
