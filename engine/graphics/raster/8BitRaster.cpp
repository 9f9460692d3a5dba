/*
 * Blends runs of covered pixels into one row of grey bytes, taking the colour from the paint
 * server pixel by pixel when there is one, otherwise from the fixed grey and alpha. Nothing is
 * clipped here, so the spans must already lie inside the bitmap.
 */
#include "graphics/raster/8BitRaster.h"

#include "graphics/paint/PaintServer.h"
#include "graphics/raster/32BitRasters.h"

#include <cstring>

namespace ZandrivelCore {

void T8BitRaster::DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) {
    uint8_t* row = m_pixels + size_t(y) * m_rowBytes;
    for (int32_t i = 0; i < n; i++) {
        const RasterSpan& span = spans[i];
        const uint32_t k = uint32_t(span.coverage);
        uint8_t* pixel = row + span.x;
        if (m_server) {
            for (int32_t j = 0; j < span.length; j++) {
                const Color c = m_server->ColorAt(span.x + j, y);
                pixel[j] = MoveToward(pixel[j], GreyLevel(c), Mul8(c.Alpha(), k));
            }
            continue;
        }
        // At full strength MoveToward returns the level itself, so a plain fill gives the same
        // bytes without reading the old ones.
        if (m_alpha == 255 && k == 255) {
            std::memset(pixel, m_grey, size_t(span.length));
            continue;
        }
        const uint32_t strength = Mul8(k, m_alpha);
        for (int32_t j = 0; j < span.length; j++)
            pixel[j] = MoveToward(pixel[j], m_grey, strength);
    }
}

} // namespace ZandrivelCore
