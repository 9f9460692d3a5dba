#include "graphics/text/Typeface.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/GraphicsContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ZandrivelCore {

namespace {

struct ScriptRange {
    uint32_t last;   // inclusive end; the range starts after the previous one
    uint32_t script; // the mask
};

constexpr uint32_t Bit(int i) { return uint32_t(1) << i; }

// Consecutive ranges covering every code point; the look-up finds the first
// range whose end is not below the code point.
constexpr ScriptRange KScriptRanges[] = {
    {0x036F, Bit(0)},     {0x03FF, Bit(1)},     {0x04FF, Bit(2)},      {0x052F, ScriptNone}, {0x058F, Bit(3)},
    {0x05FF, Bit(4)},     {0x06FF, Bit(5)},     {0x08FF, ScriptNone},  {0x097F, Bit(6)},     {0x09FF, Bit(7)},
    {0x0A7F, Bit(8)},     {0x0AFF, Bit(9)},     {0x0B7F, Bit(10)},     {0x0BFF, Bit(11)},    {0x0C7F, Bit(12)},
    {0x0CFF, Bit(13)},    {0x0D7F, Bit(14)},    {0x0DFF, Bit(15)},     {0x0E7F, Bit(16)},    {0x0EFF, Bit(17)},
    {0x0FFF, Bit(18)},    {0x109F, Bit(19)},    {0x10FF, Bit(20)},     {0x11FF, Bit(21)},    {0x139F, Bit(22)},
    {0x177F, ScriptNone}, {0x17FF, Bit(23)},    {0x18AF, Bit(24)},     {0x1DFF, ScriptNone}, {0x1EFF, Bit(0)},
    {0x1FFF, Bit(1)},     {0x2E7F, ScriptNone}, {0x303F, Bit(28)},     {0x309F, Bit(25)},    {0x30FF, Bit(26)},
    {0x312F, Bit(27)},    {0x318F, Bit(21)},    {0x319F, Bit(28)},     {0x31BF, Bit(27)},    {0x9FFF, Bit(28)},
    {0xABFF, ScriptNone}, {0xD7AF, Bit(21)},    {0xF8FF, ScriptNone},  {0xFAFF, Bit(28)},    {0xFB06, Bit(0)},
    {0xFB17, Bit(3)},     {0xFB4F, Bit(4)},     {0xFDFF, Bit(5)},      {0xFE2F, ScriptNone}, {0xFE4F, Bit(28)},
    {0xFE6F, ScriptNone}, {0xFEFC, Bit(5)},     {0xFEFF, ScriptNone},  {0xFF65, Bit(28)},    {0xFF9F, Bit(26)},
    {0xFFDC, Bit(21)},    {0xFFEE, Bit(28)},    {0x1FFFF, ScriptNone}, {0x2FFFF, Bit(28)},   {0xFFFFFFFF, ScriptNone},
};

// Indexed by script bit, so the order must follow the Bit numbers in the ranges above: entry 5,
// U+0643, lies in the range that ends at U+06FF and carries Bit(5).
constexpr std::array<uint32_t, KScriptCount> KTestCharacters = {
    0x0043, 0x039A, 0x041A, 0x053F, 0x05DB, 0x0643, 0x0915, 0x0995, 0x0A15, 0x0A95,
    0x0B15, 0x0B95, 0x0C15, 0x0C95, 0x0D15, 0x0D9A, 0x0E01, 0x0E81, 0x0F40, 0x1000,
    0x10D9, 0x1100, 0x12A8, 0x1780, 0x183A, 0x304B, 0x30AB, 0x310E, 0x4E01,
};

} // namespace

// The ends must stay in ascending order for the binary search, and the last one is the largest
// 32-bit value, so an entry is always found. U+0590 lies just past 0x058F and gets the range
// ending at 0x05FF, Bit(4).
uint32_t ScriptOfCodePoint(uint32_t codePoint) noexcept {
    const auto* range = std::lower_bound(std::begin(KScriptRanges), std::end(KScriptRanges), codePoint,
                                         [](const ScriptRange& r, uint32_t c) { return r.last < c; });
    return range->script;
}

uint32_t ScriptTestCharacter(size_t bit) noexcept { return bit < KTestCharacters.size() ? KTestCharacters[bit] : 0; }

void ReadTypefaceData(TypefaceData& data) {
    if (data.data || !data.stream)
        return;
    const int64_t length = data.stream->Length();
    if (length < 0)
        throw Result(Result::IoError);
    if (length > KTypefaceInMemoryLimit)
        return;
    std::shared_ptr<uint8_t[]> bytes(new uint8_t[size_t(length) + 1]);
    data.stream->Seek(0);
    if (data.stream->ReadBytes(bytes.get(), size_t(length)) != size_t(length))
        throw Result(Result::IoError);
    // The fields change only after a complete read, so a throw above leaves the stream in place
    // and data still without bytes.
    data.data = bytes.get();
    data.owner = std::move(bytes);
    data.size = uint32_t(length);
    data.stream.reset();
}

void CTypeface::SetSizeAndTransform(double size, const AffineTransform& transform) {
    if (size == m_spec.size && transform == m_spec.transform)
        return;
    // ApplySize takes the size from m_spec, so the new values must be stored before the call.
    m_spec.size = size;
    m_spec.transform = transform;
    ApplySize();
}

// A script counts as covered when its one test character has a glyph. ScriptNone has no test
// character, so this mask never contains it.
void CTypeface::FindScripts() {
    uint32_t mask = 0;
    for (size_t bit = 0; bit < KTestCharacters.size(); bit++) {
        if (HasGlyph(KTestCharacters[bit]))
            mask |= Bit(int(bit));
    }
    m_spec.scripts = mask;
}

void CTypefaceResource::AssignTypefaceIndices(uint32_t& counter) noexcept {
    // SetIndex keeps the number in the colour field of the typeface's own description, so that
    // field must not be read as a colour.
    for (auto& typeface : m_typefaces)
        typeface->SetIndex(counter++);
}

float SpaceGlyph::AdvanceOf(uint32_t codePoint) noexcept {
    // The widths the Unicode standard gives these spaces, in ems.
    static constexpr float KAdvances[] = {0.5f,     1.0f, 0.5f, 1.0f, 1.0f / 3, 0.25f,
                                          1.0f / 6, 0.5f, 0.2f, 0.2f, 0.125f,   0.0f};
    // U+2003 is entry 3 and gives 1 em; the range test keeps the index within the 12 entries.
    return Covers(codePoint) ? KAdvances[codePoint - 0x2000] : 0.0f;
}

namespace {

// floor(64 v) of a pen coordinate; positions far beyond any bitmap are refused
// rather than overflowing.
int64_t FloorSixtyFourths(double value) {
    const double scaled = std::floor(value * 64.0);
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
    if (!(std::fabs(scaled) < 1e12))
        throw Result(Result::InvalidArgument);
    return int64_t(scaled);
}

} // namespace

// Rounding down keeps the phase within 0 to 63 for negative positions as well: -0.25 becomes -16
// sixty-fourths, which splits into pixel -1 and phase 48, and -1 + 48/64 is -0.25 again.
GlyphPen SplitGlyphPen(double x, double y) {
    const int64_t penX = FloorSixtyFourths(x);
    const int64_t penY = FloorSixtyFourths(y);
    return GlyphPen{penX >> 6, penY >> 6, int32_t(penX & 63), int32_t(penY & 63)};
}

// The phase is not added here, because the extent was worked out for a pose that already includes
// it.
Rect PlaceGlyphExtent(const Rect& extent, const GlyphPen& pen) noexcept {
    return Rect(RoundHalfAway(double(pen.originX + extent.minX)), RoundHalfAway(double(pen.originY + extent.minY)),
                RoundHalfAway(double(pen.originX + extent.maxX)), RoundHalfAway(double(pen.originY + extent.maxY)));
}

uint32_t CGlyph::Draw(GraphicsContext* context, double size, const AffineTransform& transform, double x, double y,
                      Rect* out) {
    const GlyphPen pen = SplitGlyphPen(x, y);
    const GlyphPose pose{size, transform, pen.phaseX, pen.phaseY};
    // The phase is part of the pose, so pens at x = 10.25 and 11.25 share an image (phase 16),
    // while one at 10.5 needs a new one.
    if (!m_rendered || !(pose == m_pose)) {
        // Cleared first, so that if Rasterize throws, the old pose does not pass for rendered
        // while the bitmap is gone.
        m_rendered = false;
        m_bitmap.reset();
        m_bitmap = Rasterize(pose, m_extent);
        m_pose = pose;
        m_rendered = true;
    }
    const Rect placed = PlaceGlyphExtent(m_extent, pen);
    if (out)
        *out = placed;
    if (context && m_bitmap)
        return context->DrawBitmap(*m_bitmap, Point(placed.minX, placed.minY));
    return Result::Success;
}

uint32_t SpaceGlyph::Draw(GraphicsContext*, double, const AffineTransform&, double, double, Rect* out) {
    if (out)
        *out = Rect();
    return Result::Success;
}

Rect SpaceGlyph::Extent(const GlyphPose&) { return Rect(); }

std::shared_ptr<Bitmap> SpaceGlyph::Rasterize(const GlyphPose&, Rect& extent) {
    extent = Rect();
    return nullptr;
}

} // namespace ZandrivelCore
