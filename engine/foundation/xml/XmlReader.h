#pragma once

#include "foundation/xml/Sax.h"

#include <cstdint>
#include <exception>

struct XML_ParserStruct;

namespace ZandrivelCore {

class InputStream;

namespace Sax {

// The reader's features, for CXmlReader::SetFeature.
enum Feature : int {
    FeatureNamespaces = 0,
    FeatureNamespacePrefixes = 1,
    FeatureValidation = 2,
    FeatureForeignDtd = 3,
};

// Attributes over the parser's array of alternating names and values.
class TAttributes final : public MAttributes {
public:
    // names: zero-terminated texts, name and value alternating, ending in null.
    TAttributes(const char16_t* const* names, bool namespaces) noexcept;

    int Count() const override { return m_count; }
    Text URI(int index) const override;
    Text LocalName(int index) const override;
    Text QName(int index) const override;
    Text Value(int index) const override { return Text(m_names[2 * index + 1]); }

private:
    const char16_t* const* m_names;
    int m_count = 0;
    bool m_namespaces;
};

// Pushes the bytes of a stream through expat and reports its events to a
// content handler. One reader parses one document.
class CXmlReader final : public MLocator {
public:
    CXmlReader();
    ~CXmlReader() override;
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    // The handler that receives the events (not owned; null for none).
    void SetContentHandler(MContentHandler* handler) noexcept { m_handler = handler; }
    // The handler that receives the events now, so a handler can hand the rest of
    // an element to another and take the events back afterwards.
    MContentHandler* ContentHandler() const noexcept { return m_handler; }
    // Switches a feature; Result 62 when it cannot be met. Set namespaces first:
    // changing it makes a new parser.
    void SetFeature(int feature, bool on);
    // A UTF-8 DTD (not owned; must outlive the parse) read as the document's
    // external DTD when the foreign-DTD feature is on.
    void SetDtdText(const char* text) noexcept { m_dtdText = text; }
    // Parses the whole stream; throws the XML error code with its line and column,
    // or a handler's or the stream's Result.
    void Parse(InputStream& stream, XmlErrorLocation* location = nullptr);

    int64_t ColumnNumber() const override;
    int64_t LineNumber() const override;
    int64_t ByteIndex() const override;

    // Sets this reader as the parser's user data and installs the callbacks.
    void InstallCallbacks();

private:
    friend struct ReaderCallbacks;

    void CreateParser(bool namespaces);
    // Stores what a callback threw and stops the parser; it is rethrown after
    // the parser returns, so no exception crosses expat's C frames.
    void Fail(std::exception_ptr failure) noexcept;
    bool Failed() const noexcept { return bool(m_failure); }
    uint32_t ParseChunks(InputStream& stream);

    XML_ParserStruct* m_parser = nullptr;
    MContentHandler* m_handler = nullptr;
    bool m_namespaces = false;
    bool m_namespacePrefixes = false;
    bool m_validation = false;
    bool m_foreignDtd = false;
    const char* m_dtdText = nullptr;
    std::exception_ptr m_failure;
    XmlErrorLocation m_failureLocation;
};

} // namespace Sax
} // namespace ZandrivelCore
