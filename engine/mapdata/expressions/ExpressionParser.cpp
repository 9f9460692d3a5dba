#include "mapdata/expressions/ExpressionParser.h"

#include "foundation/core/Result.h"
#include "mapdata/expressions/ExpressionOperators.h"
#include "mapdata/expressions/NumericText.h"

#include <cassert>
#include <iterator>
#include <vector>

namespace ZandrivelCore {

namespace {

using TWord = std::u16string_view;

bool IsDigit(char16_t unit) noexcept { return unit >= u'0' && unit <= u'9'; }

bool IsHexDigit(char16_t unit) noexcept {
    return IsDigit(unit) || (unit >= u'A' && unit <= u'F') || (unit >= u'a' && unit <= u'f');
}

// The units that end a word; everything else, "~", "^", control characters
// and all units above U+007D included, belongs to it.
bool IsDelimiter(char16_t unit) noexcept {
    switch (unit) {
        case u' ':
        case u'(':
        case u')':
        case u'<':
        case u'=':
        case u'>':
        case u'!':
        case u'-':
        case u'+':
        case u'*':
        case u'/':
        case u'%':
        case u'&':
        case u'|':
        case u'[':
        case u']':
        case u'{':
        case u'}':
        case u',':
        case u'.':
        case u';':
        case u'#':
            return true;
        default:
            return false;
    }
}

bool IsSingleCharacterToken(char16_t unit) noexcept {
    switch (unit) {
        case u'%':
        case u'(':
        case u')':
        case u'*':
        case u'+':
        case u',':
        case u'-':
        case u'/':
        case u'[':
        case u']':
        case u'{':
        case u'}':
            return true;
        default:
            return false;
    }
}

void Fail() { throw Result(Result::Corrupt); }

} // namespace

CExpressionParser::CExpressionParser(MVariableDictionary* dictionary, const MString& text, RpnExpression* program,
                                     const UnitConversion& conversion)
    : m_dictionary(dictionary), m_program(program), m_conversion(conversion), m_position(text.Data()),
      m_end(text.Data() + text.Length()) {
    NextToken();
}

// -- Lexer --

void CExpressionParser::NextToken() {
    while (m_position < m_end && *m_position == u' ')
        ++m_position;
    m_tokenEscaped = false;
    if (m_position == m_end) {
        m_token = Text(m_end, 0);
        return;
    }
    const char16_t* start = m_position;
    m_firstChar = *start;
    m_position = TokenEnd(start);
    m_token = Text(start, size_t(m_position - start));
}

void CExpressionParser::RequireToken() {
    NextToken();
    if (m_token.Empty())
        Fail();
}

void CExpressionParser::RequireTokenAt(const char16_t* position) {
    assert(position <= m_end);
    m_position = position;
    RequireToken();
}

Text CExpressionParser::QuotedText() const noexcept {
    const MString& quoted = m_tokenEscaped ? static_cast<const MString&>(m_unescaped) : m_token;
    return Text(quoted.Data() + 1, quoted.Length() - 2);
}

const char16_t* CExpressionParser::TokenEnd(const char16_t* start) {
    const char16_t first = *start;
    const bool hasNext = start + 1 < m_end;
    const char16_t next = hasNext ? start[1] : u'\0';
    switch (first) {
        case u'!':
        case u'=':
            return start + (next == u'=' ? 2 : 1);
        case u'&':
        case u'|':
            return start + (next == first ? 2 : 1);
        case u'<':
        case u'>':
            return start + (next == u'=' || next == first ? 2 : 1);
        case u'"':
        case u'\'':
            return QuotedEnd(start);
        case u'#': {
            const char16_t* end = start + 1;
            while (end < m_end && IsHexDigit(*end))
                ++end;
            return end;
        }
        case u'.':
            if (next == u'.')
                return start + 2;
            return hasNext && IsDigit(next) ? NumberEnd(start) : start + 1;
        default:
            break;
    }
    if (IsSingleCharacterToken(first))
        return start + 1;
    if (IsDigit(first))
        return NumberEnd(start);
    return WordEnd(start);
}

// Escapes are a backslash before a backslash or before the opening quote;
// any other backslash is part of the text.
const char16_t* CExpressionParser::QuotedEnd(const char16_t* start) {
    const char16_t quote = *start;
    const char16_t* end = start + 1;
    bool escaped = false;
    while (end < m_end && *end != quote) {
        if (*end == u'\\' && end + 1 < m_end && (end[1] == u'\\' || end[1] == quote)) {
            escaped = true;
            end += 2;
        } else {
            ++end;
        }
    }
    if (end == m_end)
        Fail();
    ++end;
    if (escaped) {
        m_unescaped.Clear();
        for (const char16_t* unit = start; unit < end; ++unit) {
            if (*unit == u'\\' && unit + 1 < end - 1 && (unit[1] == u'\\' || unit[1] == quote))
                ++unit;
            m_unescaped.AppendChar(*unit);
        }
    }
    m_tokenEscaped = escaped;
    return end;
}

// Digits with one "." (before any exponent, followed by a digit) and one "e"
// followed by a digit (so an exponent has no sign), then any lower-case
// letters as a unit; or "0x" and hexadecimal digits.
const char16_t* CExpressionParser::NumberEnd(const char16_t* start) const noexcept {
    const char16_t* end = start;
    if (*end == u'0' && end + 1 < m_end && (end[1] == u'x' || end[1] == u'X')) {
        end += 2;
        while (end < m_end && IsHexDigit(*end))
            ++end;
        return end;
    }
    bool point = false;
    bool exponent = false;
    while (end < m_end) {
        const bool digitFollows = end + 1 < m_end && IsDigit(end[1]);
        if (IsDigit(*end)) {
            ++end;
        } else if (*end == u'.' && !point && !exponent && digitFollows) {
            point = true;
            ++end;
        } else if ((*end == u'e' || *end == u'E') && !exponent && digitFollows) {
            exponent = true;
            ++end;
        } else {
            break;
        }
    }
    while (end < m_end && *end >= u'a' && *end <= u'z')
        ++end;
    return end;
}

const char16_t* CExpressionParser::WordEnd(const char16_t* start) const noexcept {
    const char16_t* end = start + 1;
    while (end < m_end && !IsDelimiter(*end))
        ++end;
    return end;
}

// -- Grammar --

void CExpressionParser::ParseExpression(TExpressionValue& value) { ParseOr(value); }

// Each nesting costs a descent through all nine levels; deeper texts fail
// before they can exhaust the stack.
void CExpressionParser::ParseNested(TExpressionValue& value) {
    if (m_nesting >= KMaxNesting)
        Fail();
    ++m_nesting;
    ParseOr(value);
    --m_nesting;
}

// Reading directly, both operands count and the result is 1 or 0. Compiled,
// a jump follows each left operand; once the chain (a or b or c) has ended,
// every jump of it is set to skip to the chain's end.
void CExpressionParser::ParseLogical(TExpressionValue& value, RpnOp jump) {
    const bool isOr = jump == RpnOp::OrJump;
    const LevelParser higher = isOr ? &CExpressionParser::ParseAnd : &CExpressionParser::ParseBitwise;
    const TWord word = isOr ? u"or" : u"and";
    const TWord symbol = isOr ? u"||" : u"&&";
    (this->*higher)(value);
    std::vector<size_t> jumps;
    while (TokenIs(word) || TokenIs(symbol)) {
        RequireToken();
        if (m_program) {
            jumps.push_back(m_program->Size());
            Emit(jump);
        }
        TExpressionValue right;
        (this->*higher)(right);
        const bool result = isOr ? value.IsTrue() || right.IsTrue() : value.IsTrue() && right.IsTrue();
        value.SetNumber(result ? 1 : 0);
    }
    for (size_t index : jumps)
        (*m_program)[index].SetNumber(double(m_program->Size() - index - 1));
}

void CExpressionParser::ParseBitwise(TExpressionValue& value) {
    static const TOperatorWord KWords[] = {
        {u"bitand", RpnOp::BitwiseAnd}, {u"&", RpnOp::BitwiseAnd},    {u"bitor", RpnOp::BitwiseOr},
        {u"|", RpnOp::BitwiseOr},       {u"xor", RpnOp::ExclusiveOr}, {u"^", RpnOp::ExclusiveOr},
    };
    ParseLeftAssociative(value, &CExpressionParser::ParseComparison, KWords, std::size(KWords));
}

void CExpressionParser::ParseComparison(TExpressionValue& value) {
    static const TOperatorWord KWords[] = {
        {u"lt", RpnOp::Less},
        {u"<", RpnOp::Less},
        {u"le", RpnOp::LessOrEqual},
        {u"<=", RpnOp::LessOrEqual},
        {u"eq", RpnOp::Equal},
        {u"=", RpnOp::Equal},
        {u"==", RpnOp::Equal},
        {u"neq", RpnOp::NotEqual},
        {u"!=", RpnOp::NotEqual},
        {u"ge", RpnOp::GreaterOrEqual},
        {u">=", RpnOp::GreaterOrEqual},
        {u"gt", RpnOp::Greater},
        {u">", RpnOp::Greater},
        {u"eqc", RpnOp::EqualIgnoringCase},
        {u"eqa", RpnOp::EqualIgnoringCaseAndAccents},
        {u"eqf", RpnOp::EqualLoosely},
        {u"eqw", RpnOp::WildcardMatch},
    };
    ParseShift(value);
    for (;;) {
        const bool in = TokenIs(u"in");
        if (in || TokenIs(u"notin")) {
            RequireToken();
            if (TokenIs(u"["))
                ParseRange(value, !in);
            else if (TokenIs(u"{"))
                ParseSet(value, !in);
            else
                Fail();
            continue;
        }
        RpnOp op;
        if (!FindOperator(KWords, std::size(KWords), op))
            return;
        RequireToken();
        TExpressionValue right;
        ParseShift(right);
        Emit(op);
        ApplyBinary(op, value, right, m_program ? DivisionByZero::GivesZero : DivisionByZero::Throws);
    }
}

// "[" lower "," upper "]", both bounds inclusive; the current token is "[".
void CExpressionParser::ParseRange(TExpressionValue& value, bool negated) {
    RequireToken();
    if (TokenIs(u"]"))
        Fail();
    TExpressionValue lower;
    ParseNested(lower);
    if (!TokenIs(u","))
        Fail();
    RequireToken();
    TExpressionValue upper;
    ParseNested(upper);
    if (!TokenIs(u"]"))
        Fail();
    NextToken();
    Emit(negated ? RpnOp::NotInRange : RpnOp::InRange);
    value.SetNumber(InRange(value, lower, upper) != negated ? 1 : 0);
}

// "{" members separated by "," "}", a "," allowed before the "}"; the current
// token is "{".
void CExpressionParser::ParseSet(TExpressionValue& value, bool negated) {
    RequireToken();
    std::vector<TExpressionValue> members;
    while (!TokenIs(u"}")) {
        ParseNested(members.emplace_back());
        if (TokenIs(u","))
            RequireToken();
        else if (!TokenIs(u"}"))
            Fail();
    }
    NextToken();
    Emit(RpnOp::NumberConstant, double(members.size()));
    Emit(negated ? RpnOp::NotInSet : RpnOp::InSet);
    value.SetNumber(IsMember(value, members.data(), members.size()) != negated ? 1 : 0);
}

void CExpressionParser::ParseShift(TExpressionValue& value) {
    static const TOperatorWord KWords[] = {{u"<<", RpnOp::ShiftLeft}, {u">>", RpnOp::ShiftRight}};
    ParseLeftAssociative(value, &CExpressionParser::ParseAdditive, KWords, std::size(KWords));
}

void CExpressionParser::ParseAdditive(TExpressionValue& value) {
    static const TOperatorWord KWords[] = {{u"+", RpnOp::Add}, {u"-", RpnOp::Subtract}, {u"..", RpnOp::Concatenate}};
    ParseLeftAssociative(value, &CExpressionParser::ParseMultiplicative, KWords, std::size(KWords));
}

void CExpressionParser::ParseMultiplicative(TExpressionValue& value) {
    static const TOperatorWord KWords[] = {
        {u"*", RpnOp::Multiply}, {u"/", RpnOp::Divide}, {u"%", RpnOp::Remainder}, {u"round", RpnOp::Round}};
    ParseLeftAssociative(value, &CExpressionParser::ParsePrefix, KWords, std::size(KWords));
}

// The first unit decides, so the word ~5 is the operator "~" with no operand
// after it; "!" counts only as a token of its own (not "!=").
void CExpressionParser::ParsePrefix(TExpressionValue& value) {
    if (m_token.Empty()) {
        ParsePrimary(value);
        return;
    }
    RpnOp op;
    switch (m_firstChar) {
        case u'-':
            op = RpnOp::Negate;
            break;
        case u'~':
            op = RpnOp::BitwiseNot;
            break;
        case u'!':
            if (m_token.Length() != 1) {
                ParsePrimary(value);
                return;
            }
            op = RpnOp::LogicalNot;
            break;
        case u'+':
            // A plus sign changes nothing and leaves no instruction.
            op = RpnOp::NumberConstant;
            break;
        default:
            ParsePrimary(value);
            return;
    }
    RequireToken();
    if (m_nesting >= KMaxNesting)
        Fail();
    ++m_nesting;
    ParsePrefix(value);
    --m_nesting;
    if (op != RpnOp::NumberConstant) {
        Emit(op);
        ApplyUnary(op, value);
    }
}

void CExpressionParser::ParsePrimary(TExpressionValue& value) {
    if (TokenIs(u"(")) {
        RequireToken();
        ParseNested(value);
        if (!TokenIs(u")"))
            Fail();
        NextToken();
        return;
    }
    const char16_t first = m_token.Empty() ? u'\0' : m_token[0];
    if (IsDigit(first) || first == u'.' || first == u'#') {
        const double number =
            ParseNumericText(m_token, NumericFailure::Throws, FeatureTypeNames::Ignored, &m_conversion);
        Emit(RpnOp::NumberConstant, number);
        value.SetNumber(number);
        NextToken();
        return;
    }
    if (first == u'"' || first == u'\'') {
        ParseStringConstant(value);
        return;
    }
    ParseVariable(value);
}

// A constant's number reads feature-type names, so @feature_type = 'motorway'
// compares codes; any other word reads FeatureType::Missing.
void CExpressionParser::ParseStringConstant(TExpressionValue& value) {
    const Text text = QuotedText();
    const double number = ParseNumericText(text, NumericFailure::GivesZero, FeatureTypeNames::Read, &m_conversion);
    Emit(RpnOp::StringConstant, number, text);
    if (m_tokenEscaped) {
        // The scratch text is overwritten by the next escaped string.
        value.SetOwnedText(std::make_shared<const String>(text), number);
    } else {
        value.SetText(text, number);
    }
    NextToken();
}

// A name, then any subscripts "[" expression "]". Compiled, the subscripts'
// instructions come first, the last subscript's first, then one argument
// instruction per subscript right before the variable's own. An argument
// instruction hands the stack top to whichever variable comes next, so a
// variable inside a subscript then runs while no argument waits for the outer
// one, and the arguments, taken off the top, reach it in the order written:
// a[1][b] compiles to b, 1, argument, argument, a.
void CExpressionParser::ParseVariable(TExpressionValue& value) {
    const Text name = m_token;
    NextToken();
    std::vector<TExpressionValue> arguments;
    std::vector<size_t> subscriptStarts;
    while (TokenIs(u"[")) {
        RequireToken();
        if (m_program)
            subscriptStarts.push_back(m_program->Size());
        ParseNested(arguments.emplace_back());
        if (!TokenIs(u"]"))
            Fail();
        NextToken();
    }
    if (m_program)
        m_program->ReverseRuns(subscriptStarts);
    for (size_t i = 0; i < arguments.size(); ++i)
        Emit(RpnOp::Argument);
    value.SetUndefined();
    if (m_dictionary)
        m_dictionary->VariableByName(name, value, arguments.data(), arguments.size());
    Emit(RpnOp::Variable, -1, name);
}

void CExpressionParser::ParseLeftAssociative(TExpressionValue& value, LevelParser higher, const TOperatorWord* words,
                                             size_t count) {
    (this->*higher)(value);
    RpnOp op;
    while (FindOperator(words, count, op)) {
        RequireToken();
        TExpressionValue right;
        (this->*higher)(right);
        Emit(op);
        ApplyBinary(op, value, right, m_program ? DivisionByZero::GivesZero : DivisionByZero::Throws);
    }
}

bool CExpressionParser::FindOperator(const TOperatorWord* words, size_t count, RpnOp& op) const noexcept {
    for (size_t i = 0; i < count; ++i) {
        if (m_token.View() == words[i].word) {
            op = words[i].op;
            return true;
        }
    }
    return false;
}

void CExpressionParser::Emit(RpnOp op, double number) {
    if (m_program)
        m_program->Append(op, number);
}

void CExpressionParser::Emit(RpnOp op, double number, const MString& text) {
    if (m_program)
        m_program->Append(op, number, text);
}

} // namespace ZandrivelCore
