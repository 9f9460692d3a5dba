#pragma once

#include "graphics/svg/StyleText.h"
#include "graphics/text/FontSpec.h"

#include <memory>
#include <vector>

namespace ZandrivelCore {

struct BlendStyle;
class RpnExpression;

// A label format compiled for one font, shared by every label that uses both.
struct LabelExpressionCacheEntry {
    FontSpec font;
    String format;
    std::shared_ptr<RpnExpression> expression;
};

// What the handlers of all sheets of one compile share with the compiler of
// label expressions: the text and box styles that label formats select by
// index, and the font and blend style of the label being compiled.
struct TStyleCompileState {
    // Pixels per point; each handler sets it when it starts.
    double pixelsPerPoint = 2;
    // The font of the label whose expression is being compiled.
    FontSpec currentFont;
    // The blend style of the layer being read, or null; label boxes are blended with it.
    const BlendStyle* currentBlendStyle = nullptr;
    // Text styles of label formats, in the order the style's fonts are made.
    std::vector<FontSpec> fonts;
    // Box styles of label formats, moved into the style.
    std::vector<TBoxStyle> boxStyles;
    // The label formats compiled so far, in the order they were first met.
    std::vector<LabelExpressionCacheEntry> labelExpressions;
};

} // namespace ZandrivelCore
