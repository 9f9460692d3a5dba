#pragma once

#include "foundation/core/CallbackBarrier.h"
#include "foundation/xml/Sax.h"

#include <cstdint>

struct XML_ParserStruct;

namespace ZandrivelCore {

class InputStream;

namespace Sax {

// The reader's features, for CXmlReader::SetFeature.
enum class Feature : int {
    Namespaces = 0,
    NamespacePrefixes = 1,
    Validation = 2,
    ForeignDtd = 3,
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
    // Switches a feature; Result::UnsupportedXmlFeature when it cannot be met or
    // is unknown. Set namespaces first: changing it makes a new parser.
    void SetFeature(Feature feature, bool on);
    // A UTF-8 DTD (not owned; must outlive the parse) read as the document's
    // external DTD when the foreign-DTD feature is on.
    void SetDtdText(const char* text) noexcept { m_dtdText = text; }
    // Parses the whole stream; throws the XML error code with its line and column,
    // or a handler's or the stream's Result.
    void Parse(InputStream& stream, XmlErrorLocation* location = nullptr);

    int64_t ColumnNumber() const override;
    int64_t LineNumber() const override;
    int64_t ByteIndex() const override;

private:
    // The parser's callbacks, kept in foundation/internal/ so that no other
    // code reinstalls them in the middle of a parse.
    friend struct TReaderCallbacks;

    void CreateParser(bool namespaces);
    // Keeps the locator's position for the error of a failed handler or stream.
    void RecordFailureLocation() noexcept;
    uint32_t ParseChunks(InputStream& stream);

    XML_ParserStruct* m_parser = nullptr;
    MContentHandler* m_handler = nullptr;
    bool m_namespaces = false;
    bool m_namespacePrefixes = false;
    bool m_validation = false;
    bool m_foreignDtd = false;
    const char* m_dtdText = nullptr;
    // What a handler or the stream threw, rethrown once expat has returned.
    TCallbackBarrier m_barrier;
    XmlErrorLocation m_failureLocation;
};

} // namespace Sax
} // namespace ZandrivelCore
