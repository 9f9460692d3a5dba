#pragma once

#include "foundation/core/String.h"
#include "graphics/paint/Color.h"
#include "graphics/text/FontSpec.h"

#include <cstdint>

namespace ZandrivelCore {

// What a legend line shows beside or instead of its text.
enum class LegendLineKind : int32_t {
    // Text, with a sample map object when the object type is 0 or more.
    Plain = 0,
    ScaleBar = 1,
    TurnInstruction = 2,
    HeightProfile = 3,
};

// One line of a legend's content.
struct LegendLine {
    // -1 for a line without a sample, else the sample's map-object type (0 point, 1 line, 2 polygon).
    int32_t objectType = -1;
    String layer;
    uint32_t featureInfo = 2048;
    String attributes;
    // "{scale}" is replaced by the scale when the line is drawn.
    String text;
    LegendLineKind kind = LegendLineKind::Plain;
    // The least height in pixels.
    int32_t height = 0;
    FontSpec font;
    Color textColor;
    // 0 centre, 1 start of the text direction, 2 its end, 3 left, 4 right.
    int32_t alignment = 3;
    bool metric = true;
    bool abbreviated = false;
    // Worked out when drawing.
    bool visible = true;
};

} // namespace ZandrivelCore
