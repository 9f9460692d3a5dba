/*
 * Rasters that take the spans of one row at a time and write, mark or test the 32-bit pixels under
 * them. The colour rasters store a ready-made word where the result is opaque and blend elsewhere;
 * the level rasters look at no coverage. Nothing here clips or checks bounds, so spans must
 * already lie inside the bitmap.
 */
#include "graphics/raster/32BitRasters.h"

#include "graphics/paint/PaintServer.h"

#include <cstring>

namespace ZandrivelCore {

uint32_t PixelWord(uint32_t alpha, uint32_t blue, uint32_t green, uint32_t red) noexcept {
    // Going through bytes gives the same order in memory on any machine.
    const uint8_t bytes[4] = {uint8_t(alpha), uint8_t(blue), uint8_t(green), uint8_t(red)};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

namespace {

// Writes the word into a run of pixels; the compiler turns the copies into
// whole-word stores.
void FillWords(uint8_t* pixel, int32_t count, uint32_t word) noexcept {
    for (int32_t i = 0; i < count; i++)
        std::memcpy(pixel + size_t(i) * 4, &word, 4);
}

} // namespace

void TFast32BitRaster::DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) {
    for (int32_t i = 0; i < n; i++) {
        const RasterSpan& span = spans[i];
        uint8_t* pixel = m_target.PixelAt(span.x, y);
        if (span.coverage == 255) {
            FillWords(pixel, span.length, m_opaqueWord);
            continue;
        }
        for (int32_t k = 0; k < span.length; k++, pixel += 4)
            BlendStraight(pixel, uint32_t(span.coverage), m_blue, m_green, m_red);
    }
}

template <typename TBlender>
void T32BitRasterBase<TBlender>::DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) {
    for (int32_t i = 0; i < n; i++) {
        const RasterSpan& span = spans[i];
        const uint32_t k = uint32_t(span.coverage);
        uint8_t* pixel = m_target.PixelAt(span.x, y);
        if (!m_server) {
            if (m_alpha == 255 && k == 255) {
                FillWords(pixel, span.length, m_opaqueWord);
                continue;
            }
            // Coverage and alpha merge into one factor, and the colour is premultiplied by it once
            // per span: 128 and 128 give 64.
            const uint32_t f = m_alpha < 255 ? Mul8(k, m_alpha) : k;
            const uint32_t b = Mul8(f, m_blue);
            const uint32_t g = Mul8(f, m_green);
            const uint32_t r = Mul8(f, m_red);
            for (int32_t j = 0; j < span.length; j++, pixel += 4)
                TBlender::Blend(pixel, f, b, g, r);
            continue;
        }
        // A server's colours are already premultiplied, so only this factor is applied, to all
        // four bytes.
        const uint32_t f = m_alpha == 255 ? k : k == 255 ? m_alpha : Mul8(k, m_alpha);
        for (int32_t j = 0; j < span.length; j++, pixel += 4)
            BlendColorWord<TBlender>(pixel, m_server->ColorAt(span.x + j, y), f);
    }
}

// The template body is visible only here, so another blender would need its own instantiation in
// this place.
template class T32BitRasterBase<TStandardBlender>;

void T32BitZRaster::DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) {
    for (int32_t i = 0; i < n; i++) {
        uint8_t* pixel = m_target.PixelAt(spans[i].x, y);
        for (int32_t j = 0; j < spans[i].length; j++, pixel += 4) {
            // Drawn pixels keep their red byte, and a mark is only ever raised, so a lower level
            // cannot undo a higher one.
            if (pixel[0] == 0 && pixel[3] < m_level)
                pixel[3] = uint8_t(m_level);
        }
    }
}

void T32BitTestZRaster::DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) {
    // The result is kept between calls: after the first hit, later rows return without reading a
    // pixel.
    for (int32_t i = 0; i < n && !m_found; i++) {
        const uint8_t* pixel = m_target.PixelAt(spans[i].x, y);
        for (int32_t j = 0; j < spans[i].length; j++, pixel += 4) {
            if (IsOccupied(pixel, m_level)) {
                m_found = 1;
                break;
            }
        }
    }
}

} // namespace ZandrivelCore
