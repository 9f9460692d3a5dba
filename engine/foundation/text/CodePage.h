#pragma once

#include <cstdint>

namespace ZandrivelCore {

// Code pages of 8-bit text: 0 is UTF-8, the others select a byte table.
inline constexpr uint32_t CodePageUtf8 = 0;
inline constexpr uint32_t CodePageCyrillic = 1251;
inline constexpr uint32_t CodePageWesternEuropean = 1252;
inline constexpr uint32_t CodePageArabic = 1256;

// The 256 UTF-16 units of a Windows code page (1251, 1252 or 1256), indexed by
// byte; null for any other code page.
const char16_t* CodePageTable(uint32_t codePage) noexcept;

} // namespace ZandrivelCore
