#pragma once

#include "graphics/paint/Color.h"
#include "graphics/raster/Raster.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZandrivelCore {

class Bitmap;
class PaintServer;

// Pixels of 32-bit colour bitmaps are the bytes alpha, blue, green, red (the
// Color word most significant byte first), premultiplied. A pixel whose alpha
// is 0 is free and may carry a label mark level in its red byte.

// The 8-bit product: (a * b + 255) >> 8, so mul(a, 255) = a and mul(0, b) = 0.
constexpr uint32_t Mul8(uint32_t a, uint32_t b) noexcept { return (a * b + 255) >> 8; }

// Puts a premultiplied source (alpha, blue, green, red) onto one pixel, source over.
inline void BlendPremultiplied(uint8_t* pixel, uint32_t sa, uint32_t sb, uint32_t sg, uint32_t sr) noexcept {
    if (pixel[0] == 0 || sa == 255) {
        pixel[0] = uint8_t(sa);
        pixel[1] = uint8_t(sb);
        pixel[2] = uint8_t(sg);
        pixel[3] = uint8_t(sr);
        return;
    }
    const uint32_t keep = 255 - sa;
    pixel[0] = uint8_t(sa + Mul8(pixel[0], keep));
    pixel[1] = uint8_t(sb + Mul8(pixel[1], keep));
    pixel[2] = uint8_t(sg + Mul8(pixel[2], keep));
    pixel[3] = uint8_t(sr + Mul8(pixel[3], keep));
}

// Puts a straight colour at alpha a onto one pixel; alpha 0 leaves it.
inline void BlendStraight(uint8_t* pixel, uint32_t a, uint32_t blue, uint32_t green, uint32_t red) noexcept {
    if (a == 0)
        return;
    BlendPremultiplied(pixel, a, Mul8(a, blue), Mul8(a, green), Mul8(a, red));
}

// A pixel's four bytes as one native word, and back; memcpy, as pixels of a
// row need not be aligned to a word.
inline uint32_t ReadPixelWord(const uint8_t* pixel) noexcept {
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    return word;
}
inline void WritePixelWord(uint8_t* pixel, uint32_t word) noexcept { std::memcpy(pixel, &word, 4); }

// Bytes alpha, blue, green, red as the native word that stores them in that order.
uint32_t PixelWord(uint32_t alpha, uint32_t blue, uint32_t green, uint32_t red) noexcept;

// The target the 32-bit rasters write to: rows of a type-96 bitmap and the clip.
struct T32BitTarget {
    uint8_t* pixels = nullptr;
    uint32_t rowBytes = 0;
    const Rect* clip = nullptr;

    uint8_t* PixelAt(int32_t x, int32_t y) const noexcept { return pixels + size_t(y) * rowBytes + size_t(x) * 4; }
};

// Opaque colour without paint server: covered pixels get the opaque word,
// partly covered ones the colour blended at their coverage.
class TFast32BitRaster final : public MRaster {
public:
    TFast32BitRaster(const T32BitTarget& target, uint32_t red, uint32_t green, uint32_t blue,
                     uint32_t opaqueWord) noexcept
        : m_target(target), m_red(red), m_green(green), m_blue(blue), m_opaqueWord(opaqueWord) {}
    void DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) override;
    const Rect& ClipRect() const override { return *m_target.clip; }

private:
    T32BitTarget m_target;
    uint32_t m_red;
    uint32_t m_green;
    uint32_t m_blue;
    uint32_t m_opaqueWord;
};

// The source-over rule of the general raster.
struct TStandardBlender {
    static void Blend(uint8_t* pixel, uint32_t sa, uint32_t sb, uint32_t sg, uint32_t sr) noexcept {
        BlendPremultiplied(pixel, sa, sb, sg, sr);
    }
};

// A premultiplied colour word (alpha top, red low) put onto a pixel through the
// blender, with all four bytes scaled by f first unless f is 255.
template <typename TBlender = TStandardBlender>
inline void BlendColorWord(uint8_t* pixel, Color color, uint32_t f) noexcept {
    uint32_t a = color.Alpha();
    uint32_t b = color.Blue();
    uint32_t g = color.Green();
    uint32_t r = color.Red();
    if (f != 255) {
        a = Mul8(a, f);
        b = Mul8(b, f);
        g = Mul8(g, f);
        r = Mul8(r, f);
    }
    TBlender::Blend(pixel, a, b, g, r);
}

// Any alpha, and paint servers: the general case.
template <typename TBlender>
class T32BitRasterBase final : public MRaster {
public:
    T32BitRasterBase(const T32BitTarget& target, uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue,
                     uint32_t opaqueWord, const PaintServer* server) noexcept
        : m_target(target), m_alpha(alpha), m_red(red), m_green(green), m_blue(blue), m_opaqueWord(opaqueWord),
          m_server(server) {}
    void DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) override;
    const Rect& ClipRect() const override { return *m_target.clip; }

private:
    T32BitTarget m_target;
    uint32_t m_alpha;
    uint32_t m_red;
    uint32_t m_green;
    uint32_t m_blue;
    uint32_t m_opaqueWord;
    const PaintServer* m_server;
};

// Marks free pixels up to a level, whatever their coverage.
class T32BitZRaster final : public MRaster {
public:
    T32BitZRaster(const T32BitTarget& target, uint32_t level) noexcept : m_target(target), m_level(level) {}
    void DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) override;
    const Rect& ClipRect() const override { return *m_target.clip; }

private:
    T32BitTarget m_target;
    uint32_t m_level;
};

// Finds whether any pixel touched is occupied at a level.
class T32BitTestZRaster final : public MRaster {
public:
    T32BitTestZRaster(const T32BitTarget& target, uint32_t level) noexcept : m_target(target), m_level(level) {}
    void DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) override;
    const Rect& ClipRect() const override { return *m_target.clip; }
    // True once an occupied pixel was touched.
    bool Found() const noexcept { return m_found != 0; }

private:
    T32BitTarget m_target;
    uint32_t m_level;
    uint32_t m_found = 0;
};

// True when a pixel is drawn or reserved at the level or above.
inline bool IsOccupied(const uint8_t* pixel, uint32_t level) noexcept { return pixel[0] != 0 || pixel[3] >= level; }

extern template class T32BitRasterBase<TStandardBlender>;

} // namespace ZandrivelCore
