/*
 * Compiles GLSL texts, links them into the program a CShader owns, and passes colours and the
 * transform to OpenGL. A subclass constructor calls LinkShaderProgram, which compiles both stages
 * through CompileShader. Use has to select the program before its uniforms are set, because
 * glUniform calls act on the program in use. A failed compile or link deletes the OpenGL objects
 * made so far and leaves as std::runtime_error carrying the driver's log.
 */
#include "gpu/shaders/Shader.h"

#include "geometry/transform/Transform3D.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <QOpenGLFunctions>

namespace ZandrivelCore {

namespace {

// The log of a shader or program, read with the matching pair of calls.
template <typename GetLength, typename GetLog>
std::string ShaderLogText(GetLength getLength, GetLog getLog) {
    GLint length = 0;
    getLength(&length);
    if (length <= 0)
        return {};
    std::string log(size_t(length), '\0');
    GLsizei written = 0;
    getLog(length, &written, log.data());
    // The length asked for counts the terminating null but written does not, so the resize drops
    // the null; the clamp keeps the reported count within the buffer.
    log.resize(size_t(std::clamp<GLsizei>(written, 0, length)));
    return log;
}

} // namespace

uint32_t CompileShader(QOpenGLFunctions& gl, uint32_t shaderType, const char* text) {
    const GLuint shader = gl.glCreateShader(shaderType);
    // OpenGL returns 0 when it cannot create the shader; LinkShaderProgram turns that 0 into an
    // exception.
    if (shader == 0)
        return 0;
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    GLint compiled = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    const std::string log = ShaderLogText([&](GLint* length) { gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, length); },
                                          [&](GLint length, GLsizei* written, char* logText) {
                                              gl.glGetShaderInfoLog(shader, length, written, logText);
                                          });
    gl.glDeleteShader(shader);
    throw std::runtime_error("shader compilation failed: " + log);
}

namespace {

// The colour premultiplied by its alpha, each channel divided by 255.
std::array<GLfloat, 4> PremultipliedChannels(Color color) {
    color.Premultiply();
    return {GLfloat(color.Red()) / 255.0f, GLfloat(color.Green()) / 255.0f, GLfloat(color.Blue()) / 255.0f,
            GLfloat(color.Alpha()) / 255.0f};
}

} // namespace

void SetColorUniform(QOpenGLFunctions& gl, int32_t location, Color color) {
    // The array is a temporary that lives until the end of this statement, which is enough because
    // OpenGL copies the four values during the call.
    gl.glUniform4fv(location, 1, PremultipliedChannels(color).data());
}

void SetColorAttribute(QOpenGLFunctions& gl, int32_t location, Color color) {
    // Sets the value used while no array is enabled for the location. The location must be 0 or
    // more: the cast turns -1 into a huge index, which OpenGL rejects with GL_INVALID_VALUE.
    gl.glVertexAttrib4fv(GLuint(location), PremultipliedChannels(color).data());
}

CShader::~CShader() {
    if (m_program != 0)
        m_gl->glDeleteProgram(m_program);
}

void CShader::SetViewportSize(double, double) {}

void CShader::Use(const Transform3D& matrix) const {
    m_gl->glUseProgram(m_program);
    // OpenGL reads the matrix column by column; ours is stored row by row.
    GLfloat columns[16];
    // For example m[3], in row 0 and column 3, lands in columns[12]. The reordering is done here
    // because OpenGL ES 2.0 accepts only GL_FALSE as the transpose argument below.
    for (int column = 0; column < 4; column++)
        for (int row = 0; row < 4; row++)
            columns[4 * column + row] = GLfloat(matrix.m[4 * row + column]);
    m_gl->glUniformMatrix4fv(m_transformLocation, 1, GL_FALSE, columns);
}

void CShader::LinkShaderProgram(const char* vertexText, const char* fragmentText) {
    QOpenGLFunctions& gl = *m_gl;
    const GLuint program = gl.glCreateProgram();
    GLuint vertex = 0;
    GLuint fragment = 0;
    try {
        vertex = CompileShader(gl, GL_VERTEX_SHADER, vertexText);
        fragment = CompileShader(gl, GL_FRAGMENT_SHADER, fragmentText);
    } catch (...) {
        // The program and the stage compiled so far would otherwise stay behind in the context.
        if (vertex != 0)
            gl.glDeleteShader(vertex);
        if (program != 0)
            gl.glDeleteProgram(program);
        throw;
    }
    if (program == 0 || vertex == 0 || fragment == 0) {
        if (vertex != 0)
            gl.glDeleteShader(vertex);
        if (fragment != 0)
            gl.glDeleteShader(fragment);
        if (program != 0)
            gl.glDeleteProgram(program);
        throw std::runtime_error("couldn't create shader program");
    }
    // A binding takes effect at the next link, so it has to come before glLinkProgram.
    gl.glBindAttribLocation(program, 0, "a_vertex_position");
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    gl.glLinkProgram(program);
    // Attached shaders are only marked for deletion here and go away with the program, so the
    // failure path below deletes just the program.
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        const std::string log =
            ShaderLogText([&](GLint* length) { gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, length); },
                          [&](GLint length, GLsizei* written, char* text) {
                              gl.glGetProgramInfoLog(program, length, written, text);
                          });
        gl.glDeleteProgram(program);
        throw std::runtime_error("shader program link failed: " + log);
    }
    // Stored only after a successful link: when a subclass constructor throws, the base destructor
    // still runs, and it must find 0 rather than a name already deleted.
    m_program = program;
    m_transformLocation = gl.glGetUniformLocation(program, "u_vertex_transform");
}

int32_t CShader::AttributeLocation(const char* name) const { return m_gl->glGetAttribLocation(m_program, name); }

int32_t CShader::UniformLocation(const char* name) const { return m_gl->glGetUniformLocation(m_program, name); }

} // namespace ZandrivelCore
