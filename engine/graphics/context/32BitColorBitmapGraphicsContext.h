#pragma once

#include "graphics/context/LabelGraphicsContext.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class MRaster;
struct T32BitTarget;

// The graphics context over an owned 32-bit colour bitmap (type 96): the target
// of CPU map drawing, legends, icons and printed images, and the collision
// bitmap of label placement.
class C32BitColorBitmapGraphicsContext : public CLabelGraphicsContext {
public:
    // Widest target served: span positions are 16-bit.
    static constexpr int32_t KMaxWidth = 32767;
    // The tiles of TrackDrawnArea: a label with its glow spans a few of them,
    // and a row of one is long enough for a clear to run at memory speed.
    static constexpr int32_t KDrawnTileWidth = 64;
    static constexpr int32_t KDrawnTileHeight = 16;

    // A cleared bitmap of the size (at least 1 x 1); throws Result::InvalidArgument for a
    // width above KMaxWidth.
    C32BitColorBitmapGraphicsContext(std::shared_ptr<CEngine> engine, int32_t width, int32_t height);
    // A context of its own engine drawing into a 32-bit colour bitmap it does
    // not own (which outlives it): one of the contexts drawing strips of one
    // frame at once, each limited to its rows. Throws Result::InvalidArgument
    // for another type of bitmap or one wider than KMaxWidth.
    C32BitColorBitmapGraphicsContext(std::shared_ptr<CEngine> engine, Bitmap& shared);

    // The shared bitmap, or the owned one.
    Bitmap* GetBitmap() override;

    uint32_t DrawBitmap(const Bitmap& bitmap, const Point& topLeft) override;
    uint32_t DrawBitmapParts(const Bitmap& bitmap, const Point& topLeft, std::span<const Rect> parts) override;
    uint32_t FillPath(const MPath& path) override;
    uint32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                         const AffineTransform& transform) override;
    // Makes every pixel free (all bytes 0), whatever the clip; only the rows
    // written when they are limited.
    void Clear() override;
    // From now on remembers, by tiles of KDrawnTileWidth x KDrawnTileHeight
    // pixels, where this context writes, so that ClearDrawn and DrawnRects
    // touch only those parts; until the next clear the whole bitmap counts
    // as written. Calling it again changes nothing.
    void TrackDrawnArea();
    // Makes every pixel free, as Clear does, writing only where this context
    // wrote since the last clear when it tracks that.
    void ClearDrawn();
    // Disjoint rectangles that hold every pixel written since the last clear:
    // the tiles written while tracking, else the whole bitmap.
    std::vector<Rect> DrawnRects() const;
    // Fills whole pixels of the rectangle inside the clip, without anti-aliasing.
    uint32_t FillRect(const Rect& rect) override;
    void SetShadow(Color color, double radius, const Point2<double>& offset) override;
    void GetShadow(Color& color, double& radius, Point2<double>& offset) const override;
    uint32_t DrawBitmapBlended(const Bitmap& bitmap, const Point& topLeft) override;
    // As DrawBitmap; the shadow is the halo kept with the image, blurred once per radius.
    uint32_t DrawGlyphImage(CGlyphImage& image, const Point& topLeft) override;

    int32_t TestBitmapOverlap(const Bitmap& bitmap, const Point& topLeft, bool clip) override;
    int32_t TestTextureRect(const Texture& texture, const Point2<double>& position, const AffineTransform& transform,
                            bool clip) override;
    int32_t TestRectOccupied(const Rect& rect, bool clip, uint32_t level) override;
    int32_t TestPathOccupied(const MPath& path, uint32_t level) override;
    uint32_t MarkRect(const Rect& rect, uint32_t level) override;
    uint32_t MarkPath(const MPath& path, uint32_t level) override;

    // Brings the premultiplied colour, pixel words and shadow bytes up to date.
    void UpdateDrawState();
    // Draws the shadow pass of a glyph mask: the blurred mask at its position, in
    // the shadow colour, sparing pixels already in the drawing colour.
    void DrawMaskShadow(const Bitmap& mask, const Point& topLeft);

    // Derived state, for the bitmap and texture drawing that builds on it.
    struct DerivedState {
        uint8_t red = 0;   // premultiplied
        uint8_t green = 0; // premultiplied
        uint8_t blue = 0;  // premultiplied
        uint8_t alpha = 0;
        uint8_t straightRed = 0;
        uint8_t straightGreen = 0;
        uint8_t straightBlue = 0;
        uint32_t opaqueWord = 0; // pixel bytes 255, blue, green, red
        uint32_t keyWord = 0;    // the draw mode premultiplied, as pixel bytes
    };
    struct ShadowState {
        Color color = Color(0);
        double radius = 1.0;
        Point2<double> offset;
        int32_t pixelOffsetX = 0;
        int32_t pixelOffsetY = 0;
        uint8_t red = 0; // premultiplied by the drawing alpha
        uint8_t green = 0;
        uint8_t blue = 0;
        uint8_t straightRed = 0;
        uint8_t straightGreen = 0;
        uint8_t straightBlue = 0;
        uint32_t pixelWord = 0; // pixel bytes 255, blue, green, red
        bool white = false;     // the premultiplied shadow colour is pure white
    };
    const DerivedState& Derived() const noexcept { return m_derived; }
    const ShadowState& Shadow() const noexcept { return m_shadow; }

private:
    class TTrackingRaster;

    // DrawBitmap of the bitmap, which is the coverage of the glyph image when one is given.
    uint32_t DrawBitmapOrGlyph(const Bitmap& bitmap, const Point& topLeft, CGlyphImage* glyph);
    // The target pixels the bitmap at the position covers inside the clip,
    // with the draw state brought up to date; empty when nothing is drawn.
    Rect PreparedBox(const Bitmap& bitmap, const Point& topLeft);
    // Blits the bitmap's pixels inside the box (target pixels, cut to the clip already).
    void Blit(const Bitmap& bitmap, const Point& topLeft, const Rect& box, CGlyphImage* glyph);
    // The clip cut to the rows written.
    Rect DrawClip() const noexcept;
    T32BitTarget Target();
    // Runs the scan converter into the raster; its overflow leaves as Result::General.
    void Render(const MPath& path, MRaster& raster);
    // Render for rasters that write, noting where they do.
    void RenderWriting(const MPath& path, MRaster& raster);
    // Notes the pixels of the rectangle as written, when tracking.
    void NoteDrawn(const Rect& box);
    void NoteDrawnRow(int32_t y, int32_t minX, int32_t maxX);

    DerivedState m_derived;
    ShadowState m_shadow;
    // While tracking, one byte per tile, rows of tiles top to bottom: not 0
    // where this context wrote since the last clear.
    std::vector<uint8_t> m_drawnTiles;
    int32_t m_tileColumns = 0;
    // Not owned; null when the context owns its bitmap.
    Bitmap* m_shared = nullptr;
    // What Target hands the rasters; kept here because they hold it by pointer.
    Rect m_drawClip;
};

} // namespace ZandrivelCore
