#include "graphics/text/FreeTypeAccessor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "foundation/core/CallbackBarrier.h"
#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "foundation/io/InputStream.h"
#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"

namespace ZandrivelCore {

uint32_t FreeTypeErrorToResult(int error) noexcept {
    switch (error) {
        case 0:
            return Result::Success;
        case FT_Err_Unknown_File_Format:
            return Result::UnknownDataFormat;
        case FT_Err_Out_Of_Memory:
            return Result::NoMemory;
        default:
            return Result::General;
    }
}

namespace {

void ThrowOnError(FT_Error error) {
    if (error)
        throw Result(FreeTypeErrorToResult(error));
}

// FreeType's 16.16 fixed-point value of a double; values FreeType cannot
// multiply without overflow are refused.
FT_Fixed ToFixed(double value) {
    if (!(std::fabs(value) < 32768.0))
        throw Result(Result::InvalidArgument);
    return FT_Fixed(std::llround(value * 65536.0));
}

// round(64 v) for a translation in pixels.
FT_Pos RoundSixtyFourths(double value) {
    const double scaled = value * 64.0;
    if (!(std::fabs(scaled) < 1e12))
        throw Result(Result::InvalidArgument);
    return FT_Pos(std::llround(scaled));
}

struct GlyphOwner {
    FT_Glyph glyph = nullptr;
    ~GlyphOwner() {
        if (glyph)
            FT_Done_Glyph(glyph);
    }
};

} // namespace

struct CFreeTypeAccessor::Library {
    FT_Library handle = nullptr;
    ~Library() {
        if (handle)
            FT_Done_FreeType(handle);
    }
};

namespace {

// FreeType reads a large font file through this record; each face has its own
// copy of the stream, so faces of different engines never move one shared
// stream's position under each other.
struct FaceStream {
    FT_StreamRec record{};
    std::unique_ptr<InputStream> input;
    // What the stream threw inside FreeType, rethrown when the FreeType call
    // returns: a disk error stays a disk error instead of a font FreeType
    // could not read.
    TCallbackBarrier barrier;
};

unsigned long FreeTypeStreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    // FreeType is told of a failure its own way: a non-zero seek result or a
    // short read.
    const unsigned long failed = count == 0 ? 1 : 0;
    if (offset > stream->size)
        return failed;
    auto* face = static_cast<FaceStream*>(stream->descriptor.pointer);
    unsigned long delivered = failed;
    face->barrier.Run([&] {
        face->input->Seek(int64_t(offset));
        delivered = count == 0 ? 0 : face->input->ReadBytes(buffer, count);
    });
    return delivered;
}

void FreeTypeStreamClose(FT_Stream) {
    // The face owns the record and its stream and frees them after FT_Done_Face.
}

class CFreeTypeResource final : public CTypefaceResource {
public:
    using CTypefaceResource::CTypefaceResource;
    // Finds the scripts of the face and appends it.
    void AddFace(std::unique_ptr<CTypeface> face) {
        face->FindScripts();
        m_typefaces.emplace_back(std::move(face));
    }
};

class CFreeTypeOutlineGlyph final : public CGlyph {
public:
    CFreeTypeOutlineGlyph(FT_Glyph glyph, uint32_t unitsPerEm, float advance, float ascent, float descent) noexcept
        : CGlyph(advance, ascent, descent), m_glyph(glyph), m_unitsPerEm(unitsPerEm) {}
    ~CFreeTypeOutlineGlyph() override {
        if (m_glyph)
            FT_Done_Glyph(m_glyph);
    }

    Rect Extent(const GlyphPose& pose) override;
    std::shared_ptr<Bitmap> Rasterize(const GlyphPose& pose, Rect& extent) override;

private:
    // A copy of the outline scaled to the size, turned by the transform and
    // moved by the phase: what is rendered, and what its extent is taken from.
    void Posed(const GlyphPose& pose, GlyphOwner& copy) const;

    FT_Glyph m_glyph;
    uint32_t m_unitsPerEm;
};

void CFreeTypeOutlineGlyph::Posed(const GlyphPose& pose, GlyphOwner& copy) const {
    ThrowOnError(FT_Glyph_Copy(m_glyph, &copy.glyph));
    const double scale = pose.size * 64.0 / m_unitsPerEm;
    AffineTransform m(scale, 0, 0, scale, 0, 0);
    m.Concat(pose.transform);
    FT_Matrix matrix;
    matrix.xx = ToFixed(m.a);
    matrix.xy = ToFixed(-m.c);
    matrix.yx = ToFixed(-m.b);
    matrix.yy = ToFixed(m.d);
    // The engine's y axis points down, FreeType's up.
    FT_Vector delta;
    delta.x = pose.phaseX + RoundSixtyFourths(m.tx);
    delta.y = RoundSixtyFourths(-m.ty) - pose.phaseY;
    ThrowOnError(FT_Glyph_Transform(copy.glyph, &matrix, delta.x || delta.y ? &delta : nullptr));
}

Rect CFreeTypeOutlineGlyph::Extent(const GlyphPose& pose) {
    GlyphOwner copy;
    Posed(pose, copy);
    // The smooth renderer sizes its bitmap to the control box rounded out to
    // whole pixels; this is that box without the rendering.
    FT_BBox box;
    FT_Glyph_Get_CBox(copy.glyph, FT_GLYPH_BBOX_PIXELS, &box);
    return Rect(int32_t(box.xMin), int32_t(-box.yMax), int32_t(box.xMax), int32_t(-box.yMin));
}

std::shared_ptr<Bitmap> CFreeTypeOutlineGlyph::Rasterize(const GlyphPose& pose, Rect& extent) {
    GlyphOwner copy;
    Posed(pose, copy);
    ThrowOnError(FT_Glyph_To_Bitmap(&copy.glyph, FT_RENDER_MODE_NORMAL, nullptr, 1));

    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(copy.glyph);
    const FT_Bitmap& source = bitmapGlyph->bitmap;
    const int32_t width = int32_t(source.width);
    const int32_t rows = int32_t(source.rows);
    extent = Rect(bitmapGlyph->left, -bitmapGlyph->top, bitmapGlyph->left + width, rows - bitmapGlyph->top);
    if (width == 0 || rows == 0)
        return nullptr;
    const uint32_t pitch = uint32_t(std::abs(source.pitch));
    auto bitmap = std::make_shared<Bitmap>(BitmapType::Alpha8, width, rows, pitch);
    for (int32_t row = 0; row < rows; row++) {
        // A negative pitch means the rows are stored bottom up.
        const int32_t from = source.pitch < 0 ? rows - 1 - row : row;
        std::memcpy(bitmap->Row(row), source.buffer + size_t(from) * pitch, size_t(width));
    }
    return bitmap;
}

class CFreeTypeFace final : public CTypeface {
public:
    CFreeTypeFace(std::shared_ptr<CFreeTypeAccessor::Library> library, const TypefaceData& data, FT_Long faceIndex,
                  FT_Long instance);
    ~CFreeTypeFace() override;

    std::unique_ptr<CGlyph> CreateGlyph(uint32_t codePoint) override;
    bool HasGlyph(uint32_t codePoint) override { return FT_Get_Char_Index(m_face, codePoint) != 0; }
    void ApplySize() override;
    int TypeTag() const override { return KFreeTypeTag; }
    void ClearGlyphCache() override;
    void* NativeFace() const override { return m_face; }

    FT_Long FaceCount() const noexcept { return m_face->num_faces; }
    FT_Long InstanceCount() const noexcept { return m_instanceCount; }
    FT_Long DefaultNamedInstance() const noexcept { return m_defaultInstance; }

private:
    void Open(const TypefaceData& data, FT_Long faceIndex);
    void ReadVariations();
    void ReadStyleAndName();
    void MeasureRatios();
    double HeightRatio(char character, bool depth);
    // Rethrows what the face's stream threw while FreeType read it.
    void RethrowStreamFailure();
    // A stream failure first, as the cause, then FreeType's own error.
    void Check(FT_Error error);

    struct CacheEntry {
        int64_t codePoint = -1;
        FT_Glyph glyph = nullptr;
    };

    std::shared_ptr<CFreeTypeAccessor::Library> m_library;
    std::unique_ptr<FaceStream> m_stream;
    FT_Face m_face = nullptr;
    FT_Long m_instanceCount = 0;
    FT_Long m_defaultInstance = 0;
    double m_capitalRatio = 0;
    double m_lowerDescentRatio = 0;
    double m_xRatio = 0;
    CacheEntry m_cache[256];
};

CFreeTypeFace::CFreeTypeFace(std::shared_ptr<CFreeTypeAccessor::Library> library, const TypefaceData& data,
                             FT_Long faceIndex, FT_Long instance)
    : m_library(std::move(library)) {
    // Named instances are opened through the face index, which also gives the
    // face the style name of the instance.
    Open(data, faceIndex | (instance << 16));
    // A constructor that fails runs no destructor: the face is closed here.
    TScopeGuard closeFace([this]() noexcept { FT_Done_Face(m_face); });
    Check(FT_Select_Charmap(m_face, FT_ENCODING_UNICODE));
    // Bitmap-only faces have no outlines to scale and render.
    if (!FT_IS_SCALABLE(m_face) || m_face->units_per_EM == 0)
        throw Result(Result::UnknownDataFormat);
    ReadVariations();
    ReadStyleAndName();
    MeasureRatios();
    ApplySize();
    closeFace.Dismiss();
}

void CFreeTypeFace::Open(const TypefaceData& data, FT_Long faceIndex) {
    if (data.data) {
        ThrowOnError(FT_New_Memory_Face(m_library->handle, data.data, FT_Long(data.size), faceIndex, &m_face));
        return;
    }
    if (!data.stream)
        throw Result(Result::InvalidArgument);
    auto stream = std::make_unique<FaceStream>();
    stream->input = data.stream->Copy();
    const int64_t length = stream->input->Length();
    if (length < 0)
        throw Result(Result::IoError);
    // FreeType's stream size is 32 bits wide.
    if (length > int64_t(0xFFFFFFFF))
        throw Result(Result::InvalidArgument);
    stream->record.size = static_cast<unsigned long>(length);
    stream->record.descriptor.pointer = stream.get();
    stream->record.read = FreeTypeStreamRead;
    stream->record.close = FreeTypeStreamClose;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream->record;
    const FT_Error error = FT_Open_Face(m_library->handle, &args, faceIndex, &m_face);
    if (error == 0)
        m_stream = std::move(stream);
    else
        stream->barrier.RethrowIfCaught();
    ThrowOnError(error);
}

void CFreeTypeFace::RethrowStreamFailure() {
    if (m_stream)
        m_stream->barrier.RethrowIfCaught();
}

void CFreeTypeFace::Check(FT_Error error) {
    RethrowStreamFailure();
    ThrowOnError(error);
}

void CFreeTypeFace::ReadVariations() {
    FT_MM_Var* variations = nullptr;
    // A face without variations is no error; a stream that failed while
    // FreeType looked for them is.
    if (FT_Get_MM_Var(m_face, &variations) != 0) {
        RethrowStreamFailure();
        return;
    }
    m_instanceCount = FT_Long(variations->num_namedstyles) + 1;
    // The default named instance is the one whose coordinates are the axes'
    // defaults (numbered from 1; 0 when none is).
    for (FT_UInt i = 0; i < variations->num_namedstyles && m_defaultInstance == 0; i++) {
        bool same = true;
        for (FT_UInt axis = 0; axis < variations->num_axis; axis++)
            same = same && variations->namedstyle[i].coords[axis] == variations->axis[axis].def;
        if (same)
            m_defaultInstance = FT_Long(i) + 1;
    }
    FT_Done_MM_Var(m_library->handle, variations);
}

void CFreeTypeFace::ReadStyleAndName() {
    if (m_face->style_flags & FT_STYLE_FLAG_BOLD)
        m_spec.style |= FontStyleBold;
    if (m_face->style_flags & FT_STYLE_FLAG_ITALIC)
        m_spec.style |= FontStyleItalic;
    if (m_face->family_name)
        m_spec.name = String(m_face->family_name);
    if (m_face->style_name && *m_face->style_name) {
        m_spec.name.AppendChar(u' ');
        m_spec.name.Append(std::string_view(m_face->style_name));
        const String styleName(m_face->style_name);
        if (styleName.EqualsCaseInsensitive("bold"))
            m_spec.style |= FontStyleBold;
        else if (styleName.EqualsCaseInsensitive("italic") || styleName.EqualsCaseInsensitive("oblique"))
            m_spec.style |= FontStyleItalic;
        else if (styleName.EqualsCaseInsensitive("bold italic") || styleName.EqualsCaseInsensitive("bold oblique"))
            m_spec.style |= FontStyleBold | FontStyleItalic;
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_IS_SFNT(m_face) ? FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2) : nullptr);
    // PANOSE family kind 2 is Latin text; serif styles 2 to 10 have serifs.
    if (os2 && os2->panose[0] == 2 && os2->panose[1] >= 2 && os2->panose[1] <= 10)
        m_spec.style |= FontStyleSerif;
}

double CFreeTypeFace::HeightRatio(char character, bool depth) {
    const FT_UInt index = FT_Get_Char_Index(m_face, FT_ULong(character));
    if (index == 0)
        return 0;
    Check(FT_Load_Glyph(m_face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP));
    const FT_Glyph_Metrics& metrics = m_face->glyph->metrics;
    const double units = depth ? double(metrics.horiBearingY - metrics.height) : double(metrics.horiBearingY);
    return units / m_face->units_per_EM;
}

void CFreeTypeFace::MeasureRatios() {
    Check(FT_Set_Pixel_Sizes(m_face, 0, 16));
    m_capitalRatio = HeightRatio('H', false);
    m_lowerDescentRatio = HeightRatio('p', true);
    m_xRatio = HeightRatio('x', false);
    if (m_capitalRatio == 0)
        m_capitalRatio = 0.75;
    if (m_xRatio == 0)
        m_xRatio = 0.25;
    // Without a measurable "p" the descent still lies below the baseline.
    if (m_lowerDescentRatio == 0)
        m_lowerDescentRatio = -0.25;
}

void CFreeTypeFace::ApplySize() {
    const double sixtyFourths = m_spec.size * 64.0;
    if (!(sixtyFourths >= 0 && sixtyFourths < 1e9))
        throw Result(Result::InvalidArgument);
    // Nearest half pixel, halves up.
    const FT_F26Dot6 size = (FT_F26Dot6(sixtyFourths + 0.5) + 16) & ~FT_F26Dot6(31);
    const FT_Error error = FT_Set_Char_Size(m_face, size, size, 0, 0);
    const double em = m_face->size->metrics.y_ppem;
    m_metrics.emSize = int32_t(em);
    m_metrics.capitalTop = -RoundHalfAway(em * m_capitalRatio);
    m_metrics.lowerDescent = -RoundHalfAway(em * m_lowerDescentRatio);
    m_metrics.xTop = -RoundHalfAway(em * m_xRatio);
    m_metrics.ascender = int32_t(m_face->size->metrics.ascender / -64);
    m_metrics.descender = int32_t(m_face->size->metrics.descender / -64);
    Check(error);
}

std::unique_ptr<CGlyph> CFreeTypeFace::CreateGlyph(uint32_t codePoint) {
    CacheEntry& entry = m_cache[codePoint % 256];
    if (entry.codePoint != int64_t(codePoint)) {
        const FT_UInt index = FT_Get_Char_Index(m_face, codePoint);
        if (index == 0)
            return nullptr;
        FT_Glyph glyph = nullptr;
        FT_Error error = FT_Load_Glyph(m_face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP);
        // A stream failure leaves the cache entry as it was.
        RethrowStreamFailure();
        if (!error)
            error = FT_Get_Glyph(m_face->glyph, &glyph);
        if (entry.glyph)
            FT_Done_Glyph(entry.glyph);
        entry.glyph = error ? nullptr : glyph;
        entry.codePoint = error ? -1 : int64_t(codePoint);
        ThrowOnError(error);
    }
    GlyphOwner copy;
    ThrowOnError(FT_Glyph_Copy(entry.glyph, &copy.glyph));
    const double unitsPerEm = m_face->units_per_EM;
    const float advance = float(double(copy.glyph->advance.x) / 1024.0 / unitsPerEm);
    float ascent = 0;
    float descent = 0;
    if (copy.glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(copy.glyph)->outline, &box);
        ascent = float(double(box.yMax) / unitsPerEm);
        descent = float(-double(box.yMin) / unitsPerEm);
    }
    auto result = std::make_unique<CFreeTypeOutlineGlyph>(copy.glyph, m_face->units_per_EM, advance, ascent, descent);
    copy.glyph = nullptr;
    return result;
}

void CFreeTypeFace::ClearGlyphCache() {
    for (CacheEntry& entry : m_cache) {
        if (entry.glyph)
            FT_Done_Glyph(entry.glyph);
        entry = CacheEntry();
    }
}

CFreeTypeFace::~CFreeTypeFace() {
    ClearGlyphCache();
    FT_Done_Face(m_face);
}

} // namespace

CFreeTypeAccessor::CFreeTypeAccessor() : m_library(std::make_shared<Library>()) {
    ThrowOnError(FT_Init_FreeType(&m_library->handle));
}

CFreeTypeAccessor::~CFreeTypeAccessor() = default;

std::unique_ptr<CTypefaceResource> CFreeTypeAccessor::LoadTypeface(const TypefaceData& data) {
    auto resource = std::make_unique<CFreeTypeResource>(data);
    FT_Long faceCount = 1;
    for (FT_Long face = 0; face < faceCount; face++) {
        auto first = std::make_unique<CFreeTypeFace>(m_library, data, face, 0);
        faceCount = first->FaceCount();
        const FT_Long instances = first->InstanceCount();
        const FT_Long defaultInstance = first->DefaultNamedInstance();
        resource->AddFace(std::move(first));
        // Instance 0 is the default design; the named instance equal to it is
        // not added twice.
        for (FT_Long instance = 1; instance < instances; instance++) {
            if (instance != defaultInstance)
                resource->AddFace(std::make_unique<CFreeTypeFace>(m_library, data, face, instance));
        }
    }
    if (faceCount == 0)
        throw Result(Result::Corrupt);
    return resource;
}

} // namespace ZandrivelCore
