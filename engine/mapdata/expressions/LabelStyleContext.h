#pragma once

#include "graphics/paint/Color.h"
#include "graphics/svg/LengthParam.h"
#include "graphics/svg/StyleText.h"
#include "graphics/text/FontSpec.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace ZandrivelCore {

// Private-use code units that style spans write into label texts; the text
// layout reads them back.
namespace LabelCode {
// Switches to text style n of the style sheet: TextStyle + n.
constexpr char16_t TextStyle = 0xF000;
// Starts a box drawn with box style n: BoxStyle + n.
constexpr char16_t BoxStyle = 0xF400;
// Ends the innermost box.
constexpr char16_t BoxEnd = 0xF7FF;
// Breaks the line, as a line feed does.
constexpr char16_t LineBreak = 0xF800;
} // namespace LabelCode

// The colours of a layer's blend style that recolour what label texts create.
struct TLabelBlendColors {
    Color boxBackground{0};
    Color boxBorder{0};
    Color text{0};
};

// What label texts compile against: the font of the label being compiled, the
// blend colours of its layer, and the style sheet's lists of text and box
// styles, which style spans in label texts append to. The style compiler keeps
// one for the whole compile and sets the base style and blend per label.
struct TLabelStyleContext {
    // Styles of each list; the code units of the two lists leave room for no more.
    static constexpr size_t KMaxStyles = 1023;

    FontSpec baseTextStyle;
    std::optional<TLabelBlendColors> blend;
    std::vector<FontSpec> textStyles;
    std::vector<TBoxStyle> boxStyles;
    // How lengths in style spans are read (points per pixel, the sheet's units).
    TLengthParam lengthParam;
};

} // namespace ZandrivelCore
