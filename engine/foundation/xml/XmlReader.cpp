// expat is built here for UTF-16 (libexpatw): XML_Char is a 16-bit unit.
#define XML_UNICODE
#include "foundation/xml/XmlReader.h"

#include "foundation/core/Result.h"
#include "foundation/internal/XmlReaderCallbacks.h"
#include "foundation/io/InputStream.h"

#include <algorithm>
#include <new>

#include <expat.h>

static_assert(sizeof(XML_Char) == sizeof(char16_t), "the reader needs expat built for UTF-16");

namespace ZandrivelCore::Sax {

namespace {

// Larger chunks are handed to expat in slices, since it takes an int length.
constexpr size_t MaximumSlice = size_t(1) << 30;

// The XML code range holds expat's error numbers up to this one; a later
// number would carry into the range of another subsystem's codes.
constexpr uint32_t KLastXmlErrorNumber = (Result::XmlErrorLast - Result::XmlErrorBase) >> 24;

// expat's error as an XML error number: newer errors (an ill-formed XML
// declaration, a bad public id, an unbound prefix, ...) count as syntax errors.
uint32_t XmlErrorNumber(XML_Error error) noexcept {
    auto number = uint32_t(error);
    return number > KLastXmlErrorNumber ? uint32_t(XML_ERROR_SYNTAX) : number;
}

} // namespace

TAttributes::TAttributes(const char16_t* const* names, bool namespaces) noexcept
    : m_names(names), m_namespaces(namespaces) {
    int entries = 0;
    while (names[entries])
        ++entries;
    m_count = entries / 2;
}

Text TAttributes::URI(int index) const { return SplitName(m_names[2 * index], m_namespaces).uri; }
Text TAttributes::LocalName(int index) const { return SplitName(m_names[2 * index], m_namespaces).localName; }
Text TAttributes::QName(int index) const { return SplitName(m_names[2 * index], m_namespaces).qName; }

CXmlReader::CXmlReader() {
    CreateParser(false);
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
}

CXmlReader::~CXmlReader() { XML_ParserFree(m_parser); }

void CXmlReader::CreateParser(bool namespaces) {
    XML_Parser parser =
        namespaces ? XML_ParserCreateNS(nullptr, XML_Char(KNamespaceSeparator)) : XML_ParserCreate(nullptr);
    if (!parser)
        throw std::bad_alloc();
    if (m_parser)
        XML_ParserFree(m_parser);
    m_parser = parser;
    m_namespaces = namespaces;
    InstallReaderCallbacks(*this);
}

void CXmlReader::SetFeature(Feature feature, bool on) {
    switch (feature) {
        case Feature::Namespaces:
            if (on && m_namespacePrefixes)
                throw Result(Result::UnsupportedXmlFeature);
            if (on != m_namespaces)
                CreateParser(on);
            return;
        case Feature::NamespacePrefixes:
            if (on && m_namespaces)
                throw Result(Result::UnsupportedXmlFeature);
            m_namespacePrefixes = on;
            return;
        case Feature::Validation:
            if (on)
                throw Result(Result::UnsupportedXmlFeature);
            m_validation = false;
            return;
        case Feature::ForeignDtd:
            if (XML_UseForeignDTD(m_parser, on ? XML_TRUE : XML_FALSE) != XML_ERROR_NONE)
                throw Result(Result::UnsupportedXmlFeature);
            m_foreignDtd = on;
            return;
        default:
            throw Result(Result::UnsupportedXmlFeature);
    }
}

int64_t CXmlReader::ColumnNumber() const { return int64_t(XML_GetCurrentColumnNumber(m_parser)); }
int64_t CXmlReader::LineNumber() const { return int64_t(XML_GetCurrentLineNumber(m_parser)); }
int64_t CXmlReader::ByteIndex() const { return int64_t(XML_GetCurrentByteIndex(m_parser)); }

void CXmlReader::RecordFailureLocation() noexcept { m_failureLocation = {ColumnNumber(), LineNumber(), ByteIndex()}; }

uint32_t CXmlReader::ParseChunks(InputStream& stream) {
    for (;;) {
        const uint8_t* data;
        size_t length;
        stream.Read(data, length);
        // An empty chunk is the end even if the stream thinks otherwise: no hang.
        bool final = length == 0 || stream.EndOfData();
        do {
            size_t slice = std::min(length, MaximumSlice);
            length -= slice;
            bool last = final && length == 0;
            if (XML_Parse(m_parser, reinterpret_cast<const char*>(data), int(slice), last ? XML_TRUE : XML_FALSE) ==
                XML_STATUS_ERROR) {
                if (m_barrier.Caught())
                    return 0;
                RecordFailureLocation();
                return Result::Xml(XmlErrorNumber(XML_GetErrorCode(m_parser)), uint32_t(m_failureLocation.lineNumber),
                                   uint32_t(m_failureLocation.columnNumber))
                    .Code();
            }
            data += slice;
        } while (length > 0);
        if (final)
            return 0;
    }
}

void CXmlReader::Parse(InputStream& stream, XmlErrorLocation* location) {
    if (m_handler) {
        m_handler->SetDocumentLocator(*this);
        m_handler->StartDocument();
    }
    uint32_t code = 0;
    // A failing stream ends the parse the way a failing handler does.
    if (!m_barrier.Run([&] { code = ParseChunks(stream); }))
        RecordFailureLocation();
    try {
        m_barrier.RethrowIfCaught();
    } catch (const Result& result) {
        code = result.Code();
        if (code == Result::Corrupt || code == Result::VariableNotAllowed)
            code =
                Result::Xml(0, uint32_t(m_failureLocation.lineNumber), uint32_t(m_failureLocation.columnNumber)).Code();
    } catch (...) {
        InstallReaderCallbacks(*this);
        throw;
    }
    if (location)
        *location = code ? m_failureLocation : XmlErrorLocation();
    if (m_handler)
        m_handler->EndDocument();
    InstallReaderCallbacks(*this);
    if (code)
        throw Result(code);
}

} // namespace ZandrivelCore::Sax
