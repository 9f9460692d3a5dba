/*
 * Copies an object group's key and style fields into the draw group built from it, with pointers
 * taken as they are, so the objects they point to must outlive the draw group.
 */
#include "gpu/drawdata/DrawGroup.h"

#include "gpu/drawdata/VectorObjectGroup.h"
#include "gpu/shaders/Shader.h"

namespace ZandrivelCore {

CDrawGroup::CDrawGroup(CTileDrawData& owner, std::shared_ptr<CShader> groupShader,
                       const TVectorObjectGroup* objectGroup)
    : shader(std::move(groupShader)), m_owner(&owner) {
    // Without an object group the member defaults stand: key 0, no paint and width 0.
    if (!objectGroup)
        return;
    key = objectGroup->key;
    layerGroup = objectGroup->layerGroup;
    paintServer = objectGroup->fillPaintServer;
    repeatedSymbol = objectGroup->repeatedSymbol;
    dashArray = objectGroup->dashArray;
    color = objectGroup->color;
    width = objectGroup->width;
    roundedCap = objectGroup->roundedCap;
    borderColor = objectGroup->borderColor;
    borderWidth = objectGroup->borderWidth;
    symbolSpacing = objectGroup->symbolSpacing;
    symbolColor = objectGroup->symbolColor;
}

CDrawGroup::~CDrawGroup() = default;

void CDrawGroup::DrawSecondPass() {}

} // namespace ZandrivelCore
