/*
 * Scans a text with a cursor that both constructors leave on the first unit after any leading
 * separators. Next relies on that position: it takes one token there, plain or quoted, then skips
 * the separators behind it, so the cursor is at the end once the last token is read. Advance does
 * the moving in both cases, while NextRequired and Split are built on Next.
 */
#include "foundation/text/Tokenizer.h"

#include "foundation/core/Result.h"

namespace ZandrivelCore {

Tokenizer::Tokenizer(const MString& text, const char16_t* separators, const char16_t* singles, bool quoting) noexcept
    : m_current(text.Data()), m_end(text.Data() + text.Length()), m_quoting(quoting) {
    if (separators) {
        m_separatorsBegin = separators;
        m_separatorsEnd = separators + ZeroTerminatedLength(separators);
    }
    if (singles) {
        m_singlesBegin = singles;
        m_singlesEnd = singles + ZeroTerminatedLength(singles);
    }
    Advance(SkipSeparators);
}

Tokenizer::Tokenizer(const MString& text, const MString* separators, const MString* singles, bool quoting) noexcept
    : m_current(text.Data()), m_end(text.Data() + text.Length()), m_quoting(quoting) {
    if (separators) {
        m_separatorsBegin = separators->Data();
        m_separatorsEnd = separators->Data() + separators->Length();
    }
    if (singles) {
        m_singlesBegin = singles->Data();
        m_singlesEnd = singles->Data() + singles->Length();
    }
    Advance(SkipSeparators);
}

bool Tokenizer::Contains(const char16_t* begin, const char16_t* end, char16_t unit) noexcept {
    for (const char16_t* p = begin; p < end; ++p) {
        if (*p == unit)
            return true;
    }
    return false;
}

void Tokenizer::Advance(AdvanceMode mode) noexcept {
    bool first = true;
    while (m_current < m_end) {
        char16_t unit = *m_current;
        if (Contains(m_singlesBegin, m_singlesEnd, unit)) {
            // A single is a token only when it comes first; met later, it ends the plain token
            // before it. With '=' as a single, a=b gives a, then =, then b.
            if (mode == SkipToken && first)
                ++m_current;
            return;
        }
        bool separator = Contains(m_separatorsBegin, m_separatorsEnd, unit);
        if (mode == SkipSeparators ? !separator : separator)
            return;
        ++m_current;
        first = false;
    }
}

Text Tokenizer::Next() {
    if (m_current >= m_end)
        return Text();
    Text token;
    if (m_quoting && (*m_current == u'\'' || *m_current == u'"')) {
        token = NextQuoted();
        m_lastQuoted = true;
    } else {
        const char16_t* start = m_current;
        Advance(SkipToken);
        token = Text(start, size_t(m_current - start));
        m_lastQuoted = false;
    }
    Advance(SkipSeparators);
    return token;
}

Text Tokenizer::NextQuoted() {
    char16_t quote = *m_current++;
    const char16_t* start = m_current;
    bool escapes = false;
    while (m_current < m_end && *m_current != quote) {
        // Stepping over both units keeps an escaped quote from ending the token; any other
        // backslash stays as an ordinary unit.
        if (*m_current == u'\\' && m_end - m_current > 1 && (m_current[1] == u'\\' || m_current[1] == quote)) {
            escapes = true;
            m_current += 2;
        } else {
            ++m_current;
        }
    }
    // Without a closing quote the token runs to the end of the text.
    const char16_t* stop = m_current;
    if (m_current < m_end)
        ++m_current; // the closing quote
    if (!escapes)
        return Text(start, size_t(stop - start));
    // Dropping the escaping backslashes needs a copy: a\"b between double quotes becomes a"b. The
    // buffer is reused, which ends the life of the previous escaped token.
    m_unescaped.Clear();
    for (const char16_t* p = start; p < stop; ++p) {
        if (*p == u'\\' && stop - p > 1 && (p[1] == u'\\' || p[1] == quote))
            ++p;
        m_unescaped.AppendChar(*p);
    }
    return Text(m_unescaped);
}

Text Tokenizer::NextRequired() {
    Text token = Next();
    // A quoted token with nothing between its quotes is refused just like the end of the text.
    if (token.Empty())
        throw Result(Result::Corrupt);
    return token;
}

std::vector<String> Tokenizer::Split() {
    std::vector<String> tokens;
    for (Text token = Next(); !token.Empty(); token = Next())
        tokens.emplace_back(token);
    return tokens;
}

} // namespace ZandrivelCore
