#pragma once

#include "foundation/core/String.h"
#include "graphics/paint/Color.h"

#include <vector>

namespace ZandrivelCore {

struct FontSpec;
struct TLengthParam;

namespace Sax {
class MAttributes;
}

// The box of a label text: wrap width, padding, margin, colours and border;
// all zero until a box-style text is applied.
struct TBoxStyle {
    double width = 0;
    double padding = 0;
    double margin = 0;
    Color backgroundColor = Color(0);
    Color borderColor = Color(0);
    double borderWidth = 0;
    double borderRadius = 0;
};

// Splits "name: value; name: value;" into trimmed names and values, alternating;
// the views point into the text. Throws Result::Corrupt for a name without ":", a
// ":" without a value and a pair not followed by ";" or the end.
std::vector<Text> SplitStyleText(const MString& text);

// Applies the font properties of the attributes, and of the pairs of their
// "style" texts, to the font description; others are ignored.
void ParseStyleAttribute(FontSpec& font, const Sax::MAttributes& attributes, const TLengthParam& param);

// Applies the font properties of one style text to the font description.
void ParseStyleText(FontSpec& font, const MString& text, const TLengthParam& param);

// Makes the box all zeros, then applies the box properties of the style text.
void ParseBoxStyleText(TBoxStyle& box, const MString& text, const TLengthParam& param);

} // namespace ZandrivelCore
