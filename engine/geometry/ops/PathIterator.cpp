/*
 * Keeps a position on a shape as a contour, a segment and a distance along that segment, and moves
 * it by length or to the nearest point. SetUpSegment derives the segment's vector, length and
 * angle from the indexes, and UpdatePosition derives the rounded point from those, so after a
 * change of index they must run in that order.
 */
#include "geometry/ops/PathIterator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ZandrivelCore {

PathIterator::PathIterator(const MPath& path) : m_path(&path) {
    if (path.ContourCount() == 0)
        return;
    m_contour = path.Contour(0);
    if (m_contour.PointCount() > 1)
        SetUpSegment();
    UpdatePosition();
}

void PathIterator::UpdatePosition() {
    if (m_segmentIndex < m_contour.PointCount())
        m_position = m_contour.At(m_segmentIndex);
    // A segment of no length stays at its first vertex, which avoids dividing by zero. Halves
    // round away from zero: a quarter of the way along dx = 10 adds 3, along dx = -10 takes 3 off.
    if (m_segmentLength > 0) {
        const double r = m_distanceAlong / m_segmentLength;
        m_position.x = RoundHalfAway(double(m_position.x) + RoundHalfAway(r * m_dx));
        m_position.y = RoundHalfAway(double(m_position.y) + RoundHalfAway(r * m_dy));
    }
}

void PathIterator::SetUpSegment() {
    // Cleared first, so that an index without a following vertex leaves a segment of no length.
    m_dx = m_dy = m_segmentLength = m_angle = 0;
    if (m_segmentIndex + 1 >= m_contour.PointCount())
        return;
    const OutlinePoint a = m_contour.At(m_segmentIndex), b = m_contour.At(m_segmentIndex + 1);
    m_dx = double(b.x) - a.x;
    m_dy = double(b.y) - a.y;
    m_segmentLength = std::hypot(m_dx, m_dy);
    if (m_dx != 0 || m_dy != 0)
        m_angle = std::atan2(-m_dx, m_dy);
}

bool PathIterator::Advance(double distance) {
    // Written as a negation so that NaN is turned away too.
    if (!(distance > 0))
        return true;
    auto consume = [&] {
        const double step = std::min(m_segmentLength - m_distanceAlong, distance);
        m_distanceAlong += step;
        distance -= step;
    };
    consume();
    // The comparison with 0 is exact, because a step that uses up the distance equals it. With
    // segments of 10 and 5, a move of 12 takes 10, then 2 on the second; a move of exactly 10
    // stays at the end of the first.
    while (distance != 0) {
        m_distanceAlong = 0;
        if (m_segmentIndex + 2 < m_contour.PointCount()) {
            ++m_segmentIndex;
        } else if (m_contourIndex + 1 >= m_path->ContourCount()) {
            UpdatePosition();
            return false;
        } else {
            // The gap between contours costs no distance.
            ++m_contourIndex;
            m_contour = m_path->Contour(m_contourIndex);
            m_segmentIndex = 0;
        }
        SetUpSegment();
        consume();
    }
    UpdatePosition();
    return true;
}

void PathIterator::MoveToNearestPoint(const Point2<double>& point) {
    double best = DBL_MAX;
    Point2<double> nearest;
    int64_t segment = 0;
    for (size_t i = 0; i < m_path->ContourCount(); ++i) {
        PointToContour details;
        const double distance = m_path->Contour(i).DistanceFromPoint(point, &details);
        // The strict comparison keeps the earliest of equally near contours.
        if (distance < best) {
            best = distance;
            m_contourIndex = i;
            nearest = details.nearest;
            segment = details.segment;
        }
        if (best == 0)
            break;
    }
    m_position = Point(RoundHalfAway(nearest.x), RoundHalfAway(nearest.y));
    m_distanceAlong = m_dx = m_dy = m_angle = m_segmentLength = 0;
    m_contour = ContourView();
    if (m_path->ContourCount() == 0)
        return;
    m_contour = m_path->Contour(m_contourIndex);
    if (m_contour.PointCount() < 2)
        return;
    m_segmentIndex = uint64_t(std::clamp<int64_t>(segment, 0, int64_t(m_contour.PointCount()) - 1));
    const OutlinePoint start = m_contour.At(m_segmentIndex);
    // Measured from the rounded position, so that both agree; SetUpSegment changes neither.
    m_distanceAlong = std::hypot(double(m_position.x) - start.x, double(m_position.y) - start.y);
    SetUpSegment();
}

} // namespace ZandrivelCore
