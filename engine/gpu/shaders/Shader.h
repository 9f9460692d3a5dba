#pragma once

#include "graphics/paint/Color.h"

#include <cstdint>
#include <string>

class QOpenGLFunctions;

namespace ZandrivelCore {

struct Transform3D;

// One compiled and linked GLSL ES 1.00 program with the location of its
// u_vertex_transform. Made, used and destroyed on the thread whose OpenGL ES
// context is current; the functions are that context's and outlive the shader.
class CShader {
public:
    CShader(const CShader&) = delete;
    CShader& operator=(const CShader&) = delete;
    // Deletes the program; the context must be current.
    virtual ~CShader();
    // Told the viewport size in pixels each frame; the programs need none of it yet.
    virtual void SetViewportSize(double widthPixels, double heightPixels);

    // Selects the program and sets u_vertex_transform to the matrix (times the position).
    void Use(const Transform3D& matrix) const;
    // The program name, never 0 once constructed.
    uint32_t Program() const noexcept { return m_program; }
    // The context's functions the shader calls.
    QOpenGLFunctions& Gl() const noexcept { return *m_gl; }

protected:
    // Keeps the functions; the subclass links its program with LinkShaderProgram.
    explicit CShader(QOpenGLFunctions& gl) noexcept : m_gl(&gl) {}
    // Compiles both texts, binds a_vertex_position to location 0, links and
    // keeps the program; throws std::runtime_error on failure (see the .cpp).
    void LinkShaderProgram(const char* vertexText, const char* fragmentText);
    // glGetAttribLocation and glGetUniformLocation of the program.
    int32_t AttributeLocation(const char* name) const;
    int32_t UniformLocation(const char* name) const;

private:
    QOpenGLFunctions* m_gl;
    uint32_t m_program = 0;
    int32_t m_transformLocation = 0;
};

// Compiles one stage; returns its name, or throws std::runtime_error
// "shader compilation failed: " followed by the compiler's log.
uint32_t CompileShader(QOpenGLFunctions& gl, uint32_t shaderType, const char* text);

// Sets a vec4 uniform to the colour, premultiplied by its alpha, with channels divided by 255.
void SetColorUniform(QOpenGLFunctions& gl, int32_t location, Color color);
// Sets a constant vec4 vertex attribute to the colour, the same way.
void SetColorAttribute(QOpenGLFunctions& gl, int32_t location, Color color);

} // namespace ZandrivelCore
