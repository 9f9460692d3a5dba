#pragma once

#include "geometry/shapes/Rect.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace ZandrivelCore {

class Bitmap;
class CGlyphImageCache;

// A glyph rasterised at one pose: its coverage, the rectangle the coverage
// takes relative to the pen's whole pixel, and the halos blurred from it so
// far. Made and kept by the engine's glyph image cache; one thread at a time.
class CGlyphImage {
public:
    // The image of a coverage bitmap (null when the glyph covers no pixel) with its extent.
    CGlyphImage(const Rect& extent, std::shared_ptr<Bitmap> coverage);
    CGlyphImage(const CGlyphImage&) = delete;
    CGlyphImage& operator=(const CGlyphImage&) = delete;
    ~CGlyphImage();

    const Rect& Extent() const noexcept { return m_extent; }
    const std::shared_ptr<Bitmap>& Coverage() const noexcept { return m_coverage; }
    // The halo kept for the box blur radius, or null when none is kept.
    const Bitmap* FindHalo(double radius) const noexcept;
    // Keeps the halo blurred with the radius and gives it; it stays in place as long as the image.
    const Bitmap& KeepHalo(double radius, Bitmap halo);
    // Bytes of pixels the coverage and the halos hold.
    size_t PixelBytes() const noexcept;

private:
    friend class CGlyphImageCache;

    Rect m_extent;
    std::shared_ptr<Bitmap> m_coverage;
    std::vector<std::pair<double, std::unique_ptr<Bitmap>>> m_halos;
    // The cache that holds the image, if any, and the bytes it counts for it:
    // a halo counts against its own cache's limit only, even when another
    // engine's context blurred it, so that no cache takes off more than it added.
    const CGlyphImageCache* m_owner = nullptr;
    size_t m_countedBytes = 0;
};

} // namespace ZandrivelCore
