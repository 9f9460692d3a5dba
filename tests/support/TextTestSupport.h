/*
 * Gives text tests their fonts: paths of installed font files, a loader that holds a file in
 * memory, and an engine filled from such files. The engine builder passes each path through the
 * loader, whose result carries shared ownership of its bytes. A font specification then names a
 * font and its size.
 */
#pragma once

#include "graphics/context/Engine.h"
#include "graphics/text/Font.h"
#include "graphics/text/FreeTypeAccessor.h"
#include "graphics/text/Typeface.h"

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore::TextTest {

// Fonts of the Debian packages fonts-dejavu-core, fonts-noto-core and fonts-inter-variable.
inline const char* const KDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const KDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* const KDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const char* const KNotoSansHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
inline const char* const KNotoSansArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
inline const char* const KInterVariable = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

// A file that can't be opened gives an empty vector, not an error. The stream buffer iterators
// take the bytes raw, whitespace included.
inline std::vector<uint8_t> ReadFileBytes(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The whole file in memory, as the engine keeps small fonts.
inline TypefaceData InMemory(const std::string& name) {
    const std::vector<uint8_t> bytes = ReadFileBytes(name);
    // The buffer is one byte longer than the file; that byte is left unset and is not counted in
    // the size.
    std::shared_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    TypefaceData data;
    // The pointer must be taken before the owner is moved from, as the move leaves copy null.
    data.data = copy.get();
    data.size = uint32_t(bytes.size());
    data.owner = std::move(copy);
    return data;
}

// An engine over FreeType with the given font files loaded from memory.
inline std::shared_ptr<CEngine> EngineWith(std::initializer_list<const char*> files) {
    auto engine = std::make_shared<CEngine>();
    engine->Typefaces().AddAccessor(std::make_unique<CFreeTypeAccessor>());
    for (const char* file : files)
        engine->LoadTypeface(InMemory(file));
    return engine;
}

inline FontSpec SpecOf(const char* name, double size) {
    FontSpec spec;
    spec.name = String(name);
    spec.size = size;
    return spec;
}

} // namespace ZandrivelCore::TextTest
