/*
 * Loads font files through a list of accessors, picks the typeface that best matches a
 * description, and caches glyphs and their images for drawing. At least one accessor must be added
 * before a typeface can be loaded. Loading numbers the typefaces, and those numbers help choose
 * the glyph cache bucket in CachedGlyph. DrawGlyph gets extents and images from the image cache,
 * and AddToOutlineCache records drawn glyphs in a ring that overwrites its oldest entries.
 */
#include "graphics/text/TypefaceStore.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/text/StringMatchFlags.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/text/FreeTypeAccessor.h"
#include "graphics/text/GlyphImage.h"

namespace ZandrivelCore {

CTypefaceStore::CTypefaceStore() : m_glyphCache(KGlyphBuckets), m_ring(KRingSize) {}

CTypefaceStore::~CTypefaceStore() = default;

void CTypefaceStore::AddAccessor(std::unique_ptr<CTypefaceAccessor> accessor) {
    m_accessors.push_back(std::move(accessor));
}

void CTypefaceStore::LoadTypeface(const TypefaceData& data) {
    // Accessors are tried in the order they were added, and the first that can read the data wins.
    // Only UnknownDataFormat moves on to the next one; any other failure goes straight to the
    // caller.
    for (const auto& accessor : m_accessors) {
        std::unique_ptr<CTypefaceResource> resource;
        try {
            resource = accessor->LoadTypeface(data);
        } catch (const Result& result) {
            if (result.Code() == Result::UnknownDataFormat)
                continue;
            throw;
        }
        // Room is made before the typefaces are numbered, so a failed allocation uses up no
        // indices.
        m_resources.reserve(m_resources.size() + 1);
        resource->AssignTypefaceIndices(m_nextIndex);
        m_resources.push_back(std::move(resource));
        return;
    }
    throw Result(Result::UnknownDataFormat);
}

void CTypefaceStore::LoadTypefaceFile(const MString& fileName, std::shared_ptr<FileBufferCache> cache) {
    TypefaceData data;
    data.stream = InputStream::Open(InputStreamKind::BufferedSharedCache, std::move(cache), fileName, nullptr);
    ReadTypefaceData(data);
    LoadTypeface(data);
}

void CTypefaceStore::LoadTypeface(std::shared_ptr<const uint8_t[]> bytes, uint32_t size) {
    TypefaceData data;
    // The pointer has to be taken before the move empties bytes.
    data.data = bytes.get();
    data.owner = std::move(bytes);
    data.size = size;
    LoadTypeface(data);
}

// Loads each font again from its data instead of sharing typefaces, so this store has its own,
// with its own indices. The other store must not be this one, since loading grows the list being
// walked.
void CTypefaceStore::CopyTypefacesFrom(const CTypefaceStore& other) {
    AddAccessor(std::make_unique<CFreeTypeAccessor>());
    for (const auto& resource : other.m_resources)
        LoadTypeface(resource->Data());
}

std::shared_ptr<CTypeface> CTypefaceStore::FindTypeface(const FontSpec& spec, uint32_t codePoint) const {
    // Script coverage outweighs the name, the name every style bit, and italic
    // outweighs bold, bold serif, serif the fourth bit: the weights sum to 63.
    constexpr int KPerfect = 63;
    std::shared_ptr<CTypeface> best;
    // Starting below 0 lets even a typeface that scores 0 for lack of the glyph become the
    // fallback, so null is returned only when there are no typefaces. On equal scores the earlier
    // one stays.
    int bestScore = -1;
    for (const auto& resource : m_resources) {
        for (const auto& typeface : resource->Typefaces()) {
            int score = 0;
            if (codePoint == 0 || typeface->HasGlyph(codePoint)) {
                const FontSpec& own = typeface->Spec();
                const uint32_t differ = own.style ^ spec.style;
                // The typeface may cover more scripts than asked for but not fewer; a request for
                // no script matches every typeface.
                if ((own.scripts & spec.scripts) == spec.scripts)
                    score += 32;
                if (own.name.Compare(spec.name, StringMatchFlags::FoldCase) == 0)
                    score += 16;
                if (!(differ & FontStyleItalic))
                    score += 8;
                if (!(differ & FontStyleBold))
                    score += 4;
                if (!(differ & FontStyleSerif))
                    score += 2;
                if (!(differ & FontStyleFourth))
                    score += 1;
            }
            if (score > bestScore) {
                best = typeface;
                bestScore = score;
                if (score == KPerfect)
                    return best;
            }
        }
    }
    return best;
}

// The final sum folds high bits into low ones before the remainder is taken. Typeface 0 with
// U+0041 gives h = 0x410041 and the sum 0x410861; typeface 1 gives 0x410841 and 0x411062.
// Different keys may still share a bucket, so CachedGlyph compares the full key.
size_t CTypefaceStore::GlyphBucket(uint32_t codePoint, uint32_t typefaceIndex) noexcept {
    const uint32_t h =
        (((typefaceIndex | (codePoint >> 16)) & 0xFFFF) << 11) ^ (codePoint & 0xFFFF) ^ (codePoint << 16);
    return (h + (h >> 11)) % KGlyphBuckets;
}

std::shared_ptr<CGlyph> CTypefaceStore::CachedGlyph(const GlyphKey& key) {
    if (!key.typeface)
        return nullptr;
    auto& bucket = m_glyphCache[GlyphBucket(key.codePoint, key.typeface->Index())];
    for (const auto& entry : bucket) {
        if (entry && entry->CodePoint() == key.codePoint && entry->Typeface() == key.typeface)
            return entry;
    }
    std::shared_ptr<CGlyph> glyph = key.typeface->CreateGlyph(key.codePoint);
    if (!glyph && SpaceGlyph::Covers(key.codePoint))
        glyph = std::make_shared<SpaceGlyph>(key.codePoint);
    if (!glyph)
        return nullptr;
    glyph->SetKey(key.codePoint, key.typeface);
    // The newest glyph takes slot 0 and pushes the previous one to slot 1, whose old glyph leaves
    // the cache but lives on while others hold it. A hit does not reorder the slots.
    bucket[1] = std::move(bucket[0]);
    bucket[0] = glyph;
    return glyph;
}

uint32_t CTypefaceStore::DrawGlyph(CGlyph& glyph, GraphicsContext* context, double size,
                                   const AffineTransform& transform, double x, double y, Rect& rect,
                                   std::shared_ptr<CGlyphImage>& image) {
    image.reset();
    if (!glyph.HasOutline())
        return glyph.Draw(context, size, transform, x, y, &rect);
    const GlyphPen pen = SplitGlyphPen(x, y);
    const GlyphPose pose{size, transform, pen.phaseX, pen.phaseY};
    // Measuring needs only the extent, so no image is asked for and image stays null.
    if (!context) {
        rect = PlaceGlyphExtent(m_images.Extent(glyph, pose), pen);
        return Result::Success;
    }
    image = m_images.Image(glyph, pose);
    rect = PlaceGlyphExtent(image->Extent(), pen);
    if (!image->Coverage())
        return Result::Success;
    return context->DrawGlyphImage(*image, Point(rect.minX, rect.minY));
}

void CTypefaceStore::AddToOutlineCache(std::shared_ptr<CGlyph> glyph, std::shared_ptr<CGlyphImage> image,
                                       const Rect& rect, Color color) noexcept {
    DrawnGlyph& record = m_ring[m_ringPosition];
    // The coverage is read before image is moved from on the next line. A glyph without coverage,
    // such as a space, still takes a slot, with both image fields null.
    record.image = image ? image->Coverage() : nullptr;
    record.source = image && image->Coverage() ? std::move(image) : nullptr;
    record.glyph = std::move(glyph);
    record.left = rect.minX;
    record.top = rect.minY;
    record.color = color;
    m_ringPosition = (m_ringPosition + 1) % KRingSize;
}

} // namespace ZandrivelCore
