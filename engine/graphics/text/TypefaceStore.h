#pragma once

#include "geometry/shapes/Rect.h"
#include "graphics/paint/Color.h"
#include "graphics/text/GlyphImageCache.h"
#include "graphics/text/Typeface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CGlyphImage;
class FileBufferCache;
class GraphicsContext;
class MString;

// The typefaces of one engine: the accessors that read font files, the loaded
// resources in load order, the running typeface index, the glyph cache, the
// cache of rasterised glyphs and the ring of drawn glyphs. Nothing is locked:
// one drawing thread at a time.
class CTypefaceStore {
public:
    // Buckets of the glyph cache (two entries each) and records of the ring.
    static constexpr size_t KGlyphBuckets = 4001;
    static constexpr size_t KRingSize = 1025;

    // A glyph drawn lately, with its image as drawn, where and in which
    // colour. The glyph alone would not do: one glyph serves every size and
    // pen phase.
    struct DrawnGlyph {
        std::shared_ptr<CGlyph> glyph;
        // Null for a glyph that draws nothing (a space).
        std::shared_ptr<Bitmap> image;
        // The cached image it is the coverage of, which keeps the halos blurred
        // from it; null for a glyph that draws nothing.
        std::shared_ptr<CGlyphImage> source;
        int32_t left = 0;
        int32_t top = 0;
        Color color = Color(0);
    };

    CTypefaceStore();
    CTypefaceStore(const CTypefaceStore&) = delete;
    CTypefaceStore& operator=(const CTypefaceStore&) = delete;
    ~CTypefaceStore();

    // Adds an accessor; LoadTypeface offers data to the accessors in the order added.
    void AddAccessor(std::unique_ptr<CTypefaceAccessor> accessor);
    // Loads the typefaces of the data with the first accessor that reads them and
    // numbers them; throws Result::UnknownDataFormat when none does, any other failure as it comes.
    void LoadTypeface(const TypefaceData& data);
    // Loads a font file, read through a buffered stream over the block cache.
    void LoadTypefaceFile(const MString& fileName, std::shared_ptr<FileBufferCache> cache);
    // Loads a font from bytes in memory, which the store keeps a share of.
    void LoadTypeface(std::shared_ptr<const uint8_t[]> bytes, uint32_t size);
    // Gives this store a FreeType accessor of its own and loads the font data of
    // every resource of the other store, so the typefaces are its own over the
    // same bytes or streams.
    void CopyTypefacesFrom(const CTypefaceStore& other);

    // The best-scoring typeface for the font description that has the code point (0
    // for none); null only when nothing is loaded.
    std::shared_ptr<CTypeface> FindTypeface(const FontSpec& spec, uint32_t codePoint) const;
    // The cached glyph of the key, made on a miss; a Unicode space the typeface
    // lacks gets a SpaceGlyph. Null without typeface or glyph.
    std::shared_ptr<CGlyph> CachedGlyph(const GlyphKey& key);
    // Draws (with a context) or measures (null context) the glyph as
    // CGlyph::Draw does, through the image cache: a measure takes the extent
    // from the outline and rasterises nothing. rect receives the drawn
    // rectangle and image what was drawn (null when measuring or for a glyph
    // without outline). Result::Success or the drawing's code.
    uint32_t DrawGlyph(CGlyph& glyph, GraphicsContext* context, double size, const AffineTransform& transform, double x,
                       double y, Rect& rect, std::shared_ptr<CGlyphImage>& image);
    // Records a drawn glyph with the image it was drawn with (null for none)
    // in the ring, overwriting the oldest record.
    void AddToOutlineCache(std::shared_ptr<CGlyph> glyph, std::shared_ptr<CGlyphImage> image, const Rect& rect,
                           Color color) noexcept;
    // The rasterised glyphs and their halos.
    CGlyphImageCache& GlyphImages() noexcept { return m_images; }
    const CGlyphImageCache& GlyphImages() const noexcept { return m_images; }

    const std::vector<std::unique_ptr<CTypefaceResource>>& Resources() const noexcept { return m_resources; }
    const std::vector<DrawnGlyph>& DrawnGlyphs() const noexcept { return m_ring; }
    size_t RingPosition() const noexcept { return m_ringPosition; }
    // Visits the records from the ring position start up to the current
    // position, wrapping after the last record; none for a start outside the ring.
    template <typename TVisit>
    void VisitDrawnSince(size_t start, TVisit&& visit) const {
        VisitDrawn(start, m_ringPosition, visit);
    }
    // Visits the records from the ring position start up to the position end,
    // wrapping after the last record; none for a position outside the ring.
    template <typename TVisit>
    void VisitDrawn(size_t start, size_t end, TVisit&& visit) const {
        if (start >= KRingSize || end >= KRingSize)
            return;
        for (size_t i = start; i != end; i = (i + 1) % KRingSize)
            visit(m_ring[i]);
    }
    // The glyph cache bucket of a code point in the typeface with the index.
    static size_t GlyphBucket(uint32_t codePoint, uint32_t typefaceIndex) noexcept;

private:
    std::vector<std::unique_ptr<CTypefaceAccessor>> m_accessors;
    std::vector<std::unique_ptr<CTypefaceResource>> m_resources;
    uint32_t m_nextIndex = 0;
    std::vector<std::array<std::shared_ptr<CGlyph>, 2>> m_glyphCache;
    CGlyphImageCache m_images;
    std::vector<DrawnGlyph> m_ring;
    size_t m_ringPosition = 0;
};

} // namespace ZandrivelCore
