/*
 * Exercises font loading, glyph rendering and the typeface store against real font files and
 * FreeType's own results. A test usually builds a store with a FreeType accessor, loads a font
 * from memory or from a stream, and asks the resulting typeface or the store for glyphs, metrics
 * or matches. Streams that lie about their length or fail on a shared switch show how read errors
 * travel up to the caller as Result codes. Reference values come from tables or from calling
 * FreeType directly. The later tests cover the store's own state: the glyph buckets, the ring of
 * drawn glyphs, and copies used on separate threads.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include <ft2build.h>

#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/text/FreeTypeAccessor.h"
#include "graphics/text/TypefaceStore.h"
#include "support/TextTestSupport.h"

using namespace ZandrivelCore;
using namespace ZandrivelCore::TextTest;

namespace {

// A stream that claims more bytes than it has, as a file cut short while open.
class ShortStream final : public InputStream {
public:
    // The two sizes are independent: Length() reports the claimed one while ReadChunk() stops at
    // the real one. With 100 claimed and 40 real, a reader that trusts Length() runs dry after 40
    // bytes.
    ShortStream(int64_t claimed, size_t real) : m_bytes(real, 7), m_claimed(claimed) {}
    const uint8_t* ReadChunk(size_t& length) override {
        // Comparing before subtracting keeps the unsigned difference from wrapping when SeekTo()
        // has moved past the end; the length is then 0 and the null chunk tells the reader there
        // is nothing left.
        length = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
        const uint8_t* chunk = m_bytes.data() + m_position;
        m_position += length;
        return length ? chunk : nullptr;
    }
    bool EndOfData() override { return m_position >= m_bytes.size(); }
    void SeekTo(int64_t position) override { m_position = size_t(position); }
    int64_t StreamPosition() override { return int64_t(m_position); }
    // The copy starts at position 0, wherever this stream stands.
    std::unique_ptr<InputStream> Copy() override { return std::make_unique<ShortStream>(m_claimed, m_bytes.size()); }
    int64_t Length() override { return m_claimed; }

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_claimed;
    size_t m_position = 0;
};

// A font file whose disk fails on demand: every copy shares the switch, as
// the faces read through copies of the stream. Small chunks make FreeType's
// reads reach the source instead of a chunk already held.
class FailingFontStream final : public InputStream {
public:
    FailingFontStream(const std::vector<uint8_t>& bytes, std::shared_ptr<bool> failing)
        : m_bytes(bytes), m_failing(std::move(failing)) {}
    // The switch is tested before anything else, so a failed read leaves m_position where it was
    // and the same read can be repeated once the switch is off.
    const uint8_t* ReadChunk(size_t& length) override {
        if (*m_failing)
            throw Result(Result::IoError);
        length = std::min<size_t>(64, m_bytes.size() - m_position);
        const uint8_t* chunk = m_bytes.data() + m_position;
        m_position += length;
        return chunk;
    }
    bool EndOfData() override { return m_position >= m_bytes.size(); }
    void SeekTo(int64_t position) override {
        if (*m_failing)
            throw Result(Result::IoError);
        m_position = size_t(position);
    }
    int64_t StreamPosition() override { return int64_t(m_position); }
    // Only the switch and the bytes are shared. Each copy has its own position, starting at 0, so
    // two readers do not move each other.
    std::unique_ptr<InputStream> Copy() override { return std::make_unique<FailingFontStream>(m_bytes, m_failing); }
    int64_t Length() override { return int64_t(m_bytes.size()); }

private:
    // A reference, not a copy: the vector given to the constructor must outlive this stream and
    // every copy made from it, including those held by open faces.
    const std::vector<uint8_t>& m_bytes;
    std::shared_ptr<bool> m_failing;
    size_t m_position = 0;
};

// The file's bytes behind a memory stream, as a large font file is kept.
struct StreamFont {
    // Declared before data so that it is filled before the stream is built over it and destroyed
    // after data. The object must stay alive as long as a store may still read the font.
    std::vector<uint8_t> bytes;
    TypefaceData data;
    explicit StreamFont(const char* name) : bytes(ReadFileBytes(name)) {
        data.stream = std::make_shared<MemoryInputStream>(bytes.data(), bytes.size());
    }
};

// Turns the outcome of a load into a plain code, so that a test can compare failures with
// EXPECT_EQ instead of catching them.
uint32_t LoadCode(CTypefaceStore& store, const TypefaceData& data) {
    return ResultOf([&] { store.LoadTypeface(data); });
}

// Takes the resource at the back of the list, so it relies on a load appending there, and returns
// that resource's first typeface. A failed load throws out of here before back() is reached.
std::shared_ptr<CTypeface> OnlyTypeface(CTypefaceStore& store, const TypefaceData& data) {
    store.LoadTypeface(data);
    return store.Resources().back()->Typefaces().front();
}

// A store reading fonts through FreeType.
struct FreeTypeStore : CTypefaceStore {
    // Registering the accessor in the constructor means no test can forget it. A bare
    // CTypefaceStore has none and refuses even a good font, which HostileFilesGiveResults checks.
    FreeTypeStore() { AddAccessor(std::make_unique<CFreeTypeAccessor>()); }
};

} // namespace

TEST(ScriptOfCodePoint, RangeEdges) {
    // Many entries sit on either side of a border: 0x036F still gives bit 0 while 0x0370 gives bit
    // 1, 0xFB06 gives bit 0 and 0xFB07 bit 3, 0xFEFC gives bit 5 and 0xFEFD no script. The
    // expected value is one bit or ScriptNone, and the last entries go beyond 16 bits.
    const struct {
        uint32_t codePoint;
        uint32_t script;
    } cases[] = {
        {0x0000, 1u << 0},      {0x036F, 1u << 0},    {0x0370, 1u << 1},    {0x0500, ScriptNone}, {0x05D0, 1u << 4},
        {0x0644, 1u << 5},      {0x0700, ScriptNone}, {0x1E00, 1u << 0},    {0x2000, ScriptNone}, {0x2E80, 1u << 28},
        {0x3041, 1u << 25},     {0x31A0, 1u << 27},   {0xAC00, 1u << 21},   {0xFB06, 1u << 0},    {0xFB07, 1u << 3},
        {0xFEFC, 1u << 5},      {0xFEFD, ScriptNone}, {0xFFEF, ScriptNone}, {0x20000, 1u << 28},  {0x30000, ScriptNone},
        {0x10FFFF, ScriptNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePoint);
        EXPECT_EQ(ScriptOfCodePoint(c.codePoint), c.script);
    }
}

TEST(ReadTypefaceData, SmallStreamsComeIntoMemoryLargeOnesStay) {
    // The limit is inclusive: 65536 bytes are read into memory and the stream is dropped, while
    // one byte more leaves data null and the stream in place.
    for (size_t size : {size_t(65536), size_t(65537)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size, 0x5A);
        TypefaceData data;
        data.stream = std::make_shared<MemoryInputStream>(bytes.data(), bytes.size());
        ReadTypefaceData(data);
        const bool inMemory = size <= 65536;
        EXPECT_EQ(data.data != nullptr, inMemory);
        EXPECT_EQ(data.stream == nullptr, inMemory);
        // Only the small case has a buffer to look at; for 65537 bytes data.data is expected to be
        // null and memcmp must not run.
        if (inMemory) {
            EXPECT_EQ(data.size, size);
            EXPECT_EQ(std::memcmp(data.data, bytes.data(), size), 0);
        }
    }
}

TEST(ReadTypefaceData, ShortOrNegativeStreamsFail) {
    // Two ways for a length to be unusable: 100 promises more than the 40 bytes that can be read,
    // and -1 is no length at all. Both must end in IoError, not in a partly filled buffer taken
    // for a font.
    for (int64_t claimed : {int64_t(100), int64_t(-1)}) {
        TypefaceData data;
        data.stream = std::make_shared<ShortStream>(claimed, 40);
        EXPECT_EQ(ResultOf([&] { ReadTypefaceData(data); }), Result::IoError);
    }
}

TEST(FreeTypeAccessor, NamesStylesAndScripts) {
    // The two masks use the bits of ScriptOfCodePoint, so 1u << 4 is the script of 0x05D0 and 1u
    // << 5 that of 0x0644. The mask 0x3F asks for bits 0 to 5, which DejaVu Sans has, while DejaVu
    // Serif must lack bits 4 and 5.
    const struct {
        const char* file;
        const char* name;
        uint32_t style;
        uint32_t scriptsPresent;
        uint32_t scriptsAbsent;
    } cases[] = {
        {KDejaVuSans, "DejaVu Sans Book", 0, 0x3F, 1u << 28},
        {KDejaVuSansBold, "DejaVu Sans Bold", FontStyleBold, 0x7, 1u << 28},
        {KDejaVuSerif, "DejaVu Serif Book", FontStyleSerif, 0x7, (1u << 4) | (1u << 5)},
        {KNotoSansHebrew, "Noto Sans Hebrew Regular", 0, 1u << 4, 1u << 5},
        {KNotoSansArabic, "Noto Sans Arabic Regular", 0, 1u << 5, 1u << 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FreeTypeStore store;
        const auto typeface = OnlyTypeface(store, InMemory(c.file));
        EXPECT_EQ(typeface->Spec().name.ToUtf8(), c.name);
        EXPECT_EQ(typeface->Spec().style, c.style);
        // Masking first demands each listed script but lets the font report others too, so a row
        // need not name a font's full coverage.
        EXPECT_EQ(typeface->Spec().scripts & c.scriptsPresent, c.scriptsPresent);
        EXPECT_EQ(typeface->Spec().scripts & c.scriptsAbsent, 0u);
        EXPECT_EQ(typeface->TypeTag(), 4336);
    }
}

TEST(FreeTypeAccessor, NamedInstancesOnceEach) {
    // Outside truth: FreeType's own count of named instances and their coordinates.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, KInterVariable, 0, &face), 0);
    FT_MM_Var* variations;
    ASSERT_EQ(FT_Get_MM_Var(face, &variations), 0);
    // Copied out because the variation data is released below, before the store is tested.
    const FT_UInt named = variations->num_namedstyles;
    // FreeType numbers named instances from 1, so 0 can stand for not found, and the loop below
    // stops at the first match.
    FT_UInt defaultInstance = 0;
    for (FT_UInt i = 0; i < named && !defaultInstance; i++) {
        // An instance is the default one when its coordinate on each axis equals that axis's
        // default. Both sides are fixed-point integers, so the comparison is exact.
        if (std::equal(variations->namedstyle[i].coords, variations->namedstyle[i].coords + variations->num_axis,
                       variations->axis, [](FT_Fixed v, const FT_Var_Axis& a) { return v == a.def; }))
            defaultInstance = i + 1;
    }
    // The order matters: the variation data is freed with the library's memory functions and the
    // face belongs to the library, so the library goes last.
    FT_Done_MM_Var(library, variations);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // These two conditions make the test meaningful: without a default among the named instances
    // there would be no duplicate to leave out.
    ASSERT_GT(named, 2u);
    ASSERT_NE(defaultInstance, 0u);

    StreamFont font(KInterVariable);
    FreeTypeStore store;
    store.LoadTypeface(font.data);
    const auto& typefaces = store.Resources().front()->Typefaces();
    ASSERT_EQ(typefaces.size(), size_t(named));
    std::vector<long> instances;
    // FreeType keeps the named instance number in the bits of face_index above the low 16, and the
    // face number below them. The shift therefore gives 0 for the plain face and n for named
    // instance n.
    for (const auto& typeface : typefaces)
        instances.push_back(static_cast<FT_Face>(typeface->NativeFace())->face_index >> 16);
    // Index 0 is the face at its default coordinates, so the named instance with the same
    // coordinates would appear twice and is skipped. With 9 instances and the default as number 4,
    // the list is 0, 1, 2, 3, 5, 6, 7, 8, 9: nine entries, the same as the number of named
    // instances.
    std::vector<long> expected;
    for (long j = 0; j <= long(named); j++) {
        if (j != long(defaultInstance))
            expected.push_back(j);
    }
    EXPECT_EQ(instances, expected);
    for (size_t i = 0; i < typefaces.size(); i++)
        EXPECT_EQ(typefaces[i]->Index(), i);
    const auto bold = std::find_if(typefaces.begin(), typefaces.end(),
                                   [](const auto& t) { return t->Spec().name.ToUtf8() == "Inter Bold"; });
    ASSERT_NE(bold, typefaces.end());
    EXPECT_EQ((*bold)->Spec().style & FontStyleBold, uint32_t(FontStyleBold));
}

TEST(FreeTypeAccessor, HostileFilesGiveResults) {
    const std::vector<uint8_t> dejaVu = ReadFileBytes(KDejaVuSans);
    // Result::General in the code column does not mean that exact code: for those rows the loop
    // accepts any failure, and only the text row is held to UnknownDataFormat.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t code;
    } cases[] = {
        {"text", std::vector<uint8_t>(200, 'x'), Result::UnknownDataFormat},
        {"empty", {}, Result::General},
        {"truncated", std::vector<uint8_t>(dejaVu.begin(), dejaVu.begin() + 2000), Result::General},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreeTypeStore store;
        TypefaceData data;
        data.data = c.bytes.data();
        data.size = uint32_t(c.bytes.size());
        const uint32_t code = LoadCode(store, data);
        EXPECT_NE(code, Result::Success);
        if (c.code != Result::General) {
            EXPECT_EQ(code, c.code);
        }
        // A refused font must leave no half-made resource behind, since later searches walk the
        // store's list.
        EXPECT_TRUE(store.Resources().empty());
    }
    // With no accessor registered, nothing can recognise the format, so a perfectly good font
    // gives the same code as plain text.
    CTypefaceStore none;
    EXPECT_EQ(LoadCode(none, InMemory(KDejaVuSans)), Result::UnknownDataFormat);
}

TEST(FreeTypeAccessor, StreamFailuresComeOutAsThemselves) {
    // FreeType only hears of a short read; the stream's own Result must still
    // reach the caller, not FreeType's guess at a broken or unknown font.
    const std::vector<uint8_t> bytes = ReadFileBytes(KDejaVuSans);
    // One flag shared by the stream and its copies, so that flipping it here also reaches a face
    // that is already open.
    auto failing = std::make_shared<bool>(false);
    TypefaceData data;
    data.stream = std::make_shared<FailingFontStream>(bytes, failing);

    *failing = true;
    FreeTypeStore refused;
    EXPECT_EQ(LoadCode(refused, data), Result::IoError) << "failing while the face opens";
    EXPECT_TRUE(refused.Resources().empty());

    *failing = false;
    // A new store loads the same TypefaceData, so the stream that failed a moment ago must be
    // usable again.
    FreeTypeStore store;
    const auto typeface = OnlyTypeface(store, data);
    *failing = true;
    EXPECT_EQ(ResultOf([&] { typeface->CreateGlyph('A'); }), Result::IoError) << "failing while a glyph loads";
    *failing = false;
    // The typeface is the one whose glyph load just failed. Asking again for the same character
    // must succeed, so neither the face nor the stream may hold on to the earlier error.
    std::unique_ptr<CGlyph> glyph;
    EXPECT_EQ(ResultOf([&] { glyph = typeface->CreateGlyph('A'); }), Result::Success) << "the disk is back";
    EXPECT_NE(glyph, nullptr);
}

TEST(FreeTypeFace, SizeRoundsToHalfPixels) {
    FreeTypeStore store;
    const auto typeface = OnlyTypeface(store, InMemory(KDejaVuSans));
    // 12.3 px renders at 12.5 (FreeType's 13 pixels per em), 12.2 at 12.
    const struct {
        double size;
        int32_t em;
    } cases[] = {{12.3, 13}, {12.2, 12}, {16, 16}, {40, 40}};
    // One typeface is resized on each pass, so the metrics must follow the latest size and not the
    // first one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        typeface->SetSizeAndTransform(c.size, AffineTransform());
        const TypefaceMetrics& m = typeface->Metrics();
        EXPECT_EQ(m.emSize, c.em);
        // The signs follow from y growing downwards from the baseline: tops and the ascender are
        // negative, descents are positive. The top of x lies below that of a capital, hence the
        // larger value.
        EXPECT_LT(m.capitalTop, 0);
        EXPECT_LT(m.xTop, 0);
        EXPECT_GT(m.xTop, m.capitalTop);
        EXPECT_GT(m.lowerDescent, 0);
        EXPECT_LT(m.ascender, 0);
        EXPECT_GT(m.descender, 0);
    }
    // A size this large cannot be held in FreeType's 26.6 fixed point, so it has to come out as a
    // failed Result before any conversion is relied on.
    EXPECT_NE(ResultOf([&] { typeface->SetSizeAndTransform(1e300, AffineTransform()); }), Result::Success);
}

namespace {

// The pixels are one byte each, row after row with no padding, so pixel (col, row) is at row *
// width + col. The top value counts upwards from the baseline, as in FreeType.
struct ReferenceGlyph {
    std::vector<uint8_t> pixels;
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
};

// FreeType's own rendering of a character at a size and 1/64-pixel phase.
ReferenceGlyph RenderWithFreeType(const char* file, uint32_t codePoint, double size, int phaseX, int phaseY) {
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Face(library, file, 0, &face);
    // Converts to 1/64 pixels, then rounds to a multiple of 32, which is half a pixel. For 12.3:
    // 787, plus 16 is 803, masked to 800, which is 12.5 pixels; for 12.2: 781, then 797, masked to
    // 768, which is 12.
    const FT_F26Dot6 s = (FT_F26Dot6(size * 64 + 0.5) + 16) & ~31;
    FT_Set_Char_Size(face, s, s, 0, 0);
    // The phase is given with y pointing down and FreeType's y points up, hence the minus sign.
    // Both parts are in 1/64 pixel, the unit of the translation.
    FT_Vector delta{phaseX, -phaseY};
    FT_Set_Transform(face, nullptr, &delta);
    // Hinting and embedded bitmaps are turned off so that the pixels depend only on the scaled and
    // shifted outline.
    FT_Load_Char(face, codePoint, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
    ReferenceGlyph glyph;
    // This refers to memory in the face's glyph slot, so the sizes and pixels must be copied out
    // before the face is closed.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph.width = int(bitmap.width);
    glyph.rows = int(bitmap.rows);
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    // Rows in the buffer are pitch bytes apart, which can be more than the width, so each is
    // copied separately to drop the padding.
    for (int row = 0; row < glyph.rows; row++)
        glyph.pixels.insert(glyph.pixels.end(), bitmap.buffer + row * bitmap.pitch,
                            bitmap.buffer + row * bitmap.pitch + glyph.width);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return glyph;
}

} // namespace

TEST(FreeTypeOutlineGlyph, BitmapEqualsFreeTypeRendering) {
    const struct {
        uint32_t codePoint;
        double size;
        double x;
        double y;
    } cases[] = {
        {'g', 16, 10, 20},
        {'A', 12, 3.5, 7.25},
        {0x05D0, 20, -4.75, 30},
        {'@', 31, 100.015625, 0},
    };
    FreeTypeStore store;
    const auto typeface = OnlyTypeface(store, InMemory(KDejaVuSans));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePoint);
        std::unique_ptr<CGlyph> glyph = typeface->CreateGlyph(c.codePoint);
        ASSERT_TRUE(glyph);
        Rect rect;
        // Without a target bitmap, Draw() still has to report the rectangle and leave a cached
        // bitmap for the comparison.
        ASSERT_EQ(glyph->Draw(nullptr, c.size, AffineTransform(), c.x, c.y, &rect), Result::Success);
        // Splits the position into whole pixels and a phase of 0 to 63. For -4.75 this gives -304,
        // so the whole part is -5 and the phase 16, since -5 + 16/64 is -4.75. Using floor keeps
        // the phase counted rightwards from the whole pixel for negative positions too.
        const int64_t px = int64_t(std::floor(c.x * 64));
        const int64_t py = int64_t(std::floor(c.y * 64));
        const ReferenceGlyph reference =
            RenderWithFreeType(KDejaVuSans, c.codePoint, c.size, int(px & 63), int(py & 63));
        // The bearings are added to the whole pixel, top being subtracted because it counts
        // upwards. The right and bottom edges are exclusive, so the rectangle is exactly as large
        // as the bitmap.
        EXPECT_EQ(rect, Rect(int32_t((px >> 6) + reference.left), int32_t((py >> 6) - reference.top),
                             int32_t((px >> 6) + reference.left + reference.width),
                             int32_t((py >> 6) - reference.top + reference.rows)));
        const auto& bitmap = glyph->CachedBitmap();
        ASSERT_TRUE(bitmap);
        // These must stop the test on a mismatch, because the loop below indexes both bitmaps by
        // the reference's size.
        ASSERT_EQ(bitmap->Width(), reference.width);
        ASSERT_EQ(bitmap->Height(), reference.rows);
        // Keeps the largest difference, so a wrong glyph gives one failure with a telling number
        // instead of one for each pixel.
        int worst = 0;
        for (int row = 0; row < reference.rows; row++) {
            for (int col = 0; col < reference.width; col++)
                worst = std::max(worst, std::abs(int(bitmap->Row(row)[col]) -
                                                 reference.pixels[size_t(row * reference.width + col)]));
        }
        EXPECT_EQ(worst, 0);
    }
}

TEST(FreeTypeOutlineGlyph, BitmapIsReusedForTheSamePhase) {
    FreeTypeStore store;
    const auto typeface = OnlyTypeface(store, InMemory(KDejaVuSans));
    std::unique_ptr<CGlyph> glyph = typeface->CreateGlyph('e');
    Rect first;
    Rect second;
    glyph->Draw(nullptr, 14, AffineTransform(), 10.5, 5, &first);
    // Held, not only its address: a bitmap made anew could otherwise take the
    // freed one's place, which only ASan's quarantine prevents.
    const std::shared_ptr<Bitmap> cached = glyph->CachedBitmap();
    // 10.5 and 11.5 both have a phase of 32/64, so one bitmap serves both and only the rectangle
    // moves by a pixel. The draw at 10.25 has phase 16 and needs a new bitmap.
    glyph->Draw(nullptr, 14, AffineTransform(), 11.5, 5, &second);
    EXPECT_EQ(glyph->CachedBitmap(), cached);
    EXPECT_EQ(second.minX, first.minX + 1);
    glyph->Draw(nullptr, 14, AffineTransform(), 10.25, 5, nullptr);
    EXPECT_NE(glyph->CachedBitmap(), cached);
    // A space has an advance but no bitmap.
    std::unique_ptr<CGlyph> space = typeface->CreateGlyph(' ');
    space->Draw(nullptr, 14, AffineTransform(), 0, 0, nullptr);
    EXPECT_FALSE(space->CachedBitmap());
    EXPECT_GT(space->Advance(), 0.2f);
}

TEST(TypefaceStore, FindTypefaceScoresAndFallsBack) {
    FreeTypeStore store;
    // An empty store answers null; once a font is loaded, the fallback cases below expect some
    // typeface in any event.
    EXPECT_EQ(store.FindTypeface(FontSpec(), 0), nullptr);
    // The load order is part of the expectations: the serif font is first yet loses the plain
    // search, and of the two fonts without serif or bold the Hebrew one wins because it was loaded
    // before the Arabic one.
    store.LoadTypeface(InMemory(KDejaVuSerif));
    store.LoadTypeface(InMemory(KNotoSansHebrew));
    store.LoadTypeface(InMemory(KNotoSansArabic));
    store.LoadTypeface(InMemory(KDejaVuSansBold));
    auto named = [](const char* name, uint32_t style = 0, uint32_t scripts = 0) {
        FontSpec spec;
        spec.name = String(name);
        spec.style = style;
        spec.scripts = scripts;
        return spec;
    };
    // The rows also rank the criteria. A font that has the wanted code point or script beats an
    // exact name match, as with 0x05D0, but when no font has it, as with 0x4E01, the name decides
    // again.
    const struct {
        const char* what;
        FontSpec spec;
        uint32_t codePoint;
        const char* expected;
    } cases[] = {
        {"plain spec: first without serif or bold", FontSpec(), 0, "Noto Sans Hebrew Regular"},
        {"serif style", named("", FontStyleSerif), 0, "DejaVu Serif Book"},
        {"name in another case", named("noto sans arabic regular"), 0, "Noto Sans Arabic Regular"},
        {"bold style", named("", FontStyleBold), 0, "DejaVu Sans Bold"},
        {"Hebrew code point", named("DejaVu Serif Book"), 0x05D0, "Noto Sans Hebrew Regular"},
        {"Arabic script mask", named("DejaVu Serif Book", 0, 1u << 5), 0, "Noto Sans Arabic Regular"},
        {"nobody has it", named("DejaVu Serif Book"), 0x4E01, "DejaVu Serif Book"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto typeface = store.FindTypeface(c.spec, c.codePoint);
        ASSERT_TRUE(typeface);
        EXPECT_EQ(typeface->Spec().name.ToUtf8(), c.expected);
    }
}

TEST(TypefaceStore, GlyphCacheAndSpaces) {
    FreeTypeStore store;
    const auto typeface = OnlyTypeface(store, InMemory(KNotoSansHebrew));
    EXPECT_EQ(store.CachedGlyph(GlyphKey{'a', nullptr}), nullptr);
    const auto alef = store.CachedGlyph(GlyphKey{0x05D0, typeface});
    ASSERT_TRUE(alef);
    EXPECT_EQ(alef->CodePoint(), 0x05D0u);
    EXPECT_EQ(alef->Typeface(), typeface);
    EXPECT_EQ(store.CachedGlyph(GlyphKey{0x05D0, typeface}), alef);
    EXPECT_EQ(store.CachedGlyph(GlyphKey{0x4E01, typeface}), nullptr);
    // Spaces the font lacks advance by their defined widths.
    const float widths[] = {0.5f, 1, 0.5f, 1, 1.0f / 3, 0.25f, 1.0f / 6, 0.5f, 0.2f, 0.2f, 0.125f, 0};
    for (uint32_t c = 0x2000; c <= 0x200B; c++) {
        SCOPED_TRACE(c);
        const auto glyph = store.CachedGlyph(GlyphKey{c, typeface});
        ASSERT_TRUE(glyph);
        if (!typeface->HasGlyph(c)) {
            EXPECT_FLOAT_EQ(glyph->Advance(), widths[c - 0x2000]);
            // Starts out non-empty so that the check below proves Draw() reset it, not merely left
            // it alone.
            Rect rect(1, 2, 3, 4);
            EXPECT_EQ(glyph->Draw(nullptr, 12, AffineTransform(), 5, 5, &rect), Result::Success);
            EXPECT_EQ(rect, Rect());
        }
    }
    // Makes sure that at least one space is really absent from the font; otherwise the branch
    // above might never have run.
    EXPECT_FALSE(typeface->HasGlyph(0x2003));
    // The bucket hash keeps the typeface index apart from the code point.
    EXPECT_EQ(CTypefaceStore::GlyphBucket(0x41, 0),
              size_t(((0x41u ^ (0x41u << 16)) + ((0x41u ^ (0x41u << 16)) >> 11)) % 4001));
}

TEST(TypefaceStore, CacheKeepsTwoPerBucket) {
    FreeTypeStore store;
    store.LoadTypeface(InMemory(KDejaVuSans));
    store.LoadTypeface(InMemory(KDejaVuSerif));
    const auto sans = store.Resources()[0]->Typefaces()[0];
    const auto serif = store.Resources()[1]->Typefaces()[0];
    // The same code point in typefaces 0 and 1 lands in different buckets
    // unless the hash makes them collide; three glyphs of one bucket push the
    // oldest out.
    std::map<size_t, std::vector<GlyphKey>> buckets;
    std::vector<GlyphKey> sameBucket;
    // Collects glyphs by bucket until one bucket holds three. Trying both typefaces for each code
    // point doubles the candidates, and those without a glyph are skipped because the store
    // returns null for them.
    for (uint32_t c = 0x20; c < 0xFFFF && sameBucket.size() < 3; c++) {
        for (const auto& typeface : {sans, serif}) {
            if (!typeface->HasGlyph(c))
                continue;
            auto& keys = buckets[CTypefaceStore::GlyphBucket(c, typeface->Index())];
            keys.push_back(GlyphKey{c, typeface});
            if (keys.size() == 3)
                sameBucket = keys;
        }
    }
    ASSERT_GE(sameBucket.size(), 3u);
    const auto first = store.CachedGlyph(sameBucket[0]);
    const auto second = store.CachedGlyph(sameBucket[1]);
    // This hit must not make the first glyph younger: the third one still pushes it out, so a
    // bucket drops by order of insertion and not by last use.
    EXPECT_EQ(store.CachedGlyph(sameBucket[0]), first);
    store.CachedGlyph(sameBucket[2]);
    // Checked before the first glyph is asked for again, because making that one anew would in
    // turn push this one out.
    EXPECT_EQ(store.CachedGlyph(sameBucket[1]), second);
    EXPECT_NE(store.CachedGlyph(sameBucket[0]), first);
    EXPECT_NE(store.CachedGlyph(GlyphKey{'a', serif}), store.CachedGlyph(GlyphKey{'a', sans}));
}

TEST(TypefaceStore, DrawnGlyphRingWraps) {
    CTypefaceStore store;
    // The ring has 1025 slots, so entries 0 to 1024 fill it, entry 1025 overwrites slot 0, and the
    // next position is 1. Slot 1024 still holds entry 1024.
    for (int i = 0; i < 1026; i++)
        store.AddToOutlineCache(nullptr, nullptr, Rect(i, -i, i + 1, 0), Color(uint32_t(i)));
    EXPECT_EQ(store.RingPosition(), 1u);
    EXPECT_EQ(store.DrawnGlyphs()[0].left, 1025);
    EXPECT_EQ(store.DrawnGlyphs()[0].top, -1025);
    EXPECT_EQ(store.DrawnGlyphs()[1024].color, Color(1024));
}

TEST(TypefaceStore, CopiedStoresDrawOnTheirOwnThreads) {
    // A large font kept as one stream: each copy's faces read their own stream.
    StreamFont font(KDejaVuSans);
    FreeTypeStore original;
    original.LoadTypeface(font.data);
    CTypefaceStore copy;
    copy.CopyTypefacesFrom(original);
    ASSERT_EQ(copy.Resources().size(), 1u);
    const auto a = original.Resources()[0]->Typefaces()[0];
    const auto b = copy.Resources()[0]->Typefaces()[0];
    // A FreeType face must not be used by two threads at once, so the copied store needs faces of
    // its own.
    EXPECT_NE(a->NativeFace(), b->NativeFace());
    auto drawAll = [](CTypefaceStore& store, const std::shared_ptr<CTypeface>& typeface, std::vector<Rect>& out) {
        for (int round = 0; round < 4; round++) {
            for (uint32_t c = 0x21; c < 0x250; c++) {
                typeface->ClearGlyphCache();
                std::unique_ptr<CGlyph> glyph = typeface->CreateGlyph(c);
                Rect rect;
                if (glyph)
                    glyph->Draw(nullptr, 13, AffineTransform(), 0, 0, &rect);
                // The first round records a rectangle for each code point, empty where there is no
                // glyph, so that index c - 0x21 stays right. Later rounds replace a differing
                // entry with the marker rectangle of -1s.
                if (round == 0)
                    out.push_back(rect);
                else if (out[c - 0x21] != rect)
                    out[c - 0x21] = Rect(-1, -1, -1, -1);
            }
        }
        (void)store;
    };
    std::vector<Rect> first;
    std::vector<Rect> second;
    std::thread one([&] { drawAll(original, a, first); });
    std::thread two([&] { drawAll(copy, b, second); });
    // Both threads write to locals of this test through references, so they must be joined before
    // the vectors are compared.
    one.join();
    two.join();
    EXPECT_EQ(first, second);
    // Needed beside the comparison above: if both threads went wrong at the same code point, the
    // two markers would be equal.
    EXPECT_EQ(std::count(first.begin(), first.end(), Rect(-1, -1, -1, -1)), 0);
}
