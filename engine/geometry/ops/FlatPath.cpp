/*
 * Turns a path into a flat list of straight segments and answers questions by distance along them.
 * Set clears the list and runs a traverser, which remembers the last point and appends a segment
 * for each line it is told of, back in unscaled units. The queries then walk the list from its
 * start, adding up lengths until they reach the distance asked for.
 */
#include "geometry/ops/FlatPath.h"

#include "geometry/shapes/Contour.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

void TMyFlatPathTraverser::OnMoveTo(const Point2<double>& point) {
    // A move sets the start of the next segment without adding one, so gaps between contours have
    // no length.
    m_last = Point2<double>(point.x / m_scale, point.y / m_scale);
}

void TMyFlatPathTraverser::OnLineTo(const Point2<double>& point) {
    const Point2<double> next(point.x / m_scale, point.y / m_scale);
    m_target.AppendSegment(m_last, next);
    m_last = next;
}

void FlatPath::AppendSegment(const Point2<double>& start, const Point2<double>& end) {
    m_segments.push_back(LineSegmentFP{start.x, start.y, end.x, end.y, -1});
    m_total += std::hypot(end.x - start.x, end.y - start.y);
}

void FlatPath::Set(const MPath& path, int fractionalBits, double tolerance, const Rect* clip) {
    m_segments.clear();
    m_total = 0;
    const double scale = std::ldexp(1.0, fractionalBits);
    const double scaledTolerance = scale * tolerance;
    // The tolerance is brought to the scaled units and squared: 0.25 with 6 fractional bits is 16,
    // passed as 256. Below 0.001 the square of 0.001 is used, which keeps the value above 0.
    TMyFlatPathTraverser traverser(*this, scale, scaledTolerance < 0.001 ? 1e-6 : scaledTolerance * scaledTolerance);
    if (clip && clip->IsUnbounded())
        clip = nullptr;
    traverser.TraversePath(path, clip);
}

Point2<double> FlatPath::PointAtDistance(double distance) {
    if (m_segments.empty())
        return {0, 0};
    if (distance <= 0)
        return {m_segments.front().startX, m_segments.front().startY};
    double before = 0;
    for (LineSegmentFP& segment : m_segments) {
        const double length = segment.Length();
        if (before + length >= distance)
            return PointAtDistanceOnLine(segment, distance - before);
        before += length;
    }
    // The distance lies beyond the total length, so the last end point is the answer.
    return {m_segments.back().endX, m_segments.back().endY};
}

// Appends the start once, in the segment that holds it, then an end point for each segment up to
// the end of the section. With two segments of length 10 along x, start 5 and length 10 give x 5,
// 10 and 15, stored as 320, 640 and 960. A start beyond the list gives an empty contour.
std::unique_ptr<Contour> FlatPath::SectionContour(double start, double length) {
    auto section = std::make_unique<Contour>();
    const double d = std::max(0.0, start);
    const auto append = [&section](const Point2<double>& p) {
        section->Points().push_back(OutlinePoint(RoundHalfAway(p.x * 64), RoundHalfAway(p.y * 64)));
    };
    double c = 0;
    for (LineSegmentFP& segment : m_segments) {
        if (!(d + length > c))
            break;
        const double segmentLength = segment.Length();
        const double segmentEnd = c + segmentLength;
        if (d < segmentEnd) {
            if (d >= c)
                append(d > c ? PointAtDistanceOnLine(segment, d - c) : Point2<double>(segment.startX, segment.startY));
            append(d + length < segmentEnd ? PointAtDistanceOnLine(segment, d + length - c)
                                           : Point2<double>(segment.endX, segment.endY));
        }
        c = segmentEnd;
    }
    return section;
}

std::unique_ptr<FlatPath> FlatPath::SectionPointList(double centre, double length) {
    auto list = std::make_unique<FlatPath>();
    if (m_segments.empty())
        return list;
    size_t index = 0;
    double c = 0;
    if (centre > 0) {
        // The segment whose end reaches the centre, or the last one.
        double before = 0;
        for (size_t i = 0; i < m_segments.size(); ++i) {
            const double end = before + m_segments[i].Length();
            if (end >= centre || i + 1 == m_segments.size()) {
                index = i;
                c = before;
                break;
            }
            before = end;
        }
    }
    LineSegmentFP& segment = m_segments[index];
    // Both ends are measured along the one segment holding the centre, so the distances may fall
    // outside it: for a segment starting at 10, centre 12 and length 8 give -2 and 6.
    const Point2<double> a = PointAtDistanceOnLine(segment, (centre - c) - length / 2);
    const Point2<double> b = PointAtDistanceOnLine(segment, (centre - c) + length / 2);
    list->AppendSegment(a, b);
    return list;
}

} // namespace ZandrivelCore
