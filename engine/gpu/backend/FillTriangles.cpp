/*
 * Collects triangles as x, y float pairs in memory and uploads them to a temporary vertex buffer
 * for one draw in a single colour. Adding only appends, so several rectangles cost one draw call,
 * and drawing again uploads everything again.
 */
#include "gpu/backend/FillTriangles.h"

#include "gpu/shaders/ShaderPrograms.h"

#include <QOpenGLFunctions>

namespace ZandrivelCore {

void TFillTriangles::AddRects(std::span<const RectFP> rects) {
    for (const RectFP& rect : rects) {
        // Both halves share the diagonal from the minimum to the maximum corner, so they leave no
        // gap between them.
        AddTriangle({rect.minX, rect.minY}, {rect.maxX, rect.maxY}, {rect.minX, rect.maxY});
        AddTriangle({rect.minX, rect.minY}, {rect.maxX, rect.minY}, {rect.maxX, rect.maxY});
    }
}

void TFillTriangles::AddTriangle(const Point2<double>& a, const Point2<double>& b, const Point2<double>& c) {
    for (const Point2<double>* point : {&a, &b, &c}) {
        coordinates.push_back(float(point->x));
        coordinates.push_back(float(point->y));
    }
}

void TFillTriangles::Draw() const {
    QOpenGLFunctions& gl = shader->Gl();
    gl.glUseProgram(shader->Program());
    SetColorUniform(gl, shader->color, color);
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(coordinates.size() * sizeof(float)), coordinates.data(),
                    GL_STATIC_DRAW);
    const GLuint position = GLuint(shader->vertexPosition);
    // The stride is two 4-byte floats, and the null pointer means offset 0 in the buffer bound
    // above.
    gl.glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    gl.glEnableVertexAttribArray(position);
    // One rectangle gives 12 floats, so 6 vertices.
    gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(coordinates.size() / 2));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDisableVertexAttribArray(position);
    gl.glDeleteBuffers(1, &buffer);
}

} // namespace ZandrivelCore
