/*
 * Turns a tile's content into draw groups in memory and later moves their vertices into OpenGL
 * objects. The constructor gets the kinds of each object group from DrawGroupKindsFor and has
 * MakeDrawGroup build them, with all groups sharing one set of arrays. Upload makes one buffer per
 * array and one texture per bitmap, then drops the arrays, so no group can add vertices after it.
 * The names live until the destructor, which needs the context current if an upload made them.
 */
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"

#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/DrawGroup.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/groups/DashedLineDrawGroup.h"
#include "gpu/groups/LineDrawGroup.h"
#include "gpu/groups/PolygonDrawGroup.h"
#include "gpu/groups/PolyhedronDrawGroup.h"
#include "gpu/groups/RepeatedPolygonDrawGroup.h"
#include "gpu/groups/TextureDrawGroup.h"
#include "graphics/paint/DashArray.h"
#include "rendering/style/MapStyle.h"

#include <QOpenGLFunctions>

namespace ZandrivelCore {

namespace {

// Arrays 9 to 11 belong to the image and pattern groups, which come with bitmaps.
constexpr size_t KTileFirstBitmapArray = TTileVertexArrays::TextureQuadPositions;

// OpenGL keeps an error until it is read, so one left by earlier code would be taken for a failure
// of this upload.
void ClearTileUploadGlErrors(QOpenGLFunctions& gl) {
    // A lost context keeps reporting; the bound keeps that from hanging the frame.
    for (int i = 0; i < 64 && gl.glGetError() != GL_NO_ERROR; i++) {
    }
}

// The bitmap's rows without padding: OpenGL ES 2.0 has no row length to skip
// it with, and a cropped bitmap keeps its source's row bytes.
std::vector<uint8_t> TightBitmapRows(const Bitmap& bitmap, size_t rowBytes) {
    // For example, 3 rows of 5 one-byte pixels stored 8 bytes apart shrink from 24 bytes to 15.
    std::vector<uint8_t> rows(rowBytes * size_t(bitmap.Height()));
    for (int32_t row = 0; row < bitmap.Height(); row++)
        std::copy_n(bitmap.Row(row), rowBytes, rows.data() + size_t(row) * rowBytes);
    return rows;
}

} // namespace

COpenGLESVectorTileDrawData::COpenGLESVectorTileDrawData(const TVectorTileContent& content,
                                                         const COpenGLESVectorTileHelper& helper)
    : m_gl(&helper.Gl()), m_arrays(std::make_unique<TTileVertexArrays>()), m_northAzimuth(content.northAzimuth) {
    // The arrays must exist by now, because each group adds its vertices to them while it is being
    // made.
    for (const TVectorObjectGroup& objectGroup : content.groups)
        AddDrawGroupsFor(objectGroup, content, helper);
}

COpenGLESVectorTileDrawData::~COpenGLESVectorTileDrawData() {
    // Groups first: they hold the shaders, which the back end outlives anyway.
    m_groups.clear();
    DeleteNames();
}

void COpenGLESVectorTileDrawData::AddDrawGroupsFor(const TVectorObjectGroup& objectGroup,
                                                   const TVectorTileContent& content,
                                                   const COpenGLESVectorTileHelper& helper) {
    for (DrawGroupKind kind : DrawGroupKindsFor(objectGroup))
        if (std::unique_ptr<CDrawGroup> group = MakeDrawGroup(kind, *this, helper, objectGroup, content))
            AddDrawGroup(std::move(group));
}

void COpenGLESVectorTileDrawData::AddDrawGroup(std::unique_ptr<CDrawGroup> group) {
    m_groups.push_back(std::move(group));
}

bool COpenGLESVectorTileDrawData::Upload() {
    // Without arrays an earlier call has already sent them, so a repeated call makes no OpenGL
    // call.
    if (!m_arrays)
        return true;
    if (m_arrays->Empty()) {
        m_arrays.reset();
        return true;
    }
    QOpenGLFunctions& gl = *m_gl;
    ClearTileUploadGlErrors(gl);
    gl.glGenBuffers(GLsizei(m_buffers.size()), m_buffers.data());
    // Set before anything can fail, so that the destructor deletes the names even after an upload
    // that returned false.
    m_namesMade = true;
    const bool withBitmaps = !m_arrays->bitmaps.empty();
    // TextureQuadPositions has index 8, so a tile without bitmaps sends arrays 0 to 7; the last
    // three buffers then have names but no storage.
    const size_t arrayCount = withBitmaps ? m_buffers.size() : KTileFirstBitmapArray;
    for (size_t i = 0; i < arrayCount; i++) {
        const std::span<const std::byte> bytes = m_arrays->Bytes(TTileVertexArrays::ArrayIndex(i));
        gl.glBindBuffer(GL_ARRAY_BUFFER, m_buffers[i]);
        // An empty array still gets its buffer, of size 0, which keeps buffer i matched to array
        // i.
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.empty() ? nullptr : bytes.data(),
                        GL_STATIC_DRAW);
        if (gl.glGetError() != GL_NO_ERROR) {
            gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
            return false;
        }
    }
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (withBitmaps && !UploadBitmaps())
        return false;
    // glBufferData and glTexImage2D copy what they are given, so the copy in memory can go.
    m_arrays.reset();
    if (gl.glGetError() == GL_NO_ERROR)
        return true;
    ClearTileUploadGlErrors(gl);
    return false;
}

bool COpenGLESVectorTileDrawData::UploadBitmaps() {
    QOpenGLFunctions& gl = *m_gl;
    const std::vector<Bitmap>& bitmaps = m_arrays->bitmaps;
    m_textures.assign(bitmaps.size(), 0);
    gl.glGenTextures(GLsizei(m_textures.size()), m_textures.data());
    bool uploaded = true;
    for (size_t i = 0; i < bitmaps.size() && uploaded; i++) {
        const Bitmap& bitmap = bitmaps[i];
        const uint32_t bits = bitmap.BitsPerPixel();
        // Only alpha and colour images have an OpenGL ES format; any other
        // would be read past its storage as four bytes a pixel.
        if (bits != 8 && bits != 32)
            return false;
        // bits / 8 is the bytes per pixel: a row 100 pixels wide takes 100 bytes at 8 bits and 400
        // at 32. A stored row shorter than that would be read past its end, so the next check
        // refuses it.
        const size_t tightRowBytes = size_t(bitmap.Empty() ? 0 : bitmap.Width()) * (bits / 8);
        if (!bitmap.Empty() && bitmap.RowBytes() < tightRowBytes)
            return false;
        gl.glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        // The default minifying filter expects mipmaps, which are not made here. OpenGL ES 2.0
        // also samples sizes that are not powers of two only with clamped edges and no mipmaps.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The default alignment of 4 would make OpenGL read a row of 5 one-byte pixels as 8 bytes;
        // rows of four-byte pixels fit it at any width.
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, bits == 8 ? 1 : 4);
        const GLenum format = bits == 8 ? GL_ALPHA : GL_RGBA;
        // Declared out here because pixels may point into it until glTexImage2D has copied the
        // rows.
        std::vector<uint8_t> tight;
        const uint8_t* pixels = bitmap.Empty() ? nullptr : bitmap.Pixels();
        if (pixels && bitmap.RowBytes() != tightRowBytes) {
            tight = TightBitmapRows(bitmap, tightRowBytes);
            pixels = tight.data();
        }
        const GLsizei width = bitmap.Empty() ? 0 : bitmap.Width();
        const GLsizei height = bitmap.Empty() ? 0 : bitmap.Height();
        // OpenGL ES 2.0 converts no formats, so the internal format must equal the format of the
        // data.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
        uploaded = gl.glGetError() == GL_NO_ERROR;
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return uploaded;
}

void COpenGLESVectorTileDrawData::DeleteNames() noexcept {
    // A tile destroyed before its upload has no names, so it needs no context.
    if (!m_namesMade)
        return;
    m_gl->glDeleteBuffers(GLsizei(m_buffers.size()), m_buffers.data());
    if (!m_textures.empty())
        m_gl->glDeleteTextures(GLsizei(m_textures.size()), m_textures.data());
    m_namesMade = false;
}

std::unique_ptr<CDrawGroup> MakeDrawGroup(DrawGroupKind kind, COpenGLESVectorTileDrawData& owner,
                                          const COpenGLESVectorTileHelper& helper,
                                          const TVectorObjectGroup& objectGroup, const TVectorTileContent& content) {
    switch (kind) {
        case DrawGroupKind::Polygon:
            return std::make_unique<CPolygonDrawGroup>(owner, helper.PolygonShader(), objectGroup);
        case DrawGroupKind::Hachure:
            return std::make_unique<CHachureDrawGroup>(owner, helper.HachureShader(), objectGroup);
        case DrawGroupKind::RepeatedPolygon:
            return std::make_unique<CRepeatedPolygonDrawGroup>(owner, helper.PolygonShader(), objectGroup);
        case DrawGroupKind::Texture:
            // Just one of the two shader arguments is set, and which one tells images with a
            // palette from alpha images.
            if (objectGroup.hasPalette)
                return std::make_unique<CTextureDrawGroup>(owner, nullptr, helper.ColorTextureShader(), objectGroup);
            return std::make_unique<CTextureDrawGroup>(owner, helper.AlphaTextureShader(), nullptr, objectGroup);
        case DrawGroupKind::RepeatingTexture:
            return std::make_unique<CRepeatingTextureDrawGroup>(owner, helper.RepeatingTextureShader(), objectGroup);
        case DrawGroupKind::Polyhedron:
            return std::make_unique<CPolyhedronDrawGroup>(owner, helper.PolygonShader(), objectGroup,
                                                          content.unitsPerMetre);
        case DrawGroupKind::Line:
            return std::make_unique<CLineDrawGroup>(owner, helper.LineShader(), objectGroup, content.unitsPerPixel,
                                                    content.style ? content.style->resolution : 1.0);
        case DrawGroupKind::DashedLine: {
            // The pattern length is the sum of all lengths in the dash array: 4, 2, 1 and 2 give
            // 9.
            double patternLength = 0;
            if (objectGroup.dashArray)
                for (double length : objectGroup.dashArray->Lengths())
                    patternLength += length;
            return std::make_unique<CDashedLineDrawGroup>(owner, helper.DashedLineShader(), objectGroup,
                                                          content.unitsPerPixel, patternLength);
        }
    }
    // Reached only by a value outside the enumeration; AddDrawGroupsFor skips the null.
    return nullptr;
}

} // namespace ZandrivelCore
