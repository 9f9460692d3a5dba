#pragma once

#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"

#include <cstdint>
#include <string>

namespace ZandrivelCore {

// What a framework is made from. Names are plain paths (the descriptor and
// standard-input forms of file names stay off for them); the map may also be
// an address beginning "http:" or "https:".
struct FrameworkParam {
    // The main map; required.
    String mapFileName;
    // A style sheet read from a file, else one given as UTF-8 text, else the empty sheet.
    String styleSheetFileName;
    std::string styleSheetText;
    // The font of a new engine; empty for the built-in font.
    String fontFileName;
    // The display size in pixels.
    int32_t viewWidth = 256;
    int32_t viewHeight = 256;
    // Deciphers an enciphered map file, or is the access key of an online map.
    // Passed to the accessors only.
    std::string mapKey;
    // How the main map file is read.
    InputStreamKind mapStreamKind = InputStreamKind::BufferedSharedCache;
};

} // namespace ZandrivelCore
