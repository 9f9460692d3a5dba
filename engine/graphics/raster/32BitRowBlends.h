#pragma once

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

// Rows of 32-bit pixels (bytes alpha, blue, green, red, premultiplied) blended
// four at a time where the processor has SSE2, giving the bytes the per-pixel
// rules give: the label pass puts tens of thousands of glyph, halo and
// composite pixels down a frame. The Scalar versions are those rules, kept
// for the end of a row and as the reference the vector code is tested against.

// Asks for the cache lines of a row of pixels ahead of its use: the label
// bitmap and the map are larger than the caches, and a composited part's
// row is only a few lines wide, too short for the processor to find the
// stream itself.
inline void PrefetchRow(const uint8_t* row, size_t bytes) noexcept {
    for (size_t byte = 0; byte < bytes; byte += 64)
        __builtin_prefetch(row + byte);
    if (bytes > 0)
        __builtin_prefetch(row + bytes - 1);
}

// What a row of coverage puts down and where it leaves the pixel alone.
struct TCoverageColour {
    // The straight colour blended at partial coverage.
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    // Written where the coverage is 255.
    uint32_t fullWord = 0;
    // With leaveMatching set, a pixel holding exactly leaveWord is not touched
    // (a halo does not cover what is drawn in the drawing colour already).
    bool leaveMatching = false;
    uint32_t leaveWord = 0;
};

// Puts the coverage (one byte a pixel) onto the pixels: 0 leaves a pixel,
// 255 writes the full word, any other blends the colour at that alpha.
void BlendCoverageRow(uint8_t* pixels, const uint8_t* coverage, size_t count, const TCoverageColour& colour) noexcept;
void BlendCoverageRowScalar(uint8_t* pixels, const uint8_t* coverage, size_t count,
                            const TCoverageColour& colour) noexcept;

// Puts premultiplied source pixels over the pixels: a source of alpha 0 leaves
// the pixel (its other bytes may hold a label mark), 255 replaces it.
void CompositeRow(uint8_t* pixels, const uint8_t* source, size_t count) noexcept;
void CompositeRowScalar(uint8_t* pixels, const uint8_t* source, size_t count) noexcept;

// True when a pixel with coverage is drawn or marked (any byte not 0): the
// collision test of a glyph against the label bitmap. The whole row is read
// without a branch a pixel; a caller stops at the first row found.
bool CoverageMeetsDrawn(const uint8_t* pixels, const uint8_t* coverage, size_t count) noexcept;
bool CoverageMeetsDrawnScalar(const uint8_t* pixels, const uint8_t* coverage, size_t count) noexcept;

} // namespace ZandrivelCore
