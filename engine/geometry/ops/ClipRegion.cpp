/*
 * Reduces a rectangle or a shape to a bounding box with an outline cheap enough to test often.
 * Empty and rectangular shapes finish early; others are copied or, above MaxPoints, simplified
 * first.
 */
#include "geometry/ops/ClipRegion.h"

#include <utility>

namespace ZandrivelCore {

namespace {

// Large polygons are simplified until at most this many points remain, which
// bounds the cost of every per-object test against the region.
constexpr uint64_t MaxPoints = 256;
constexpr double FirstThreshold = 921600;
constexpr double LastThreshold = 9.216e8;

uint64_t TotalPoints(const Outline& outline) {
    uint64_t count = 0;
    for (const Contour& contour : outline.Contours())
        count += contour.Points().size();
    return count;
}

} // namespace

ClipRegion::ClipRegion(const Rect& rect) : m_rect(rect) {
    if (m_rect.minX > m_rect.maxX)
        std::swap(m_rect.minX, m_rect.maxX);
    if (m_rect.minY > m_rect.maxY)
        std::swap(m_rect.minY, m_rect.maxY);
    m_outline.SetRect(m_rect);
}

void ClipRegion::Reset() {
    m_rect = Rect();
    m_outline.Clear();
    m_isRectangle = true;
}

ClipRegion::ClipRegion(const MPath& path) {
    if (path.IsEmpty())
        return;
    Rect rect;
    if (path.IsRectangle(&rect)) {
        m_rect = rect;
        m_outline.SetRect(rect);
        return;
    }
    m_isRectangle = false;
    if (path.PointCount() <= MaxPoints) {
        m_outline.Assign(path);
    } else {
        Outline working(path);
        // The threshold grows tenfold from 921600 to 921600000, so at most four passes run, each
        // on the result of the last. The loop can therefore end with more than MaxPoints points.
        double threshold = FirstThreshold;
        for (;;) {
            for (Contour& contour : working.Contours())
                contour.Simplify(threshold);
            if (TotalPoints(working) <= MaxPoints || threshold * 10 > LastThreshold)
                break;
            threshold *= 10;
        }
        // Contours reduced to two points or fewer enclose no area and are dropped.
        for (Contour& contour : working.Contours())
            if (contour.Points().size() > 2)
                m_outline.Contours().push_back(std::move(contour));
    }
    // Taken from the original path, so simplification does not alter the bounds.
    m_rect = path.BoundingBox();
    if (m_rect.IsEmpty())
        Reset();
}

} // namespace ZandrivelCore
