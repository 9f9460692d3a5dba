#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <cstddef>

namespace ZandrivelCore {

class ContourView;
class MPath;
class Outline;

// Feeds a shape, with its curves cut into straight segments, to a move-to and
// a line-to operation. Curves are flattened without recursion or allocation.
class TFlattenTraverser {
public:
    // The tolerance is squared and in the shape's units.
    explicit TFlattenTraverser(double squaredTolerance) noexcept : m_squaredTolerance(squaredTolerance) {}
    virtual ~TFlattenTraverser() = default;

    // A new contour starts at the point.
    virtual void OnMoveTo(const Point2<double>& point) = 0;
    // A straight segment from the previous point to this one.
    virtual void OnLineTo(const Point2<double>& point) = 0;

    // Starts a contour at the point.
    void MoveTo(const Point& point);
    // A straight segment to the point.
    void LineTo(const Point& point);
    // The quadratic curve from the current point, flattened.
    void QuadTo(const Point& control, const Point& end);
    // The cubic curve from the current point, flattened.
    void CubicTo(const Point& control1, const Point& control2, const Point& end);
    // Walks one contour of typed points as the contour walker reads them.
    void TraverseContour(const OutlinePoint* points, size_t count, bool closed);
    // Walks one contour; with a clip other than the unbounded rectangle, a
    // contour that leaves it is clipped to it first.
    void TraverseContourView(const ContourView& contour, const Rect* clip = nullptr);
    // Walks every contour of the shape as TraverseContourView does.
    void TraversePath(const MPath& path, const Rect* clip = nullptr);

    double SquaredTolerance() const noexcept { return m_squaredTolerance; }
    void SetSquaredTolerance(double squaredTolerance) noexcept { m_squaredTolerance = squaredTolerance; }

protected:
    double m_squaredTolerance;
    Point2<double> m_current;

private:
    template <int Count>
    void FlattenCurve(const Point2<double> (&curve)[size_t(Count)]);
};

// Builds an outline of straight segments, points rounded to integers.
class TFlatPathTraverser final : public TFlattenTraverser {
public:
    TFlatPathTraverser(Outline& outline, double squaredTolerance) noexcept
        : TFlattenTraverser(squaredTolerance), m_outline(outline) {}

    // The closed flag given to the next contour started.
    void SetPendingClosed(bool closed) noexcept { m_pendingClosed = closed; }

    void OnMoveTo(const Point2<double>& point) override;
    void OnLineTo(const Point2<double>& point) override;

private:
    Outline& m_outline;
    bool m_pendingClosed = false;
};

} // namespace ZandrivelCore
