#pragma once

#include "geometry/ops/FlattenTraverser.h"
#include "geometry/ops/Segment.h"

#include <memory>
#include <vector>

namespace ZandrivelCore {

class Contour;
class MPath;

// A shape flattened into measured straight segments, in units of 2^n shape
// units. Segments of successive contours follow each other with nothing
// marking the gap between them.
class FlatPath {
public:
    // Refills from the shape: n fractional bits (0 to 30), a tolerance in the
    // flattened units and an optional clip (the unbounded rectangle counts as none).
    void Set(const MPath& path, int fractionalBits, double tolerance, const Rect* clip = nullptr);
    // The point at a distance along the segments, held to the first and last point;
    // (0, 0) when there are none.
    Point2<double> PointAtDistance(double distance);
    // The open contour from max(0, start) over the length, in 1/64 of the
    // flattened unit (pixels when n is 6 and the shape is in 1/64 pixel).
    std::unique_ptr<Contour> SectionContour(double start, double length);
    // One straight segment of the length, centred on the position at the
    // distance, along the segment holding that position.
    std::unique_ptr<FlatPath> SectionPointList(double centre, double length);

    // Appends a segment and adds its length to the total.
    void AppendSegment(const Point2<double>& start, const Point2<double>& end);

    std::vector<LineSegmentFP>& Segments() noexcept { return m_segments; }
    const std::vector<LineSegmentFP>& Segments() const noexcept { return m_segments; }
    double TotalLength() const noexcept { return m_total; }

private:
    std::vector<LineSegmentFP> m_segments;
    double m_total = 0;
};

// Fills a FlatPath, dividing the incoming coordinates by a scale.
class TMyFlatPathTraverser final : public TFlattenTraverser {
public:
    TMyFlatPathTraverser(FlatPath& target, double scale, double squaredTolerance) noexcept
        : TFlattenTraverser(squaredTolerance), m_target(target), m_scale(scale) {}

    void OnMoveTo(const Point2<double>& point) override;
    void OnLineTo(const Point2<double>& point) override;

private:
    FlatPath& m_target;
    Point2<double> m_last;
    double m_scale;
};

} // namespace ZandrivelCore
