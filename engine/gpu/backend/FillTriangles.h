#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "graphics/paint/Color.h"

#include <memory>
#include <span>
#include <vector>

namespace ZandrivelCore {

class CSingleColorPolygonShader;

// Triangles of one colour in a buffer made and deleted by one draw: the gap
// and stencil rectangles of a frame.
struct TFillTriangles {
    TFillTriangles(std::shared_ptr<CSingleColorPolygonShader> fillShader, Color fillColor)
        : shader(std::move(fillShader)), color(fillColor) {}

    // Two triangles per rectangle.
    void AddRects(std::span<const RectFP> rects);
    void AddTriangle(const Point2<double>& a, const Point2<double>& b, const Point2<double>& c);
    // Draws with the shader's program; the caller has set its matrix (CShader::Use).
    void Draw() const;

    std::shared_ptr<CSingleColorPolygonShader> shader;
    // x, y pairs.
    std::vector<float> coordinates;
    Color color;
};

} // namespace ZandrivelCore
