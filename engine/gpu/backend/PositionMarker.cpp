/*
 * Turns a bitmap into a texture with two small vertex buffers once, then draws it as a rotated
 * rectangle at a display point. The constructor converts the pixels and uploads them; Draw builds
 * a fresh placement from the public fields, which the owner must set beforehand. A texture name of
 * 0 marks a marker without any OpenGL objects, and both Draw and the destructor rely on it.
 */
#include "gpu/backend/PositionMarker.h"

#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/Transform3D.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "graphics/bitmap/Bitmap.h"

#include <cmath>
#include <numbers>

#include <QOpenGLFunctions>

namespace ZandrivelCore {

std::vector<uint8_t> RgbaBytesOf(const Bitmap& bitmap) {
    if (bitmap.Empty() || bitmap.BitsPerPixel() != 32)
        return {};
    const size_t width = size_t(bitmap.Width());
    std::vector<uint8_t> rgba(width * size_t(bitmap.Height()) * 4);
    uint8_t* out = rgba.data();
    for (int32_t row = 0; row < bitmap.Height(); row++) {
        // Each row is fetched anew, because the bitmap's rows may be padded while the output is
        // packed.
        const uint8_t* in = bitmap.Row(row);
        for (size_t column = 0; column < width; column++, in += 4, out += 4) {
            // The output starts as zeros, so skipping leaves transparent black, and the loop
            // header still advances both pointers. A visible pixel with bytes 128, 10, 20, 30
            // becomes 30, 20, 10, 128.
            if (in[0] == 0)
                continue;
            out[0] = in[3];
            out[1] = in[2];
            out[2] = in[1];
            out[3] = in[0];
        }
    }
    return rgba;
}

CPositionMarker::CPositionMarker(std::shared_ptr<CColorTextureShader> shader, const Bitmap& bitmap,
                                 const RectFP& iconRect)
    : m_shader(std::move(shader)), m_iconRect(iconRect) {
    if (bitmap.Empty() || bitmap.StorageBytes() == 0)
        return;
    const std::vector<uint8_t> rgba = RgbaBytesOf(bitmap);
    if (rgba.empty())
        return;
    QOpenGLFunctions& gl = m_shader->Gl();
    const float x0 = float(iconRect.minX), y0 = float(iconRect.minY);
    const float x1 = float(iconRect.maxX), y1 = float(iconRect.maxY);
    // Positions and corner codes are parallel: the second vertex is (x1, y1) and has code 3, that
    // is 1 plus 2.
    const float positions[12] = {x0, y0, x1, y1, x0, y1, x0, y0, x1, y0, x1, y1};
    // Corner code: 1 for maximum x plus 2 for maximum y.
    const uint8_t corners[6] = {0, 3, 2, 0, 1, 3};
    GLuint buffers[2] = {0, 0};
    gl.glGenBuffers(2, buffers);
    m_positionBuffer = buffers[0];
    m_cornerBuffer = buffers[1];
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_positionBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_cornerBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glGenTextures(1, &m_texture);
    gl.glBindTexture(GL_TEXTURE_2D, m_texture);
    // The default minifying filter expects mipmaps, and none are uploaded, so the texture would be
    // incomplete without this.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows of 4-byte pixels always meet this alignment, so the packed bytes fit: a width of 5
    // gives 20 bytes.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap.Width(), bitmap.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

CPositionMarker::~CPositionMarker() {
    if (m_texture == 0)
        return;
    QOpenGLFunctions& gl = m_shader->Gl();
    gl.glDeleteTextures(1, &m_texture);
    const GLuint buffers[2] = {m_positionBuffer, m_cornerBuffer};
    gl.glDeleteBuffers(2, buffers);
}

void CPositionMarker::Draw() const {
    if (!shown || m_texture == 0)
        return;
    // The icon turned by the angle less a quarter turn about its point, then
    // display pixels to clip space.
    AffineTransform placement;
    // The turns must precede the move to the point, or the icon would swing around the display's
    // corner.
    placement.Rotate(angle);
    placement.Rotate(-std::numbers::pi / 2);
    placement.Translate(point.x, point.y);
    placement.Scale(1, -1);
    placement.Scale(2.0 / viewportWidth, 2.0 / viewportHeight);
    placement.Translate(-1, 1);
    QOpenGLFunctions& gl = m_shader->Gl();
    // Uniforms go to the current program, so it is bound before the matrix and texture unit are
    // set.
    gl.glUseProgram(m_shader->Program());
    m_shader->Use(Transform3D(placement));
    gl.glUniform1i(m_shader->texture, 0);
    const GLuint position = GLuint(m_shader->vertexPosition);
    const GLuint corner = GLuint(m_shader->textureCoord);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_positionBuffer);
    gl.glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    gl.glEnableVertexAttribArray(position);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_cornerBuffer);
    // The code is one byte per vertex and is not normalised, so the shader receives 0 to 3
    // unchanged.
    gl.glVertexAttribPointer(corner, 1, GL_BYTE, GL_FALSE, 1, nullptr);
    gl.glEnableVertexAttribArray(corner);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, m_texture);
    gl.glDrawArrays(GL_TRIANGLES, 0, 6);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDisableVertexAttribArray(position);
    gl.glDisableVertexAttribArray(corner);
}

} // namespace ZandrivelCore
