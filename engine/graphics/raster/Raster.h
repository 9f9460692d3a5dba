#pragma once

#include <cstdint>

namespace ZandrivelCore {

struct Rect;

// One run of equally covered pixels on a row.
struct RasterSpan {
    int32_t x;        // first pixel column
    int32_t length;   // pixels
    int32_t coverage; // 1 to 255; 255 is fully covered
};

// The sink of the scan converter: writes, tests or marks the spans it is handed.
class MRaster {
public:
    // Draws or tests n (1 to 32) spans of row y, in increasing x, not overlapping.
    virtual void DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) = 0;
    // The pixel rectangle the raster may touch; spans never leave it.
    virtual const Rect& ClipRect() const = 0;

protected:
    ~MRaster() = default;
};

} // namespace ZandrivelCore
