/*
 * Draws into a bitmap of one byte per pixel by moving bytes toward a grey level. Fills and bitmap
 * drawings first call UpdateDrawState, which turns the paint colour into m_grey and m_alpha. A
 * path then goes through the engine's scan converter into a raster over the pixels, while
 * rectangles and source bitmaps are cut to the clip and go pixel by pixel through Blend. A paint
 * server, when the paint has one, takes the place of the two stored values.
 */
#include "graphics/context/8BitMonoBitmapGraphicsContext.h"

#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/Engine.h"
#include "graphics/internal/ScanLineRasterizer.h"
#include "graphics/paint/PaintServer.h"
#include "graphics/raster/32BitRasters.h"
#include "graphics/raster/8BitRaster.h"

#include <algorithm>
#include <cstring>

namespace ZandrivelCore {

namespace {

// Clamping has to come before the constructor's cast to unsigned row bytes: a width of -5 becomes
// 1 here, where the bare cast would give 4294967291.
int32_t AtLeastOneMonoPixel(int32_t v) { return v < 1 ? 1 : v; }

} // namespace

C8BitMonoBitmapGraphicsContext::C8BitMonoBitmapGraphicsContext(std::shared_ptr<CEngine> engine, int32_t width,
                                                               int32_t height)
    : GraphicsContext(std::move(engine), Rect(0, 0, AtLeastOneMonoPixel(width), AtLeastOneMonoPixel(height)),
                      std::make_unique<Bitmap>(BitmapType::Alpha8, AtLeastOneMonoPixel(width),
                                               AtLeastOneMonoPixel(height), uint32_t(AtLeastOneMonoPixel(width)))) {}

void C8BitMonoBitmapGraphicsContext::UpdateDrawState() {
    if (!(ChangeMask() & PaintChanged))
        return;
    const Color color = GetPaint().color;
    m_alpha = uint8_t(color.Alpha());
    m_grey = GreyLevel(color);
    // Only the paint is derived here; the other bits stay for whoever copies the state.
    const uint32_t rest = ChangeMask() & ~uint32_t(PaintChanged);
    ClearChanges();
    SetChanged(rest);
}

void C8BitMonoBitmapGraphicsContext::Render(const MPath& path, MRaster& raster) {
    // Rasterizer() asserts that the calling thread is inside a drawing scope, so the scope is
    // opened first; its destructor also ends it when the scan converter throws.
    CEngine::TDrawingScope drawing(*Engine());
    try {
        Engine()->Rasterizer().Render(path, raster);
    } catch (const CScanLineRasterizer::TCellOverflow&) {
        throw Result(Result::General);
    }
}

uint32_t C8BitMonoBitmapGraphicsContext::FillPath(const MPath& path) {
    UpdateDrawState();
    Bitmap* bitmap = GetBitmap();
    T8BitRaster raster(bitmap->Pixels(), bitmap->RowBytes(), &Clip(), m_grey, m_alpha, GetPaint().server.get());
    Render(path, raster);
    return 0;
}

void C8BitMonoBitmapGraphicsContext::Blend(uint8_t* pixel, int32_t x, int32_t y, uint32_t strength) const {
    // A server can give another colour at each position, so grey and alpha are worked out per
    // pixel and the stored pair goes unused.
    if (const PaintServer* server = GetPaint().server.get()) {
        const Color c = server->ColorAt(x, y);
        *pixel = MoveToward(*pixel, GreyLevel(c), strength == 255 ? c.Alpha() : Mul8(c.Alpha(), strength));
        return;
    }
    *pixel = MoveToward(*pixel, m_grey, strength == 255 ? m_alpha : Mul8(m_alpha, strength));
}

uint32_t C8BitMonoBitmapGraphicsContext::FillRect(const Rect& rect) {
    UpdateDrawState();
    Rect r = rect;
    r.Intersect(Clip());
    if (r.IsEmpty())
        return 0;
    Bitmap* bitmap = GetBitmap();
    for (int32_t y = r.minY; y < r.maxY; y++) {
        uint8_t* row = bitmap->Row(y);
        for (int32_t x = r.minX; x < r.maxX; x++)
            Blend(row + x, x, y, 255);
    }
    return 0;
}

void C8BitMonoBitmapGraphicsContext::Clear() {
    Bitmap* bitmap = GetBitmap();
    std::memset(bitmap->Pixels(), 0, bitmap->StorageBytes());
}

void C8BitMonoBitmapGraphicsContext::SetShadow(Color, double, const Point2<double>&) {}

uint32_t C8BitMonoBitmapGraphicsContext::DrawTexture(const Texture&, const Point2<double>&, const AffineTransform&) {
    throw Result(Result::Unimplemented);
}

uint32_t C8BitMonoBitmapGraphicsContext::DrawBitmap(const Bitmap& bitmap, const Point& topLeft) {
    switch (bitmap.Type()) {
        case BitmapType::Mono1:
            return DrawMonoBitmap(bitmap, topLeft);
        case BitmapType::Alpha8:
            return DrawAlphaBitmap(bitmap, topLeft);
        default:
            throw Result(Result::Unimplemented);
    }
}

// The far edges are summed in 64 bits and clamped, since a position near the top of the int32_t
// range plus the width would overflow. Negative sides count as 0 and leave nothing to draw. With
// topLeft.x = -3, width 10 and a clip from 0 to 100, x runs from 0 to 6, and the callers' x -
// topLeft.x reads source columns 3 to 9.
Rect C8BitMonoBitmapGraphicsContext::BitmapArea(const Bitmap& bitmap, const Point& topLeft) const {
    const auto limited = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, Rect::Lowest, Rect::Highest)); };
    Rect r(topLeft.x, topLeft.y, limited(int64_t(topLeft.x) + std::max(bitmap.Width(), 0)),
           limited(int64_t(topLeft.y) + std::max(bitmap.Height(), 0)));
    r.Intersect(Clip());
    return r;
}

uint32_t C8BitMonoBitmapGraphicsContext::DrawMonoBitmap(const Bitmap& bitmap, const Point& topLeft) {
    UpdateDrawState();
    const Rect r = BitmapArea(bitmap, topLeft);
    if (r.IsEmpty() || bitmap.Empty())
        return 0;
    Bitmap* target = GetBitmap();
    for (int32_t y = r.minY; y < r.maxY; y++) {
        const uint8_t* source = bitmap.Row(y - topLeft.y);
        uint8_t* row = target->Row(y);
        for (int32_t x = r.minX; x < r.maxX; x++) {
            // Never negative, as the area starts at or right of topLeft.x. The leftmost pixel is
            // the top bit of its byte: sx = 10 tests byte 1 with mask 0x20.
            const uint32_t sx = uint32_t(x - topLeft.x);
            if (source[sx >> 3] & (0x80u >> (sx & 7)))
                Blend(row + x, x, y, 255);
        }
    }
    return 0;
}

uint32_t C8BitMonoBitmapGraphicsContext::DrawAlphaBitmap(const Bitmap& bitmap, const Point& topLeft) {
    UpdateDrawState();
    const Rect r = BitmapArea(bitmap, topLeft);
    if (r.IsEmpty() || bitmap.Empty())
        return 0;
    Bitmap* target = GetBitmap();
    for (int32_t y = r.minY; y < r.maxY; y++) {
        const uint8_t* source = bitmap.Row(y - topLeft.y);
        uint8_t* row = target->Row(y);
        for (int32_t x = r.minX; x < r.maxX; x++) {
            const uint8_t t = source[x - topLeft.x];
            // Skipping zero coverage also saves asking the paint server for a colour.
            if (t != 0)
                Blend(row + x, x, y, t);
        }
    }
    return 0;
}

} // namespace ZandrivelCore
