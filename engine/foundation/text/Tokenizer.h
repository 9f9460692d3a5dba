#pragma once

#include "foundation/core/String.h"

#include <vector>

namespace ZandrivelCore {

// Splits a text into tokens without copying it: separator units are skipped,
// single-character-token units form tokens of their own (a unit in both sets
// counts as a token), and with quoting on a token may be enclosed in ' or "
// with backslash escapes. The text and both sets must outlive the tokenizer
// and stay unchanged while it is used.
class Tokenizer {
public:
    // Over the text, with zero-terminated separator and single-character-token
    // units (null: none); positioned after any leading separators.
    Tokenizer(const MString& text, const char16_t* separators, const char16_t* singles = nullptr,
              bool quoting = false) noexcept;
    // The same with the sets given as strings (null: none).
    Tokenizer(const MString& text, const MString* separators, const MString* singles = nullptr,
              bool quoting = false) noexcept;

    // True while tokens remain.
    bool More() const noexcept { return m_current < m_end; }
    // The next token; empty with a null pointer at the end. A quoted token with
    // escapes is a view of the tokenizer's own copy, valid until the next call.
    Text Next();
    // The next token; throws Result::Corrupt when it is empty.
    Text NextRequired();
    // Moves over separators (SkipSeparators) or over one token (SkipToken).
    enum AdvanceMode {
        SkipSeparators,
        SkipToken
    };
    void Advance(AdvanceMode mode) noexcept;
    // Every remaining token, stopping at the first empty one.
    std::vector<String> Split();
    // True when the last token read by Next was quoted.
    bool LastWasQuoted() const noexcept { return m_lastQuoted; }

private:
    static bool Contains(const char16_t* begin, const char16_t* end, char16_t unit) noexcept;
    Text NextQuoted();

    const char16_t* m_current;
    const char16_t* m_end;
    const char16_t* m_separatorsBegin = nullptr;
    const char16_t* m_separatorsEnd = nullptr;
    const char16_t* m_singlesBegin = nullptr;
    const char16_t* m_singlesEnd = nullptr;
    bool m_quoting;
    bool m_lastQuoted = false;
    String m_unescaped;
};

} // namespace ZandrivelCore
