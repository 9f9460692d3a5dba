#pragma once

#include "foundation/core/String.h"
#include "geometry/transform/AffineTransform.h"

#include <cstdint>

namespace ZandrivelCore {

// Style flags of fonts and typefaces; combine with |.
enum FontStyle : uint32_t {
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleSerif = 4,
    // Set by no loaded typeface; style sheets may ask for it.
    FontStyleFourth = 8,
};

// What a font asks for, and in a typeface what it is: style, scripts, family
// name, size in pixels and glyph transform. The last word is the colour of a
// font; a typeface keeps its index there (the glyph cache hashes it).
struct FontSpec {
    uint32_t style = 0;
    // Script bits (ScriptOfCodePoint); 0 asks for none.
    uint32_t scripts = 0;
    String name;
    double size = 12;
    AffineTransform transform;
    uint32_t color = 0;

    // The index a typeface stores in its font description.
    uint32_t TypefaceIndex() const noexcept { return color; }
};

} // namespace ZandrivelCore
