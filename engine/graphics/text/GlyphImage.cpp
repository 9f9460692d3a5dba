/*
 * Keeps a glyph's coverage bitmap together with a list of halos that a caller looks up by radius
 * and adds when missing.
 */
#include "graphics/text/GlyphImage.h"

#include "graphics/bitmap/Bitmap.h"

namespace ZandrivelCore {

CGlyphImage::CGlyphImage(const Rect& extent, std::shared_ptr<Bitmap> coverage)
    : m_extent(extent), m_coverage(std::move(coverage)) {}

CGlyphImage::~CGlyphImage() = default;

const Bitmap* CGlyphImage::FindHalo(double radius) const noexcept {
    // The radius must match exactly, so 2.0 and 2.5 keep separate halos.
    for (const auto& [kept, halo] : m_halos) {
        if (kept == radius)
            return halo.get();
    }
    return nullptr;
}

const Bitmap& CGlyphImage::KeepHalo(double radius, Bitmap halo) {
    m_halos.emplace_back(radius, std::make_unique<Bitmap>(std::move(halo)));
    // The list may reallocate as it grows, but each bitmap has its own allocation, so references
    // given out earlier stay valid.
    return *m_halos.back().second;
}

size_t CGlyphImage::PixelBytes() const noexcept {
    size_t bytes = m_coverage ? m_coverage->StorageBytes() : 0;
    for (const auto& entry : m_halos)
        bytes += entry.second->StorageBytes();
    return bytes;
}

} // namespace ZandrivelCore
