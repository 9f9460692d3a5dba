#pragma once

#include <cstdint>

namespace ZandrivelCore {

// One or two code points produced by a case mapping.
struct CaseMapping {
    int codePoints[2] = {0, 0};
    int count = 0;
};

// The Unicode 5.1.0 properties of one code point, from the engine's compact
// table of the Basic Multilingual Plane. Code points above U+FFFF, and negative
// values, get fixed answers: unassigned (Cn), bidirectional class ON, no case
// or mirror mapping. Every query is a constant-time look-up without allocation.
class CodePoint {
public:
    // General-category bits, one per category.
    enum Category : uint32_t {
        Lu = 1u << 0,
        Ll = 1u << 1,
        Lt = 1u << 2,
        Lm = 1u << 3,
        Lo = 1u << 4,
        Mn = 1u << 5,
        Mc = 1u << 6,
        Me = 1u << 7,
        Nd = 1u << 8,
        Nl = 1u << 9,
        No = 1u << 10,
        Pc = 1u << 11,
        Pd = 1u << 12,
        Ps = 1u << 13,
        Pe = 1u << 14,
        Pi = 1u << 15,
        Pf = 1u << 16,
        Po = 1u << 17,
        Sm = 1u << 18,
        Sc = 1u << 19,
        Sk = 1u << 20,
        So = 1u << 21,
        Zs = 1u << 22,
        Zl = 1u << 23,
        Zp = 1u << 24,
        Cc = 1u << 25,
        Cf = 1u << 26,
        Cs = 1u << 27,
        Co = 1u << 28,
        Cn = 1u << 29,

        Letter = 0x1F,
        Number = 0x700,
        LetterOrNumber = 0x71F,
        Separator = 0x1C00000,
    };

    // Bidirectional-class bits (the classes before isolates were added).
    enum BidiClass : uint32_t {
        L = 1u << 0,
        LRE = 1u << 1,
        LRO = 1u << 2,
        R = 1u << 3,
        AL = 1u << 4,
        RLE = 1u << 5,
        RLO = 1u << 6,
        PDF = 1u << 7,
        EN = 1u << 8,
        ES = 1u << 9,
        ET = 1u << 10,
        AN = 1u << 11,
        CS = 1u << 12,
        NSM = 1u << 13,
        BN = 1u << 14,
        B = 1u << 15,
        S = 1u << 16,
        WS = 1u << 17,
        ON = 1u << 18,
    };

    constexpr CodePoint(int codePoint) noexcept : m_value(codePoint) {}

    constexpr int Value() const noexcept { return m_value; }

    // The general-category bit (Cn above U+FFFF).
    uint32_t Category() const noexcept;
    // The bidirectional-class bit (ON above U+FFFF).
    uint32_t BidiType() const noexcept;
    // The simple lower-case form (always one code point).
    CaseMapping LowerCase() const noexcept;
    // The upper-case form: one code point, or two for U+00DF.
    CaseMapping UpperCase() const noexcept;
    // The title-case form: the digraphs of U+01C4-U+01F3 give their title-case
    // digraph, everything else its upper-case form.
    CaseMapping TitleCase() const noexcept;
    // The base letter of U+00C0-U+017F; unchanged elsewhere.
    int FoldAccent() const noexcept;
    // The mirroring glyph, or the code point itself when it has none.
    int Mirror() const noexcept;
    // True for letters and numbers.
    bool IsAlphanumeric() const noexcept;
    // True for U+0009-U+000D, U+0020, U+0085, U+00A0 and the separators from U+1680 on.
    bool IsWhitespace() const noexcept;

private:
    int m_value;
};

} // namespace ZandrivelCore
