#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "graphics/paint/Color.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class Bitmap;
class CBitmapIcon;
class CLabelGraphicsContext;
class GraphicsContext;
struct AffineTransform;

// What placing an icon does; combine with |.
enum IconPlacing : uint32_t {
    // Test the place: the clip, or the label context for labels.
    IconTest = 1,
    // Draw when the test (if any) found the place free.
    IconDraw = 2,
};

// The drawing parameters of a placed icon.
struct TIconDrawParam {
    // The context the map is drawn into.
    GraphicsContext* context = nullptr;
    // The collision bitmap of labels, or null.
    CLabelGraphicsContext* labelContext = nullptr;
    // The drawing area in pixels.
    Rect clip;
    // Alpha 0: the bitmap icon's own colours; otherwise the bitmap is tinted
    // with it. Path and text icons keep their own paints when placed.
    Color color = Color(0);
    // The icon is a label: tested against and drawn into the label context,
    // which must then be given.
    bool label = false;
    // The icon may reach beyond the clip; otherwise one that does not lie
    // wholly inside it is refused with CLabelGraphicsContext::Outside.
    bool outside = false;
    // The icon is not taken through the context's perspective.
    bool flat = false;
};

// A small picture drawn at a point, along a line or as a label: the interface
// map rendering and the GPU renderer use for the three kinds of icon.
// Positions are whole pixels where an icon is drawn or tested at a point and
// 1/64 pixel where it is placed.
class CIcon {
public:
    CIcon() = default;
    CIcon(const CIcon&) = delete;
    CIcon& operator=(const CIcon&) = delete;
    virtual ~CIcon();

    // Draws the icon at the pixel point; a colour of alpha 0 keeps the icon's own colours.
    virtual void Draw(GraphicsContext& context, const Point& point, Color color) = 0;
    // Tests the label context where the icon would lie at the pixel point:
    // Free, Occupied or (when clip is false and it reaches out) Outside.
    virtual int32_t TestOverlap(CLabelGraphicsContext& labelContext, const Point& point, bool clip) = 0;
    // The pixel rectangle covered, relative to the icon's position.
    virtual Rect Bounds() = 0;
    // Where a label goes, in pixels from the bitmap's top-left corner; (0, 0) by default.
    virtual Point LabelPosition();
    // The icon as a bitmap, or null for icons that are not bitmaps.
    virtual std::shared_ptr<Bitmap> GetBitmap();
    // This icon as a bitmap icon, or null.
    virtual CBitmapIcon* AsBitmapIcon();
    // A radius in pixels about the position that the icon does not reach beyond.
    virtual double Radius();
    // A copy of a text icon showing the text (its default text when the text
    // is empty); null when the icon shows that text already or has no text.
    // The icon itself never changes, so that one icon serves every thread.
    virtual std::shared_ptr<CIcon> CopyWithText(const MString& text) const;
    // Places the icon with the transform (1/64 pixel) on the segment from start
    // to end (1/64 pixel), testing and drawing as asked. Returns
    // Result::Success (drawn, or would fit), CLabelGraphicsContext::Outside,
    // CLabelGraphicsContext::Occupied, a failed projection's code or the
    // drawing's code.
    virtual uint32_t DrawPlaced(const TIconDrawParam& param, const AffineTransform& transform,
                                const Point2<double>& start, const Point2<double>& end, uint32_t placing) = 0;
    // How far in pixels the icon reaches back from its position along a line.
    virtual double StartOffset() = 0;

    const String& Name() const noexcept { return m_name; }
    void SetName(const MString& name) { m_name = name; }

private:
    String m_name;
};

} // namespace ZandrivelCore
