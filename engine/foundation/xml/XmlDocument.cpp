#include "foundation/xml/XmlDocument.h"

#include "foundation/core/Result.h"

#include <string>
#include <utility>
#include <vector>

#include <rapidxml/rapidxml.hpp>

namespace ZandrivelCore {

namespace {

// rapidxml's character classes (its lookup tables), for the scan below.
bool IsSpace(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool IsNameChar(char c) noexcept { return c != 0 && !IsSpace(c) && c != '/' && c != '>' && c != '?'; }

bool IsAttributeNameChar(char c) noexcept { return IsNameChar(c) && c != '<' && c != '=' && c != '!'; }

bool StartsWith(const char* p, std::string_view prefix) noexcept {
    for (const char c : prefix) {
        if (*p++ != c)
            return false;
    }
    return true;
}

// Walks the text the way rapidxml's parser does (the document loop,
// parse_node, parse_element and parse_node_contents with the default flags),
// building nothing and counting open elements where the parser recurses. It
// stops where the parser would report an error, so the deepest level it
// meets is the deepest the parser's recursion reaches.
class TNestingScan {
public:
    TNestingScan(const char* text, size_t limit) noexcept : m_p(text), m_limit(limit) {}

    // Where an element opens deeper than the limit; null when none does.
    const char* FindTooDeep() noexcept {
        if (static_cast<unsigned char>(m_p[0]) == 0xEF && static_cast<unsigned char>(m_p[1]) == 0xBB &&
            static_cast<unsigned char>(m_p[2]) == 0xBF)
            m_p += 3;
        while (true) {
            SkipSpace();
            if (m_depth == 0) {
                if (*m_p != '<')
                    return nullptr;
                ++m_p;
            } else if (m_p[0] == '<' && m_p[1] == '/') {
                if (!CloseElement())
                    return nullptr;
                continue;
            } else if (*m_p == '<') {
                ++m_p;
            } else {
                // Text up to the next markup; the end of the text there is an error.
                while (*m_p != 0 && *m_p != '<')
                    ++m_p;
                if (*m_p == 0)
                    return nullptr;
                continue;
            }
            if (m_depth == m_limit && IsElementStart())
                return m_p;
            if (!Node())
                return nullptr;
        }
    }

private:
    void SkipSpace() noexcept {
        while (IsSpace(*m_p))
            ++m_p;
    }

    // Past the end marker; false at the end of the text.
    bool SkipPast(std::string_view end) noexcept {
        while (!StartsWith(m_p, end)) {
            if (*m_p == 0)
                return false;
            ++m_p;
        }
        m_p += end.size();
        return true;
    }

    bool IsElementStart() const noexcept { return *m_p != '?' && *m_p != '!'; }

    // After "<": one node. False where the parser reports an error.
    bool Node() noexcept {
        if (*m_p == '?') {
            ++m_p;
            // The declaration and processing instructions both end at "?>".
            return SkipPast("?>");
        }
        if (*m_p == '!') {
            if (StartsWith(m_p, "!--")) {
                m_p += 3;
                return SkipPast("-->");
            }
            if (StartsWith(m_p, "![CDATA[")) {
                m_p += 8;
                return SkipPast("]]>");
            }
            if (StartsWith(m_p, "!DOCTYPE") && IsSpace(m_p[8])) {
                m_p += 9;
                return DocumentType();
            }
            ++m_p;
            return SkipPast(">");
        }
        return Element();
    }

    bool DocumentType() noexcept {
        while (*m_p != '>') {
            if (*m_p == 0)
                return false;
            if (*m_p++ != '[')
                continue;
            for (int depth = 1; depth > 0; ++m_p) {
                if (*m_p == '[')
                    ++depth;
                else if (*m_p == ']')
                    --depth;
                else if (*m_p == 0)
                    return false;
            }
        }
        ++m_p;
        return true;
    }

    bool Element() noexcept {
        const char* name = m_p;
        while (IsNameChar(*m_p))
            ++m_p;
        if (m_p == name)
            return false;
        SkipSpace();
        while (IsAttributeNameChar(*m_p)) {
            while (IsAttributeNameChar(*m_p))
                ++m_p;
            SkipSpace();
            if (*m_p != '=')
                return false;
            ++m_p;
            SkipSpace();
            const char quote = *m_p;
            if (quote != '\'' && quote != '"')
                return false;
            ++m_p;
            while (*m_p != 0 && *m_p != quote)
                ++m_p;
            if (*m_p != quote)
                return false;
            ++m_p;
            SkipSpace();
        }
        if (*m_p == '>') {
            ++m_p;
            ++m_depth;
            return true;
        }
        if (m_p[0] == '/' && m_p[1] == '>') {
            m_p += 2;
            return true;
        }
        return false;
    }

    // At "</".
    bool CloseElement() noexcept {
        m_p += 2;
        while (IsNameChar(*m_p))
            ++m_p;
        SkipSpace();
        if (*m_p != '>')
            return false;
        ++m_p;
        --m_depth;
        return true;
    }

    const char* m_p;
    const size_t m_limit;
    size_t m_depth = 0;
};

void Refuse(XmlParseError* error, std::string message, size_t offset) {
    if (error) {
        error->message = std::move(message);
        error->offset = offset;
    }
    throw Result(Result::Corrupt);
}

} // namespace

struct CXmlDocument::TParsed {
    // The parser works in place: names and values end up inside this copy.
    std::vector<char> text;
    rapidxml::xml_document<char> tree;
};

CXmlDocument::CXmlDocument(std::string_view text, XmlParseError* error) : m_parsed(std::make_unique<TParsed>()) {
    std::vector<char>& buffer = m_parsed->text;
    buffer.reserve(text.size() + 1);
    buffer.assign(text.begin(), text.end());
    buffer.push_back(0);
    if (const char* tooDeep = TNestingScan(buffer.data(), KMaxNesting).FindTooDeep())
        Refuse(error, "too deeply nested", size_t(tooDeep - buffer.data()));
    try {
        m_parsed->tree.parse<rapidxml::parse_default>(buffer.data());
    } catch (const rapidxml::parse_error& failure) {
        Refuse(error, failure.what(), size_t(failure.where<char>() - buffer.data()));
    }
}

CXmlDocument::~CXmlDocument() = default;
CXmlDocument::CXmlDocument(CXmlDocument&&) noexcept = default;
CXmlDocument& CXmlDocument::operator=(CXmlDocument&&) noexcept = default;

rapidxml::xml_document<char>& CXmlDocument::Tree() noexcept { return m_parsed->tree; }

const rapidxml::xml_document<char>& CXmlDocument::Tree() const noexcept { return m_parsed->tree; }

const char* CXmlDocument::Text() const noexcept { return m_parsed->text.data(); }

} // namespace ZandrivelCore
