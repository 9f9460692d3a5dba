#pragma once

#include "gpu/drawdata/DrawGroup.h"

#include <memory>

namespace ZandrivelCore {

class CDashedLineShader;
class COpenGLESVectorTileDrawData;

// Dashed lines and dashed polygon borders: quads along every contour carrying
// the distance along the line, from which the shader cuts the dashes. The
// border is drawn solid in the first pass, the dashed centre in the second.
class CDashedLineDrawGroup final : public CDrawGroup {
public:
    // Builds the geometry of the object group's objects into the owner's
    // arrays; every contour starts its distance at the pattern length, the
    // sum of the dash values.
    CDashedLineDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CDashedLineShader> dashedShader,
                         const TVectorObjectGroup& objectGroup, double unitsPerPixel, double patternLength);
    ~CDashedLineDrawGroup() override;
    // The border drawn solid, when it has a width.
    void Draw() override;
    // The dashed centre, when it has a width.
    void DrawSecondPass() override;

    // Tile units from the centre line to the quads' sides.
    double HalfExtent() const noexcept { return m_halfExtent; }

private:
    void DrawPass(float passWidth, Color passColor, bool dashed);

    COpenGLESVectorTileDrawData* m_tile;
    double m_halfExtent = 1;
};

} // namespace ZandrivelCore
