#pragma once

#include "geometry/shapes/Outline.h"
#include "geometry/stroke/StrokeParam.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/icons/Icon.h"

#include <cstdint>

namespace ZandrivelCore {

class MString;

// An icon of vector path data scaled to a size, filled and bordered with paints.
class CPathIcon final : public CIcon {
public:
    // Reads the SVG path data with the size factor (pixels per path unit),
    // mirrored in x when asked; the border width is in path units. Throws
    // Result::FixedPointOverflow when the scaled border width lies beyond
    // +-32767 pixels, and the path parser's Result::Corrupt.
    CPathIcon(const MString& pathData, double sizeFactor, const Paint& fill, const Paint& border, double borderWidth,
              bool flip);

    // Fills and borders the path at the point, with the colour in place of
    // both paints unless its alpha is 0.
    void Draw(GraphicsContext& context, const Point& point, Color color) override;
    // Outside unless clip is set or the path lies within the label context's
    // bounds less the border margin; then the path's pixels at level 1.
    int32_t TestOverlap(CLabelGraphicsContext& labelContext, const Point& point, bool clip) override;
    Rect Bounds() override;
    // The path's radius bound in pixels plus the border width.
    double Radius() override;
    // Tests and draws the path placed by the transform; as a label it also
    // marks its pixels at level 1 when the test finds them free.
    uint32_t DrawPlaced(const TIconDrawParam& param, const AffineTransform& transform, const Point2<double>& start,
                        const Point2<double>& end, uint32_t placing) override;
    // The left edge of the path and border, in pixels.
    double StartOffset() override;

    const Outline& Path() const noexcept { return m_path; }
    bool Stroked() const noexcept { return m_stroked; }
    // Half the border width in 1/64 pixel, rounded up; 0 without a border.
    int32_t BorderMargin() const noexcept { return m_borderMargin; }

private:
    // The stroke parameters of the border: the defaults of a new context with the border width.
    StrokeParam BorderStroke() const;
    // Fills and borders the shape on the context with the icon's own paints;
    // the fill's failure ends it, else the border's code is returned.
    uint32_t DrawOwn(GraphicsContext& context, const MPath& shape) const;

    Outline m_path;
    ZandrivelCore::Paint m_fill;
    ZandrivelCore::Paint m_border;
    double m_borderWidth = 0;
    int32_t m_borderMargin = 0;
    bool m_stroked = false;
    double m_leftEdge = 0;
    Rect m_bounds;
};

} // namespace ZandrivelCore
