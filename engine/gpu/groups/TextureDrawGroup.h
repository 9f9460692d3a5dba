#pragma once

#include "gpu/drawdata/DrawGroup.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class CAlphaTextureShader;
class CColorTextureShader;
class COpenGLESVectorTileDrawData;
class CRepeatingTextureShader;

// Image objects (8-bit array data) as one textured quad each over the part of
// their bounding box inside the tile: masks in the group's colour, or palette
// images as opaque colour textures.
class CTextureDrawGroup final : public CDrawGroup {
public:
    // Exactly one shader is given: the alpha one for bitmaps without a
    // palette, the colour one for palette bitmaps; objects of the other kind
    // are skipped. Adds a cropped bitmap and a quad per drawn object.
    CTextureDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CAlphaTextureShader> alphaShader,
                      std::shared_ptr<CColorTextureShader> colourShader, const TVectorObjectGroup& objectGroup);
    ~CTextureDrawGroup() override;
    // Draws each image with its own texture.
    void Draw() override;

    uint64_t FirstTexture() const noexcept { return m_firstTexture; }
    uint64_t EndTexture() const noexcept { return m_endTexture; }
    uint64_t FirstQuad() const noexcept { return m_firstQuad; }

private:
    COpenGLESVectorTileDrawData* m_tile;
    std::shared_ptr<CAlphaTextureShader> m_alphaShader;
    std::shared_ptr<CColorTextureShader> m_colourShader;
    uint64_t m_firstTexture = 0;
    uint64_t m_endTexture = 0;
    uint64_t m_firstQuad = 0;
};

// Polygons filled with the fill's pattern bitmap, laid in window pixels from
// the anchor the back end sets each frame, so that it keeps its size at every zoom.
class CRepeatingTextureDrawGroup final : public CDrawGroup {
public:
    // Adds the pattern, with the colour's opacity, to the tile's bitmaps and
    // the objects' triangles to the pattern-fill array.
    CRepeatingTextureDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CRepeatingTextureShader> shader,
                               const TVectorObjectGroup& objectGroup);
    ~CRepeatingTextureDrawGroup() override;
    // Fills the triangles with the pattern.
    void Draw() override;

    uint64_t TextureIndex() const noexcept { return m_textureIndex; }

private:
    COpenGLESVectorTileDrawData* m_tile;
    uint64_t m_textureIndex = 0;
    float m_patternWidth = 0;
    float m_patternHeight = 0;
};

} // namespace ZandrivelCore
