#pragma once

#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/text/FontSpec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class Bitmap;
class CGlyph;
class GraphicsContext;
class InputStream;

// The script bit of a code point, or ScriptNone for code points of no listed script.
uint32_t ScriptOfCodePoint(uint32_t codePoint) noexcept;
// The mask of code points that belong to none of the listed scripts.
constexpr uint32_t ScriptNone = 0x80000000;
// Number of scripts with a test character (bits 0 to 28).
constexpr size_t KScriptCount = 29;
// The character whose glyph tells that a typeface covers script bit i.
uint32_t ScriptTestCharacter(size_t bit) noexcept;

// Vertical metrics in pixels at a typeface's current size; y grows downward, so
// negative values lie above the baseline.
struct TypefaceMetrics {
    int32_t emSize = 0;
    int32_t capitalTop = 0;   // minus the cap height
    int32_t lowerDescent = 0; // depth of "p" below the baseline
    int32_t xTop = 0;         // minus the x height
    int32_t ascender = 0;
    int32_t descender = 0;

    friend constexpr bool operator==(const TypefaceMetrics&, const TypefaceMetrics&) noexcept = default;
};

// The bytes of one font file: in memory (data and size, kept alive by owner when
// the owner is set) or, for large files, a stream to read them from.
struct TypefaceData {
    const uint8_t* data = nullptr;
    std::shared_ptr<const uint8_t[]> owner;
    uint32_t size = 0;
    std::shared_ptr<InputStream> stream;
};

// Largest font stream brought into memory by ReadTypefaceData.
constexpr int64_t KTypefaceInMemoryLimit = 65536;

// Brings a stream-only font of at most KTypefaceInMemoryLimit bytes into memory
// and drops the stream; larger streams stay. Throws Result::IoError for a stream that
// reports a negative size or delivers fewer bytes than it reports.
void ReadTypefaceData(TypefaceData& data);

// One face (or one named variation instance) of a font: its style, scripts and
// metrics at the current size; it makes the glyphs. Serves one thread at a time.
class CTypeface {
public:
    // The tag TypeTag gives for the FreeType typeface.
    static constexpr int KFreeTypeTag = 4336;

    virtual ~CTypeface() = default;
    CTypeface(const CTypeface&) = delete;
    CTypeface& operator=(const CTypeface&) = delete;

    // A new glyph for the code point, or null when the typeface has none.
    virtual std::unique_ptr<CGlyph> CreateGlyph(uint32_t codePoint) = 0;
    // True when the typeface maps the code point to a glyph.
    virtual bool HasGlyph(uint32_t codePoint) = 0;
    // Makes the size of the font description the rendering size and recomputes the metrics.
    virtual void ApplySize() = 0;
    // An integer naming the implementation.
    virtual int TypeTag() const = 0;
    // Drops the typeface's own glyph cache.
    virtual void ClearGlyphCache() = 0;
    // The implementation's face handle; null here.
    virtual void* NativeFace() const { return nullptr; }

    // Applies the size and transform unless both are the current ones.
    void SetSizeAndTransform(double size, const AffineTransform& transform);
    // Sets the script mask from the test characters the typeface has.
    void FindScripts();
    // Gives the typeface its index among the engine's typefaces.
    void SetIndex(uint32_t index) noexcept { m_spec.color = index; }

    const TypefaceMetrics& Metrics() const noexcept { return m_metrics; }
    const FontSpec& Spec() const noexcept { return m_spec; }
    uint32_t Index() const noexcept { return m_spec.color; }

protected:
    CTypeface() = default;

    TypefaceMetrics m_metrics;
    FontSpec m_spec;
};

// The pen position of a glyph split into the whole pixel its image is placed
// from and the phase within that pixel, in 1/64 pixel (0 to 63 on each axis).
struct GlyphPen {
    int64_t originX = 0;
    int64_t originY = 0;
    int32_t phaseX = 0;
    int32_t phaseY = 0;
};

// Splits a pen position in pixels at floor(64 v); throws Result::InvalidArgument
// for a position far beyond any bitmap, which would overflow.
GlyphPen SplitGlyphPen(double x, double y);
// The rectangle in pixels of an extent (relative to the pen's whole pixel) placed at the pen.
Rect PlaceGlyphExtent(const Rect& extent, const GlyphPen& pen) noexcept;

// What a glyph's image depends on besides its place: the size in pixels, the
// glyph transform and the pen's phase.
struct GlyphPose {
    double size = 12;
    AffineTransform transform;
    int32_t phaseX = 0;
    int32_t phaseY = 0;

    friend bool operator==(const GlyphPose&, const GlyphPose&) noexcept = default;
};

// One glyph: its extent in ems and its drawing. Sizes are in pixels.
class CGlyph {
public:
    virtual ~CGlyph() = default;
    CGlyph(const CGlyph&) = delete;
    CGlyph& operator=(const CGlyph&) = delete;

    // Draws the glyph with its origin at the pen position (pixels) at the size and
    // glyph transform (a null context only measures); out, when given, receives
    // the drawn rectangle in pixels. Returns Result::Success or the drawing's code.
    // It rasterises anew whenever the pose differs from the last one; the
    // engine's image cache draws through Extent and Rasterize instead.
    virtual uint32_t Draw(GraphicsContext* context, double size, const AffineTransform& transform, double x, double y,
                          Rect* out);
    // False for a stand-in that has no outline and draws nothing.
    virtual bool HasOutline() const noexcept { return true; }
    // The rectangle (pixels, relative to the pen's whole pixel) the coverage
    // takes at the pose, found from the outline without rasterising it.
    virtual Rect Extent(const GlyphPose& pose) = 0;
    // The coverage bitmap at the pose (null when it covers no pixel); extent
    // receives its rectangle as Extent gives it.
    virtual std::shared_ptr<Bitmap> Rasterize(const GlyphPose& pose, Rect& extent) = 0;

    float Advance() const noexcept { return m_advance; }
    float Ascent() const noexcept { return m_ascent; }
    float Descent() const noexcept { return m_descent; }
    uint32_t CodePoint() const noexcept { return m_codePoint; }
    const std::shared_ptr<CTypeface>& Typeface() const noexcept { return m_typeface; }
    // The coverage bitmap Draw rendered last, or null.
    const std::shared_ptr<Bitmap>& CachedBitmap() const noexcept { return m_bitmap; }
    // Records what the glyph cache keys it by.
    void SetKey(uint32_t codePoint, std::shared_ptr<CTypeface> typeface) noexcept {
        m_codePoint = codePoint;
        m_typeface = std::move(typeface);
    }

protected:
    CGlyph(float advance, float ascent, float descent) noexcept
        : m_advance(advance), m_ascent(ascent), m_descent(descent) {}

    std::shared_ptr<Bitmap> m_bitmap;
    float m_advance = 0;
    float m_ascent = 0;
    float m_descent = 0;
    uint32_t m_codePoint = 0;
    std::shared_ptr<CTypeface> m_typeface;

private:
    bool m_rendered = false;
    GlyphPose m_pose;
    Rect m_extent;
};

// The stand-in for a Unicode space (U+2000 to U+200B) that a typeface lacks:
// no bitmap, only the advance the space is defined to have.
class SpaceGlyph final : public CGlyph {
public:
    // True for the code points it stands in for.
    static constexpr bool Covers(uint32_t codePoint) noexcept { return codePoint >= 0x2000 && codePoint <= 0x200B; }
    // The advance in ems of one of those spaces.
    static float AdvanceOf(uint32_t codePoint) noexcept;

    explicit SpaceGlyph(uint32_t codePoint) noexcept : CGlyph(AdvanceOf(codePoint), 0, 0) {}
    // Draws nothing; out becomes all zeros.
    uint32_t Draw(GraphicsContext* context, double size, const AffineTransform& transform, double x, double y,
                  Rect* out) override;
    bool HasOutline() const noexcept override { return false; }
    // All zeros.
    Rect Extent(const GlyphPose& pose) override;
    // Null, with an extent of all zeros.
    std::shared_ptr<Bitmap> Rasterize(const GlyphPose& pose, Rect& extent) override;
};

// The key of the engine's glyph cache.
struct GlyphKey {
    uint32_t codePoint = 0;
    std::shared_ptr<CTypeface> typeface;
};

// The typefaces made from one font file, in the order they were made.
class CTypefaceResource {
public:
    explicit CTypefaceResource(TypefaceData data) : m_data(std::move(data)) {}
    virtual ~CTypefaceResource() = default;
    CTypefaceResource(const CTypefaceResource&) = delete;
    CTypefaceResource& operator=(const CTypefaceResource&) = delete;

    const TypefaceData& Data() const noexcept { return m_data; }
    const std::vector<std::shared_ptr<CTypeface>>& Typefaces() const noexcept { return m_typefaces; }
    // Numbers the typefaces in order from the counter, advancing it.
    void AssignTypefaceIndices(uint32_t& counter) noexcept;

protected:
    TypefaceData m_data;
    std::vector<std::shared_ptr<CTypeface>> m_typefaces;
};

// Turns the bytes of a font file into a typeface resource.
class CTypefaceAccessor {
public:
    virtual ~CTypefaceAccessor() = default;
    CTypefaceAccessor(const CTypefaceAccessor&) = delete;
    CTypefaceAccessor& operator=(const CTypefaceAccessor&) = delete;

    // The resource of the data; throws Result::UnknownDataFormat when it cannot read their format.
    virtual std::unique_ptr<CTypefaceResource> LoadTypeface(const TypefaceData& data) = 0;

protected:
    CTypefaceAccessor() = default;
};

} // namespace ZandrivelCore
