#pragma once

#include "gpu/drawdata/DrawGroup.h"

#include <memory>

namespace ZandrivelCore {

class COpenGLESVectorTileDrawData;
class CPolygonShader;

// The repeated symbols of a line style (such as one-way arrows) as filled
// triangles: the engine's icon drawing places them along each object into a
// capture context, whose outlines are triangulated into the tile's fill array.
// Drawn in the second pass, above the lines of its batch.
class CRepeatedPolygonDrawGroup final : public CDrawGroup {
public:
    // Captures the symbols of the object group's objects; with the one-way
    // flag only one-way roads get them, reversed on backward ones. Throws
    // Result::Unimplemented for a bitmap symbol, which cannot be captured.
    CRepeatedPolygonDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CPolygonShader> polygonShader,
                              const TVectorObjectGroup& objectGroup);
    ~CRepeatedPolygonDrawGroup() override;
    // Nothing: the symbols go above the lines.
    void Draw() override;
    // Fills the symbols in the symbol colour.
    void DrawSecondPass() override;

private:
    COpenGLESVectorTileDrawData* m_tile;
};

} // namespace ZandrivelCore
