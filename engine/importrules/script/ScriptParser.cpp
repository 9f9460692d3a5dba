/*
 * Turns script text into a tree of TScriptNode by recursive descent. TScriptLexer cuts the text
 * into tokens on demand, and TScriptParser holds exactly one token of lookahead and builds nodes
 * from it, statements first, then expressions from loosest to tightest binding. A string with ${}
 * pieces starts a nested TScriptParser on the text of each piece, and these parsers share one
 * recursion counter, so interpolation cannot escape the nesting limit. Errors travel as
 * TScriptError with a line and column; ParseScript lets them through, while ParseScriptText stores
 * them in its result.
 */
#include "importrules/script/ScriptParser.h"

#include "importrules/script/ScriptError.h"

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace ZandrivelCore::ImportRules {

namespace {

// End is what a default token carries, so the lexer can be asked for more tokens after the text
// has run out and keeps answering End. Newline has its own kind because a line end may close a
// statement just as ";" does.
enum class ScriptTokenKind : uint8_t {
    Identifier,
    Number,
    String,
    Char,
    Operator,
    Newline,
    End,
};

// One literal piece or one ${} expression of a string literal.
struct TScriptStringPart {
    // Tells the two uses apart: for an expression, text is the raw source between the braces with
    // its escapes still undecoded, because a nested lexer decodes them later. For a literal piece
    // the escapes are already decoded.
    bool expression = false;
    std::string text;
    // Place of the first character after "${", handed to the nested parser so that its errors
    // point into the enclosing text. Literal pieces leave both numbers at 0.
    uint32_t line = 0;
    uint32_t column = 0;
};

// Which members are filled depends on the kind: text holds a name, an operator or the digits of a
// number; value belongs to Number and Char; parts belongs to String. Line and column are set for
// each token, since nodes and error messages take their place from them.
struct TScriptToken {
    ScriptTokenKind kind = ScriptTokenKind::End;
    std::string text;
    TScriptValue value;
    std::vector<TScriptStringPart> parts;
    uint32_t line = 1;
    uint32_t column = 1;
};

// Operators, the longer ones first so that the first match is the longest.
constexpr std::array<const char*, 44> KScriptOperators = {
    "<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=", "-=", "*=", "/=", "%=",
    "&=",  "|=",  "^=", "<<", ">>", "+",  "-",  "*",  "/",  "%",  "<",  ">",  "=",  "!",  "~",
    "&",   "|",   "^",  "?",  ":",  ";",  ",",  ".",  "(",  ")",  "[",  "]",  "{",  "}",
};

bool IsScriptIdentifierStart(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool IsScriptDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is no hex digit, including the '\0' that PeekAt gives past the
// end, so callers need no separate end check when they test the sign.
int ScriptHexDigit(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Encodes by size of the code point: the lead byte carries the top bits and each following byte
// six more. For 0x20AC the third branch applies: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, which gives the
// bytes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

// Splits a text into tokens. Line ends are tokens of their own (they end
// statements) except inside round and square brackets.
class TScriptLexer {
public:
    // The line and column are those of the first character of text, which is not 1:1 when the text
    // is a ${} piece. The lexer only views the text, so the characters must outlive it and its
    // copies.
    TScriptLexer(std::string_view text, uint32_t line, uint32_t column)
        : m_text(text), m_line(line), m_column(column) {}

    // Looks at one character to pick the token's reader. Blank text is skipped before the place is
    // recorded, so a token points at its own first character, and a Newline token points at
    // whatever follows the line end.
    TScriptToken Next() {
        bool newline = SkipSpaceAndComments();
        TScriptToken token;
        token.line = m_line;
        token.column = m_column;
        // A run of blank lines yields a single Newline, because the skip has already consumed the
        // whole run and the next call starts on real text. This stands before the end check, so
        // text ending in a line end gives Newline and then End.
        if (newline && m_brackets == 0) {
            token.kind = ScriptTokenKind::Newline;
            return token;
        }
        if (m_position >= m_text.size())
            return token;
        const char c = m_text[m_position];
        if (IsScriptIdentifierStart(c)) {
            token.kind = ScriptTokenKind::Identifier;
            while (m_position < m_text.size() &&
                   (IsScriptIdentifierStart(m_text[m_position]) || IsScriptDigit(m_text[m_position])))
                token.text += Advance();
            return token;
        }
        // A dot starts a number only with a digit behind it: ".5" is a number, while the dot in
        // "a.size" falls through to the operators.
        if (IsScriptDigit(c) || (c == '.' && IsScriptDigit(PeekAt(1)))) {
            ReadNumber(token);
            return token;
        }
        if (c == '"') {
            ReadString(token);
            return token;
        }
        if (c == '\'') {
            ReadChar(token);
            return token;
        }
        // The first match wins, so the table's order decides: ">>=" is tried before ">>", and that
        // before ">". Near the end of the text substr returns a shorter piece, which then fails to
        // match a longer operator.
        for (const char* op : KScriptOperators) {
            const size_t length = std::strlen(op);
            if (m_text.substr(m_position, length) == op) {
                token.kind = ScriptTokenKind::Operator;
                token.text = op;
                for (size_t i = 0; i < length; ++i)
                    Advance();
                // The count changes as soon as the bracket is read, so a line end right after "("
                // is already ignored and one right after the last ")" counts again. A surplus
                // closing bracket leaves the count at 0, and the parser reports it. Curly braces
                // are left out, as line ends inside a block must still end statements.
                if (token.text == "(" || token.text == "[")
                    ++m_brackets;
                else if ((token.text == ")" || token.text == "]") && m_brackets > 0)
                    --m_brackets;
                return token;
            }
        }
        throw TScriptError(std::string("Unexpected character '") + c + "'", token.line, token.column);
    }

private:
    // Gives '\0' past the end, which lets two-character tests run at the last character without a
    // bounds check of their own.
    char PeekAt(size_t offset) const noexcept {
        return m_position + offset < m_text.size() ? m_text[m_position + offset] : '\0';
    }

    // Keeps line and column in step with the position, so consuming text has to go through here.
    // It does no bounds check; the caller must know that a character is left. Columns count bytes,
    // so a two-byte UTF-8 character moves the column by 2.
    char Advance() noexcept {
        const char c = m_text[m_position++];
        if (c == '\n') {
            ++m_line;
            m_column = 1;
        } else {
            ++m_column;
        }
        return c;
    }

    // Returns true when a line end was passed.
    bool SkipSpaceAndComments() {
        bool newline = false;
        while (m_position < m_text.size()) {
            const char c = m_text[m_position];
            if (c == '\n') {
                newline = true;
                Advance();
            } else if (c == ' ' || c == '\t' || c == '\r') {
                Advance();
            } else if (c == '/' && PeekAt(1) == '/') {
                while (m_position < m_text.size() && m_text[m_position] != '\n')
                    Advance();
            } else if (c == '/' && PeekAt(1) == '*') {
                // The opening place is kept because by the time an unclosed comment is noticed,
                // the position is at the end of the text.
                const uint32_t line = m_line;
                const uint32_t column = m_column;
                Advance();
                Advance();
                while (m_position < m_text.size() && !(m_text[m_position] == '*' && PeekAt(1) == '/'))
                    Advance();
                if (m_position >= m_text.size())
                    throw TScriptError("Unclosed comment", line, column);
                Advance();
                Advance();
            } else {
                break;
            }
        }
        return newline;
    }

    // Settles the base from the prefix, then collects digits. Without a fraction or exponent the
    // digits go to FinishInteger, otherwise to strtod. A leading zero alone does not change the
    // base: "010" is ten, not octal eight.
    void ReadNumber(TScriptToken& token) {
        token.kind = ScriptTokenKind::Number;
        std::string digits;
        int base = 10;
        if (m_text[m_position] == '0' && (PeekAt(1) == 'x' || PeekAt(1) == 'X')) {
            base = 16;
        } else if (m_text[m_position] == '0' && (PeekAt(1) == 'b' || PeekAt(1) == 'B')) {
            base = 2;
        }
        if (base != 10) {
            Advance();
            Advance();
            // The hex digit test covers both bases because the value must also be below base. In
            // "0b12" the loop takes the 1 and stops at the 2, which FinishInteger then rejects as
            // malformed.
            while (m_position < m_text.size() && ScriptHexDigit(m_text[m_position]) >= 0 &&
                   ScriptHexDigit(m_text[m_position]) < base)
                digits += Advance();
            if (digits.empty())
                throw TScriptError("Malformed number", token.line, token.column);
            FinishInteger(token, digits, base);
            return;
        }
        bool floating = false;
        while (m_position < m_text.size() && IsScriptDigit(m_text[m_position]))
            digits += Advance();
        // The dot belongs to the number only when a digit follows, so "3.size()" remains the
        // number 3, a dot and a name.
        if (m_position < m_text.size() && m_text[m_position] == '.' && IsScriptDigit(PeekAt(1))) {
            floating = true;
            digits += Advance();
            while (m_position < m_text.size() && IsScriptDigit(m_text[m_position]))
                digits += Advance();
        }
        // Looks ahead for a digit, possibly behind a sign, before taking the e. In "2e" there is
        // none, so the number stays an integer and FinishInteger rejects the leftover letter.
        if (m_position < m_text.size() && (m_text[m_position] == 'e' || m_text[m_position] == 'E') &&
            (IsScriptDigit(PeekAt(1)) || ((PeekAt(1) == '-' || PeekAt(1) == '+') && IsScriptDigit(PeekAt(2))))) {
            floating = true;
            // Two steps: the e, then the sign or first exponent digit that the condition has
            // already seen.
            digits += Advance();
            digits += Advance();
            while (m_position < m_text.size() && IsScriptDigit(m_text[m_position]))
                digits += Advance();
        }
        if (!floating) {
            FinishInteger(token, digits, 10);
            return;
        }
        // The suffix is accepted but has no effect on the type: "2.5f" is a double like "2.5".
        if (m_position < m_text.size() && std::strchr("fFlL", m_text[m_position]))
            Advance();
        token.value = TScriptValue::FromDouble(std::strtod(digits.c_str(), nullptr));
        token.text = digits;
    }

    // Reads the suffix, then the value, then picks the type. The digits must already be valid for
    // base, because they are converted without a further check.
    void FinishInteger(TScriptToken& token, const std::string& digits, int base) {
        bool isUnsigned = false;
        int longs = 0;
        while (m_position < m_text.size()) {
            const char c = m_text[m_position];
            // The u may stand before or after the l's, at most once, with up to two l's. One l and
            // two have the same effect below, since both merely rule out the 32-bit kinds.
            if ((c == 'u' || c == 'U') && !isUnsigned)
                isUnsigned = true;
            else if ((c == 'l' || c == 'L') && longs < 2)
                ++longs;
            else
                break;
            Advance();
        }
        // Without this, "12abc" would split into the number 12 and the name abc.
        if (m_position < m_text.size() &&
            (IsScriptIdentifierStart(m_text[m_position]) || IsScriptDigit(m_text[m_position])))
            throw TScriptError("Malformed number", token.line, token.column);
        uint64_t number = 0;
        for (const char c : digits) {
            const auto digit = uint64_t(ScriptHexDigit(c));
            // Tests before multiplying, so number never wraps. With base 10 and number
            // 1844674407370955161, a digit 5 gives the limit 1844674407370955161 and passes as the
            // largest 64-bit value; a digit 6 lowers the limit by one and fails.
            if (number > (std::numeric_limits<uint64_t>::max() - digit) / uint64_t(base))
                throw TScriptError("Integer literal too large", token.line, token.column);
            number = number * uint64_t(base) + digit;
        }
        token.text = digits;
        // C++'s choice of type: the first of the suffix's kinds that holds the
        // number; unsuffixed decimals stay signed.
        const bool decimal = base == 10;
        // The order of the branches is the rule. 2147483647 is an Int32, 2147483648 an Int64,
        // 0xFFFFFFFF a UInt32 but 4294967295 an Int64, 5u a UInt32, 5L an Int64 and 5uL a UInt64.
        // An unsuffixed decimal above the Int64 range reaches the last branch and fails instead of
        // turning unsigned.
        if (!isUnsigned && longs == 0 && number <= uint64_t(std::numeric_limits<int32_t>::max()))
            token.value = TScriptValue::FromInt32(int32_t(number));
        else if (!isUnsigned && longs == 0 && !decimal && number <= std::numeric_limits<uint32_t>::max())
            token.value = TScriptValue::FromUInt32(uint32_t(number));
        else if (isUnsigned && longs == 0 && number <= std::numeric_limits<uint32_t>::max())
            token.value = TScriptValue::FromUInt32(uint32_t(number));
        else if (!isUnsigned && number <= uint64_t(std::numeric_limits<int64_t>::max()))
            token.value = TScriptValue::FromInt64(int64_t(number));
        else if (isUnsigned || !decimal)
            token.value = TScriptValue::FromUInt64(number);
        else
            throw TScriptError("Integer literal too large", token.line, token.column);
    }

    // One escaped character after the backslash.
    void ReadEscape(std::string& out, uint32_t line, uint32_t column) {
        if (m_position >= m_text.size())
            throw TScriptError("Unclosed quoted string", line, column);
        const char c = Advance();
        switch (c) {
            case 'n':
                out += '\n';
                return;
            case 't':
                out += '\t';
                return;
            case 'r':
                out += '\r';
                return;
            case 'a':
                out += '\a';
                return;
            case 'b':
                out += '\b';
                return;
            case 'f':
                out += '\f';
                return;
            case 'v':
                out += '\v';
                return;
            // Takes the single 0 and no further octal digits, so "\012" is a zero byte followed by
            // the characters 1 and 2.
            case '0':
                out += '\0';
                return;
            case '\\':
            case '"':
            case '\'':
            // An escaped $ is how a string holds a literal "${": the $ is consumed here, before
            // ReadString could take it for the start of an interpolation.
            case '$':
                out += c;
                return;
            case 'x':
            case 'u': {
                const int width = c == 'x' ? 2 : 4;
                uint32_t codePoint = 0;
                for (int i = 0; i < width; ++i) {
                    const int digit = ScriptHexDigit(PeekAt(0));
                    if (digit < 0)
                        throw TScriptError("Malformed escape", line, column);
                    Advance();
                    codePoint = codePoint * 16 + uint32_t(digit);
                }
                if (c == 'x')
                    out += char(codePoint);
                else
                    AppendUtf8(out, codePoint);
                return;
            }
            default:
                throw TScriptError(std::string("Unknown escaped sequence in string: \\") + c, line, column);
        }
    }

    // Builds parts that alternate between literal and expression and both start and end with a
    // literal, even an empty one. "a${x}" gives "a", x and "", so n interpolations make 2n + 1
    // parts; ParseString relies on a size of 1 meaning a plain string. Raw line ends are allowed
    // and become part of the text.
    void ReadString(TScriptToken& token) {
        token.kind = ScriptTokenKind::String;
        Advance();
        TScriptStringPart literal;
        while (true) {
            if (m_position >= m_text.size())
                throw TScriptError("Unclosed quoted string", token.line, token.column);
            const char c = m_text[m_position];
            if (c == '"') {
                Advance();
                break;
            }
            if (c == '\\') {
                Advance();
                ReadEscape(literal.text, token.line, token.column);
            } else if (c == '$' && PeekAt(1) == '{') {
                token.parts.push_back(std::move(literal));
                // A moved-from string has an unspecified content, so the piece is reset before it
                // collects the next literal.
                literal = {};
                Advance();
                Advance();
                token.parts.push_back(ReadInterpolation(token));
            } else {
                literal.text += Advance();
            }
        }
        token.parts.push_back(std::move(literal));
    }

    // The text of a ${} up to its closing brace; quoted strings inside it are
    // skipped whole, so a brace in one does not end it.
    TScriptStringPart ReadInterpolation(const TScriptToken& token) {
        TScriptStringPart part;
        part.expression = true;
        part.line = m_line;
        part.column = m_column;
        int depth = 0;
        while (true) {
            if (m_position >= m_text.size())
                throw TScriptError("Unclosed interpolation in string", token.line, token.column);
            const char c = m_text[m_position];
            // The check comes before the depth is adjusted, so depth never falls below 0. In "${
            // {a} }" the first closing brace takes it from 1 to 0 and the second one ends the
            // piece.
            if (c == '}' && depth == 0) {
                Advance();
                return part;
            }
            if (c == '{')
                ++depth;
            else if (c == '}')
                --depth;
            if (c == '"' || c == '\'') {
                part.text += Advance();
                while (m_position < m_text.size() && m_text[m_position] != c) {
                    // Copies the backslash together with the character after it, so an escaped
                    // quote does not end the inner string. Both stay undecoded for the nested
                    // lexer.
                    if (m_text[m_position] == '\\' && m_position + 1 < m_text.size())
                        part.text += Advance();
                    part.text += Advance();
                }
                if (m_position >= m_text.size())
                    throw TScriptError("Unclosed quoted string", token.line, token.column);
            }
            // Adds an ordinary character or, after the loop above, the closing quote of the inner
            // string.
            part.text += Advance();
        }
    }

    void ReadChar(TScriptToken& token) {
        token.kind = ScriptTokenKind::Char;
        Advance();
        std::string text;
        while (m_position < m_text.size() && m_text[m_position] != '\'') {
            if (m_text[m_position] == '\\') {
                Advance();
                ReadEscape(text, token.line, token.column);
            } else {
                text += Advance();
            }
        }
        if (m_position >= m_text.size())
            throw TScriptError("Unclosed single-quoted character", token.line, token.column);
        Advance();
        if (text.size() != 1)
            throw TScriptError("Single-quoted strings must be 1 character long", token.line, token.column);
        token.value = TScriptValue::FromChar(text[0]);
    }

    std::string_view m_text;
    // Together with the line, column and bracket count this is the lexer's whole progress, so
    // copying a lexer makes a checkpoint that the parser can return to by assignment.
    size_t m_position = 0;
    uint32_t m_line;
    uint32_t m_column;
    int m_brackets = 0;
};

// The precedence of a binary operator (higher binds tighter), 0 for none.
int ScriptBinaryPrecedence(const std::string& op) noexcept {
    // ParseBinary is tied to these numbers: it climbs from 1 to 10, and treats levels 1 and 2 as
    // the logical operators. A new level means changing its limits too. Operators that are missing
    // here, such as "=", "?" and ":", get 0 and so end a binary expression.
    static constexpr std::pair<const char*, int> KLevels[] = {
        {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7},  {"<=", 7},
        {">", 7},  {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10},
    };
    for (const auto& [name, level] : KLevels)
        if (op == name)
            return level;
    return 0;
}

bool IsScriptAssignment(const std::string& op) noexcept {
    return op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "%=" || op == "<<=" ||
           op == ">>=" || op == "&=" || op == "|=" || op == "^=";
}

// Names in this list cannot be variables or functions. "true" and "false" are in it too, so
// ParseName has to deal with them before its general keyword check.
bool IsScriptKeyword(const std::string& name) noexcept {
    static constexpr const char* KKeywords[] = {"var", "auto",  "global",   "if",   "else", "while",
                                                "for", "break", "continue", "true", "false"};
    for (const char* keyword : KKeywords)
        if (name == keyword)
            return true;
    return false;
}

// Each parse method starts with its first token in m_token and returns with the token after its
// construct there. Binary operators, assignments and ternaries skip line ends after the operator
// but not before it: "a +" continues on the next line, while a line starting with "+ b" is a new
// statement.
class TScriptParser {
public:
    // Reads the first token at once, so an error in the very start of the text is thrown from the
    // constructor. The depth counter belongs to the caller and must outlive the parser.
    TScriptParser(std::string_view text, uint32_t line, uint32_t column, size_t maxNesting, size_t& depth)
        : m_lexer(text, line, column), m_maxNesting(maxNesting), m_depth(depth) {
        m_token = m_lexer.Next();
    }

    std::unique_ptr<TScriptNode> ParseProgram() {
        auto block = MakeNode(ScriptNodeKind::Block, m_token);
        ParseStatements(*block, nullptr);
        return block;
    }

    // Used for the text of a ${}, which has to be a single expression. Its lexer starts outside
    // any bracket, so line ends around the expression arrive as tokens and are skipped here. An
    // empty piece fails in ParsePrimary with "Unexpected end of text".
    std::unique_ptr<TScriptNode> ParseSoleExpression() {
        SkipNewlines();
        auto node = ParseExpression();
        SkipNewlines();
        if (m_token.kind != ScriptTokenKind::End)
            Fail("Unexpected text in interpolation");
        return node;
    }

private:
    // Counts one level of the parser's own recursion for the length of a scope.
    class TNestingGuard {
    public:
        // Protects the call stack. ParseStatement, ParseExpression and ParseUnary each take a
        // level, so a plain statement "x" reaches 3 and "(x)" reaches 5; a limit below 3 rejects
        // even the simplest one. If this throws, the destructor does not run and the count stays
        // raised, which ends with the abandoned parse.
        explicit TNestingGuard(TScriptParser& parser) : m_parser(parser) {
            if (++m_parser.m_depth > m_parser.m_maxNesting)
                m_parser.Fail("Nesting too deep");
        }
        ~TNestingGuard() { --m_parser.m_depth; }
        TNestingGuard(const TNestingGuard&) = delete;
        TNestingGuard& operator=(const TNestingGuard&) = delete;

    private:
        TScriptParser& m_parser;
    };

    [[noreturn]] void Fail(const std::string& reason) const {
        throw TScriptError(reason, m_token.line, m_token.column);
    }

    void Advance() { m_token = m_lexer.Next(); }

    bool IsOperator(const char* op) const noexcept {
        return m_token.kind == ScriptTokenKind::Operator && m_token.text == op;
    }

    bool IsKeyword(const char* word) const noexcept {
        return m_token.kind == ScriptTokenKind::Identifier && m_token.text == word;
    }

    void Expect(const char* op) {
        if (!IsOperator(op))
            Fail(std::string("Missing '") + op + "'");
        Advance();
    }

    void SkipNewlines() {
        while (m_token.kind == ScriptTokenKind::Newline)
            Advance();
    }

    std::unique_ptr<TScriptNode> MakeNode(ScriptNodeKind kind, const TScriptToken& at) const {
        auto node = std::make_unique<TScriptNode>();
        node->kind = kind;
        node->line = at.line;
        node->column = at.column;
        // These kinds count as having effects by themselves. Other nodes take the flag from their
        // children in AddChild, so "-f()" is marked through its call and "a + 1" is not.
        node->effects = kind == ScriptNodeKind::Call || kind == ScriptNodeKind::Assign ||
                        kind == ScriptNodeKind::Prefix || kind == ScriptNodeKind::Postfix ||
                        kind == ScriptNodeKind::Declare;
        return node;
    }

    // Limits the height of the tree, which the recursion guard does not see: "1 + 1 + 1 + ..." is
    // built in a loop, yet each operator puts another node on top. Height and effects are copied
    // up at this moment, so a child must be complete before it is added.
    void AddChild(TScriptNode& parent, std::unique_ptr<TScriptNode> child) const {
        if (child->depth + 1 > parent.depth)
            parent.depth = child->depth + 1;
        if (parent.depth > m_maxNesting)
            throw TScriptError("Nesting too deep", parent.line, parent.column);
        parent.effects = parent.effects || child->effects;
        parent.children.push_back(std::move(child));
    }

    // Statements up to the closing brace (consumed) or, without one, the end.
    void ParseStatements(TScriptNode& block, const char* close) {
        while (true) {
            while (m_token.kind == ScriptTokenKind::Newline || IsOperator(";"))
                Advance();
            // Compared before the end check, so a block closes normally when its brace is the last
            // token. At the top level close is null, and a stray "}" goes on to ParseStatement,
            // where ParsePrimary rejects it.
            if (close && IsOperator(close)) {
                Advance();
                return;
            }
            if (m_token.kind == ScriptTokenKind::End) {
                if (close)
                    Fail("Missing '}'");
                return;
            }
            AddChild(block, ParseStatement());
        }
    }

    std::unique_ptr<TScriptNode> ParseBlock() {
        SkipNewlines();
        if (!IsOperator("{"))
            Fail("Missing '{'");
        auto block = MakeNode(ScriptNodeKind::Block, m_token);
        Advance();
        ParseStatements(*block, "}");
        return block;
    }

    // Blocks, if, while and for return without EndStatement, so another statement may follow their
    // closing brace on the same line. The other forms must be ended.
    std::unique_ptr<TScriptNode> ParseStatement() {
        TNestingGuard guard(*this);
        if (IsOperator("{"))
            return ParseBlock();
        if (IsKeyword("if"))
            return ParseIf();
        if (IsKeyword("while")) {
            auto node = MakeNode(ScriptNodeKind::While, m_token);
            Advance();
            AddChild(*node, ParseCondition());
            AddChild(*node, ParseBlock());
            return node;
        }
        if (IsKeyword("for"))
            return ParseFor();
        if (IsKeyword("break") || IsKeyword("continue")) {
            auto node = MakeNode(IsKeyword("break") ? ScriptNodeKind::Break : ScriptNodeKind::Continue, m_token);
            Advance();
            EndStatement();
            return node;
        }
        auto node = ParseExpression();
        EndStatement();
        return node;
    }

    void EndStatement() {
        if (m_token.kind == ScriptTokenKind::Newline || IsOperator(";")) {
            Advance();
            return;
        }
        // These also end a statement but are left in place, because ParseStatements needs the
        // brace or the end to finish its own block.
        if (m_token.kind == ScriptTokenKind::End || IsOperator("}"))
            return;
        Fail("Missing ';' or line end after a statement");
    }

    std::unique_ptr<TScriptNode> ParseCondition() {
        Expect("(");
        auto condition = ParseExpression();
        Expect(")");
        return condition;
    }

    // The children are the condition, the block and, if there is an else, a further block or a
    // nested If. Braces are required: ParseBlock fails on a bare statement.
    std::unique_ptr<TScriptNode> ParseIf() {
        auto node = MakeNode(ScriptNodeKind::If, m_token);
        Advance();
        AddChild(*node, ParseCondition());
        AddChild(*node, ParseBlock());
        // An else may stand on the next line.
        while (m_token.kind == ScriptTokenKind::Newline) {
            // Looking for the else means reading past the line ends. Lexer and token are saved as
            // a pair, since the lexer already stands behind the current token; restoring just one
            // would lose or repeat text.
            TScriptLexer saved = m_lexer;
            TScriptToken savedToken = m_token;
            SkipNewlines();
            if (IsKeyword("else"))
                break;
            m_lexer = saved;
            m_token = savedToken;
            return node;
        }
        if (!IsKeyword("else"))
            return node;
        Advance();
        SkipNewlines();
        if (IsKeyword("if")) {
            // An else-if calls ParseIf directly and so passes by the guard in ParseStatement; this
            // one counts the level for long else-if chains.
            TNestingGuard guard(*this);
            AddChild(*node, ParseIf());
        } else {
            AddChild(*node, ParseBlock());
        }
        return node;
    }

    std::unique_ptr<TScriptNode> ParseFor() {
        const TScriptToken at = m_token;
        Advance();
        Expect("(");
        // Only a name followed by ":" makes the ranged form, "for (item : list)", and one token of
        // lookahead cannot show that. The name is read on trial; for "for (i = 0; ..." the state
        // is put back and the text is parsed again as an expression.
        if (m_token.kind == ScriptTokenKind::Identifier && !IsScriptKeyword(m_token.text)) {
            TScriptLexer saved = m_lexer;
            TScriptToken name = m_token;
            Advance();
            if (IsOperator(":")) {
                Advance();
                auto node = MakeNode(ScriptNodeKind::RangedFor, at);
                node->text = name.text;
                AddChild(*node, ParseExpression());
                Expect(")");
                AddChild(*node, ParseBlock());
                return node;
            }
            m_lexer = saved;
            m_token = name;
        }
        auto node = MakeNode(ScriptNodeKind::For, at);
        // An Empty node fills each omitted part, so the children are always start, condition, step
        // and body at positions 0 to 3.
        AddChild(*node, IsOperator(";") ? MakeNode(ScriptNodeKind::Empty, m_token) : ParseExpression());
        Expect(";");
        AddChild(*node, IsOperator(";") ? MakeNode(ScriptNodeKind::Empty, m_token) : ParseExpression());
        Expect(";");
        AddChild(*node, IsOperator(")") ? MakeNode(ScriptNodeKind::Empty, m_token) : ParseExpression());
        Expect(")");
        AddChild(*node, ParseBlock());
        return node;
    }

    // Assignment binds loosest and groups to the right, as the value is parsed by this same
    // method: "a = b = 3" becomes a = (b = 3). "var x = 1" comes through here as well, with a
    // Declare node as its target.
    std::unique_ptr<TScriptNode> ParseExpression() {
        TNestingGuard guard(*this);
        auto target = ParseTernary();
        if (m_token.kind != ScriptTokenKind::Operator || !IsScriptAssignment(m_token.text))
            return target;
        // Checked before the operator is consumed, so the error points at the operator.
        if (target->kind != ScriptNodeKind::Identifier && target->kind != ScriptNodeKind::Index &&
            target->kind != ScriptNodeKind::Declare)
            Fail("Cannot assign to this expression");
        auto node = MakeNode(ScriptNodeKind::Assign, m_token);
        node->text = m_token.text;
        Advance();
        SkipNewlines();
        AddChild(*node, std::move(target));
        AddChild(*node, ParseExpression());
        return node;
    }

    std::unique_ptr<TScriptNode> ParseTernary() {
        auto condition = ParseBinary(1);
        if (!IsOperator("?"))
            return condition;
        auto node = MakeNode(ScriptNodeKind::Ternary, m_token);
        Advance();
        SkipNewlines();
        AddChild(*node, std::move(condition));
        AddChild(*node, ParseExpression());
        Expect(":");
        SkipNewlines();
        AddChild(*node, ParseExpression());
        return node;
    }

    // Each level first parses its operands one level tighter. For "2 + 3 * 4", level 9 takes 2,
    // sees "+", and its right side at level 10 returns 3 * 4 as one node.
    std::unique_ptr<TScriptNode> ParseBinary(int level) {
        if (level > 10)
            return ParseUnary();
        auto left = ParseBinary(level + 1);
        while (m_token.kind == ScriptTokenKind::Operator && ScriptBinaryPrecedence(m_token.text) == level) {
            // Logical operators get a kind of their own, apart from the Binary nodes of levels 3
            // to 10.
            const bool logical = level <= 2;
            auto node = MakeNode(logical ? ScriptNodeKind::Logical : ScriptNodeKind::Binary, m_token);
            node->text = m_token.text;
            Advance();
            SkipNewlines();
            AddChild(*node, std::move(left));
            // Parsing the right side one level up leaves an equal operator to this loop, which
            // groups to the left: "10 - 3 - 2" becomes (10 - 3) - 2.
            AddChild(*node, ParseBinary(level + 1));
            left = std::move(node);
        }
        return left;
    }

    // The operand is another unary expression, so prefixes stack, and postfix forms bind tighter:
    // "-a[0]" negates the element. A minus is never part of a literal; "-5" is a Unary node over
    // the literal 5.
    std::unique_ptr<TScriptNode> ParseUnary() {
        TNestingGuard guard(*this);
        if (m_token.kind == ScriptTokenKind::Operator &&
            (m_token.text == "-" || m_token.text == "+" || m_token.text == "!" || m_token.text == "~" ||
             m_token.text == "++" || m_token.text == "--")) {
            const bool step = m_token.text == "++" || m_token.text == "--";
            auto node = MakeNode(step ? ScriptNodeKind::Prefix : ScriptNodeKind::Unary, m_token);
            node->text = m_token.text;
            Advance();
            AddChild(*node, ParseUnary());
            return node;
        }
        return ParsePostfix();
    }

    // Wraps the node so far in each further suffix, so "a[0].size()" is a call whose first child
    // is the index expression. A Newline token stops the loop, so outside brackets a chain cannot
    // continue with a dot on the next line.
    std::unique_ptr<TScriptNode> ParsePostfix() {
        auto node = ParsePrimary();
        while (m_token.kind == ScriptTokenKind::Operator) {
            if (m_token.text == "[") {
                auto index = MakeNode(ScriptNodeKind::Index, m_token);
                Advance();
                AddChild(*index, std::move(node));
                AddChild(*index, ParseExpression());
                Expect("]");
                node = std::move(index);
            } else if (m_token.text == ".") {
                Advance();
                if (m_token.kind != ScriptTokenKind::Identifier)
                    Fail("Missing a name after '.'");
                auto call = MakeNode(ScriptNodeKind::Call, m_token);
                call->text = m_token.text;
                Advance();
                // The receiver becomes the first argument: "x.f(y)" and "f(x, y)" both give a Call
                // named f with the children x and y. The parentheses may be missing, so "x.f" is a
                // call as well.
                AddChild(*call, std::move(node));
                if (IsOperator("("))
                    ParseArguments(*call);
                node = std::move(call);
            } else if (m_token.text == "++" || m_token.text == "--") {
                auto step = MakeNode(ScriptNodeKind::Postfix, m_token);
                step->text = m_token.text;
                Advance();
                AddChild(*step, std::move(node));
                node = std::move(step);
            } else {
                break;
            }
        }
        return node;
    }

    void ParseArguments(TScriptNode& call) {
        Expect("(");
        if (IsOperator(")")) {
            Advance();
            return;
        }
        // An expression is required after each comma, so "f(a,)" fails at the closing parenthesis.
        while (true) {
            AddChild(call, ParseExpression());
            if (IsOperator(")")) {
                Advance();
                return;
            }
            Expect(",");
        }
    }

    std::unique_ptr<TScriptNode> ParsePrimary() {
        const TScriptToken at = m_token;
        switch (m_token.kind) {
            case ScriptTokenKind::Number:
            case ScriptTokenKind::Char: {
                auto node = MakeNode(ScriptNodeKind::Literal, at);
                node->value = m_token.value;
                Advance();
                return node;
            }
            case ScriptTokenKind::String: {
                // The token is passed by reference and its parts are read during the call, so
                // Advance has to wait until the node is built.
                auto node = ParseString(m_token);
                Advance();
                return node;
            }
            case ScriptTokenKind::Identifier:
                return ParseName();
            case ScriptTokenKind::Operator:
                if (IsOperator("(")) {
                    Advance();
                    auto inner = ParseExpression();
                    Expect(")");
                    // Parentheses leave no node behind; they only steer the grouping, and "(a) =
                    // 3" is the same assignment as "a = 3".
                    return inner;
                }
                if (IsOperator("["))
                    return ParseContainer();
                break;
            default:
                break;
        }
        Fail(m_token.kind == ScriptTokenKind::End ? "Unexpected end of text"
                                                  : "Unexpected token '" + m_token.text + "'");
    }

    std::unique_ptr<TScriptNode> ParseName() {
        const TScriptToken at = m_token;
        const std::string name = m_token.text;
        if (name == "true" || name == "false") {
            auto node = MakeNode(ScriptNodeKind::Literal, at);
            node->value = TScriptValue::FromBool(name == "true");
            Advance();
            return node;
        }
        if (name == "var" || name == "auto" || name == "global") {
            Advance();
            if (m_token.kind != ScriptTokenKind::Identifier || IsScriptKeyword(m_token.text))
                Fail("Missing a variable name after '" + name + "'");
            auto node = MakeNode(ScriptNodeKind::Declare, at);
            // A Declare node keeps the keyword in text and the variable's name in value, the other
            // way round from an Identifier, whose name is in text.
            node->text = name;
            node->value = TScriptValue::FromString(m_token.text);
            Advance();
            return node;
        }
        if (IsScriptKeyword(name))
            Fail("Unexpected keyword '" + name + "'");
        Advance();
        // Outside brackets a line end between the name and "(" arrives as a Newline token, so the
        // name is then a plain Identifier and the parenthesis starts a new statement.
        if (IsOperator("(")) {
            auto call = MakeNode(ScriptNodeKind::Call, at);
            call->text = name;
            ParseArguments(*call);
            return call;
        }
        auto node = MakeNode(ScriptNodeKind::Identifier, at);
        node->text = name;
        return node;
    }

    std::unique_ptr<TScriptNode> ParseContainer() {
        auto node = MakeNode(ScriptNodeKind::VectorLiteral, m_token);
        Advance();
        if (IsOperator("]")) {
            Advance();
            return node;
        }
        bool first = true;
        while (true) {
            // ParseTernary consumes the ":" of a complete "a ? b : c" itself, so a colon seen
            // after it can only separate a key from its value.
            auto element = ParseTernary();
            // The first element decides for the whole literal: "[1, 2:3]" and "[1:2, 3]" both fail
            // at a missing token. A map's children alternate key and value, so "[a:1, b:2]" has
            // four, and "[]" is an empty vector.
            if (first && IsOperator(":"))
                node->kind = ScriptNodeKind::MapLiteral;
            first = false;
            AddChild(*node, std::move(element));
            if (node->kind == ScriptNodeKind::MapLiteral) {
                Expect(":");
                AddChild(*node, ParseExpression());
            }
            if (IsOperator("]")) {
                Advance();
                return node;
            }
            Expect(",");
        }
    }

    // A single part means no interpolation and gives a plain Literal. Otherwise each part becomes
    // a child in order, empty literals included.
    std::unique_ptr<TScriptNode> ParseString(const TScriptToken& token) {
        if (token.parts.size() == 1) {
            auto node = MakeNode(ScriptNodeKind::Literal, token);
            node->value = TScriptValue::FromString(token.parts[0].text);
            return node;
        }
        auto node = MakeNode(ScriptNodeKind::Interpolated, token);
        for (const auto& part : token.parts) {
            if (!part.expression) {
                auto literal = MakeNode(ScriptNodeKind::Literal, token);
                literal->value = TScriptValue::FromString(part.text);
                AddChild(*node, std::move(literal));
                continue;
            }
            // The nested parser views part.text, which stays alive in the caller's token for the
            // whole call. It gets the same limit and counter, so a string inside a ${} inside a
            // string keeps adding to one depth.
            TScriptParser inner(part.text, part.line, part.column, m_maxNesting, m_depth);
            AddChild(*node, inner.ParseSoleExpression());
        }
        return node;
    }

    TScriptLexer m_lexer;
    // The current token, read but not yet used; m_lexer already stands behind it.
    TScriptToken m_token;
    size_t m_maxNesting;
    size_t& m_depth;
};

} // namespace

// The counter starts at 0 for each call and is shared by the parsers nested in it. maxNesting
// limits both the recursion and the height of the tree.
std::unique_ptr<TScriptNode> ParseScript(std::string_view text, size_t maxNesting) {
    size_t depth = 0;
    TScriptParser parser(text, 1, 1, maxNesting, depth);
    return parser.ParseProgram();
}

// Stores a script error in the result instead of throwing; the tree is then left as it was
// default-constructed. Other exceptions, such as std::bad_alloc, still reach the caller.
TParsedScript ParseScriptText(std::string_view text, size_t maxNesting) {
    TParsedScript parsed;
    try {
        parsed.tree = ParseScript(text, maxNesting);
    } catch (const TScriptError& error) {
        parsed.error = error;
    }
    return parsed;
}

} // namespace ZandrivelCore::ImportRules
