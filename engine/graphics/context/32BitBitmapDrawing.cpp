/*
 * Draws bitmaps, glyph masks and transformed textures into the 32-bit target bitmap of a graphics
 * context. The public calls cut the destination rectangle to the clip, bring the derived drawing
 * state up to date, note the area drawn and pack target, origin and state into a TBlit. A loop
 * chosen by the source's pixel format then walks that box without clipping of its own, so the box
 * must lie inside both the target and the placed source. Textures differ: their loop maps
 * destination pixels back through the inverse transform and tests the result against the bitmap.
 */
#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/bitmap/Palette.h"
#include "graphics/bitmap/Texture.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/PaintServer.h"
#include "graphics/raster/32BitRasters.h"
#include "graphics/raster/32BitRowBlends.h"
#include "graphics/text/GlyphImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZandrivelCore {

namespace {

using Derived = C32BitColorBitmapGraphicsContext::DerivedState;

// Where one bitmap drawing call writes: the destination rows, the part of them
// touched, the source offset and the derived drawing state.
struct TBlit {
    // Borrowed from the target bitmap, so a blit is usable only while the target keeps its
    // storage.
    uint8_t* pixels = nullptr;
    uint32_t rowBytes = 0;
    Rect box;        // destination pixels touched
    int32_t originX; // destination position of the source's top-left pixel
    int32_t originY;
    // A copy, so it must be taken after UpdateDrawState has run; later changes to the context do
    // not reach it.
    Derived state;
    // Not owned. Null means the solid colour in state; otherwise the colour may differ from pixel
    // to pixel.
    const PaintServer* server = nullptr;

    // Expects coordinates that are not negative, since the casts would turn -1 into a huge offset.
    // Widening before the multiplication keeps large bitmaps from wrapping in 32 bits.
    uint8_t* At(int32_t x, int32_t y) const noexcept { return pixels + size_t(y) * rowBytes + size_t(x) * 4; }
};

TBlit MakeBlit(Bitmap& target, const Rect& box, const Point& origin, const Derived& state,
               const PaintServer* server) noexcept {
    TBlit blit;
    blit.pixels = target.Pixels();
    blit.rowBytes = target.RowBytes();
    blit.box = box;
    blit.originX = origin.x;
    blit.originY = origin.y;
    blit.state = state;
    blit.server = server;
    return blit;
}

// The rectangle of a bitmap at a position, cut to the clip; 64-bit sums keep
// positions near the integer limits from overflowing.
Rect PlacedBox(const Point& topLeft, int64_t width, int64_t height, const Rect& clip) {
    // At x = 2147483000 a width of 1000 would end at 2147484000, so the far edge is held at
    // Rect::Highest. The near edge needs no such care, as it is taken over unchanged.
    Rect box(topLeft.x, topLeft.y, int32_t(std::min<int64_t>(int64_t(topLeft.x) + width, Rect::Highest)),
             int32_t(std::min<int64_t>(int64_t(topLeft.y) + height, Rect::Highest)));
    box.Intersect(clip);
    return box;
}

// A coordinate plus an offset, held to the 32-bit range.
int32_t ClampedSum(int32_t value, int32_t offset) {
    return int32_t(std::clamp<int64_t>(int64_t(value) + offset, Rect::Lowest, Rect::Highest));
}

// Treats the source as a stencil: set bits receive the paint, clear bits leave the destination as
// it is.
void DrawMono(const TBlit& blit, const Bitmap& source) {
    const Derived& d = blit.state;
    for (int32_t y = blit.box.minY; y < blit.box.maxY; y++) {
        const uint8_t* row = source.Row(y - blit.originY);
        for (int32_t x = blit.box.minX; x < blit.box.maxX; x++) {
            const int32_t sx = x - blit.originX;
            // The highest bit of a byte is its leftmost pixel: column 10 is in byte 1 under the
            // mask 0x80 >> 2, which is 0x20.
            if (!(row[sx >> 3] & (0x80 >> (sx & 7))))
                continue;
            uint8_t* pixel = blit.At(x, y);
            // The server is asked by destination position, so its pattern stays fixed to the
            // target wherever the bitmap is placed.
            if (blit.server)
                BlendColorWord(pixel, blit.server->ColorAt(x, y), d.alpha);
            else if (d.alpha == 255)
                WritePixelWord(pixel, d.opaqueWord);
            else
                BlendPremultiplied(pixel, d.alpha, d.blue, d.green, d.red);
        }
    }
}

// Treats each source byte as coverage from 0 to 255 for the current paint. A solid opaque colour
// goes through the row blend; a paint server or a translucent colour is handled pixel by pixel.
void DrawAlpha(const TBlit& blit, const Bitmap& source) {
    const Derived& d = blit.state;
    if (!blit.server && d.alpha == 255) {
        // Glyph coverage in an opaque colour, the label pass's common case.
        TCoverageColour colour;
        // Straight channels, because the coverage still has to be applied to them; the full word
        // serves pixels that are covered completely.
        colour.blue = d.straightBlue;
        colour.green = d.straightGreen;
        colour.red = d.straightRed;
        colour.fullWord = d.opaqueWord;
        const size_t width = size_t(blit.box.maxX - blit.box.minX);
        for (int32_t y = blit.box.minY; y < blit.box.maxY; y++)
            BlendCoverageRow(blit.At(blit.box.minX, y), source.Row(y - blit.originY) + (blit.box.minX - blit.originX),
                             width, colour);
        return;
    }
    for (int32_t y = blit.box.minY; y < blit.box.maxY; y++) {
        const uint8_t* row = source.Row(y - blit.originY);
        for (int32_t x = blit.box.minX; x < blit.box.maxX; x++) {
            const uint32_t m = row[x - blit.originX];
            if (m == 0)
                continue;
            uint8_t* pixel = blit.At(x, y);
            if (blit.server) {
                // Coverage and drawing alpha multiply into one weight; an alpha of 255 leaves the
                // coverage as it is.
                BlendColorWord(pixel, blit.server->ColorAt(x, y), d.alpha == 255 ? m : Mul8(d.alpha, m));
            } else if (d.alpha == 255) {
                if (m == 255)
                    WritePixelWord(pixel, d.opaqueWord);
                else
                    BlendStraight(pixel, m, d.straightBlue, d.straightGreen, d.straightRed);
            } else if (m == 255) {
                // Full coverage leaves only the drawing alpha, for which the state already holds
                // premultiplied channels.
                BlendPremultiplied(pixel, d.alpha, d.blue, d.green, d.red);
            } else {
                // Partial coverage changes the weight, so the premultiplied channels no longer
                // match it and the straight ones are used.
                BlendStraight(pixel, Mul8(d.alpha, m), d.straightBlue, d.straightGreen, d.straightRed);
            }
        }
    }
}

// The three source bytes are blue, green, red with no alpha of their own, so the drawing alpha
// alone decides between a plain store and a blend. For the blend the channels are first multiplied
// by that alpha.
void DrawRgb(const TBlit& blit, const Bitmap& source) {
    const uint32_t alpha = blit.state.alpha;
    for (int32_t y = blit.box.minY; y < blit.box.maxY; y++) {
        const uint8_t* row = source.Row(y - blit.originY);
        for (int32_t x = blit.box.minX; x < blit.box.maxX; x++) {
            const uint8_t* s = row + size_t(x - blit.originX) * 3;
            uint8_t* pixel = blit.At(x, y);
            if (alpha == 255)
                WritePixelWord(pixel, PixelWord(255, s[0], s[1], s[2]));
            else
                BlendPremultiplied(pixel, alpha, Mul8(alpha, s[0]), Mul8(alpha, s[1]), Mul8(alpha, s[2]));
        }
    }
}

// Source pixels are premultiplied and stored as alpha, blue, green, red, the same order as in the
// target. At full drawing alpha whole rows are composited; otherwise each pixel is scaled first.
void DrawRgba(const TBlit& blit, const Bitmap& source) {
    const uint32_t alpha = blit.state.alpha;
    if (alpha == 0)
        return;
    if (alpha == 255) {
        // The label bitmap composited onto the map.
        const size_t width = size_t(blit.box.maxX - blit.box.minX);
        const size_t sourceOffset = size_t(blit.box.minX - blit.originX) * 4;
        for (int32_t y = blit.box.minY; y < blit.box.maxY; y++) {
            // The next row of both bitmaps is requested while this one is composited. The last row
            // is left out, because the row after it may lie outside either bitmap.
            if (y + 1 < blit.box.maxY) {
                PrefetchRow(source.Row(y + 1 - blit.originY) + sourceOffset, width * 4);
                PrefetchRow(blit.At(blit.box.minX, y + 1), width * 4);
            }
            CompositeRow(blit.At(blit.box.minX, y), source.Row(y - blit.originY) + sourceOffset, width);
        }
        return;
    }
    // All four channels are scaled by the same drawing alpha, colour as well as opacity, which
    // keeps the pixel premultiplied.
    for (int32_t y = blit.box.minY; y < blit.box.maxY; y++) {
        const uint8_t* row = source.Row(y - blit.originY);
        for (int32_t x = blit.box.minX; x < blit.box.maxX; x++) {
            const uint8_t* s = row + size_t(x - blit.originX) * 4;
            if (s[0] == 0)
                continue;
            uint8_t* pixel = blit.At(x, y);
            if (alpha == 255 && s[0] == 255)
                std::memcpy(pixel, s, 4);
            else if (alpha == 255)
                BlendPremultiplied(pixel, s[0], s[1], s[2], s[3]);
            else
                BlendPremultiplied(pixel, Mul8(s[0], alpha), Mul8(s[1], alpha), Mul8(s[2], alpha), Mul8(s[3], alpha));
        }
    }
}

void DrawPalette(const TBlit& blit, const Bitmap& source) {
    // Shared for the call, so a palette replaced meanwhile stays alive.
    const std::shared_ptr<Palette> palette = source.Palette();
    if (!palette)
        throw Result(Result::NoPalette);
    const std::vector<Color>& colors = palette->Colors();
    for (int32_t y = blit.box.minY; y < blit.box.maxY; y++) {
        const uint8_t* row = source.Row(y - blit.originY);
        for (int32_t x = blit.box.minX; x < blit.box.maxX; x++) {
            const uint32_t index = row[x - blit.originX];
            // Index 0 is transparent whatever entry 0 holds. Testing it before the size lets a
            // bitmap of zeros pass even with an empty palette.
            if (index == 0)
                continue;
            // Found while drawing, so pixels before the bad index have already been written when
            // this throws.
            if (index >= colors.size())
                throw Result(Result::Corrupt);
            const Color entry = colors[index];
            uint8_t* pixel = blit.At(x, y);
            if (entry.Alpha() == 255)
                WritePixelWord(pixel, PixelWord(255, entry.Blue(), entry.Green(), entry.Red()));
            else
                BlendStraight(pixel, entry.Alpha(), entry.Blue(), entry.Green(), entry.Red());
        }
    }
}

// Recolours a premultiplied bitmap by brightness: dark source pixels take the drawing colour,
// light ones move towards white, and the source's alpha is kept and multiplied by the drawing
// alpha.
void DrawTinted(const TBlit& blit, const Bitmap& source) {
    const Derived& d = blit.state;
    for (int32_t y = blit.box.minY; y < blit.box.maxY; y++) {
        const uint8_t* row = source.Row(y - blit.originY);
        for (int32_t x = blit.box.minX; x < blit.box.maxX; x++) {
            const uint8_t* s = row + size_t(x - blit.originX) * 4;
            const uint32_t sa = s[0];
            if (sa == 0)
                continue;
            // The weights for red, green and blue add up to 256, so the shift brings white back to
            // exactly 255.
            uint32_t luminance = (77u * s[3] + 150u * s[2] + 29u * s[1]) >> 8;
            // Premultiplied channels are darkened by their alpha, which is undone here: alpha 128
            // with all channels at 64 gives luminance 64, then 64 / (128 / 255) = 127. The cap
            // covers channels above their alpha.
            if (sa < 255)
                luminance = std::min<uint32_t>(255, uint32_t(luminance / (sa / 255.0)));
            // Black takes the drawing colour, white stays white.
            auto tint = [luminance](uint32_t c) { return c + (((255 - c) * luminance + 255) >> 8); };
            const uint32_t opacity = d.alpha == 255 ? sa : Mul8(d.alpha, sa);
            if (opacity == 0)
                continue;
            uint32_t b = tint(d.straightBlue);
            uint32_t g = tint(d.straightGreen);
            uint32_t r = tint(d.straightRed);
            // The blend expects channels already multiplied by the opacity; at 255 that would
            // change nothing.
            if (opacity != 255) {
                b = Mul8(b, opacity);
                g = Mul8(g, opacity);
                r = Mul8(r, opacity);
            }
            BlendPremultiplied(blit.At(x, y), opacity, b, g, r);
        }
    }
}

// Truncation toward zero, held to the 32-bit range.
int32_t TruncatedCoordinate(double value) {
    // Both tests are negated so that a value that is not a number is caught by the first and
    // becomes Lowest. Converting such a value, or one out of range, to int32_t would be undefined.
    if (!(value > -2147483648.0))
        return Rect::Lowest;
    if (!(value < 2147483647.0))
        return Rect::Highest;
    return int32_t(value);
}

// Walks the destination box of a texture, mapping each pixel not equal to the
// key back to texture coordinates inside the bitmap.
template <typename PixelFunction>
void WalkTexture(const TBlit& blit, const Bitmap& bitmap, const AffineTransform& inverse, PixelFunction&& function) {
    const double width = bitmap.Width();
    const double height = bitmap.Height();
    for (int32_t y = blit.box.minY; y < blit.box.maxY; y++) {
        // Stepping by the inverse's column increment instead of transforming each pixel.
        double sx = inverse.a * blit.box.minX + inverse.c * y + inverse.tx;
        double sy = inverse.b * blit.box.minX + inverse.d * y + inverse.ty;
        // The source position advances in the loop header, so pixels skipped by continue still
        // move it on. Each row starts from a fresh product, which keeps rounding errors from
        // adding up over rows.
        for (int32_t x = blit.box.minX; x < blit.box.maxX; x++, sx += inverse.a, sy += inverse.b) {
            uint8_t* pixel = blit.At(x, y);
            if (ReadPixelWord(pixel) == blit.state.keyWord)
                continue;
            // Guarantees that the truncated position is a valid column and row, which the samplers
            // rely on. A position that is not a number fails the test as well.
            if (!(sx >= 0 && sx < width && sy >= 0 && sy < height))
                continue;
            function(pixel, sx, sy);
        }
    }
}

// The bilinear value of an 8-bit bitmap at a position inside it; neighbours past
// the last column or row are the pixel itself.
double SampleBilinear(const Bitmap& bitmap, double sx, double sy) {
    // Truncation equals rounding down here, because WalkTexture passes no negative positions.
    const int32_t x0 = int32_t(sx);
    const int32_t y0 = int32_t(sy);
    const int32_t x1 = x0 + 1 < bitmap.Width() ? x0 + 1 : x0;
    const int32_t y1 = y0 + 1 < bitmap.Height() ? y0 + 1 : y0;
    const double fx = sx - std::floor(sx);
    const double fy = sy - std::floor(sy);
    const uint8_t* row0 = bitmap.Row(y0);
    const uint8_t* row1 = bitmap.Row(y1);
    // Mixes along the two rows first and then between them. At sx = 3.25, with 100 in column 3 and
    // 200 in column 4, a row gives 0.75 * 100 + 0.25 * 200 = 125.
    return ((1 - fx) * row0[x0] + fx * row0[x1]) * (1 - fy) + ((1 - fx) * row1[x0] + fx * row1[x1]) * fy;
}

// Takes the pixel that contains the position, with no range check of its own.
uint32_t SampleNearest(const Bitmap& bitmap, double sx, double sy) { return bitmap.Row(int32_t(sy))[int32_t(sx)]; }

// Uses the sampled byte as coverage for the solid drawing colour. DrawTexture comes here only
// without a palette and without a paint server.
void DrawAlphaTexture(const TBlit& blit, const Bitmap& bitmap, const AffineTransform& inverse, bool bilinear) {
    if (bitmap.Type() != BitmapType::Alpha8)
        throw Result(Result::Unimplemented);
    const Derived& d = blit.state;
    WalkTexture(blit, bitmap, inverse, [&](uint8_t* pixel, double sx, double sy) {
        // The fraction of a bilinear value is dropped, so anything below 1 counts as uncovered.
        const uint32_t v = bilinear ? uint32_t(SampleBilinear(bitmap, sx, sy)) : SampleNearest(bitmap, sx, sy);
        if (v == 0)
            return;
        if (v == 255 && d.alpha == 255)
            WritePixelWord(pixel, d.opaqueWord);
        else if (v == 255)
            BlendPremultiplied(pixel, d.alpha, d.blue, d.green, d.red);
        else
            BlendStraight(pixel, d.alpha == 255 ? v : Mul8(d.alpha, v), d.straightBlue, d.straightGreen, d.straightRed);
    });
}

// Uses the sampled byte as a position in a colour table: the bitmap's own palette if it has one,
// otherwise the table of the paint server, which is taken to have 256 entries.
void DrawIndexedTexture(const TBlit& blit, const Bitmap& bitmap, const AffineTransform& inverse, bool enlarges) {
    const std::shared_ptr<Palette> palette = bitmap.Palette();
    const Color* table = palette ? palette->Colors().data() : blit.server ? blit.server->ColorTable() : nullptr;
    const size_t tableSize = palette ? palette->Size() : 256;
    // An empty palette may give a null table and is still accepted: tableSize is then 0 and the
    // lookup below never reads the table.
    if ((!table && !palette) || bitmap.BitsPerPixel() != 8)
        throw Result(Result::Unimplemented);
    // Neighbouring palette indices may name unrelated colours, so a value between them would mean
    // nothing. Only the server's table is read at interpolated positions.
    const bool bilinear = enlarges && !palette;
    const uint32_t alpha = blit.state.alpha;
    WalkTexture(blit, bitmap, inverse, [&](uint8_t* pixel, double sx, double sy) {
        uint32_t index;
        Color entry;
        if (bilinear) {
            const double v = SampleBilinear(bitmap, sx, sy);
            // The remainder keeps the index inside the 256 entries.
            index = uint32_t(v) % 256;
            entry = table[index];
            const double fraction = v - std::floor(v);
            // A value of 100.25 mixes entry 101 into entry 100 with weight int(0.25 * 255) = 63.
            // Entry 255 has no successor, and equal entries or a zero fraction need no mixing.
            if (index != 255 && !(entry == table[index + 1]) && fraction > 0)
                entry.BlendWeighted(table[index + 1], int(fraction * 255));
        } else {
            index = SampleNearest(bitmap, sx, sy);
            // Index 0 is exempt because it is never drawn, even when the palette has no entries.
            if (index != 0 && index >= tableSize)
                throw Result(Result::Corrupt);
            entry = index < tableSize ? table[index] : Color(0);
        }
        if (index == 0 || entry.Alpha() == 0)
            return;
        BlendColorWord(pixel, entry, alpha);
    });
}

} // namespace

// Passes no glyph, so a shadow is blurred from the bitmap itself.
uint32_t C32BitColorBitmapGraphicsContext::DrawBitmap(const Bitmap& bitmap, const Point& topLeft) {
    return DrawBitmapOrGlyph(bitmap, topLeft, nullptr);
}

// A glyph without coverage counts as drawn. The image is passed along so that its shadow can come
// from the engine's halo images.
uint32_t C32BitColorBitmapGraphicsContext::DrawGlyphImage(CGlyphImage& image, const Point& topLeft) {
    if (!image.Coverage())
        return Result::Success;
    return DrawBitmapOrGlyph(*image.Coverage(), topLeft, &image);
}

// Returns the part of the placed bitmap inside the clip, or an empty rectangle when there is
// nothing to draw. Pending state changes are applied only when something will be drawn, and
// callers must do this before they copy m_derived.
Rect C32BitColorBitmapGraphicsContext::PreparedBox(const Bitmap& bitmap, const Point& topLeft) {
    Rect box = PlacedBox(topLeft, bitmap.Width(), bitmap.Height(), DrawClip());
    if (box.IsEmpty() || !bitmap.Pixels())
        return Rect();
    if (ChangeMask() != 0)
        UpdateDrawState();
    return box;
}

// Draws only the given parts, which are in the bitmap's own pixel coordinates. Where translucent
// parts overlap, the overlap is blended more than once.
uint32_t C32BitColorBitmapGraphicsContext::DrawBitmapParts(const Bitmap& bitmap, const Point& topLeft,
                                                           std::span<const Rect> parts) {
    // A shadow spreads beyond the parts, so only a bitmap that casts none is cut.
    if (bitmap.Type() != BitmapType::Color32)
        return DrawBitmap(bitmap, topLeft);
    const Rect box = PreparedBox(bitmap, topLeft);
    if (box.IsEmpty())
        return Result::Success;
    for (const Rect& part : parts) {
        // With the bitmap at (100, 50), a part starting at (10, 5) is placed at (110, 55). Cutting
        // it to the box of the whole bitmap keeps a part that sticks out from reading past the
        // source.
        Rect placed = PlacedBox(Point(ClampedSum(topLeft.x, part.minX), ClampedSum(topLeft.y, part.minY)), part.Width(),
                                part.Height(), box);
        if (!placed.IsEmpty())
            Blit(bitmap, topLeft, placed, nullptr);
    }
    return Result::Success;
}

uint32_t C32BitColorBitmapGraphicsContext::DrawBitmapOrGlyph(const Bitmap& bitmap, const Point& topLeft,
                                                             CGlyphImage* glyph) {
    const BitmapType type = bitmap.Type();
    // Checked before clipping, so an unsupported type throws even where nothing would be visible.
    if (type != BitmapType::Mono1 && type != BitmapType::Alpha8 && type != BitmapType::Color24 &&
        type != BitmapType::Color32 && type != BitmapType::Palette8)
        throw Result(Result::Unimplemented);
    const Rect box = PreparedBox(bitmap, topLeft);
    if (box.IsEmpty())
        return Result::Success;
    Blit(bitmap, topLeft, box, glyph);
    return Result::Success;
}

// Draws an already clipped box of the bitmap. topLeft remains the position of the whole bitmap
// even when box is just a part of it, because the source offset is derived from it.
void C32BitColorBitmapGraphicsContext::Blit(const Bitmap& bitmap, const Point& topLeft, const Rect& box,
                                            CGlyphImage* glyph) {
    NoteDrawn(box);
    TBlit blit = MakeBlit(*GetBitmap(), box, topLeft, m_derived, GetPaint().server.get());
    switch (bitmap.Type()) {
        case BitmapType::Mono1:
            DrawMono(blit, bitmap);
            break;
        case BitmapType::Alpha8:
            // A shadow goes under the mask, so it is drawn first, and only for a solid, fully
            // opaque paint with a shadow colour other than 0.
            if (!blit.server && m_derived.alpha == 255 && m_shadow.color.Word() != 0) {
                const Point at(topLeft.x + m_shadow.pixelOffsetX, topLeft.y + m_shadow.pixelOffsetY);
                if (glyph && Engine()) {
                    // Stays open until the halo has been fetched and drawn.
                    CEngine::TDrawingScope drawing(*Engine());
                    DrawMaskShadow(Engine()->Typefaces().GlyphImages().Halo(*glyph, m_shadow.radius), at);
                } else {
                    DrawMaskShadow(bitmap.Blur(BlurKernel::Box, m_shadow.radius), at);
                }
            }
            DrawAlpha(blit, bitmap);
            break;
        case BitmapType::Color24:
            DrawRgb(blit, bitmap);
            break;
        case BitmapType::Color32:
            DrawRgba(blit, bitmap);
            break;
        // The callers let only palette bitmaps get this far.
        default:
            DrawPalette(blit, bitmap);
            break;
    }
}

// Blends an 8-bit mask in the shadow colour. It clips and notes its own box, because an offset or
// blurred shadow can reach beyond the box of the bitmap that casts it.
void C32BitColorBitmapGraphicsContext::DrawMaskShadow(const Bitmap& mask, const Point& topLeft) {
    const Rect box = PlacedBox(topLeft, mask.Width(), mask.Height(), DrawClip());
    if (box.IsEmpty() || !mask.Pixels() || mask.Type() != BitmapType::Alpha8)
        return;
    NoteDrawn(box);
    Bitmap* target = GetBitmap();
    // A white shadow blends as the straight colour white: Mul8(s, 255) is s.
    TCoverageColour colour;
    colour.blue = m_shadow.white ? 255 : m_shadow.straightBlue;
    colour.green = m_shadow.white ? 255 : m_shadow.straightGreen;
    colour.red = m_shadow.white ? 255 : m_shadow.straightRed;
    colour.fullWord = m_shadow.pixelWord;
    // The shadow does not cover what is drawn in the drawing colour already.
    colour.leaveMatching = true;
    // Keeps the halo of one glyph from running over a neighbour already drawn in the same colour.
    colour.leaveWord = m_derived.opaqueWord;
    const size_t width = size_t(box.maxX - box.minX);
    // The halo's rows of the label bitmap are asked for all at once, so that
    // their cache misses overlap instead of coming one row after another.
    for (int32_t y = box.minY; y < box.maxY; y++)
        PrefetchRow(target->Row(y) + size_t(box.minX) * 4, width * 4);
    // The mask is entered where the clip begins: placed at x = -3 with a box starting at 0, its
    // rows are read from column 3.
    for (int32_t y = box.minY; y < box.maxY; y++)
        BlendCoverageRow(target->Row(y) + size_t(box.minX) * 4, mask.Row(y - topLeft.y) + (box.minX - topLeft.x), width,
                         colour);
}

// Only 32-bit bitmaps are tinted; other types are drawn as usual. No server is passed, as the tint
// comes from the solid drawing colour.
uint32_t C32BitColorBitmapGraphicsContext::DrawBitmapBlended(const Bitmap& bitmap, const Point& topLeft) {
    if (bitmap.Type() != BitmapType::Color32)
        return DrawBitmap(bitmap, topLeft);
    const Rect box = PreparedBox(bitmap, topLeft);
    if (box.IsEmpty())
        return Result::Success;
    NoteDrawn(box);
    DrawTinted(MakeBlit(*GetBitmap(), box, topLeft, m_derived, nullptr), bitmap);
    return Result::Success;
}

uint32_t C32BitColorBitmapGraphicsContext::DrawTexture(const Texture& texture, const Point2<double>& position,
                                                       const AffineTransform& transform) {
    if (texture.IsEmpty())
        return Result::Success;
    const Bitmap* bitmap = texture.GetBitmap();
    if (!bitmap)
        throw Result(Result::Unimplemented);
    AffineTransform placement = transform;
    // Added to the translation, so the position is in target pixels and is not scaled or rotated
    // by the transform.
    placement.tx += position.x;
    placement.ty += position.y;
    AffineTransform inverse = placement;
    inverse.Invert();

    const double width = bitmap->Width();
    const double height = bitmap->Height();
    // All four corners are needed, as a rotation can make any of them the outermost. A quarter
    // turn that maps (x, y) to (-y, x) puts a 10 by 4 bitmap at -4 to 0 across and 0 to 10 down.
    const Point2<double> corners[4] = {{0, 0}, {0, height}, {width, height}, {width, 0}};
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (Point2<double> corner : corners) {
        placement.Transform(corner);
        minX = std::min(minX, corner.x);
        minY = std::min(minY, corner.y);
        maxX = std::max(maxX, corner.x);
        maxY = std::max(maxY, corner.y);
    }
    // These are the far edges, which the box excludes, so 1 is added below: a maximum of 20.4
    // becomes 21 and column 20 is still visited. Rect::Highest stays as it is, since adding to it
    // would overflow.
    const int32_t top = TruncatedCoordinate(maxY);
    const int32_t right = TruncatedCoordinate(maxX);
    Rect box(TruncatedCoordinate(minX), TruncatedCoordinate(minY), right == Rect::Highest ? right : right + 1,
             top == Rect::Highest ? top : top + 1);
    box.Intersect(DrawClip());
    if (box.IsEmpty() || !bitmap->Pixels())
        return Result::Success;
    if (ChangeMask() != 0)
        UpdateDrawState();
    NoteDrawn(box);

    // The origin is left at zero because the inverse transform, not an offset, finds the source
    // pixel.
    TBlit blit = MakeBlit(*GetBitmap(), box, Point(), m_derived, GetPaint().server.get());
    // Enlarging when the transformed unit vectors span more than a unit square.
    const bool enlarges = std::hypot(placement.a, placement.b) * std::hypot(placement.c, placement.d) > 1;
    // With a server or a palette the bytes select colours from a table; otherwise they are
    // coverage for the drawing colour.
    if (blit.server || bitmap->Palette())
        DrawIndexedTexture(blit, *bitmap, inverse, enlarges);
    else
        DrawAlphaTexture(blit, *bitmap, inverse, enlarges);
    return Result::Success;
}

} // namespace ZandrivelCore
