#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace rapidxml {
template <class Ch>
class xml_document;
}

namespace ZandrivelCore {

// Why and where a text could not be parsed, for callers that show it.
struct XmlParseError {
    // The parser's own words ("expected >", "unexpected end of data", ...).
    std::string message;
    // Bytes from the start of the text, a byte-order mark included.
    size_t offset = 0;
};

// An XML text parsed into a rapidxml tree with the parser's default flags.
// The tree's names and values point into a copy of the text that the document
// owns, so the tree lives exactly as long as the document.
//
// rapidxml recurses once per element level and has no limit of its own, so
// the nesting is measured before the text is parsed and a crafted text cannot
// run the stack out.
class CXmlDocument {
public:
    // Deepest element nesting accepted: far beyond any document the engine
    // reads, far below what the stack holds.
    static constexpr size_t KMaxNesting = 256;

    // Parses a copy of the text; a UTF-8 byte-order mark is skipped and, as
    // rapidxml reads it, the text ends at its first zero byte. Throws
    // Result::Corrupt for malformed XML or elements nested deeper than
    // KMaxNesting, after filling error when one is given.
    explicit CXmlDocument(std::string_view text, XmlParseError* error = nullptr);
    ~CXmlDocument();
    CXmlDocument(CXmlDocument&&) noexcept;
    CXmlDocument& operator=(CXmlDocument&&) noexcept;

    // The document node: its children are the top-level nodes. Include
    // <rapidxml/rapidxml.hpp> to walk it.
    rapidxml::xml_document<char>& Tree() noexcept;
    const rapidxml::xml_document<char>& Tree() const noexcept;
    // The parsed copy of the text, the tree's names and values inside it.
    const char* Text() const noexcept;

private:
    struct TParsed;
    std::unique_ptr<TParsed> m_parsed;
};

} // namespace ZandrivelCore
