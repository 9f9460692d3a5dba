/*
 * Keeps contours as start and count records into one shared point array, with two counters marking
 * how much of each vector is live. BeginContour opens a record at the end of the live points, and
 * AppendPoint or SetSize then changes only that last record. Clear resets the counters, so later
 * contours write over old elements.
 */
#include "geometry/shapes/FastPath.h"

#include <cassert>

namespace ZandrivelCore {

ContourView CFastPath::Contour(size_t index) const {
    const ContourRecord& record = m_contours[index];
    return ContourView(m_points.data() + record.start, record.count, record.closed);
}

size_t CFastPath::PointCount() const {
    assert(m_contoursInUse > 0);
    return Last().count;
}

OutlinePoint CFastPath::Point(size_t index) const {
    assert(m_contoursInUse > 0);
    return m_points[Last().start + index];
}

bool CFastPath::IsClosed() const {
    assert(m_contoursInUse > 0);
    return Last().closed;
}

void CFastPath::SetPoint(size_t index, const OutlinePoint& point) {
    assert(m_contoursInUse > 0);
    m_points[Last().start + index] = point;
}

void CFastPath::SetSize(size_t count) {
    assert(m_contoursInUse > 0);
    ContourRecord& record = Last();
    // Moves the end of the live points with the contour: start 10 and count 4 make 14 live, so the
    // next append goes to index 14. Points gained within existing storage hold old values until
    // set.
    m_pointsInUse = record.start + count;
    if (m_points.size() < m_pointsInUse)
        m_points.resize(m_pointsInUse);
    record.count = count;
}

void CFastPath::SetClosed(bool closed) {
    if (m_contoursInUse > 0)
        Last().closed = closed;
}

void CFastPath::AppendPoint(const OutlinePoint& point) {
    assert(m_contoursInUse > 0);
    if (m_pointsInUse < m_points.size())
        m_points[m_pointsInUse] = point;
    else
        m_points.push_back(point);
    m_pointsInUse++;
    Last().count++;
}

OutlinePoint* CFastPath::OutlinePointData() {
    assert(m_contoursInUse > 0);
    return m_points.data() + Last().start;
}

void CFastPath::BeginContour(bool closed) {
    const ContourRecord record{m_pointsInUse, 0, closed};
    if (m_contoursInUse < m_contours.size())
        m_contours[m_contoursInUse] = record;
    else
        m_contours.push_back(record);
    m_contoursInUse++;
}

void CFastPath::Clear() {
    m_pointsInUse = 0;
    m_contoursInUse = 0;
    if (m_points.size() > KeptPoints) {
        // The resize comes first because shrink_to_fit can only give up capacity beyond the size.
        m_points.resize(KeptPoints);
        m_points.shrink_to_fit();
    }
    if (m_contours.size() > KeptContours) {
        m_contours.resize(KeptContours);
        m_contours.shrink_to_fit();
    }
}

} // namespace ZandrivelCore
