#pragma once

#include <cstddef>

namespace ZandrivelCore {

// The letters with a shaping entry, and the four lam-alef ligature entries that
// follow them (lam with alef with madda above, hamza above, hamza below, plain alef).
inline constexpr char16_t ArabicShapingFirst = 0x0622;
inline constexpr char16_t ArabicShapingLast = 0x06D3;
inline constexpr size_t ArabicLamAlefEntry = ArabicShapingLast - ArabicShapingFirst + 1;
inline constexpr size_t ArabicShapingEntryCount = ArabicLamAlefEntry + 4;

// Initial, medial and final presentation forms per entry; 0 where there is none.
// The isolated form is the letter itself (for a ligature: its final form - 1).
extern const char16_t ArabicShapingForms[ArabicShapingEntryCount][3];

// The unit that marks a unit for removal after shaping.
inline constexpr char16_t ArabicRemovedUnit = 0xFFFF;

// Replaces the Arabic letters of one run, given in display order, by their
// contextual forms and lam-alef ligatures; returns how many units it marked for
// removal with ArabicRemovedUnit.
size_t ShapeArabic(char16_t* units, size_t count) noexcept;

} // namespace ZandrivelCore
