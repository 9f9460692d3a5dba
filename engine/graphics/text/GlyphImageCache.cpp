/*
 * Keeps rasterised glyph images and extents in a list ordered by last use, within a byte limit. A
 * request is turned into a key and looked up first in a direct-mapped front table, then in the
 * index; both hold iterators into the list. A miss asks the glyph, adds an entry at the front and
 * trims from the back. Images are shared, so one that is evicted lives on with its holders but is
 * no longer counted.
 */
#include "graphics/text/GlyphImageCache.h"

#include "graphics/bitmap/Bitmap.h"
#include "graphics/text/GlyphImage.h"

#include <bit>

namespace ZandrivelCore {

CGlyphImageCache::CGlyphImageCache() : m_front(KFrontSlots) {}

CGlyphImageCache::~CGlyphImageCache() = default;

// The glyph must have a typeface; Image and Extent check that first. Two 32-bit values share a
// word: typeface index 3 with code point 65 gives 0x0000000300000041. The phases pass through
// uint32_t so that a negative phaseY does not sign-extend over phaseX.
std::optional<CGlyphImageCache::TKey> CGlyphImageCache::KeyOf(const CGlyph& glyph, const GlyphPose& pose) noexcept {
    const AffineTransform& t = pose.transform;
    // Text runs keep the glyphs' translation in the pen, whose phase is in
    // the key; a transform that moves the glyph itself is not worth keeping.
    if (t.tx != 0 || t.ty != 0)
        return std::nullopt;
    // Bits, not values: keys stay equal exactly when the hashes do (0 and -0,
    // NaN), and a different bit pattern is merely a miss.
    TKey key{{(uint64_t(glyph.Typeface()->Index()) << 32) | glyph.CodePoint(), std::bit_cast<uint64_t>(pose.size),
              std::bit_cast<uint64_t>(t.a), std::bit_cast<uint64_t>(t.b), std::bit_cast<uint64_t>(t.c),
              std::bit_cast<uint64_t>(t.d), (uint64_t(uint32_t(pose.phaseX)) << 32) | uint32_t(pose.phaseY)},
             0};
    // The words multiplied apart and summed, so that the products do not
    // wait on each other, then mixed by the 64-bit finaliser of MurmurHash3:
    // the doubles differ mostly in their low bits, and the table takes the
    // hash modulo a prime.
    constexpr std::array<uint64_t, 7> KFactors = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                                  0xD6E8FEB86659FD93ull, 0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull,
                                                  0x27D4EB2F165667C5ull};
    uint64_t hash = 0;
    for (size_t i = 0; i < key.words.size(); ++i) {
        const uint64_t word = key.words[i];
        // The low bits of a product depend only on the low bits of its factors, so the shift first
        // folds the high bits down.
        hash += (word ^ (word >> 29)) * KFactors[i];
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    key.hash = hash;
    return key;
}

CGlyphImageCache::TEntry* CGlyphImageCache::Find(const TKey& key) {
    // The mask picks a slot only if KFrontSlots is a power of two. Keys that share a slot replace
    // each other there and are still found through the index.
    TFrontSlot& slot = m_front[key.hash & (KFrontSlots - 1)];
    TList::iterator entry;
    if (slot.used && slot.hash == key.hash && slot.entry->key == key) {
        entry = slot.entry;
    } else {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        entry = found->second;
        slot = TFrontSlot{key.hash, entry, true};
    }
    // Splicing relinks the node without invalidating iterators, so the index and the front table
    // stay correct.
    m_entries.splice(m_entries.begin(), m_entries, entry);
    return &*entry;
}

CGlyphImageCache::TEntry& CGlyphImageCache::Add(const TKey& key, const Rect& extent) {
    m_entries.push_front(TEntry{key, extent, nullptr});
    try {
        m_index.emplace(key, m_entries.begin());
        m_front[key.hash & (KFrontSlots - 1)] = TFrontSlot{key.hash, m_entries.begin(), true};
    } catch (...) {
        // The front slot is written only after the index insertion succeeded, so taking the entry
        // off the list undoes everything.
        m_entries.pop_front();
        throw;
    }
    m_bytes += KEntryBytes;
    return m_entries.front();
}

std::shared_ptr<CGlyphImage> CGlyphImageCache::Rasterize(CGlyph& glyph, const GlyphPose& pose) {
    Rect extent;
    std::shared_ptr<Bitmap> coverage = glyph.Rasterize(pose, extent);
    ++m_rasterizations;
    return std::make_shared<CGlyphImage>(extent, std::move(coverage));
}

std::shared_ptr<CGlyphImage> CGlyphImageCache::Image(CGlyph& glyph, const GlyphPose& pose) {
    const std::optional<TKey> key = glyph.Typeface() ? KeyOf(glyph, pose) : std::nullopt;
    if (!key)
        return Rasterize(glyph, pose);
    // An entry made by Extent has no image yet; it is filled in below, and its KEntryBytes are
    // already counted.
    TEntry* entry = Find(*key);
    if (entry && entry->image)
        return entry->image;
    std::shared_ptr<CGlyphImage> image = Rasterize(glyph, pose);
    if (!entry)
        entry = &Add(*key, image->Extent());
    entry->extent = image->Extent();
    entry->image = image;
    image->m_owner = this;
    image->m_countedBytes = image->PixelBytes();
    m_bytes += image->m_countedBytes;
    // The entry is at the front of the list, and Trim keeps at least one, so it survives even when
    // it alone exceeds the limit.
    Trim();
    return image;
}

Rect CGlyphImageCache::Extent(CGlyph& glyph, const GlyphPose& pose) {
    const std::optional<TKey> key = glyph.Typeface() ? KeyOf(glyph, pose) : std::nullopt;
    if (!key)
        return glyph.Extent(pose);
    if (const TEntry* entry = Find(*key))
        return entry->extent;
    const Rect extent = glyph.Extent(pose);
    Add(*key, extent);
    Trim();
    return extent;
}

const Bitmap& CGlyphImageCache::Halo(CGlyphImage& image, double radius) {
    static const Bitmap KNone;
    if (!image.Coverage())
        return KNone;
    if (const Bitmap* kept = image.FindHalo(radius))
        return *kept;
    // Trim below may evict this very image, since its entry is not moved to the front; the halo
    // reference then lasts only as long as the caller holds the image.
    const Bitmap& halo = image.KeepHalo(radius, image.Coverage()->Blur(BlurKernel::Box, radius));
    ++m_blurs;
    if (image.m_owner == this) {
        image.m_countedBytes += halo.StorageBytes();
        m_bytes += halo.StorageBytes();
        Trim();
    }
    return halo;
}

void CGlyphImageCache::SetByteLimit(size_t bytes) {
    m_limit = bytes;
    Trim();
}

void CGlyphImageCache::Trim() noexcept {
    while (m_bytes > m_limit && m_entries.size() > 1) {
        TEntry& last = m_entries.back();
        size_t bytes = KEntryBytes;
        if (last.image) {
            bytes += last.image->m_countedBytes;
            // Without an owner, halos blurred later for this image add nothing to the total.
            last.image->m_owner = nullptr;
            last.image->m_countedBytes = 0;
        }
        // Takes off exactly what was added: an image counted at 400 bytes plus a halo of 100 gives
        // back KEntryBytes + 500.
        m_bytes -= bytes;
        // The slot must be cleared before the entry goes, or Find would follow a dangling
        // iterator. Another entry may have taken the slot, which then stays.
        TFrontSlot& slot = m_front[last.key.hash & (KFrontSlots - 1)];
        if (slot.used && &*slot.entry == &last)
            slot = TFrontSlot();
        m_index.erase(last.key);
        m_entries.pop_back();
    }
}

} // namespace ZandrivelCore
