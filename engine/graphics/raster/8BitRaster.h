#pragma once

#include "graphics/paint/Color.h"
#include "graphics/raster/Raster.h"

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

class PaintServer;

// Pixels of 8-bit mono bitmaps are grey levels 0 to 255. Drawing moves them
// toward the grey level of the drawing colour by coverage and opacity, so that
// white drawn onto a cleared bitmap leaves the coverage itself.

// The grey level of a colour: (77 red + 150 green + 29 blue) >> 8.
constexpr uint8_t GreyLevel(Color color) noexcept {
    return uint8_t((77 * color.Red() + 150 * color.Green() + 29 * color.Blue()) >> 8);
}

// The byte moved toward the level with a strength of 0 to 255; full strength
// gives the level itself. The product is signed and the shift arithmetic, so
// moving down rounds as moving up does.
constexpr uint8_t MoveToward(uint32_t byte, uint32_t level, uint32_t strength) noexcept {
    if (strength == 255)
        return uint8_t(level);
    const int32_t d = int32_t(byte);
    return uint8_t(d + (((int32_t(level) - d) * int32_t(strength) + 255) >> 8));
}

// Spans into the rows of a type-8 bitmap: without a paint server toward the
// grey level with the strength coverage times alpha, fully covered opaque runs
// filled as bytes; with one, toward the grey level of the server's colour with
// the strength of its alpha times the coverage.
class T8BitRaster final : public MRaster {
public:
    T8BitRaster(uint8_t* pixels, uint32_t rowBytes, const Rect* clip, uint8_t grey, uint8_t alpha,
                const PaintServer* server) noexcept
        : m_rowBytes(rowBytes), m_pixels(pixels), m_clip(clip), m_grey(grey), m_alpha(alpha), m_server(server) {}

    void DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) override;
    const Rect& ClipRect() const override { return *m_clip; }

private:
    uint32_t m_rowBytes;
    uint8_t* m_pixels;
    const Rect* m_clip;
    uint8_t m_grey;
    uint8_t m_alpha;
    const PaintServer* m_server;
};

} // namespace ZandrivelCore
