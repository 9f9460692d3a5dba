#pragma once

#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Rect.h"

namespace ZandrivelCore {

// A search or clip region: its bounding rectangle, an outline of it (simplified
// to about 256 points for large polygons) and whether it is exactly the
// rectangle, so that callers can use rectangle tests when it is.
class ClipRegion {
public:
    // The rectangle with its corners put in order, as a four-point outline.
    explicit ClipRegion(const Rect& rect);
    // The region of a shape: a rectangle region for a closed axis-aligned
    // rectangle, else the shape's bounding box and (simplified) outline; the
    // zero rectangle for a shape without area extent.
    explicit ClipRegion(const MPath& path);

    const Rect& Bounds() const noexcept { return m_rect; }
    const Outline& Shape() const noexcept { return m_outline; }
    // True when the region is exactly its rectangle.
    bool IsRectangle() const noexcept { return m_isRectangle; }

private:
    void Reset();

    Rect m_rect;
    Outline m_outline;
    bool m_isRectangle = true;
};

} // namespace ZandrivelCore
