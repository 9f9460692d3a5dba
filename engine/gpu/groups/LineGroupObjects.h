#pragma once

#include "graphics/paint/Color.h"

#include <cstdint>

class QOpenGLFunctions;

namespace ZandrivelCore {

class CDrawGroup;
class MapObject;
struct TVectorObjectGroup;

// Whether a line group strokes the object: not a polygon whose border the
// store split off, nor the polygon the store derived from a border.
bool LineGroupStrokesObject(const MapObject& object);
// For a polygon object group, makes the group draw the border alone, in the
// border colour and width, in its second pass.
void SubstituteLineGroupBorder(CDrawGroup& group, const TVectorObjectGroup& objectGroup);
// Pixels: the larger of the centre and the border width, which is how wide
// the line is drawn.
float LineGroupFullWidth(const CDrawGroup& group) noexcept;

// The vertex arrays of a line pass: positions (two shorts a vertex) and the
// shader's second attribute with its OpenGL type and stride, each in a buffer
// of its own.
struct TLinePassArrays {
    uint32_t positions = 0;
    uint32_t second = 0;
    uint32_t secondType = 0;
    int32_t secondStride = 0;
};
// The attribute locations a line shader gives its positions, its second
// attribute and its colour.
struct TLinePassAttributes {
    int32_t position = -1;
    int32_t second = -1;
    int32_t color = -1;
};
// Draws the group's triangles of a line pass in one colour with the shader in
// use, and unbinds what it bound.
void DrawLinePassTriangles(QOpenGLFunctions& gl, const TLinePassAttributes& attributes, const TLinePassArrays& arrays,
                           Color color, const CDrawGroup& group);

} // namespace ZandrivelCore
