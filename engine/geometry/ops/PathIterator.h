#pragma once

#include "geometry/shapes/Path.h"

#include <cstdint>

namespace ZandrivelCore {

// A cursor that walks a shape by distance, contour by contour and segment by
// segment, as the navigator follows a route. The closing segment of a closed
// contour is not walked; control points count as vertices. The shape must
// outlive the iterator and stay unchanged.
class PathIterator {
public:
    // Starts at the first point of the shape.
    explicit PathIterator(const MPath& path);

    // Moves forward by the distance; false when it ran past the end, the
    // iterator then standing at the start of the last segment. A distance of 0
    // or less changes nothing.
    bool Advance(double distance);
    // Moves to the position on the shape nearest to the point.
    void MoveToNearestPoint(const Point2<double>& point);
    // Recomputes the position from the segment and the distance along it.
    void UpdatePosition();

    uint64_t ContourIndex() const noexcept { return m_contourIndex; }
    // The index of the current segment's first point.
    uint64_t SegmentIndex() const noexcept { return m_segmentIndex; }
    const Point& Position() const noexcept { return m_position; }
    double DistanceAlong() const noexcept { return m_distanceAlong; }
    double SegmentLength() const noexcept { return m_segmentLength; }
    // The segment's direction: radians from the positive y axis, growing
    // towards negative x; 0 for a segment of no length.
    double Angle() const noexcept { return m_angle; }
    double Dx() const noexcept { return m_dx; }
    double Dy() const noexcept { return m_dy; }

private:
    void SetUpSegment();

    const MPath* m_path;
    uint64_t m_contourIndex = 0;
    ContourView m_contour;
    uint64_t m_segmentIndex = 0;
    Point m_position;
    double m_distanceAlong = 0;
    double m_segmentLength = 0;
    double m_angle = 0;
    double m_dx = 0;
    double m_dy = 0;
};

} // namespace ZandrivelCore
