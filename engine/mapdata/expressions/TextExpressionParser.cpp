#include "mapdata/expressions/TextExpressionParser.h"

#include "foundation/core/Result.h"
#include "graphics/svg/StyleText.h"
#include "mapdata/expressions/LabelStyleContext.h"
#include "mapdata/expressions/RpnExpression.h"

namespace ZandrivelCore {

namespace {

void Fail() { throw Result(Result::Corrupt); }

// Style sheets break long label texts over lines and indent them, so the
// white space of the XML counts as spaces between tokens; were a tab left
// where a token begins, the word scanner would read nothing there for ever.
bool IsSpace(char16_t unit) noexcept { return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r'; }

bool EndsWord(char16_t unit) noexcept {
    switch (unit) {
        case u';':
        case u'"':
        case u'\'':
        case u'+':
        case u'{':
            return true;
        default:
            return IsSpace(unit);
    }
}

} // namespace

void CompileTextExpression(TLabelStyleContext& context, const MString& text, RpnExpression& program) {
    CTextExpressionParser parser(context, text, program);
    parser.ParseText();
    if (!parser.AtEnd())
        Fail();
}

// The expression parser reads its own first token at the start of the text;
// it can fail there only on a quoted string without its closing quote, which
// the text lexer would refuse as well.
CTextExpressionParser::CTextExpressionParser(TLabelStyleContext& context, const MString& text, RpnExpression& program)
    : m_context(context), m_program(program), m_expressions(nullptr, text, &program, {}), m_position(text.Data()),
      m_end(text.Data() + text.Length()) {
    NextToken();
}

// -- Lexer --

void CTextExpressionParser::NextToken() {
    while (m_position < m_end && IsSpace(*m_position))
        ++m_position;
    if (m_position == m_end) {
        m_token = Text(m_end, 0);
        return;
    }
    const char16_t* start = m_position;
    bool word = false;
    switch (*start) {
        case u'"':
        case u'\'':
            m_expressions.RequireTokenAt(start);
            m_position = m_expressions.Position();
            break;
        case u'(':
        case u'+':
            m_position = start + 1;
            break;
        case u')':
            m_position = start + 1;
            word = true;
            break;
        case u';':
            // An empty alternative: nothing is read, and the ";" comes next.
            if (!m_previousWasWord) {
                m_token = Text(start, 0);
                m_previousWasWord = true;
                return;
            }
            m_position = start + 1;
            break;
        case u'{': {
            const char16_t* close = start + 1;
            while (close < m_end && *close != u'}')
                ++close;
            // Taking the rest of the text as the span would cut its last unit
            // as if it were the "}": a span that never closes is refused.
            if (close == m_end)
                Fail();
            m_position = close + 1;
            break;
        }
        default:
            m_position = WordEnd(start);
            word = true;
            break;
    }
    m_token = Text(start, size_t(m_position - start));
    m_previousWasWord = word;
}

void CTextExpressionParser::RequireToken() {
    NextToken();
    if (AtEnd())
        Fail();
}

const char16_t* CTextExpressionParser::WordEnd(const char16_t* start) const noexcept {
    const char16_t* end = start + 1;
    while (end < m_end && !EndsWord(*end))
        ++end;
    return end;
}

// -- Grammar --

void CTextExpressionParser::ParseText() {
    ParseItem();
    while (TokenIs(u"+")) {
        RequireToken();
        ParseItem();
        m_program.Append(RpnOp::Concatenate);
    }
}

// Adjacent terms appear only together: each join skips the rest of the item
// unless what stands so far is a non-empty text.
void CTextExpressionParser::ParseItem() {
    ParseTerm();
    std::vector<size_t> skips;
    while (!AtEnd() && !TokenIs(u"+") && !TokenIs(u"{]}")) {
        skips.push_back(m_program.Size());
        m_program.Append(RpnOp::SkipUnlessText);
        ParseTerm();
        m_program.Append(RpnOp::JoinIfBoth);
    }
    JumpToEnd(skips);
}

void CTextExpressionParser::ParseTerm() {
    if (TokenIsQuoted())
        ParseQuoted();
    else if (TokenStartsWith(u'{'))
        ParseStyleSpan();
    else
        ParseAlternatives();
}

// A literal carries the number 0, not its numeric reading: it only ever joins texts.
void CTextExpressionParser::ParseQuoted() {
    m_program.Append(RpnOp::StringConstant, 0, m_expressions.QuotedText());
    NextToken();
}

// The alternatives give the first that is true; each or-jump lands on the
// unique-text instruction, which drops a text the label already showed.
void CTextExpressionParser::ParseAlternatives() {
    std::vector<size_t> jumps;
    bool labelSeen = false;
    for (;;) {
        const bool emitted = ParseAlternative(labelSeen);
        if (!TokenIs(u";"))
            break;
        if (emitted) {
            jumps.push_back(m_program.Size());
            m_program.Append(RpnOp::OrJump);
        }
        NextToken();
        if (TokenIsQuoted() || TokenStartsWith(u'+') || TokenStartsWith(u'{'))
            break;
    }
    // An or-jump with nothing after it would have nowhere to go.
    if (!jumps.empty() && jumps.back() + 1 == m_program.Size()) {
        m_program.RemoveLast();
        jumps.pop_back();
    }
    JumpToEnd(jumps);
    m_program.Append(RpnOp::UniqueText);
}

bool CTextExpressionParser::ParseAlternative(bool& labelSeen) {
    if (TokenIs(u"(")) {
        ParseParenthesized();
        return true;
    }
    bool emitted = true;
    if (m_token.Empty() || TokenIs(u"$")) {
        emitted = !labelSeen;
        labelSeen = true;
        if (emitted)
            m_program.Append(RpnOp::Variable, -1, Text(u"$"));
    } else {
        m_program.Append(RpnOp::Variable, -1, m_token);
    }
    NextToken();
    return emitted;
}

void CTextExpressionParser::ParseParenthesized() {
    m_expressions.RequireTokenAt(m_position);
    TExpressionValue ignored;
    m_expressions.ParseExpression(ignored);
    if (m_expressions.Token().View() != u")")
        Fail();
    m_position = m_expressions.Position();
    m_previousWasWord = true;
    m_program.Append(RpnOp::ToText);
    NextToken();
}

// "{style}" switches the text style, "{-style}" breaks the line first and
// "{[style}" opens a box whose content runs to "{]}". Every span makes a text
// style of its own; a box span also makes a box style from the same text.
void CTextExpressionParser::ParseStyleSpan() {
    const Text token = m_token;
    const bool box = token.Length() > 2 && token[1] == u'[';
    const bool lineBreak = token.Length() > 2 && token[1] == u'-';
    const size_t skipped = box || lineBreak ? 2 : 1;
    const Text spanText(token.Data() + skipped, token.Length() - skipped - 1);

    String codes;
    if (box) {
        if (m_context.boxStyles.size() >= TLabelStyleContext::KMaxStyles)
            throw Result(Result::TooManyBoxStyles);
        TBoxStyle boxStyle;
        ParseBoxStyleText(boxStyle, spanText, m_context.lengthParam);
        if (m_context.blend) {
            boxStyle.backgroundColor.Blend(m_context.blend->boxBackground);
            boxStyle.borderColor.Blend(m_context.blend->boxBorder);
        }
        codes.AppendChar(char16_t(LabelCode::BoxStyle + m_context.boxStyles.size()));
        m_context.boxStyles.push_back(boxStyle);
    }
    if (lineBreak)
        codes.AppendChar(LabelCode::LineBreak);

    if (m_context.textStyles.size() >= TLabelStyleContext::KMaxStyles)
        throw Result(Result::TooManyFonts);
    FontSpec textStyle = m_context.baseTextStyle;
    if (!spanText.Empty())
        ParseStyleText(textStyle, spanText, m_context.lengthParam);
    if (textStyle.color != 0 && m_context.blend) {
        Color color(textStyle.color);
        color.Blend(m_context.blend->text);
        textStyle.color = color.Word();
    }
    codes.AppendChar(char16_t(LabelCode::TextStyle + m_context.textStyles.size()));
    m_context.textStyles.push_back(std::move(textStyle));

    m_program.Append(RpnOp::StringConstant, 0, codes);
    NextToken();
    if (!box)
        return;
    // The box and its style codes stand only with content: the joins make the
    // whole undefined when the content is missing or empty.
    ParseText();
    m_program.Append(RpnOp::JoinIfBoth);
    const char16_t boxEnd[] = {LabelCode::BoxEnd};
    m_program.Append(RpnOp::StringConstant, 0, Text(boxEnd, 1));
    m_program.Append(RpnOp::JoinIfBoth);
    NextToken();
}

void CTextExpressionParser::JumpToEnd(const std::vector<size_t>& jumps) noexcept {
    for (size_t index : jumps)
        m_program[index].SetNumber(double(m_program.Size() - index - 1));
}

} // namespace ZandrivelCore
