#pragma once

#include "geometry/ops/FlattenTraverser.h"
#include "graphics/icons/Icon.h"

#include <cstdint>

namespace ZandrivelCore {

class MPath;

// How DrawIconsAlongPath draws; combine with |.
enum IconPathFlags : uint32_t {
    // Draw the icons as labels: tested against and drawn into the label context.
    IconPathLabel = 2,
    // Allow icons beyond the context's bounds; ignored for labels.
    IconPathOutside = 4,
};

// Walks a flattened path and places an icon at every spacing along it,
// measured continuously over segment joins and contours; each icon is turned
// to its segment's direction (the opposite one when reversed) and is tested
// and drawn by itself.
class TIconTraverser final : public TFlattenTraverser {
public:
    // Spacing in 1/64 pixel, 0 or less for a single icon; the first icon lies
    // the first distance along the path; icons whose position leaves the
    // accepting box (1/64 pixel) are skipped without a test.
    TIconTraverser(CIcon& icon, const TIconDrawParam& param, double spacing, double firstDistance, bool reverse,
                   const RectFP& acceptingBox) noexcept;

    // Starts a contour; the distance to the next icon carries over.
    void OnMoveTo(const Point2<double>& point) override;
    // Places the icons that fall on the segment from the current point.
    void OnLineTo(const Point2<double>& point) override;

private:
    CIcon& m_icon;
    const TIconDrawParam& m_param;
    double m_spacing;
    double m_toGo;
    bool m_reverse;
    RectFP m_acceptingBox;
    Point2<double> m_point;
};

// Repeats the icon along the path (1/64 pixel) at the interval in pixels, the
// first half an interval in; an interval below 1/64 pixel, or none, gives a
// single icon on the first segment. The colour (alpha 0 for the icon's own)
// tints bitmap icons. The results of the single placements are not examined:
// a refused icon leaves a gap.
void DrawIconsAlongPath(CIcon& icon, GraphicsContext& context, CLabelGraphicsContext* labelContext, const MPath& path,
                        bool reverse, uint32_t flags, double intervalPixels, Color color);

} // namespace ZandrivelCore
