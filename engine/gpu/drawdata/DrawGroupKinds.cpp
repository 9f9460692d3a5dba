/*
 * Decides which draw groups one object group becomes, from its kind, flags and style fields alone.
 * An object group that would show nothing gives an empty list; otherwise the kind picks the
 * branch, and a polygon is split further by its fill and border. The tile creates its draw groups
 * in the order of this list.
 */
#include "gpu/drawdata/DrawGroupKinds.h"

#include "gpu/drawdata/VectorObjectGroup.h"
#include "graphics/paint/PaintServer.h"

namespace ZandrivelCore {

namespace {

DrawGroupKind LineDrawGroupKindOf(const TVectorObjectGroup& group) {
    return group.dashArray ? DrawGroupKind::DashedLine : DrawGroupKind::Line;
}

void AddPolygonDrawGroupKinds(const TVectorObjectGroup& group, std::vector<DrawGroupKind>& kinds) {
    // The early return keeps a building from also getting a flat fill or border.
    if (group.flags & KObjectGroupExtruded) {
        kinds.push_back(DrawGroupKind::Polyhedron);
        return;
    }
    // Hachure is tested before the pattern bitmap, so a paint server with both becomes a hachure.
    if (!group.fillPaintServer)
        kinds.push_back(DrawGroupKind::Polygon);
    else if (group.fillPaintServer->HachureParam())
        kinds.push_back(DrawGroupKind::Hachure);
    else if (group.fillPaintServer->PatternBitmap())
        kinds.push_back(DrawGroupKind::RepeatingTexture);
    // Gradients are left to the bitmap path: no fill group.
    if (group.borderWidth > 0 && group.borderColor.Alpha() != 0)
        kinds.push_back(LineDrawGroupKindOf(group));
}

} // namespace

std::vector<DrawGroupKind> DrawGroupKindsFor(const TVectorObjectGroup& group) {
    std::vector<DrawGroupKind> kinds;
    if (group.color.Alpha() == 0 && group.borderColor.Alpha() == 0 && !group.repeatedSymbol)
        return kinds;
    switch (group.kind) {
        case VectorObjectGroupKind::Line:
            kinds.push_back(LineDrawGroupKindOf(group));
            if (group.repeatedSymbol)
                kinds.push_back(DrawGroupKind::RepeatedPolygon);
            break;
        case VectorObjectGroupKind::Polygon:
            AddPolygonDrawGroupKinds(group, kinds);
            break;
        case VectorObjectGroupKind::Texture:
            kinds.push_back(DrawGroupKind::Texture);
            break;
    }
    return kinds;
}

} // namespace ZandrivelCore
