#pragma once

#include "foundation/core/String.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/icons/Icon.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CEngine;
class InputStream;

// An icon held as inline SVG text and rendered on demand into a 32-bit colour
// bitmap, turned to follow a line when placed. The bitmap is a cache: it is
// rendered again whenever the icon is placed with a transform (rotation,
// scale, sub-pixel offset) other than the last one, and the hot spot and label
// position follow each new bitmap. Every operation may therefore throw the
// rendering's Result.
class CBitmapIcon final : public CIcon {
public:
    // A hot spot or label coordinate as the style sheet gave it: a length with
    // an optional unit or a percentage of the bitmap's size.
    using PlacementText = TextBuffer<8>;

    // Takes the bytes from start to end of the stream (the source of an svg
    // element without its end tag) and puts the stream back where it was.
    // Sizes below 1 leave the size to the document. Throws Result::InvalidArgument
    // when start is not below end and Result::EndOfData when the stream holds
    // fewer bytes than the range.
    CBitmapIcon(std::shared_ptr<CEngine> engine, InputStream& stream, int64_t start, int64_t end, int32_t width,
                int32_t height, const PlacementText& hotSpotX, const PlacementText& hotSpotY,
                const PlacementText& labelX, const PlacementText& labelY);

    // Draws the bitmap with its hot spot on the point, tinted with the colour unless its alpha is 0.
    void Draw(GraphicsContext& context, const Point& point, Color color) override;
    int32_t TestOverlap(CLabelGraphicsContext& labelContext, const Point& point, bool clip) override;
    // The bitmap's rectangle about the hot spot; a bitmap rendered only for this is dropped again.
    Rect Bounds() override;
    Point LabelPosition() override;
    // The bitmap rendered with the identity transform.
    std::shared_ptr<Bitmap> GetBitmap() override;
    CBitmapIcon* AsBitmapIcon() override;
    uint32_t DrawPlaced(const TIconDrawParam& param, const AffineTransform& transform, const Point2<double>& start,
                        const Point2<double>& end, uint32_t placing) override;
    // The hot spot's x.
    double StartOffset() override;

    // Renders the bitmap with the transform unless it is there already;
    // Result::Corrupt when the text renders to no bitmap (no svg element, or a
    // malformed document), Result::General when there is neither text nor bitmap.
    void EnsureBitmap(const AffineTransform& transform);

    // The SVG document: the element's bytes followed by its end tag.
    const std::vector<uint8_t>& SvgText() const noexcept { return m_svgText; }
    // The transform the bitmap was last rendered with.
    const AffineTransform& RenderedTransform() const noexcept { return m_renderedTransform; }
    // How many times the bitmap has been rendered.
    uint64_t RenderCount() const noexcept { return m_renderCount; }
    Point HotSpot() const noexcept { return Point(m_hotSpotX, m_hotSpotY); }

private:
    // Draws the bitmap at the top-left pixel as Draw does: own colours for a colour of alpha 0, else tinted.
    uint32_t DrawBitmapAt(GraphicsContext& context, const Point& topLeft, Color color) const;

    std::shared_ptr<CEngine> m_engine;
    std::vector<uint8_t> m_svgText;
    int32_t m_width;
    int32_t m_height;
    std::shared_ptr<Bitmap> m_bitmap;
    AffineTransform m_renderedTransform;
    PlacementText m_hotSpotXText;
    PlacementText m_hotSpotYText;
    PlacementText m_labelXText;
    PlacementText m_labelYText;
    int32_t m_hotSpotX = 0;
    int32_t m_hotSpotY = 0;
    int32_t m_labelX = 0;
    int32_t m_labelY = 0;
    uint64_t m_renderCount = 0;
};

} // namespace ZandrivelCore
