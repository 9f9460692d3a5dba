#pragma once

#include <cstdint>
#include <span>

namespace ZandrivelCore {

// The bytes of the font an engine loads when no font file is named: a Latin
// subset of DejaVu Sans as an sfnt file, made by tools/make_builtin_font.py
// (licence in BuiltInFont-LICENSE.txt). The bytes live as long as the program.
std::span<const uint8_t> BuiltInFontData() noexcept;

} // namespace ZandrivelCore
