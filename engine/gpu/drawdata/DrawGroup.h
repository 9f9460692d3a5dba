#pragma once

#include "graphics/paint/Color.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class CIcon;
class CShader;
class CTileDrawData;
class DashArray;
class PaintServer;
struct TVectorObjectGroup;

// Bits of a draw key, which orders the groups of all tiles in one sort.
inline constexpr uint32_t KDrawKeyLayerShift = 10;
inline constexpr uint32_t KDrawKeyLayerMask = 0x3FF;
inline constexpr uint32_t KDrawKeyLevelShift = 20;
inline constexpr uint32_t KDrawKeyLevelMask = 0xF;
// Keys at or above this are 3-D building groups, drawn after everything flat.
inline constexpr uint32_t KDrawKeyThreeDimensional = 0xFF000000;

// The style-layer index of a key: the bit of the tile's layer-enable mask.
constexpr uint32_t DrawKeyLayer(uint32_t key) noexcept { return (key >> KDrawKeyLayerShift) & KDrawKeyLayerMask; }
// The object level plus 8 of a key; groups of one batch share it.
constexpr uint32_t DrawKeyLevel(uint32_t key) noexcept { return (key >> KDrawKeyLevelShift) & KDrawKeyLevelMask; }
// Whether a key marks a 3-D building group.
constexpr bool DrawKeyIsThreeDimensional(uint32_t key) noexcept { return key >= KDrawKeyThreeDimensional; }

// A run of geometry of one tile drawn with one shader and one style, from a
// first vertex and a count in one of the tile's arrays. Drawn on the thread
// of the OpenGL ES context, after the tile's upload.
class CDrawGroup {
public:
    // Copies the key, layer group and style fields of the object group (any may be null).
    CDrawGroup(CTileDrawData& owner, std::shared_ptr<CShader> shader, const TVectorObjectGroup* objectGroup);
    CDrawGroup(const CDrawGroup&) = delete;
    CDrawGroup& operator=(const CDrawGroup&) = delete;
    virtual ~CDrawGroup();
    // The first pass of the group's batch.
    virtual void Draw() = 0;
    // The second pass, after the first pass of every group of the batch; none by default.
    virtual void DrawSecondPass();

    CTileDrawData& Owner() const noexcept { return *m_owner; }

    uint32_t key = 0;
    int32_t layerGroup = 0;
    // Style fields; the pointed-to objects belong to the tile's style, which
    // the tile holds as long as its groups.
    const PaintServer* paintServer = nullptr;
    CIcon* repeatedSymbol = nullptr;
    const DashArray* dashArray = nullptr;
    Color color = Color(0);
    float width = 0;
    int32_t roundedCap = 0;
    Color borderColor = Color(0);
    float borderWidth = 0;
    float symbolSpacing = 0;
    Color symbolColor = Color(0);
    std::shared_ptr<CShader> shader;
    uint64_t firstVertex = 0;
    uint64_t vertexCount = 0;

private:
    CTileDrawData* m_owner;
};

} // namespace ZandrivelCore
