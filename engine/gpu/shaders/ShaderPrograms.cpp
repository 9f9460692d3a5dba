/*
 * Holds the GLSL ES texts of the renderer's programs and the constructors that pair a vertex text
 * with a fragment text, link them and keep the locations of their inputs. Several fragment texts
 * fade a pixel by scaling all four channels together, which is right only for colours
 * premultiplied by their alpha. The line programs work in units relative to the line's width
 * instead of pixels; for dashed lines SetDashUniforms does that conversion, and it needs the
 * program to be in use already.
 */
#include "gpu/shaders/ShaderPrograms.h"

#include <algorithm>

#include <QOpenGLFunctions>

namespace ZandrivelCore {

namespace {

// Every text starts with "#version 100": a desktop compatibility context then
// reads it as GLSL ES 1.00 as an OpenGL ES 2.0 context does.

constexpr const char* KPositionOnlyVertexText = R"(#version 100
attribute vec4 a_vertex_position;
uniform mat4 u_vertex_transform;
void main() {
    gl_Position = u_vertex_transform * a_vertex_position;
}
)";

// x is the position within one interval, from 0 up to u_interval, which must not be 0. With a
// stroke of 4 and an interval of 10, x = 0.5 gives half the colour, x = 2 all of it, x = 3.75 a
// quarter and x = 7 nothing. In a stroke narrower than 2 pixels both edge factors can apply to the
// same pixel.
constexpr const char* KHachureFragmentText = R"(#version 100
precision mediump float;
uniform mediump vec4 u_color;
uniform highp float u_stroke_width;
uniform highp float u_interval;
uniform highp mat4 u_angle_transform;
void main() {
    highp vec4 p = u_angle_transform * gl_FragCoord;
    highp float x = mod(p.x, u_interval);
    vec4 color = u_color;
    if (x > u_stroke_width) {
        color = vec4(0.0);
    } else {
        if (x < 1.0)
            color *= x;
        if (u_stroke_width - x < 1.0)
            color *= u_stroke_width - x;
    }
    gl_FragColor = color;
}
)";

constexpr const char* KPolygonVertexText = R"(#version 100
attribute vec4 a_vertex_position;
attribute vec4 a_color;
uniform mat4 u_vertex_transform;
varying vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = u_vertex_transform * a_vertex_position;
}
)";

constexpr const char* KVertexColorFragmentText = R"(#version 100
precision mediump float;
varying mediump vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

constexpr const char* KSingleColorFragmentText = R"(#version 100
precision mediump float;
uniform mediump vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";

// a_uv carries two offsets in one float, each stored with 2 added: the first in the remainder by
// 16, the second in the multiple of 16. So 0 unpacks to (-2, -2), 36 to (2, 0) and 68 to (2, 2).
constexpr const char* KLineVertexText = R"(#version 100
uniform mat4 u_vertex_transform;
attribute vec4 a_color;
attribute vec4 a_vertex_position;
attribute float a_uv;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
    v_color = a_color;
    v_uv = vec2(mod(a_uv, 16.0) - 2.0, floor(a_uv / 16.0) - 2.0);
    gl_Position = u_vertex_transform * a_vertex_position;
}
)";

constexpr const char* KLineFragmentText = R"(#version 100
precision mediump float;
uniform highp vec2 u_line_width;
varying highp vec2 v_uv;
varying mediump vec4 v_color;
void main() {
    highp float dist = u_line_width.x - length(v_uv);
    if (dist < u_line_width.y)
        gl_FragColor = dist < 0.0 ? vec4(0.0) : v_color * (dist / u_line_width.y);
    else
        gl_FragColor = v_color;
}
)";

// The side comes from the sign alone, and 0 counts as the positive side, so a vertex on the
// negative side needs a value below 0 even at the start of the line.
constexpr const char* KDashedLineVertexText = R"(#version 100
uniform mat4 u_vertex_transform;
attribute vec4 a_color;
attribute vec4 a_vertex_position;
attribute float a_uv;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
    v_color = a_color;
    v_uv = vec2(a_uv < 0.0 ? -2.0 : 2.0, abs(a_uv));
    gl_Position = u_vertex_transform * a_vertex_position;
}
)";

// The array holds the ends of dash, gap, dash and gap, the last one being the period. With ends 3,
// 5, 6 and 8, a distance of 12.5 has phase 4.5 and falls in the first gap, while 13.5 has phase
// 5.5 and falls in the second dash.
constexpr const char* KDashedLineFragmentText = R"(#version 100
precision mediump float;
uniform highp vec2 u_line_width;
uniform highp float u_dash_array[4];
varying highp vec2 v_uv;
varying mediump vec4 v_color;
void main() {
    highp float phase = mod(v_uv.y, u_dash_array[3]);
    bool drawn = phase < u_dash_array[0] || (phase >= u_dash_array[1] && phase < u_dash_array[2]);
    if (!drawn) {
        gl_FragColor = vec4(0.0);
        return;
    }
    highp float dist = u_line_width.x - abs(v_uv.x);
    if (dist < u_line_width.y)
        gl_FragColor = dist < 0.0 ? vec4(0.0) : v_color * (dist / u_line_width.y);
    else
        gl_FragColor = v_color;
}
)";

// The corner code is s + 2t: 0 is (0, 0), 1 is (1, 0), 2 is (0, 1) and 3 is (1, 1).
constexpr const char* KCornerCodeVertexText = R"(#version 100
uniform mat4 u_vertex_transform;
attribute vec4 a_vertex_position;
attribute float a_texture_coord;
varying vec2 v_texture_coord;
void main() {
    v_texture_coord = vec2(mod(a_texture_coord, 2.0), floor(a_texture_coord / 2.0));
    gl_Position = u_vertex_transform * a_vertex_position;
}
)";

constexpr const char* KAlphaTextureFragmentText = R"(#version 100
precision mediump float;
uniform mediump vec4 u_color;
uniform sampler2D s_texture;
varying mediump vec2 v_texture_coord;
void main() {
    gl_FragColor = u_color * texture2D(s_texture, v_texture_coord).a;
}
)";

constexpr const char* KColorTextureFragmentText = R"(#version 100
precision mediump float;
uniform sampler2D s_texture;
varying mediump vec2 v_texture_coord;
void main() {
    gl_FragColor = texture2D(s_texture, v_texture_coord);
}
)";

// The division by w before interpolation keeps label bitmaps from being
// perspective-corrected; a vertex behind the eye (w <= 0) is left undivided.
constexpr const char* KLabelVertexText = R"(#version 100
uniform mat4 u_vertex_transform;
attribute vec4 a_vertex_position;
attribute vec2 a_texture_coord;
varying vec2 v_texture_coord;
void main() {
    v_texture_coord = a_texture_coord;
    gl_Position = u_vertex_transform * a_vertex_position;
    if (gl_Position.w > 0.0)
        gl_Position = vec4(gl_Position.xyz / gl_Position.w, 1.0);
}
)";

// The lower bound of the divisor keeps a solid pixel faded with (x, 1) finite.
constexpr const char* KLabelFragmentText = R"(#version 100
precision mediump float;
uniform sampler2D s_texture;
uniform mediump vec2 u_fade_params;
varying mediump vec2 v_texture_coord;
void main() {
    vec4 c = texture2D(s_texture, v_texture_coord);
    float denom = max(0.001, 1.0 - c.a * u_fade_params.y);
    gl_FragColor = c * (u_fade_params.x / denom);
}
)";

constexpr const char* KRepeatingTextureFragmentText = R"(#version 100
precision mediump float;
uniform sampler2D s_texture;
uniform mediump vec2 u_texture_size;
uniform mediump vec2 u_pattern_anchor;
void main() {
    highp vec2 coord = vec2(mod(gl_FragCoord.x + u_pattern_anchor.x, u_texture_size.x) / u_texture_size.x,
                            1.0 - mod(gl_FragCoord.y + u_pattern_anchor.y, u_texture_size.y) / u_texture_size.y);
    gl_FragColor = texture2D(s_texture, coord);
}
)";

} // namespace

CHachureShader::CHachureShader(QOpenGLFunctions& gl) : CShader(gl) {
    // Linking comes first here and in the constructors below, because the lookups ask the linked
    // program.
    LinkShaderProgram(KPositionOnlyVertexText, KHachureFragmentText);
    vertexPosition = AttributeLocation("a_vertex_position");
    color = UniformLocation("u_color");
    strokeWidth = UniformLocation("u_stroke_width");
    interval = UniformLocation("u_interval");
    angleTransform = UniformLocation("u_angle_transform");
}

CPolygonShader::CPolygonShader(QOpenGLFunctions& gl) : CShader(gl) {
    LinkShaderProgram(KPolygonVertexText, KVertexColorFragmentText);
    vertexPosition = AttributeLocation("a_vertex_position");
    vertexColor = AttributeLocation("a_color");
}

CSingleColorPolygonShader::CSingleColorPolygonShader(QOpenGLFunctions& gl) : CShader(gl) {
    LinkShaderProgram(KPositionOnlyVertexText, KSingleColorFragmentText);
    vertexPosition = AttributeLocation("a_vertex_position");
    color = UniformLocation("u_color");
}

CLineShader::CLineShader(QOpenGLFunctions& gl) : CShader(gl) {
    LinkShaderProgram(KLineVertexText, KLineFragmentText);
    vertexPosition = AttributeLocation("a_vertex_position");
    uv = AttributeLocation("a_uv");
    vertexColor = AttributeLocation("a_color");
    lineWidth = UniformLocation("u_line_width");
}

CDashedLineShader::CDashedLineShader(QOpenGLFunctions& gl) : CShader(gl) {
    LinkShaderProgram(KDashedLineVertexText, KDashedLineFragmentText);
    vertexPosition = AttributeLocation("a_vertex_position");
    uv = AttributeLocation("a_uv");
    vertexColor = AttributeLocation("a_color");
    lineWidth = UniformLocation("u_line_width");
    dashArray = UniformLocation("u_dash_array");
}

void CDashedLineShader::SetDashUniforms(float widthPixels, const double* dashLengths, size_t dashCount,
                                        float relativeScale) const {
    // k is the number of shader units in one pixel, so the true edge of the line lies at 1 when
    // the relative scale is 1. The fade is one pixel long and centred on that edge: for a width of
    // 4 pixels k is 0.5 and u_line_width becomes (1.25, 0.5), fading from 1.5 to 2.5 pixels off
    // the centre. The width and the relative scale must both be above 0.
    const float k = 2.0f / (widthPixels / relativeScale);
    Gl().glUniform2f(lineWidth, (widthPixels * 0.5f + 0.5f) * k, k);
    // Cumulative ends of dash, gap, dash and gap in line widths; a short array
    // repeats its last end, and a period of 0 or less becomes 1 so that mod()
    // stays defined.
    GLfloat ends[4] = {0, 0, 0, 0};
    double sum = 0;
    // Lengths after the fourth are ignored. Lengths 6 and 2 at a width of 2 give the ends 3, 4, 4,
    // 4, whose second dash is empty; a single length gives four equal ends and so a solid line.
    // Null or empty lengths end as 0, 0, 0, 1, for which the fragment text draws nothing.
    const size_t used = std::min<size_t>(4, dashLengths ? dashCount : 0);
    for (size_t i = 0; i < 4; i++) {
        if (i < used)
            sum += dashLengths[i] / double(widthPixels);
        ends[i] = GLfloat(sum);
    }
    if (ends[3] <= 0)
        ends[3] = 1;
    Gl().glUniform1fv(dashArray, 4, ends);
}

CAlphaTextureShader::CAlphaTextureShader(QOpenGLFunctions& gl) : CShader(gl) {
    LinkShaderProgram(KCornerCodeVertexText, KAlphaTextureFragmentText);
    texture = UniformLocation("s_texture");
    vertexPosition = AttributeLocation("a_vertex_position");
    textureCoord = AttributeLocation("a_texture_coord");
    color = UniformLocation("u_color");
}

CColorTextureShader::CColorTextureShader(QOpenGLFunctions& gl) : CShader(gl) {
    LinkShaderProgram(KCornerCodeVertexText, KColorTextureFragmentText);
    texture = UniformLocation("s_texture");
    vertexPosition = AttributeLocation("a_vertex_position");
    textureCoord = AttributeLocation("a_texture_coord");
}

CLabelTextureShader::CLabelTextureShader(QOpenGLFunctions& gl) : CShader(gl) {
    LinkShaderProgram(KLabelVertexText, KLabelFragmentText);
    texture = UniformLocation("s_texture");
    // The first component scales the whole label; the second makes opaque pixels fade less than
    // translucent ones. With (0.5, 0) each pixel is halved, while with (0.5, 0.5) a solid pixel is
    // scaled by 0.5 / 0.5 and stays as it is, and a pixel of alpha 0.5 is scaled by 0.5 / 0.75.
    fadeParams = UniformLocation("u_fade_params");
    vertexPosition = AttributeLocation("a_vertex_position");
    textureCoord = AttributeLocation("a_texture_coord");
}

CRepeatingTextureShader::CRepeatingTextureShader(QOpenGLFunctions& gl) : CShader(gl) {
    LinkShaderProgram(KPositionOnlyVertexText, KRepeatingTextureFragmentText);
    texture = UniformLocation("s_texture");
    vertexPosition = AttributeLocation("a_vertex_position");
    textureSize = UniformLocation("u_texture_size");
    // This is the uniform's location; the anchor itself is in patternAnchorX and patternAnchorY,
    // which are not sent to the program here.
    patternAnchor = UniformLocation("u_pattern_anchor");
}

} // namespace ZandrivelCore
