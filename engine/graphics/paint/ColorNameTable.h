#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ZandrivelCore {

// One named colour: the name (lower-case ASCII letters) and its colour word.
struct ColorName {
    std::u16string_view name;
    uint32_t word;
};

inline constexpr size_t ColorNameCount = 153;

// The SVG/CSS colour keywords plus our own names, sorted by UTF-16 code units.
extern const ColorName ColorNameTable[ColorNameCount];

// The table entry of exactly this name, or null.
const ColorName* FindColorName(std::u16string_view name) noexcept;

} // namespace ZandrivelCore
