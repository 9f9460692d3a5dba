#pragma once

#include "foundation/core/String.h"
#include "mapdata/expressions/ExpressionParser.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace ZandrivelCore {

class RpnExpression;
struct TLabelStyleContext;

// Compiles a label text into the program (pass an empty one): attribute names,
// alternatives split by ";", quoted literals, expressions in parentheses, "+"
// joins and style spans in braces. Throws Result::Corrupt for a malformed text
// or one with text left over, Result::TooManyFonts and Result::TooManyBoxStyles
// when a list of the context is full, and what an expression in parentheses
// throws; the program is then to be discarded, and the context keeps the
// styles made before the failure.
void CompileTextExpression(TLabelStyleContext& context, const MString& text, RpnExpression& program);

// Reads one label text by recursive descent and appends its program. Its
// lexer hands parenthesised parts and quoted strings to an expression parser
// over the same text. A parser lives for one text, which must outlive it.
class CTextExpressionParser {
public:
    // Sets up over the text and reads the first token (the text may be empty).
    CTextExpressionParser(TLabelStyleContext& context, const MString& text, RpnExpression& program);
    CTextExpressionParser(const CTextExpressionParser&) = delete;
    CTextExpressionParser& operator=(const CTextExpressionParser&) = delete;

    // Parses one text from the current token.
    void ParseText();
    // True when the whole text has been read.
    bool AtEnd() const noexcept { return m_token.Empty() && m_position == m_end; }

private:
    // -- Lexer --
    void NextToken();
    // Reads the next token, which must exist: Result::Corrupt at the end.
    void RequireToken();
    const char16_t* WordEnd(const char16_t* start) const noexcept;
    bool TokenIs(std::u16string_view word) const noexcept { return m_token.View() == word; }
    bool TokenStartsWith(char16_t unit) const noexcept { return !m_token.Empty() && m_token[0] == unit; }
    bool TokenIsQuoted() const noexcept { return TokenStartsWith(u'"') || TokenStartsWith(u'\''); }

    // -- Grammar --
    void ParseItem();
    void ParseTerm();
    void ParseQuoted();
    void ParseAlternatives();
    // Parses one alternative; false for a label that an earlier alternative
    // of the same group already gave, for which nothing is emitted.
    bool ParseAlternative(bool& labelSeen);
    void ParseParenthesized();
    void ParseStyleSpan();
    // Makes every jump at the positions land just past the last instruction.
    void JumpToEnd(const std::vector<size_t>& jumps) noexcept;

    TLabelStyleContext& m_context;
    RpnExpression& m_program;
    // Compiles the parenthesised parts into the same program and reads quoted strings.
    CExpressionParser m_expressions;
    const char16_t* m_position;
    const char16_t* m_end;
    Text m_token;
    // The token before was a word or ")"; decides whether ";" stands for an
    // empty alternative first.
    bool m_previousWasWord = false;
};

} // namespace ZandrivelCore
