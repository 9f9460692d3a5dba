#pragma once

#include "foundation/core/String.h"
#include "mapdata/expressions/ExpressionValue.h"
#include "mapdata/expressions/RpnExpression.h"

#include <cstddef>
#include <string_view>

namespace ZandrivelCore {

// Reads one text of the expression language by recursive descent over nine
// precedence levels (or, and, bitwise, comparison, shift, additive,
// multiplicative, prefix, primary). Without a program it computes the value
// as it reads (direct mode); with one it appends the expression's
// instructions to it (compile mode), still asking the dictionary for every
// variable so that a name the dictionary refuses fails at compile time.
//
// A parser lives for one text, which must outlive it and the values it gives.
// Every failure is a thrown Result; a program being written is then
// incomplete and the caller discards it.
class CExpressionParser {
public:
    // Nested parentheses, subscripts, sets, ranges and prefix operators
    // allowed inside one another; each costs stack, and the texts come from
    // style sheets, import rules and the find dialog.
    static constexpr int KMaxNesting = 256;

    // Sets up over the text (dictionary, program and conversion may be null or
    // empty) and reads the first token; Result::Corrupt for an unclosed quote.
    CExpressionParser(MVariableDictionary* dictionary, const MString& text, RpnExpression* program,
                      const UnitConversion& conversion);
    CExpressionParser(const CExpressionParser&) = delete;
    CExpressionParser& operator=(const CExpressionParser&) = delete;

    // Parses one expression from the current token. In direct mode value is
    // the expression's value; in compile mode it is what the parser computed on
    // the way, with divisions by zero giving 0.
    void ParseExpression(TExpressionValue& value);
    // True when no token follows what has been parsed.
    bool AtEnd() const noexcept { return m_token.Empty(); }

    // Moves the lexer to a position inside the text and reads the token there,
    // so that a grammar built on this one can hand over part of its text;
    // Result::Corrupt when the text has ended there.
    void RequireTokenAt(const char16_t* position);
    // The current token; a quoted string keeps its quotes and escapes.
    const Text& Token() const noexcept { return m_token; }
    // The text of the current token between its quotes, escapes resolved;
    // only while the current token is a quoted string.
    Text QuotedText() const noexcept;
    // Where the lexer stands: just past the current token.
    const char16_t* Position() const noexcept { return m_position; }

private:
    using LevelParser = void (CExpressionParser::*)(TExpressionValue&);
    struct TOperatorWord {
        std::u16string_view word;
        RpnOp op;
    };

    // -- Lexer --
    void NextToken();
    // Reads the next token, which must exist: Result::Corrupt at the end.
    void RequireToken();
    bool TokenIs(std::u16string_view word) const noexcept { return m_token.View() == word; }
    const char16_t* QuotedEnd(const char16_t* start);
    const char16_t* NumberEnd(const char16_t* start) const noexcept;
    const char16_t* WordEnd(const char16_t* start) const noexcept;
    const char16_t* TokenEnd(const char16_t* start);

    // -- Grammar --
    void ParseNested(TExpressionValue& value);
    void ParseLogical(TExpressionValue& value, RpnOp jump);
    void ParseOr(TExpressionValue& value) { ParseLogical(value, RpnOp::OrJump); }
    void ParseAnd(TExpressionValue& value) { ParseLogical(value, RpnOp::AndJump); }
    void ParseBitwise(TExpressionValue& value);
    void ParseComparison(TExpressionValue& value);
    void ParseRange(TExpressionValue& value, bool negated);
    void ParseSet(TExpressionValue& value, bool negated);
    void ParseShift(TExpressionValue& value);
    void ParseAdditive(TExpressionValue& value);
    void ParseMultiplicative(TExpressionValue& value);
    void ParsePrefix(TExpressionValue& value);
    void ParsePrimary(TExpressionValue& value);
    void ParseStringConstant(TExpressionValue& value);
    void ParseVariable(TExpressionValue& value);
    // Parses the operators of one left-associative level over the next one.
    void ParseLeftAssociative(TExpressionValue& value, LevelParser higher, const TOperatorWord* words, size_t count);
    bool FindOperator(const TOperatorWord* words, size_t count, RpnOp& op) const noexcept;

    void Emit(RpnOp op, double number = 0);
    void Emit(RpnOp op, double number, const MString& text);

    MVariableDictionary* m_dictionary;
    RpnExpression* m_program;
    UnitConversion m_conversion;
    const char16_t* m_position;
    const char16_t* m_end;
    Text m_token;
    // The unescaped text of a quoted token with escapes, quotes included.
    String m_unescaped;
    bool m_tokenEscaped = false;
    char16_t m_firstChar = 0;
    int m_nesting = 0;
};

} // namespace ZandrivelCore
