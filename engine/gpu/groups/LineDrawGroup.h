#pragma once

#include "gpu/drawdata/DrawGroup.h"

#include <memory>

namespace ZandrivelCore {

class CLineShader;
class COpenGLESVectorTileDrawData;

// Solid lines and solid polygon borders: a strip of quads along every contour
// whose corner codes let the shader cut an exact width with a one-pixel edge
// at any zoom. Lines that meet end to end are joined first, so that they get
// rounded joins instead of caps. A bordered line draws its border in the
// first pass and its centre in the second.
class CLineDrawGroup final : public CDrawGroup {
public:
    // Builds the geometry of the object group's objects into the owner's
    // arrays; the style resolution is a display pixel in points of the style.
    CLineDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CLineShader> lineShader,
                   const TVectorObjectGroup& objectGroup, double unitsPerPixel, double styleResolution);
    ~CLineDrawGroup() override;
    // The border, when it has a width.
    void Draw() override;
    // The centre, when it has a width.
    void DrawSecondPass() override;

    bool RoundedCaps() const noexcept { return m_roundedCaps; }
    // Tile units from the centre line to the quads' sides.
    double HalfExtent() const noexcept { return m_halfExtent; }

private:
    void DrawPass(float passWidth, Color passColor);

    COpenGLESVectorTileDrawData* m_tile;
    bool m_roundedCaps = false;
    double m_halfExtent = 1;
};

} // namespace ZandrivelCore
