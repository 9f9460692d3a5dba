#pragma once

#include "gpu/drawdata/DrawGroup.h"

#include <memory>

namespace ZandrivelCore {

class COpenGLESVectorTileDrawData;
class CPolygonShader;

// Three-dimensional buildings: lit walls and roofs with their colours baked
// into the vertices, drawn with depth testing and back faces culled after
// every flat group, while 3-D buildings are on.
class CPolyhedronDrawGroup final : public CDrawGroup {
public:
    // Builds every building of the object group, except borders the store
    // made from polygons, into the owner's building arrays, taking the
    // building colour the polygon shader holds for this frame.
    CPolyhedronDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CPolygonShader> polygonShader,
                         const TVectorObjectGroup& objectGroup, double unitsPerMetre);
    ~CPolyhedronDrawGroup() override;
    // Draws the solids with depth testing and culling, blending off.
    void Draw() override;

private:
    COpenGLESVectorTileDrawData* m_tile;
};

} // namespace ZandrivelCore
