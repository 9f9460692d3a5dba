#pragma once

#include "geometry/shapes/Rect.h"
#include "graphics/text/Typeface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ZandrivelCore {

class Bitmap;
class CGlyph;
class CGlyphImage;

// The rasterised glyphs of one engine, keyed by typeface, code point and pose
// (size, the glyph transform's matrix and pen phase, all as drawn, so a cached
// image is the very one FreeType would render again), with the halos blurred from
// them. Measuring takes extents from outlines and rasterises nothing; those
// extents are kept too. The least recently used entries go once the pixels
// and the bookkeeping pass a byte limit. Nothing is locked: one drawing
// thread at a time, as for the engine's other drawing state.
class CGlyphImageCache {
public:
    // Enough for the glyphs and halos of several full-screen frames of labels.
    static constexpr size_t KDefaultByteLimit = size_t(4) << 20;
    // What an entry costs besides its pixels: its list and table nodes and the image object.
    static constexpr size_t KEntryBytes = 256;

    CGlyphImageCache();
    CGlyphImageCache(const CGlyphImageCache&) = delete;
    CGlyphImageCache& operator=(const CGlyphImageCache&) = delete;
    ~CGlyphImageCache();

    // The image of the glyph at the pose, rasterised on a miss. A glyph
    // without a typeface (made outside a typeface store) is rasterised and not kept.
    std::shared_ptr<CGlyphImage> Image(CGlyph& glyph, const GlyphPose& pose);
    // The extent of the glyph at the pose (as CGlyph::Extent), from the cache or the outline.
    Rect Extent(CGlyph& glyph, const GlyphPose& pose);
    // The image's coverage box-blurred with the radius (Bitmap::Blur), blurred
    // on first use and kept with the image; the empty bitmap for an image without coverage.
    const Bitmap& Halo(CGlyphImage& image, double radius);

    // Sets the byte limit, dropping the least recently used entries over it.
    void SetByteLimit(size_t bytes);
    size_t ByteLimit() const noexcept { return m_limit; }
    // Bytes the kept entries count: their pixels and KEntryBytes each.
    size_t Bytes() const noexcept { return m_bytes; }
    size_t Size() const noexcept { return m_entries.size(); }
    // Glyphs rasterised and halos blurred for the cache since it was made.
    uint64_t Rasterizations() const noexcept { return m_rasterizations; }
    uint64_t Blurs() const noexcept { return m_blurs; }

private:
    // Typeface index and code point, the size and the matrix as bits, the
    // phases; with its hash worked out once, so that neither a look-up nor a
    // walk along a bucket's chain hashes the words again.
    struct TKey {
        std::array<uint64_t, 7> words;
        uint64_t hash;

        friend bool operator==(const TKey& one, const TKey& other) noexcept {
            return one.hash == other.hash && one.words == other.words;
        }
    };
    struct TKeyHash {
        size_t operator()(const TKey& key) const noexcept { return size_t(key.hash); }
    };
    struct TEntry {
        TKey key;
        Rect extent;
        // Null while only the extent is known.
        std::shared_ptr<CGlyphImage> image;
    };
    using TList = std::list<TEntry>;
    // A slot of the table in front of the index: the last entry whose hash
    // fell on it. Text is measured glyph by glyph, the same few hundred
    // glyphs again and again, and one slot costs a load where a walk of the
    // index costs several misses.
    struct TFrontSlot {
        uint64_t hash = 0;
        TList::iterator entry;
        bool used = false;
    };
    // Slots in front of the index, a power of two.
    static constexpr size_t KFrontSlots = 4096;

    // The key of the glyph at the pose; none when the pose moves the glyph
    // (a translation in its transform), which is drawn without keeping it.
    static std::optional<TKey> KeyOf(const CGlyph& glyph, const GlyphPose& pose) noexcept;
    // The entry of the key, made most recently used; null on a miss.
    TEntry* Find(const TKey& key);
    // Adds an entry in front; it is not dropped by the trimming that follows.
    TEntry& Add(const TKey& key, const Rect& extent);
    std::shared_ptr<CGlyphImage> Rasterize(CGlyph& glyph, const GlyphPose& pose);
    void Trim() noexcept;

    TList m_entries;
    std::unordered_map<TKey, TList::iterator, TKeyHash> m_index;
    std::vector<TFrontSlot> m_front;
    size_t m_limit = KDefaultByteLimit;
    size_t m_bytes = 0;
    uint64_t m_rasterizations = 0;
    uint64_t m_blurs = 0;
};

} // namespace ZandrivelCore
