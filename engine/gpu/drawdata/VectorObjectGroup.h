#pragma once

#include "graphics/paint/Color.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class CIcon;
class DashArray;
class PaintServer;
class Palette;

// What an object group is drawn as.
enum class VectorObjectGroupKind : int32_t {
    Line = 1,
    Polygon = 2,
    // Array objects such as terrain heights, drawn as images.
    Texture = 3,
};

// Bits of TVectorObjectGroup::flags.
enum VectorObjectGroupFlags : uint8_t {
    // The extruded pass of a polygon group: 3-D buildings.
    KObjectGroupExtruded = 1,
    // The repeated symbol goes on one-way roads only.
    KObjectGroupSymbolOnOneWayOnly = 2,
};

// A run of consecutive objects of one store list drawn with one appearance:
// what the back end turns into draw groups. It points into the tile's store
// and style, so it lives no longer than the tile content holding both.
struct TVectorObjectGroup {
    const PaintServer* fillPaintServer = nullptr;
    CIcon* repeatedSymbol = nullptr;
    const DashArray* dashArray = nullptr;
    Color color = Color(0);
    // Pixels: the centre stroke of a line group, 0 for others.
    float width = 0;
    int32_t roundedCap = 1;
    Color borderColor = Color(0);
    // Pixels: the full line width of a bordered line, the fill border's width of a polygon.
    float borderWidth = 0;
    float symbolSpacing = 0;
    Color symbolColor = Color(0);
    uint8_t flags = 0;
    const MapObjectList* objects = nullptr;
    uint32_t first = 0;
    uint32_t end = 0;
    int32_t layerGroup = 0;
    // Groups of all tiles are drawn in ascending order of their keys.
    uint32_t key = 0;
    VectorObjectGroupKind kind = VectorObjectGroupKind::Line;
    // For texture groups: the images carry a colour palette.
    bool hasPalette = false;
    // For texture groups: the palette made from the fill's colour table, which
    // the images are drawn with; null when they keep their own.
    std::shared_ptr<const Palette> palette;
};

} // namespace ZandrivelCore
