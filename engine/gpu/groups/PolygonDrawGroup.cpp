/*
 * Triangulates the polygons of an object group into the tile's shared position arrays and later
 * draws them, either in one colour or with stripes. Both groups work alike: the constructor notes
 * where the array ends, appends triangles and keeps the resulting vertex range. Drawing reads that
 * range from the tile's buffers, so the arrays must have reached them by then. The fill and the
 * hachure use separate arrays, and a vertex range is valid only for its own.
 */
#include "gpu/groups/PolygonDrawGroup.h"

#include "geometry/transform/Transform3D.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/VectorObjectGroup.h"
#include "gpu/groups/PolygonTriangulator.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "graphics/paint/PaintServer.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/draw/MapStore.h"

#include <QOpenGLFunctions>

namespace ZandrivelCore {

namespace {

// Calls the visitor with every object of the group's range.
template <typename Visitor>
void ForEachPolygonGroupObject(const TVectorObjectGroup& objectGroup, Visitor&& visitor) {
    if (!objectGroup.objects)
        return;
    const MapObjectList& objects = *objectGroup.objects;
    // The range is also cut at the list's end, so an end index beyond it is harmless.
    for (size_t i = objectGroup.first; i < objectGroup.end && i < objects.size(); i++)
        visitor(*objects[i]);
}

} // namespace

void DrawPolygonTriangles(const COpenGLESVectorTileDrawData& tile, const CPolygonShader& polygonShader, uint32_t buffer,
                          uint64_t firstVertex, uint64_t vertexCount, Color color) {
    if (vertexCount == 0)
        return;
    QOpenGLFunctions& gl = polygonShader.Gl();
    polygonShader.Use(tile.tileMatrix);
    const GLuint position = GLuint(polygonShader.vertexPosition);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // A vertex is two shorts, hence a stride of 4 bytes. The null pointer means offset 0 in the
    // buffer bound just before, so the binding has to come first.
    gl.glVertexAttribPointer(position, 2, GL_SHORT, GL_FALSE, 4, nullptr);
    gl.glEnableVertexAttribArray(position);
    SetColorAttribute(gl, polygonShader.vertexColor, color);
    gl.glDrawArrays(GL_TRIANGLES, GLint(firstVertex), GLsizei(vertexCount));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDisableVertexAttribArray(position);
}

CPolygonDrawGroup::CPolygonDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CPolygonShader> polygonShader,
                                     const TVectorObjectGroup& objectGroup)
    : CDrawGroup(owner, std::move(polygonShader), &objectGroup), m_tile(&owner) {
    std::vector<int16_t>& target = owner.VertexArrays()->fillPositions;
    // Counted in vertices, not shorts: with 12 shorts present the group starts at vertex 6, and a
    // square adding two triangles gives it a count of 6.
    firstVertex = target.size() / 2;
    TPolygonTriangulator triangulator(target);
    ForEachPolygonGroupObject(objectGroup, [&](const MapObject& object) {
        // The tessellator closes every contour, so a bent open line would be filled if it got
        // through.
        if (object.ObjectType() == MapObjectType::Polygon)
            triangulator.Triangulate(object);
    });
    vertexCount = target.size() / 2 - firstVertex;
}

CPolygonDrawGroup::~CPolygonDrawGroup() = default;

void CPolygonDrawGroup::Draw() {
    DrawPolygonTriangles(*m_tile, static_cast<const CPolygonShader&>(*shader),
                         m_tile->BufferNames()[TTileVertexArrays::FillPositions], firstVertex, vertexCount, color);
}

CHachureDrawGroup::CHachureDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CHachureShader> hachureShader,
                                     const TVectorObjectGroup& objectGroup)
    : CDrawGroup(owner, std::move(hachureShader), &objectGroup), m_tile(&owner) {
    std::vector<int16_t>& target = owner.VertexArrays()->hachurePositions;
    firstVertex = target.size() / 2;
    TPolygonTriangulator triangulator(target);
    ForEachPolygonGroupObject(objectGroup, [&](const MapObject& object) {
        // The mark alone decides here; unlike in the fill group, the object type is not checked.
        if (StoreMark(object.Indices()) != StoreMark::FromBorder)
            triangulator.Triangulate(object);
    });
    vertexCount = target.size() / 2 - firstVertex;
}

CHachureDrawGroup::~CHachureDrawGroup() = default;

void CHachureDrawGroup::Draw() {
    // Looked up at each draw: a group whose paint has no hachure parameters draws nothing, even
    // when it has triangles.
    const ZandrivelCore::HachureParam* hachure = paintServer ? paintServer->HachureParam() : nullptr;
    if (vertexCount == 0 || !hachure)
        return;
    const auto& hachureShader = static_cast<const CHachureShader&>(*shader);
    QOpenGLFunctions& gl = hachureShader.Gl();
    hachureShader.Use(m_tile->tileMatrix);
    SetColorUniform(gl, hachureShader.color, hachure->color);
    // One pixel more than the stroke: the shader fades a pixel at each side.
    gl.glUniform1f(hachureShader.strokeWidth, GLfloat(hachure->width + 1));
    gl.glUniform1f(hachureShader.interval, GLfloat(hachure->interval));
    Transform3D rotation;
    rotation.RotateZ(hachure->angle);
    GLfloat columns[16];
    // The matrix is stored row by row, but OpenGL reads columns when the transpose flag is
    // GL_FALSE. The value at row 0, column 1 moves from index 1 to index 4; copied straight, the
    // stripes would turn the opposite way.
    for (int column = 0; column < 4; column++)
        for (int row = 0; row < 4; row++)
            columns[4 * column + row] = GLfloat(rotation.m[4 * row + column]);
    gl.glUniformMatrix4fv(hachureShader.angleTransform, 1, GL_FALSE, columns);
    const GLuint position = GLuint(hachureShader.vertexPosition);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_tile->BufferNames()[TTileVertexArrays::HachurePositions]);
    gl.glVertexAttribPointer(position, 2, GL_SHORT, GL_FALSE, 4, nullptr);
    gl.glEnableVertexAttribArray(position);
    gl.glDrawArrays(GL_TRIANGLES, GLint(firstVertex), GLsizei(vertexCount));
    // Unbinding and disabling keep this group's array state from leaking into the next draw.
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDisableVertexAttribArray(position);
}

} // namespace ZandrivelCore
