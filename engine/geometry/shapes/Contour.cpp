/*
 * Appends points to contours and moves contours. MWritableContour::AppendContour grows the target
 * first, then fills the new places through whichever array the target exposes, or through SetPoint
 * where it exposes none. It does not pass through the append rules of Contour and OnCurveContour,
 * which skip repeated points.
 */
#include "geometry/shapes/Contour.h"

#include <cstring>
#include <functional>
#include <vector>

namespace ZandrivelCore {

void MWritableContour::AppendContour(const ContourView& source) {
    const size_t count = source.PointCount();
    if (count == 0)
        return;
    const size_t existing = PointCount();
    // Appending a contour to itself: growing may move the very points being
    // read, so they are copied out first.
    const void* storage =
        OutlinePointData() ? static_cast<const void*>(OutlinePointData()) : static_cast<const void*>(PointData());
    const size_t pointSize = OutlinePointData() ? sizeof(OutlinePoint) : sizeof(ZandrivelCore::Point);
    if (storage && existing > 0) {
        auto begin = static_cast<const char*>(storage);
        auto at = static_cast<const char*>(source.Data());
        // std::less gives an order even for pointers into unrelated arrays, where a plain < would
        // be unspecified.
        if (!std::less<const char*>()(at, begin) && std::less<const char*>()(at, begin + existing * pointSize)) {
            std::vector<OutlinePoint> copy(count);
            for (size_t i = 0; i < count; i++)
                copy[i] = source.At(i);
            // The copy lies outside this contour's storage, so the second call gets past this
            // test.
            AppendContour(ContourView(copy.data(), count, source.IsClosed()));
            return;
        }
    }
    SetSize(existing + count);
    // A target that did not take the new size gets no points, as writing them would run past its
    // end.
    if (PointCount() != existing + count)
        return;
    // The pointer is fetched again because SetSize may have moved the array.
    if (OutlinePoint* typed = OutlinePointData()) {
        OutlinePoint* target = typed + existing;
        // The bytes can be copied only where both sides store the same point type; otherwise At
        // supplies each point as an OutlinePoint.
        if (source.Typed())
            std::memcpy(static_cast<void*>(target), source.Data(), count * sizeof(OutlinePoint));
        else
            for (size_t i = 0; i < count; i++)
                target[i] = source.At(i);
        return;
    }
    if (ZandrivelCore::Point* plain = PointData()) {
        ZandrivelCore::Point* target = plain + existing;
        if (!source.Typed())
            std::memcpy(static_cast<void*>(target), source.Data(), count * sizeof(ZandrivelCore::Point));
        else
            for (size_t i = 0; i < count; i++)
                target[i] = source.At(i);
        return;
    }
    for (size_t i = 0; i < count; i++)
        SetPoint(existing + i, source.At(i));
}

Contour& Contour::operator=(Contour&& other) noexcept {
    // Without this test, moving a contour to itself would clear its points.
    if (&other != this) {
        m_points = std::move(other.m_points);
        other.m_points.clear();
    }
    m_closed = other.m_closed;
    return *this;
}

void Contour::AppendPathPart(const MContour& path, double whole, double part) {
    if (path.PointCount() == 0)
        return;
    // A part of 4 in a whole of 10 cuts a path of length 200 at 80.
    const double fraction = whole > 0 ? part / whole : 0;
    // Signed, so that a value left at -1 copies no points in the loop below.
    int64_t line = -1;
    const Point2<double> cut = path.OffsetPointAtDistance(fraction * path.Length(), 0, &line);
    for (int64_t i = 0; i <= line; ++i)
        AppendUniquePoint(path.Point(size_t(i)));
    m_points.push_back(OutlinePoint(RoundHalfAway(cut.x), RoundHalfAway(cut.y)));
}

void Contour::AppendUniquePoint(const OutlinePoint& point) {
    // Control points are kept even where they repeat, since dropping one would change the curve's
    // point sequence.
    if (point.type == OutlinePoint::OnCurve && !m_points.empty()) {
        const OutlinePoint& last = m_points.back();
        if (last.type == OutlinePoint::OnCurve && last.x == point.x && last.y == point.y)
            return;
    }
    m_points.push_back(point);
}

OnCurveContour& OnCurveContour::operator=(OnCurveContour&& other) noexcept {
    if (&other != this) {
        m_points = std::move(other.m_points);
        // A moved-from vector has unspecified contents, so it is emptied explicitly.
        other.m_points.clear();
    }
    m_closed = other.m_closed;
    return *this;
}

void OnCurveContour::AppendPointUnlessRepeated(const ZandrivelCore::Point& point) {
    // Only the last point is compared: (0, 0), (5, 0), (0, 0) keeps all three.
    if (!m_points.empty() && m_points.back() == point)
        return;
    m_points.push_back(point);
}

} // namespace ZandrivelCore
