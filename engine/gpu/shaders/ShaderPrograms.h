#pragma once

#include "gpu/shaders/Shader.h"

#include <atomic>
#include <cstdint>

namespace ZandrivelCore {

// The nine programs the GPU renderer draws with. Each constructor compiles and
// links its program and looks up its inputs once (-1 for an input the driver
// optimised away, which OpenGL ES then ignores); failures throw
// std::runtime_error as CShader's linking does.

// Stripes of u_stroke_width pixels every u_interval pixels along the x axis of
// u_angle_transform (applied to the window position), with one-pixel soft edges.
class CHachureShader final : public CShader {
public:
    explicit CHachureShader(QOpenGLFunctions& gl);
    int32_t vertexPosition, color, strokeWidth, interval, angleTransform;
};

// Triangles in the colour of their vertices; 3-D buildings take the building colour.
class CPolygonShader final : public CShader {
public:
    explicit CPolygonShader(QOpenGLFunctions& gl);
    // The building colour BeginFrame sets; tile workers read it while they build.
    Color BuildingColor() const noexcept { return Color(m_buildingColor.load(std::memory_order_relaxed)); }
    void SetBuildingColor(Color color) noexcept { m_buildingColor.store(color.Word(), std::memory_order_relaxed); }
    int32_t vertexPosition, vertexColor;

private:
    std::atomic<uint32_t> m_buildingColor{Color::OpaqueBlack};
};

// Triangles in u_color.
class CSingleColorPolygonShader final : public CShader {
public:
    explicit CSingleColorPolygonShader(QOpenGLFunctions& gl);
    int32_t vertexPosition, color;
};

// Anti-aliased lines with rounded ends; a_uv packs the offsets from the centre line.
class CLineShader final : public CShader {
public:
    explicit CLineShader(QOpenGLFunctions& gl);
    int32_t vertexPosition, uv, vertexColor, lineWidth;
};

// Anti-aliased dashed lines; a_uv is the distance along the line, its sign the side.
class CDashedLineShader final : public CShader {
public:
    explicit CDashedLineShader(QOpenGLFunctions& gl);
    // Sets u_line_width and the cumulative dash ends of u_dash_array for a line
    // of the width (pixels) at the relative scale; the dash lengths are pixels.
    void SetDashUniforms(float widthPixels, const double* dashLengths, size_t dashCount, float relativeScale) const;
    int32_t vertexPosition, uv, vertexColor, lineWidth, dashArray;
};

// u_color times the alpha of the texture; a corner code per vertex.
class CAlphaTextureShader final : public CShader {
public:
    explicit CAlphaTextureShader(QOpenGLFunctions& gl);
    int32_t texture, vertexPosition, textureCoord, color;
};

// The texture's colour; a corner code per vertex.
class CColorTextureShader final : public CShader {
public:
    explicit CColorTextureShader(QOpenGLFunctions& gl);
    int32_t texture, vertexPosition, textureCoord;
};

// Label textures, faded by u_fade_params and not perspective-corrected.
class CLabelTextureShader final : public CShader {
public:
    explicit CLabelTextureShader(QOpenGLFunctions& gl);
    int32_t texture, fadeParams, vertexPosition, textureCoord;
};

// A pattern laid in window pixels, shifted by the pattern anchor.
class CRepeatingTextureShader final : public CShader {
public:
    explicit CRepeatingTextureShader(QOpenGLFunctions& gl);
    // The anchor BeginFrame sets for the pattern groups, in window pixels.
    double patternAnchorX = 0;
    double patternAnchorY = 0;
    int32_t texture, vertexPosition, textureSize, patternAnchor;
};

} // namespace ZandrivelCore
