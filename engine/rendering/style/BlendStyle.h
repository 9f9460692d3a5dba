#pragma once

#include "foundation/core/String.h"
#include "graphics/paint/Color.h"

#include <memory>
#include <vector>

namespace ZandrivelCore {

// A recolouring rule: layer-name tokens and the colours blended into the
// styles of matching layers. A colour with alpha 0 changes nothing, except
// the icon colour, which replaces the style's.
struct BlendStyle {
    // Tokens separated by spaces or commas, matched as layer patterns.
    String layers;
    Color main{0};
    Color border{0};
    Color text{0};
    Color textGlow{0};
    Color icon{0};
};

// An immutable list of blend styles; for a layer the first matching entry applies.
using BlendStyleSet = std::vector<BlendStyle>;

// A new shared set holding a copy of the list.
std::shared_ptr<const BlendStyleSet> MakeBlendStyleSet(const std::vector<BlendStyle>& list);
// True when the counts differ or an entry differs in its layers or a colour.
bool BlendStyleListsDiffer(const std::vector<BlendStyle>& a, const std::vector<BlendStyle>& b);
// The first entry with a token matching the layer name, or null.
const BlendStyle* FindBlendStyle(const std::vector<BlendStyle>& list, const MString& layerName);
// The night entries made from a night colour: the route untouched, the
// legend, the roads and paths, and every other layer.
std::vector<BlendStyle> NightBlendStyles(Color night);
// The monochrome entries.
std::vector<BlendStyle> MonochromeBlendStyles();

} // namespace ZandrivelCore
