#pragma once

#include "geometry/shapes/Path.h"

#include <type_traits>
#include <vector>

namespace ZandrivelCore {

// An owning contour over a growable array of T (OutlinePoint or Point); open
// when constructed. The kinds differ only in their storage and append rule.
template <typename T>
class ContourBase : public MWritableContour {
    static_assert(std::is_same_v<T, OutlinePoint> || std::is_same_v<T, ZandrivelCore::Point>);

public:
    size_t ContourCount() const override { return 1; }
    // A view of the own points; the index is ignored.
    ContourView Contour(size_t) const override { return ContourView(m_points.data(), m_points.size(), m_closed); }
    size_t PointCount() const override { return m_points.size(); }
    OutlinePoint Point(size_t index) const override { return OutlinePoint(m_points[index]); }
    bool IsClosed() const override { return m_closed; }
    void SetPoint(size_t index, const OutlinePoint& point) override { m_points[index] = static_cast<const T&>(point); }
    void ReduceSize(size_t count) override { m_points.resize(count); }
    void SetSize(size_t count) override { m_points.resize(count); }
    void SetClosed(bool closed) override { m_closed = closed; }
    OutlinePoint* OutlinePointData() override {
        if constexpr (std::is_same_v<T, OutlinePoint>)
            return m_points.data();
        else
            return nullptr;
    }
    ZandrivelCore::Point* PointData() override {
        if constexpr (std::is_same_v<T, OutlinePoint>)
            return nullptr;
        else
            return m_points.data();
    }

    // The stored points.
    const std::vector<T>& Points() const noexcept { return m_points; }
    std::vector<T>& Points() noexcept { return m_points; }

protected:
    ContourBase() = default;
    ContourBase(const ContourBase&) = default;
    ContourBase(ContourBase&&) noexcept = default;
    ContourBase& operator=(const ContourBase&) = default;
    ContourBase& operator=(ContourBase&&) noexcept = default;

    std::vector<T> m_points;
    bool m_closed = false;
};

// A contour of typed points: on-curve points and Bezier control points.
class Contour : public ContourBase<OutlinePoint> {
public:
    Contour() = default;
    Contour(const Contour&) = default;
    // A copy of any contour's points and closed flag.
    explicit Contour(const MContour& contour);
    // Takes over the other's points, leaving it empty; the closed flag is copied.
    Contour(Contour&& other) noexcept : ContourBase(std::move(other)) { other.m_points.clear(); }
    Contour& operator=(const Contour&) = default;
    Contour& operator=(Contour&& other) noexcept;

    bool MayHaveCurves() const override { return true; }
    void AppendPoint(const OutlinePoint& point) override { AppendUniquePoint(point); }
    // Appends a point given in pixels as 1/64-pixel integers (rounded half away from zero).
    void AppendPoint(double xPixels, double yPixels, int32_t pointType = OutlinePoint::OnCurve) {
        AppendPoint(OutlinePoint(RoundHalfAway(xPixels * 64), RoundHalfAway(yPixels * 64), pointType));
    }

    // Appends the point unless it is on-curve and repeats an on-curve last point.
    void AppendUniquePoint(const OutlinePoint& point);
    // Appends the beginning of the path up to the fraction part / whole of its
    // length: its points before that place (repeats skipped), then the place
    // itself rounded to an on-curve point, even where it repeats the last one.
    // Nothing for a path without points; a whole that is not positive takes
    // the first point only.
    void AppendPathPart(const MContour& path, double whole, double part);

    // Replaces a traced staircase of cell corners by the runs that stay
    // within half a cell of each corner they pass; contours of fewer than
    // four points stay as they are, and the corners after the last run go.
    void SmoothStaircase();

    // -- Standard shapes --
    // Shapes taking a Point work in 1/64 pixel with radii and sizes in pixels;
    // the Set forms work in the contour's own units.

    // A closed circle of 13 points about the centre, starting at its top.
    static Contour MakeCircle(ZandrivelCore::Point centre, double radiusPixels);
    // A closed ellipse of four quarter-turn pieces, turned by the rotation (radians).
    static Contour MakeEllipse(ZandrivelCore::Point centre, double rxPixels, double ryPixels, double rotation);
    // Appends an elliptical arc from the start to the end angle (radians) in an
    // ArcMode; the closed flag is left as it is.
    void AppendEllipseArc(ZandrivelCore::Point centre, double rxPixels, double ryPixels, double rotation,
                          double startAngle, double endAngle, int arcMode, bool addStartPoint);
    // Appends the arc of an SVG "A" command from the current point, ending
    // exactly on the end point; an arc that cannot reach it adds nothing, and a
    // radius that is not positive gives a straight line.
    void AppendSvgArc(ZandrivelCore::Point current, double rxPixels, double ryPixels, double rotation, bool largeArc,
                      bool sweep, ZandrivelCore::Point end, bool addStartPoint);
    // Replaces the points by a closed 13-point ellipse turned by the angle in degrees.
    void SetEllipse(double cx, double cy, double rx, double ry, double angleDegrees);
    // Replaces the points by a closed 13-point circle.
    void SetCircle(double cx, double cy, double radius);
    // A closed rectangle from its top-left corner, repeated corners dropped.
    static Contour MakeRect(ZandrivelCore::Point topLeft, double widthPixels, double heightPixels);
    // A closed rectangle with elliptical corners; a zero radius gives MakeRect.
    static Contour MakeRoundedRect(ZandrivelCore::Point topLeft, double widthPixels, double heightPixels,
                                   double rxPixels, double ryPixels);
    // Replaces the points by a closed band of the width centred on the segment,
    // its corners rounded by the radius (square at 0.5 or less).
    void SetRoundedRectAlongLine(double x1, double y1, double x2, double y2, double width, double radius);
};

// A contour of plain on-curve points.
class OnCurveContour : public ContourBase<ZandrivelCore::Point> {
public:
    OnCurveContour() = default;
    OnCurveContour(const OnCurveContour&) = default;
    OnCurveContour(OnCurveContour&& other) noexcept : ContourBase(std::move(other)) { other.m_points.clear(); }
    OnCurveContour& operator=(const OnCurveContour&) = default;
    OnCurveContour& operator=(OnCurveContour&& other) noexcept;

    bool MayHaveCurves() const override { return false; }
    void AppendPoint(const OutlinePoint& point) override { AppendPointUnlessRepeated(point); }

    // Appends the point unless the last point is at the same place.
    void AppendPointUnlessRepeated(const ZandrivelCore::Point& point);
    // Appends the point, extending the last point instead where it continues a
    // horizontal or vertical run; a repeated point changes nothing.
    void AddPoint(const ZandrivelCore::Point& point);
};

} // namespace ZandrivelCore
