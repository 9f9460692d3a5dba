#pragma once

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

struct TVectorObjectGroup;

// The kinds of draw group an object group becomes.
enum class DrawGroupKind {
    Polygon,
    Hachure,
    RepeatedPolygon,
    Line,
    DashedLine,
    Texture,
    RepeatingTexture,
    Polyhedron,
};

// The draw groups an object group becomes, in drawing-data order: none when
// colour and border are transparent and there is no repeated symbol; a line
// (dashed with a dash array) and then its repeated symbols; a building alone;
// a fill (none for a gradient) and then a visible border; an image group.
std::vector<DrawGroupKind> DrawGroupKindsFor(const TVectorObjectGroup& group);

} // namespace ZandrivelCore
