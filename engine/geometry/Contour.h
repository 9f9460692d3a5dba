#pragma once

#include "geometry/Path.h"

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
    // Takes over the other's points, leaving it empty; the closed flag is copied.
    Contour(Contour&& other) noexcept : ContourBase(std::move(other)) { other.m_points.clear(); }
    Contour& operator=(const Contour&) = default;
    Contour& operator=(Contour&& other) noexcept;

    bool MayHaveCurves() const override { return true; }
    void AppendPoint(const OutlinePoint& point) override { AppendUniquePoint(point); }

    // Appends the point unless it is on-curve and repeats an on-curve last point.
    void AppendUniquePoint(const OutlinePoint& point);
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
};

} // namespace ZandrivelCore
