#pragma once

#include <cstdint>

namespace ZandrivelCore {

// How texts are matched: an unsigned 16-bit set of flags. The single flags and
// the named presets convert implicitly, so `StringMatchFlags::Loose` can be
// passed wherever a set is taken.
class StringMatchFlags {
public:
    enum : uint16_t {
        None = 0,
        // A text that starts with the pattern compares equal.
        Prefix = 1,
        // Code points that are neither letters, numbers nor white space are skipped.
        IgnoreSymbols = 2,
        // U+00C0-U+017F compare as their base letters.
        FoldAccents = 4,
        // The rest of the comparison tolerates a bounded number of edits.
        AllowEdits = 8,
        // Code points compare as their lower-case forms.
        FoldCase = 16,
        // White space is skipped; with IgnoreSymbols everything but letters and numbers is.
        IgnoreWhitespace = 32,

        Fold = FoldAccents | FoldCase,
        Loose = IgnoreSymbols | IgnoreWhitespace | FoldAccents | FoldCase,
        Fuzzy = Loose | AllowEdits,
    };

    // The union of up to six flags or sets.
    constexpr StringMatchFlags(uint16_t a = None, uint16_t b = None, uint16_t c = None, uint16_t d = None,
                               uint16_t e = None, uint16_t f = None) noexcept
        : m_bits(uint16_t(a | b | c | d | e | f)) {}

    // The set as its 16-bit value.
    constexpr uint16_t Bits() const noexcept { return m_bits; }
    // True when any of the given flags is set.
    constexpr bool TestAny(uint16_t a, uint16_t b = None, uint16_t c = None, uint16_t d = None, uint16_t e = None,
                           uint16_t f = None) const noexcept {
        return (m_bits & (a | b | c | d | e | f)) != 0;
    }
    // True when no flag is set.
    constexpr bool Empty() const noexcept { return m_bits == 0; }

    constexpr bool operator==(const StringMatchFlags&) const noexcept = default;

private:
    uint16_t m_bits;
};

} // namespace ZandrivelCore
