/*
 * Turns a group's buildings into coloured triangles once, in the constructor, and replays them
 * with a single draw call. The constructor appends to position and colour arrays that belong to
 * the tile, and keeps its own share as a start and a count of vertices. Draw finds that share
 * again by the same numbers in the tile's GL buffers, so the buffers must hold those arrays, in
 * the same order, before it runs.
 */
#include "gpu/groups/PolyhedronDrawGroup.h"

#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/VectorObjectGroup.h"
#include "gpu/groups/BuildingGeometry.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/draw/MapStore.h"

#include <QOpenGLFunctions>

namespace ZandrivelCore {

// The shader pointer is copied into the base, not moved, because the loop below still reads the
// building colour through it.
CPolyhedronDrawGroup::CPolyhedronDrawGroup(COpenGLESVectorTileDrawData& owner,
                                           std::shared_ptr<CPolygonShader> polygonShader,
                                           const TVectorObjectGroup& objectGroup, double unitsPerMetre)
    : CDrawGroup(owner, polygonShader, &objectGroup), m_tile(&owner) {
    TTileVertexArrays& arrays = *owner.VertexArrays();
    firstVertex = arrays.buildingPositions.size() / 3;
    TBuildingGeometry geometry(
        TBuildingTarget{&arrays.buildingPositions, &arrays.buildingColors, unitsPerMetre, owner.NorthAzimuth()});
    if (objectGroup.objects) {
        const MapObjectList& objects = *objectGroup.objects;
        for (size_t i = objectGroup.first; i < objectGroup.end && i < objects.size(); i++) {
            const MapObject& object = *objects[i];
            if (StoreMark(object.Indices()) == StoreMark::FromBorder)
                continue;
            // Read once a building: the GUI thread may set the next frame's meanwhile.
            const Color buildingColour = polygonShader->BuildingColor();
            geometry.AddBuilding(object, TBuildingAttributes::Of(object), color, buildingColour);
        }
    }
    // Positions take three floats a vertex: if the array grew from 36 to 90 floats, firstVertex is
    // 12 and vertexCount 18.
    vertexCount = arrays.buildingPositions.size() / 3 - firstVertex;
}

CPolyhedronDrawGroup::~CPolyhedronDrawGroup() = default;

void CPolyhedronDrawGroup::Draw() {
    if (vertexCount == 0)
        return;
    const auto& polygonShader = static_cast<const CPolygonShader&>(*shader);
    QOpenGLFunctions& gl = polygonShader.Gl();
    gl.glEnable(GL_DEPTH_TEST);
    gl.glEnable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    polygonShader.Use(m_tile->tileMatrix);
    const auto& buffers = m_tile->BufferNames();
    const GLuint position = GLuint(polygonShader.vertexPosition);
    const GLuint colour = GLuint(polygonShader.vertexColor);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[TTileVertexArrays::BuildingPositions]);
    gl.glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl.glEnableVertexAttribArray(position);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[TTileVertexArrays::BuildingColors]);
    // Three bytes a vertex, normalised, so that 255 reaches the shader as 1.0.
    gl.glVertexAttribPointer(colour, 3, GL_UNSIGNED_BYTE, GL_TRUE, 3, nullptr);
    gl.glEnableVertexAttribArray(colour);
    gl.glDrawArrays(GL_TRIANGLES, GLint(firstVertex), GLsizei(vertexCount));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDisableVertexAttribArray(position);
    gl.glDisableVertexAttribArray(colour);
    // These switches belong to the GL context and would carry over to whatever is drawn next, so
    // they are turned back here.
    gl.glEnable(GL_BLEND);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_DEPTH_TEST);
}

} // namespace ZandrivelCore
