/*
 * Builds and draws lines whose geometry carries the distance travelled, which the shader needs for
 * dashes. The constructor appends a quad for each line segment to the tile's shared vertex arrays
 * and remembers the range it filled. Draw then paints the border solid, and DrawSecondPass paints
 * the line itself over the same vertices, dashed when there is a dash array. Both passes depend on
 * the full width the geometry was built with.
 */
#include "gpu/groups/DashedLineDrawGroup.h"

#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/TileUnits.h"
#include "gpu/drawdata/VectorObjectGroup.h"
#include "gpu/groups/LineGroupObjects.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "graphics/paint/DashArray.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <cmath>

#include <QOpenGLFunctions>

namespace ZandrivelCore {

namespace {

// Writes one contour's quads with the signed distance along the line, in
// half-extents, starting at the given distance.
void WriteDashedLineContour(TTileVertexArrays& arrays, const ContourView& contour, double halfExtent,
                            double startDistance) {
    const size_t count = contour.PointCount();
    if (count < 2)
        return;
    // A closed contour whose last point differs from its first needs one more segment to join
    // them. That joining segment is written first, so four distinct points give four segments
    // starting at the last point.
    const bool closing = contour.IsClosed() && Point(contour.At(count - 1)) != Point(contour.At(0));
    const size_t segments = closing ? count : count - 1;
    const auto vertex = [&arrays](double x, double y, double distance) {
        arrays.dashedLinePositions.push_back(TileUnitsToShort(x));
        arrays.dashedLinePositions.push_back(TileUnitsToShort(y));
        arrays.dashedLineDistances.push_back(float(distance));
    };
    double s = startDistance;
    for (size_t i = 0; i < segments; i++) {
        const OutlinePoint from = closing ? contour.At((i + count - 1) % count) : contour.At(i);
        const OutlinePoint to = closing ? contour.At(i) : contour.At(i + 1);
        const double px = from.x, py = from.y, cx = to.x, cy = to.y;
        const double length = std::hypot(cx - px, cy - py);
        // A repeated point gets an arbitrary direction instead of a division by zero. Its quad has
        // no area and the distance does not advance.
        const double dx = length > 0 ? (cx - px) / length : 1;
        const double dy = length > 0 ? (cy - py) / length : 0;
        const double nx = -dy * halfExtent, ny = dx * halfExtent;
        // From (0,0) to (30,0) with a half-extent of 2 and a start of 8, the left corners at y 2
        // go from 8 to 23 and the right ones at y -2 from -8 to -23.
        const double next = s + length / halfExtent;
        vertex(px + nx, py + ny, s);
        vertex(px - nx, py - ny, -s);
        vertex(cx - nx, cy - ny, -next);
        vertex(px + nx, py + ny, s);
        vertex(cx - nx, cy - ny, -next);
        vertex(cx + nx, cy + ny, next);
        s = next;
    }
}

} // namespace

CDashedLineDrawGroup::CDashedLineDrawGroup(COpenGLESVectorTileDrawData& owner,
                                           std::shared_ptr<CDashedLineShader> dashedShader,
                                           const TVectorObjectGroup& objectGroup, double unitsPerPixel,
                                           double patternLength)
    : CDrawGroup(owner, std::move(dashedShader), &objectGroup), m_tile(&owner) {
    TTileVertexArrays& arrays = *owner.VertexArrays();
    // There is one distance per vertex but two position values, so the distances give the vertex
    // count directly.
    firstVertex = arrays.dashedLineDistances.size();
    SubstituteLineGroupBorder(*this, objectGroup);
    // The quads reach a full line width to each side of the centre line: 6 pixels at 4 units per
    // pixel give 24 units. The lower bound of 1 keeps the division by it in the distance step
    // valid.
    m_halfExtent = std::max(1.0, double(LineGroupFullWidth(*this)) * unitsPerPixel);
    if (objectGroup.objects) {
        const MapObjectList& objects = *objectGroup.objects;
        for (size_t i = objectGroup.first; i < objectGroup.end && i < objects.size(); i++) {
            const MapObject& object = *objects[i];
            if (!LineGroupStrokesObject(object))
                continue;
            // Every contour starts at the same phase; a positive start keeps
            // the sign of every distance meaningful.
            for (size_t c = 0; c < object.ContourCount(); c++)
                WriteDashedLineContour(arrays, object.Contour(c), m_halfExtent, patternLength);
        }
    }
    vertexCount = arrays.dashedLineDistances.size() - firstVertex;
}

CDashedLineDrawGroup::~CDashedLineDrawGroup() = default;

void CDashedLineDrawGroup::Draw() { DrawPass(borderWidth, borderColor, false); }

void CDashedLineDrawGroup::DrawSecondPass() { DrawPass(width, color, true); }

void CDashedLineDrawGroup::DrawPass(float passWidth, Color passColor, bool dashed) {
    // A line without a border has width 0 here, so its first pass ends before touching any GL
    // state.
    if (passWidth <= 0 || vertexCount == 0)
        return;
    // The cast holds because the constructor accepts only a dashed line shader.
    const auto& dashedShader = static_cast<const CDashedLineShader&>(*shader);
    QOpenGLFunctions& gl = dashedShader.Gl();
    dashedShader.Use(m_tile->tileMatrix);
    // The distance unit is the full width, as the geometry was built.
    const float fullWidth = LineGroupFullWidth(*this);
    if (dashed && dashArray) {
        dashedShader.SetDashUniforms(fullWidth, dashArray->Lengths().data(), dashArray->Size(), m_tile->relativeScale);
    } else {
        // A program keeps its uniforms between draws, so the solid pass must replace a dash
        // pattern left by an earlier one.
        const GLfloat solid[4] = {1, 1, 1, 1};
        gl.glUniform1fv(dashedShader.dashArray, 4, solid);
    }
    // Scales pixel widths to the line's full width. For a full width of 8 at relative scale 1 this
    // is 0.25, and a pass 6 wide sends (3 + 0.5) * 0.25 = 0.875, half the pass width plus half a
    // pixel.
    const float b = 2.0f / (fullWidth / m_tile->relativeScale);
    gl.glUniform2f(dashedShader.lineWidth, (passWidth * 0.5f + 0.5f) * b, b);
    const auto& buffers = m_tile->BufferNames();
    DrawLinePassTriangles(
        gl, {dashedShader.vertexPosition, dashedShader.uv, dashedShader.vertexColor},
        {buffers[TTileVertexArrays::DashedLinePositions], buffers[TTileVertexArrays::DashedLineDistances], GL_FLOAT, 4},
        passColor, *this);
}

} // namespace ZandrivelCore
