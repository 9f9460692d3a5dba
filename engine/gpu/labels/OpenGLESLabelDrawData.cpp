/*
 * Turns the placed labels and the notices of one view into triangles and textures, then draws them
 * with OpenGL ES. The constructor does the work that needs no context: it fixes the view centre,
 * then BuildLabels packs the bitmaps into an atlas and AddNotices appends one more quad. Upload
 * moves the result into two buffers and up to two textures, and DrawLabels and DrawNotices each
 * draw their own range of those shared buffers. The order is therefore construction, Upload,
 * drawing, and the label vertices must come before the notice vertices.
 */
#include "gpu/labels/OpenGLESLabelDrawData.h"

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/CoordType.h"
#include "gpu/backend/PositionMarker.h"
#include "gpu/labels/LabelAtlas.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "rendering/notices/Notice.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QOpenGLFunctions>

namespace ZandrivelCore {

namespace {

// The growth of an atlas side over the view and over a full atlas: the
// square root of 2, so that each step doubles the area.
constexpr double KLabelAtlasGrowth = 1.414;

// Two separate triangles without an index buffer, so two of the four corners are stored twice.
constexpr int32_t KVerticesPerQuad = 6;

// A label's corners on the map, relative to the centre, in the order of its
// two triangles: top left, bottom left, bottom right, top left, bottom right, top right.
struct TLabelQuad {
    // Index into the labels that were kept, not into the list the engine placed.
    size_t label = 0;
    // Six corners of x and y, ready to be appended to the position buffer as they are.
    std::array<float, 12> positions{};
};

// Drops errors left by earlier OpenGL calls, so that the check at the end of Upload reports its
// own calls.
void ClearLabelUploadGlErrors(QOpenGLFunctions& gl) {
    // A lost context keeps reporting; the bound keeps that from hanging the frame.
    for (int i = 0; i < 64 && gl.glGetError() != GL_NO_ERROR; i++) {
    }
}

// The quad of a label, or false when a corner is no map position.
bool LabelQuadOnMap(Framework& framework, const TPlacedLabel& label, const Point2<double>& centre, TLabelQuad& quad) {
    const double x0 = label.x, y0 = label.y;
    // The far edges lie one past the last pixel: a label 10 wide at x 5 spans 5 to 15.
    const double x1 = x0 + label.bitmap.Width(), y1 = y0 + label.bitmap.Height();
    const std::array<Point2<double>, KVerticesPerQuad> corners = {Point2<double>(x0, y0), Point2<double>(x0, y1),
                                                                  Point2<double>(x1, y1), Point2<double>(x0, y0),
                                                                  Point2<double>(x1, y1), Point2<double>(x1, y0)};
    for (size_t i = 0; i < corners.size(); i++) {
        // The second top left and bottom right are the same points again.
        if (i == 3 || i == 4) {
            // Corner 3 repeats corner 0 and corner 4 repeats corner 2, which saves two
            // conversions: floats 6 and 7 come from 0 and 1, floats 8 and 9 from 4 and 5.
            const size_t same = i == 3 ? 0 : 2;
            quad.positions[2 * i] = quad.positions[2 * same];
            quad.positions[2 * i + 1] = quad.positions[2 * same + 1];
            continue;
        }
        uint32_t code = Result::Success;
        const Point2<double> map =
            framework.ConvertPoint(corners[i], CoordType::DisplayPixels, CoordType::MapUnits, code);
        // One bad corner rejects the whole label, since a quad with three usable corners cannot be
        // drawn.
        if (code != Result::Success || !std::isfinite(map.x) || !std::isfinite(map.y))
            return false;
        // The centre is subtracted in double before narrowing. A float holds about seven
        // significant digits, so full map coordinates could lose the small differences between
        // corners; m_labelMatrix adds the centre back when drawing.
        quad.positions[2 * i] = float(map.x - centre.x);
        quad.positions[2 * i + 1] = float(map.y - centre.y);
    }
    return true;
}

// Uploads RGBA bytes as a linear, edge-clamped texture; the name made, 0 when none.
uint32_t UploadLabelTexture(QOpenGLFunctions& gl, const Bitmap& bitmap) {
    // The bitmap's own byte order differs from the red, green, blue, alpha order that GL_RGBA with
    // GL_UNSIGNED_BYTE reads.
    const std::vector<uint8_t> rgba = RgbaBytesOf(bitmap);
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glActiveTexture(GL_TEXTURE0);
    // Rows of four-byte pixels are multiples of four already, so this alignment adds no padding.
    // It is set here because it is context state that other code may have changed.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    // The default minifying filter expects mipmaps, and none are made; without this the texture
    // would be incomplete.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping is what OpenGL ES 2 requires for sides that are not powers of two, which atlas
    // sides such as 1447 are not.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap.Width(), bitmap.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba.empty() ? nullptr : rgba.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

} // namespace

int32_t LabelAtlasSide(double extentPixels, int32_t maxTextureSide) {
    // An extent that is not finite counts as 0 and ends at the minimum side. The limit is compared
    // in double before the cast, so a huge extent cannot overflow int32_t. With a limit of 4096,
    // an extent of 1000 gives 1414, 500 gives 707 and so 1024, and 4000 gives 5656 and so 4096.
    const double side = std::isfinite(extentPixels) ? std::trunc(std::max(0.0, extentPixels) * KLabelAtlasGrowth) : 0;
    const int32_t wanted =
        side >= double(maxTextureSide) ? maxTextureSide : std::max(KMinLabelAtlasSide, int32_t(side));
    // The GPU's limit wins over the minimum side: with a limit of 512 an extent of 100 gives 512,
    // not 1024.
    return std::max(1, std::min(wanted, maxTextureSide));
}

int32_t GrownLabelAtlasSide(int32_t side, int32_t maxTextureSide) {
    // 1024 grows to 1447. A side already at the limit comes back unchanged, which is how
    // BuildLabels sees that it cannot grow.
    const double grown = std::trunc(double(side) * KLabelAtlasGrowth);
    return std::max(1, grown >= double(maxTextureSide) ? maxTextureSide : int32_t(grown));
}

COpenGLESLabelDrawData::COpenGLESLabelDrawData(Framework& framework, std::vector<TPlacedLabel> labels,
                                               TNoticeImage notices, const TileViewKey& key,
                                               std::shared_ptr<CLabelTextureShader> shader, int32_t maxTextureSide)
    : m_shader(std::move(shader)) {
    // Notices that could not be drawn, or are no colour bitmap, are left out.
    if (notices.bitmap && !notices.bitmap->Empty() && notices.bitmap->BitsPerPixel() == 32 &&
        notices.bitmap->StorageBytes() != 0) {
        // The position is taken along with the bitmap; a null m_notices is what makes AddNotices
        // add nothing.
        m_notices = std::move(notices.bitmap);
        m_noticesPosition = notices.position;
    }
    uint32_t code = Result::Success;
    // The centre is needed before any label, because the corners are stored relative to it.
    const Point2<double> centre =
        framework.ConvertPoint(Point2<double>(key.view.centreLongitude, key.view.centreLatitude), CoordType::Degrees,
                               CoordType::MapUnits, code);
    if (code != Result::Success)
        throw Result(code);
    m_labelMatrix.Translate(centre.x, centre.y, 0);
    // Labels go first: DrawNotices starts reading at vertex m_labelVertices.
    BuildLabels(framework, labels, key, centre, maxTextureSide);
    AddNotices(key);
}

// Filters the labels, packs the remaining ones and writes a quad for each one that got a place.
// The label positions are display pixels, so the framework must still be set to the key's view
// when they are converted.
void COpenGLESLabelDrawData::BuildLabels(Framework& framework, std::vector<TPlacedLabel>& labels,
                                         const TileViewKey& key, const Point2<double>& centre, int32_t maxTextureSide) {
    std::vector<TLabelQuad> quads;
    std::vector<TPlacedLabel> kept;
    for (size_t i = 0; i < labels.size(); i++) {
        TLabelQuad quad;
        // The index this label gets if it is kept; quads and kept grow together, so one index
        // serves both.
        quad.label = kept.size();
        if (labels[i].bitmap.Empty() || !LabelQuadOnMap(framework, labels[i], centre, quad))
            continue;
        quads.push_back(quad);
        kept.push_back(std::move(labels[i]));
    }
    // The vertex count stays 0 and no atlas is made; notices can still be added afterwards.
    if (kept.empty())
        return;
    // The display itself when its extent cannot be had.
    double extent[4] = {0, 0, double(key.view.widthPixels), double(key.view.heightPixels)};
    (void)framework.GetViewExtentRect(CoordType::DisplayPixels, extent);
    int32_t width = LabelAtlasSide(extent[2] - extent[0], maxTextureSide);
    int32_t height = LabelAtlasSide(extent[3] - extent[1], maxTextureSide);
    std::unique_ptr<C32BitColorBitmapGraphicsContext> context = framework.CreateBitmapContext(width, height);
    auto atlas = std::make_unique<TLabelAtlas>(*context, kept);
    const int32_t grownWidth = GrownLabelAtlasSide(width, maxTextureSide);
    const int32_t grownHeight = GrownLabelAtlasSide(height, maxTextureSide);
    // Once both sides are at the GPU's limit a second atlas would not hold more.
    if (!atlas->AllFitted() && (grownWidth != width || grownHeight != height)) {
        width = grownWidth;
        height = grownHeight;
        // The atlas was made over the old context, so it goes before that context is replaced. The
        // second atlas then packs all kept labels afresh.
        atlas.reset();
        context = framework.CreateBitmapContext(width, height);
        atlas = std::make_unique<TLabelAtlas>(*context, kept);
    }
    m_atlasWidth = width;
    m_atlasHeight = height;
    const std::vector<TLabelAtlas::TPlacement>& placements = atlas->Placements();
    // Counted from the placements rather than from kept, so labels that found no room get no
    // vertices.
    m_labelVertices = int32_t(placements.size()) * KVerticesPerQuad;
    // The extra 12 floats leave room for the notices quad, so AddNotices need not reallocate.
    m_positions.reserve(size_t(m_labelVertices) * 2 + KVerticesPerQuad * 2);
    m_textureCoords.reserve(m_positions.capacity());
    for (const TLabelAtlas::TPlacement& place : placements) {
        const TLabelQuad& quad = quads[place.label];
        m_positions.insert(m_positions.end(), quad.positions.begin(), quad.positions.end());
        const Bitmap& bitmap = kept[place.label].bitmap;
        // Divided by the final atlas sides, after any growth. A label 50 wide at x 100 in an atlas
        // 1024 wide spans s 100/1024 to 150/1024.
        const float s0 = float(place.x) / float(width), t0 = float(place.y) / float(height);
        const float s1 = float(place.x + bitmap.Width()) / float(width);
        const float t1 = float(place.y + bitmap.Height()) / float(height);
        // Same corner order as TLabelQuad; another order would twist the image on its quad.
        m_textureCoords.insert(m_textureCoords.end(), {s0, t0, s0, t1, s1, t1, s0, t0, s1, t1, s1, t0});
    }
    if (Bitmap* bitmap = context->GetBitmap())
        m_atlas = std::move(*bitmap);
}

void COpenGLESLabelDrawData::AddNotices(const TileViewKey& key) {
    // The size test also keeps the divisions below from dividing by zero.
    if (!m_notices || key.view.widthPixels <= 0 || key.view.heightPixels <= 0)
        return;
    // Display pixels to clip space: y flipped, the display spanning -1 .. 1.
    const double sx = 2.0 / key.view.widthPixels, sy = 2.0 / key.view.heightPixels;
    // On a display 800 by 600, x 0 becomes -1 and x 800 becomes 1, while y 0 becomes 1 and y 600
    // becomes -1.
    const double x0 = m_noticesPosition.x, y0 = m_noticesPosition.y;
    const double x1 = x0 + m_notices->Width(), y1 = y0 + m_notices->Height();
    auto clipX = [&](double x) { return float(x * sx - 1); };
    auto clipY = [&](double y) { return float(1 - y * sy); };
    m_positions.insert(m_positions.end(), {clipX(x0), clipY(y0), clipX(x0), clipY(y1), clipX(x1), clipY(y1), clipX(x0),
                                           clipY(y0), clipX(x1), clipY(y1), clipX(x1), clipY(y0)});
    m_textureCoords.insert(m_textureCoords.end(), {0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0});
    m_noticesVertices = KVerticesPerQuad;
}

COpenGLESLabelDrawData::~COpenGLESLabelDrawData() { DeleteNames(); }

void COpenGLESLabelDrawData::DeleteNames() noexcept {
    // Without a shader Upload returns before making any name, so there is nothing to delete.
    if (!m_shader)
        return;
    QOpenGLFunctions& gl = m_shader->Gl();
    for (uint32_t* texture : {&m_atlasTexture, &m_noticesTexture}) {
        if (*texture != 0)
            gl.glDeleteTextures(1, texture);
        *texture = 0;
    }
    for (uint32_t* buffer : {&m_positionBuffer, &m_textureCoordBuffer}) {
        if (*buffer != 0)
            gl.glDeleteBuffers(1, buffer);
        *buffer = 0;
    }
}

// Needs the context current and is meant to run once, as it empties the data it uploads. Nothing
// to draw counts as success.
bool COpenGLESLabelDrawData::Upload() {
    if (m_labelVertices + m_noticesVertices == 0 || !m_shader)
        return true;
    QOpenGLFunctions& gl = m_shader->Gl();
    ClearLabelUploadGlErrors(gl);
    gl.glGenBuffers(1, &m_positionBuffer);
    gl.glGenBuffers(1, &m_textureCoordBuffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_positionBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_positions.size() * sizeof(float)), m_positions.data(),
                    GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_textureCoordBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_textureCoords.size() * sizeof(float)), m_textureCoords.data(),
                    GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (m_labelVertices > 0)
        m_atlasTexture = UploadLabelTexture(gl, m_atlas);
    if (m_noticesVertices > 0)
        m_noticesTexture = UploadLabelTexture(gl, *m_notices);
    // OpenGL has its own copies by now. The vertex counts stay, because the draw calls need them.
    m_atlas = Bitmap();
    m_notices.reset();
    m_positions = {};
    m_textureCoords = {};
    // OpenGL keeps an error until it is read, so one check covers all the calls above.
    if (gl.glGetError() == GL_NO_ERROR)
        return true;
    // The names made so far stay in the members, and the destructor deletes them.
    ClearLabelUploadGlErrors(gl);
    return false;
}

void COpenGLESLabelDrawData::BindVertexArrays() const {
    QOpenGLFunctions& gl = m_shader->Gl();
    // glVertexAttribPointer records the buffer bound at that moment, so each buffer is bound just
    // before its pointer is set. The stride of 8 is two floats.
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_positionBuffer);
    gl.glVertexAttribPointer(GLuint(m_shader->vertexPosition), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    gl.glEnableVertexAttribArray(GLuint(m_shader->vertexPosition));
    // A negative location means the program has no such attribute; cast to GLuint it would be an
    // invalid index.
    if (m_shader->textureCoord >= 0) {
        gl.glBindBuffer(GL_ARRAY_BUFFER, m_textureCoordBuffer);
        gl.glVertexAttribPointer(GLuint(m_shader->textureCoord), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        gl.glEnableVertexAttribArray(GLuint(m_shader->textureCoord));
    }
}

void COpenGLESLabelDrawData::UnbindVertexArrays() const {
    QOpenGLFunctions& gl = m_shader->Gl();
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Arrays left enabled would still refer to these buffers in later draws of other code.
    gl.glDisableVertexAttribArray(GLuint(m_shader->vertexPosition));
    if (m_shader->textureCoord >= 0)
        gl.glDisableVertexAttribArray(GLuint(m_shader->textureCoord));
}

void COpenGLESLabelDrawData::DrawLabels(const Transform3D& frameMatrix) {
    // The texture name is 0 until Upload has made it, and it is made only with a shader, so
    // m_shader can be used below.
    if (m_labelVertices == 0 || m_atlasTexture == 0)
        return;
    QOpenGLFunctions& gl = m_shader->Gl();
    // Works on a copy, so the frame matrix does not pile up in the member from frame to frame.
    // Positions go back to map units first and then through the frame matrix.
    Transform3D matrix = m_labelMatrix;
    matrix.Concat(frameMatrix);
    m_shader->Use(matrix);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, m_atlasTexture);
    // Sampler 0 matches GL_TEXTURE0 above. Uniforms go to the program in use, so Use has to come
    // first.
    gl.glUniform1i(m_shader->texture, 0);
    gl.glUniform2f(m_shader->fadeParams, fadeParams[0], fadeParams[1]);
    BindVertexArrays();
    gl.glDrawArrays(GL_TRIANGLES, 0, m_labelVertices);
    UnbindVertexArrays();
}

void COpenGLESLabelDrawData::DrawNotices() {
    if (m_noticesVertices == 0 || m_noticesTexture == 0)
        return;
    QOpenGLFunctions& gl = m_shader->Gl();
    // The vertices are in clip space already.
    m_shader->Use(Transform3D());
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, m_noticesTexture);
    gl.glUniform1i(m_shader->texture, 0);
    gl.glUniform2f(m_shader->fadeParams, fadeParams[0], fadeParams[1]);
    BindVertexArrays();
    // Starts behind the labels in the shared buffers: with three labels these are vertices 18 to
    // 23.
    gl.glDrawArrays(GL_TRIANGLES, m_labelVertices, m_noticesVertices);
    UnbindVertexArrays();
}

} // namespace ZandrivelCore
