#pragma once

#include "gpu/drawdata/DrawGroup.h"

#include <memory>

namespace ZandrivelCore {

class CHachureShader;
class COpenGLESVectorTileDrawData;
class CPolygonShader;

// Polygons filled with one colour: the objects' areas by the odd winding rule
// as triangles in the tile's fill array.
class CPolygonDrawGroup final : public CDrawGroup {
public:
    // Triangulates the object group's polygon objects into the owner's fill array.
    CPolygonDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CPolygonShader> polygonShader,
                      const TVectorObjectGroup& objectGroup);
    ~CPolygonDrawGroup() override;
    // Fills the triangles in the group's colour.
    void Draw() override;

private:
    COpenGLESVectorTileDrawData* m_tile;
};

// Polygons hatched with stripes that the fragment shader lays in window
// pixels, so that they keep their width and spacing at every zoom.
class CHachureDrawGroup final : public CDrawGroup {
public:
    // Triangulates the object group's objects, except borders the store made
    // from polygons, into the owner's hachure array.
    CHachureDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CHachureShader> hachureShader,
                      const TVectorObjectGroup& objectGroup);
    ~CHachureDrawGroup() override;
    // Draws the stripes of the fill's hachure parameters over the triangles.
    void Draw() override;

private:
    COpenGLESVectorTileDrawData* m_tile;
};

// Fills the triangles of a 16-bit position array from a first vertex in one
// constant colour with the polygon shader; nothing for no vertices.
void DrawPolygonTriangles(const COpenGLESVectorTileDrawData& tile, const CPolygonShader& polygonShader, uint32_t buffer,
                          uint64_t firstVertex, uint64_t vertexCount, Color color);

} // namespace ZandrivelCore
