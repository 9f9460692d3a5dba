#pragma once

#include "geometry/shapes/Path.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

// A multi-contour path that keeps its storage between uses, so that stroking
// and clipping done for every line drawn need no allocation. As an MPath it
// shows all its contours; as a writable contour it is the contour being built,
// the last one begun, and its writable operations need one to have been begun.
class CFastPath final : public MWritableContour {
public:
    // Storage kept by Clear, so that one huge path does not pin its memory.
    static constexpr size_t KeptPoints = 16384;
    static constexpr size_t KeptContours = 1024;

    CFastPath() = default;

    size_t ContourCount() const override { return m_contoursInUse; }
    ContourView Contour(size_t index) const override;
    bool MayHaveCurves() const override { return true; }
    size_t PointCount() const override;
    OutlinePoint Point(size_t index) const override;
    bool IsClosed() const override;
    void SetPoint(size_t index, const OutlinePoint& point) override;
    void ReduceSize(size_t count) override { SetSize(count); }
    void SetSize(size_t count) override;
    void SetClosed(bool closed) override;
    // Always appends, repeated points included.
    void AppendPoint(const OutlinePoint& point) override;
    OutlinePoint* OutlinePointData() override;
    ZandrivelCore::Point* PointData() override { return nullptr; }

    // Starts a new contour at the next point appended.
    void BeginContour(bool closed);
    // Forgets all contours, trimming the storage to what is worth keeping.
    void Clear();

private:
    struct ContourRecord {
        uint64_t start;
        uint64_t count;
        bool closed;
    };

    ContourRecord& Last() noexcept { return m_contours[m_contoursInUse - 1]; }
    const ContourRecord& Last() const noexcept { return m_contours[m_contoursInUse - 1]; }

    // Elements beyond the numbers in use are stale and overwritten before being read.
    std::vector<OutlinePoint> m_points;
    size_t m_pointsInUse = 0;
    std::vector<ContourRecord> m_contours;
    size_t m_contoursInUse = 0;
};

} // namespace ZandrivelCore
