#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "geometry/stroke/StrokeParam.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/paint/Color.h"

#include <cstdint>
#include <memory>
#include <span>

namespace ZandrivelCore {

class Bitmap;
class CEngine;
class CGlyphImage;
class MPath;
class PaintServer;
class Texture;
struct AffineTransform;

// What fills and strokes are painted with: a colour, or a paint server that
// supplies every pixel's colour.
struct Paint {
    Color color = Color(Color::OpaqueBlack);
    std::shared_ptr<PaintServer> server;

    // True when it paints anything: a server is set or the alpha is not 0.
    bool IsVisible() const noexcept { return server != nullptr || color.Alpha() != 0; }
};

// The drawing interface every target derives from. Paths are in 1/64 pixel;
// rectangles, bitmap positions and dash lengths in whole pixels. The setters
// only store state and record what changed; targets bring their derived state
// up to date from the change mask before drawing.
class GraphicsContext {
public:
    // Bits of the change mask.
    enum ChangeBits : uint32_t {
        ClipChanged = 1,
        PaintChanged = 2,
        ShadowChanged = 4,
        DrawModeChanged = 8,
    };

    // Clip and bounds start equal; takes ownership of the bitmap (may be null).
    GraphicsContext(std::shared_ptr<CEngine> engine, const Rect& bounds, std::unique_ptr<Bitmap> bitmap);
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    virtual ~GraphicsContext();

    // Draws a bitmap with its top left at the pixel position; Result::Success or a failure's code.
    virtual uint32_t DrawBitmap(const Bitmap& bitmap, const Point& topLeft) = 0;
    // Fills the path (1/64 pixel, non-zero winding) with the paint; Result::Success or a failure's code.
    virtual uint32_t FillPath(const MPath& path) = 0;
    // Draws the texture placed at the position through the transform; Result::Success or a failure's code.
    virtual uint32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                                 const AffineTransform& transform) = 0;
    // Clears the whole target.
    virtual void Clear() = 0;
    // The owned bitmap, or null.
    virtual Bitmap* GetBitmap();
    // Fills the pixel rectangle; the base fills it as a path.
    virtual uint32_t FillRect(const Rect& rect);
    // True when clips must not be cut to the bounds.
    virtual bool NoClipToBounds() const;
    // Maps a point whose coordinates have the given fractional bits; Result::Success or a failure's code.
    virtual uint32_t TransformPoint(Point2<double>& point, int fractionalBits);
    // Maps a three-dimensional point; Result::Success or a failure's code.
    virtual uint32_t TransformPoint3D(Point3& point);
    // The inverse of TransformPoint.
    virtual void InverseTransformPoint(Point2<double>& point, int fractionalBits);
    // Turns perspective on or off; returns the previous setting.
    virtual bool EnablePerspective(bool enable);
    // The extent of the target in pixels.
    virtual Rect Bounds() const;
    // Strokes the path with the stroke parameters, dashed when a dash list is
    // set; the transform (or null) is applied after outlining; clip allows
    // cutting the outline to the stroke clip. Result::Success or a failure's code.
    virtual uint32_t StrokePath(const MPath& path, const AffineTransform* transform, bool clip);
    // Sets the shadow colour, blur radius and offset in pixels.
    virtual void SetShadow(Color color, double radius, const Point2<double>& offset);
    // Gives the shadow colour, blur radius and offset.
    virtual void GetShadow(Color& color, double& radius, Point2<double>& offset) const;
    // Draws a bitmap blended onto the target; the base draws it plainly.
    virtual uint32_t DrawBitmapBlended(const Bitmap& bitmap, const Point& topLeft);
    // As DrawBitmap, for a bitmap that is transparent outside the parts (pixel
    // rectangles of the bitmap), so that a target may leave the rest unread;
    // the base draws the whole bitmap.
    virtual uint32_t DrawBitmapParts(const Bitmap& bitmap, const Point& topLeft, std::span<const Rect> parts);
    // Draws a rasterised glyph's coverage with its top left at the pixel
    // position, as DrawBitmap draws it; a target that draws shadows may take
    // the halo kept with the image instead of blurring anew.
    virtual uint32_t DrawGlyphImage(CGlyphImage& image, const Point& topLeft);
    // Writes only the pixel rows top up to bottom (excluded) from now on,
    // whatever the clip: one strip of a frame that several contexts draw at
    // once. The clip still cuts strokes and dashes as for the whole frame, so
    // every row gets the pixels drawing the whole frame would give it.
    virtual void LimitRows(int32_t top, int32_t bottom);
    // Whether drawing inside the box (1/64 pixel, as paths are given) may
    // change a pixel of the rows written; a context writing every row says yes.
    virtual bool MayReach(const Rect& box);
    // Whether StrokePath of the path, untransformed, with the stroke parameters
    // set now may change a pixel of the rows written: a caller asks before
    // looking up what it would stroke with.
    bool StrokeMayReach(const MPath& path);

    // Sets a plain colour, dropping any paint server.
    void SetColor(Color color);
    // Sets colour and paint server together.
    void SetPaint(const Paint& paint);
    // Replaces the alpha of the colour.
    void SetAlpha(uint32_t alpha);
    // Sets the clip, cut to the bounds unless NoClipToBounds.
    void SetClip(const Rect& clip);
    // Takes width, cap, join, miter limit and dash list.
    void SetStrokeParam(const StrokeParam& param);
    // Recomputes the stroke clip from the plane clip and the line width.
    void UpdateStrokeClip();
    // Where paths (before any transform given with them) can show, in pixels:
    // the clip, or the bounds when the clip lies in the coordinates of a
    // wrapped target (NoClipToBounds) or is unbounded.
    Rect PlaneClip() const;
    // Sets the draw-mode word.
    void SetDrawMode(uint32_t mode);
    // Takes the paint, stroke parameters and clip of another context.
    void CopyDrawState(const GraphicsContext& other);
    // Maps an integer point through TransformPoint, rounding half away from zero
    // (also on failure); returns TransformPoint's code.
    uint32_t TransformPoint(Point& point, int fractionalBits);

    // Fills the shape with the paint, then strokes its border with the border
    // paint when that is visible; the transform (or null) maps the shape.
    uint32_t DrawShapeWithShadow(const MPath& shape, const Paint& border, const AffineTransform* transform);
    // Strokes the path dash by dash, or as the plain line when the pattern
    // repeats within less than 1/64 pixel on the target; always 0.
    uint32_t StrokeDashed(const MPath& path, const AffineTransform* transform);
    // Draws again the glyphs that text drawing recorded in the engine's ring
    // of drawn glyphs, from the ring position start (taken before the text
    // was drawn) up to the position end (taken after it): each image at its
    // place, in its colour when that has alpha and else in the context's
    // paint, which is kept. Result::Success or the first failure's code. A
    // label context with a label handler also hands the glyphs to it.
    virtual uint32_t DrawQueuedGlyphs(size_t start, size_t end);

    // The drawing state.
    const Rect& Clip() const noexcept { return m_clip; }
    // The rows LimitRows left to be written: top, then bottom (excluded).
    bool RowsLimited() const noexcept { return m_rowsLimited; }
    int32_t RowTop() const noexcept { return m_rowTop; }
    int32_t RowBottom() const noexcept { return m_rowBottom; }
    const Paint& GetPaint() const noexcept { return m_paint; }
    const StrokeParam& GetStrokeParam() const noexcept { return m_stroke; }
    uint32_t DrawMode() const noexcept { return m_drawMode; }
    // The plane clip widened by the rounded line width, in 1/64 pixel.
    const Rect& StrokeClip() const noexcept { return m_strokeClip; }
    // What changed since the target last updated its derived state.
    uint32_t ChangeMask() const noexcept { return m_changeMask; }
    const std::shared_ptr<CEngine>& Engine() const noexcept { return m_engine; }

protected:
    // DrawQueuedGlyphs without the label handler, every glyph moved by the offset in pixels.
    uint32_t ReplayQueuedGlyphs(size_t start, size_t end, const Point& offset);
    void SetChanged(uint32_t bits) noexcept { m_changeMask |= bits; }
    void ClearChanges() noexcept { m_changeMask = 0; }

private:
    friend class CDashedStrokeTraverser;

    std::shared_ptr<CEngine> m_engine;
    Rect m_clip;
    Paint m_paint;
    StrokeParam m_stroke;
    uint32_t m_drawMode = 0;
    Rect m_bounds;
    uint32_t m_changeMask = 0xFFFFFFFF;
    std::unique_ptr<Bitmap> m_bitmap;
    Rect m_strokeClip;
    bool m_rowsLimited = false;
    int32_t m_rowTop = 0;
    int32_t m_rowBottom = 0;
};

} // namespace ZandrivelCore
