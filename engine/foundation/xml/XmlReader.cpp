// expat is built here for UTF-16 (libexpatw): XML_Char is a 16-bit unit.
#define XML_UNICODE
#include "foundation/xml/XmlReader.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <expat.h>

static_assert(sizeof(XML_Char) == sizeof(char16_t), "the reader needs expat built for UTF-16");

namespace ZandrivelCore::Sax {

namespace {

constexpr char16_t NamespaceSeparator = u'!';

// Larger chunks are handed to expat in slices, since it takes an int length.
constexpr size_t MaximumSlice = size_t(1) << 30;

const char16_t* Units(const XML_Char* text) noexcept { return reinterpret_cast<const char16_t*>(text); }

struct SplitName {
    Text uri;
    Text localName;
    Text qName;
};

SplitName Split(const char16_t* name, bool namespaces) noexcept {
    if (!namespaces)
        return {Text(), Text(), Text(name)};
    size_t length = ZeroTerminatedLength(name);
    const char16_t* separator = std::find(name, name + length, NamespaceSeparator);
    if (separator == name + length)
        return {Text(), Text(name, length), Text()};
    return {Text(name, size_t(separator - name)), Text(separator + 1, size_t(name + length - separator - 1)), Text()};
}

Text Optional(const XML_Char* text) noexcept { return text ? Text(Units(text)) : Text(); }

} // namespace

TAttributes::TAttributes(const char16_t* const* names, bool namespaces) noexcept
    : m_names(names), m_namespaces(namespaces) {
    int entries = 0;
    while (names[entries])
        ++entries;
    m_count = entries / 2;
}

Text TAttributes::URI(int index) const { return Split(m_names[2 * index], m_namespaces).uri; }
Text TAttributes::LocalName(int index) const { return Split(m_names[2 * index], m_namespaces).localName; }
Text TAttributes::QName(int index) const { return Split(m_names[2 * index], m_namespaces).qName; }

// The expat callbacks: each turns its event into a handler call, and nothing
// escapes into expat.
struct ReaderCallbacks {
    static CXmlReader& Reader(void* userData) noexcept { return *static_cast<CXmlReader*>(userData); }

    template <typename Call>
    static void Guarded(void* userData, Call&& call) noexcept {
        CXmlReader& reader = Reader(userData);
        if (!reader.m_handler || reader.Failed())
            return;
        try {
            call(*reader.m_handler, reader.m_namespaces);
        } catch (...) {
            reader.Fail(std::current_exception());
        }
    }

    static void XMLCALL XmlStartElementCallback(void* userData, const XML_Char* name, const XML_Char** atts) {
        Guarded(userData, [&](MContentHandler& handler, bool namespaces) {
            SplitName split = Split(Units(name), namespaces);
            TAttributes attributes(reinterpret_cast<const char16_t* const*>(atts), namespaces);
            handler.StartElement(split.uri, split.localName, split.qName, attributes);
        });
    }

    static void XMLCALL XmlEndElementCallback(void* userData, const XML_Char* name) {
        Guarded(userData, [&](MContentHandler& handler, bool namespaces) {
            SplitName split = Split(Units(name), namespaces);
            handler.EndElement(split.uri, split.localName, split.qName);
        });
    }

    static void XMLCALL XmlCharacterDataCallback(void* userData, const XML_Char* text, int length) {
        if (length <= 0)
            return;
        Guarded(userData,
                [&](MContentHandler& handler, bool) { handler.Characters(Text(Units(text), size_t(length))); });
    }

    static void XMLCALL XmlProcessingInstructionCallback(void* userData, const XML_Char* target, const XML_Char* data) {
        Guarded(userData, [&](MContentHandler& handler, bool) {
            handler.ProcessingInstruction(Optional(target), Optional(data));
        });
    }

    static void XMLCALL XmlStartNamespaceCallback(void* userData, const XML_Char* prefix, const XML_Char* uri) {
        Guarded(userData,
                [&](MContentHandler& handler, bool) { handler.StartPrefixMapping(Optional(prefix), Optional(uri)); });
    }

    static void XMLCALL XmlEndNamespaceCallback(void* userData, const XML_Char* prefix) {
        Guarded(userData, [&](MContentHandler& handler, bool) { handler.EndPrefixMapping(Optional(prefix)); });
    }

    static void XMLCALL XmlSkippedEntityCallback(void* userData, const XML_Char* name, int parameterEntity) {
        Guarded(userData,
                [&](MContentHandler& handler, bool) { handler.SkippedEntity(Optional(name), parameterEntity != 0); });
    }

    static int XMLCALL XmlExternalEntityCallback(XML_Parser parser, const XML_Char* context, const XML_Char*,
                                                 const XML_Char*, const XML_Char*) {
        CXmlReader& reader = Reader(XML_GetUserData(parser));
        if (!reader.m_dtdText)
            return XML_STATUS_OK;
        XML_Parser external = XML_ExternalEntityParserCreate(parser, context, nullptr);
        if (!external)
            return XML_STATUS_ERROR;
        size_t length = std::strlen(reader.m_dtdText);
        XML_Status status =
            length > size_t(INT_MAX) ? XML_STATUS_ERROR : XML_Parse(external, reader.m_dtdText, int(length), XML_TRUE);
        XML_ParserFree(external);
        return status;
    }
};

CXmlReader::CXmlReader() {
    CreateParser(false);
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
}

CXmlReader::~CXmlReader() { XML_ParserFree(m_parser); }

void CXmlReader::CreateParser(bool namespaces) {
    XML_Parser parser =
        namespaces ? XML_ParserCreateNS(nullptr, XML_Char(NamespaceSeparator)) : XML_ParserCreate(nullptr);
    if (!parser)
        throw std::bad_alloc();
    if (m_parser)
        XML_ParserFree(m_parser);
    m_parser = parser;
    m_namespaces = namespaces;
    InstallCallbacks();
}

void CXmlReader::InstallCallbacks() {
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, ReaderCallbacks::XmlStartElementCallback, ReaderCallbacks::XmlEndElementCallback);
    XML_SetCharacterDataHandler(m_parser, ReaderCallbacks::XmlCharacterDataCallback);
    XML_SetProcessingInstructionHandler(m_parser, ReaderCallbacks::XmlProcessingInstructionCallback);
    XML_SetNamespaceDeclHandler(m_parser, ReaderCallbacks::XmlStartNamespaceCallback,
                                ReaderCallbacks::XmlEndNamespaceCallback);
    XML_SetSkippedEntityHandler(m_parser, ReaderCallbacks::XmlSkippedEntityCallback);
    XML_SetExternalEntityRefHandler(m_parser, ReaderCallbacks::XmlExternalEntityCallback);
}

void CXmlReader::SetFeature(int feature, bool on) {
    switch (feature) {
        case FeatureNamespaces:
            if (on && m_namespacePrefixes)
                throw Result(Result::UnsupportedXmlFeature);
            if (on != m_namespaces)
                CreateParser(on);
            return;
        case FeatureNamespacePrefixes:
            if (on && m_namespaces)
                throw Result(Result::UnsupportedXmlFeature);
            m_namespacePrefixes = on;
            return;
        case FeatureValidation:
            if (on)
                throw Result(Result::UnsupportedXmlFeature);
            m_validation = false;
            return;
        case FeatureForeignDtd:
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

void CXmlReader::Fail(std::exception_ptr failure) noexcept {
    m_failure = std::move(failure);
    m_failureLocation = {ColumnNumber(), LineNumber(), ByteIndex()};
    XML_StopParser(m_parser, XML_FALSE);
}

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
                if (Failed())
                    return 0;
                m_failureLocation = {ColumnNumber(), LineNumber(), ByteIndex()};
                return Result::Xml(uint32_t(XML_GetErrorCode(m_parser)), uint32_t(m_failureLocation.lineNumber),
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
    m_failure = nullptr;
    if (m_handler) {
        m_handler->SetDocumentLocator(*this);
        m_handler->StartDocument();
    }
    uint32_t code = 0;
    try {
        code = ParseChunks(stream);
    } catch (...) {
        Fail(std::current_exception());
    }
    if (m_failure) {
        std::exception_ptr failure = std::move(m_failure);
        m_failure = nullptr;
        try {
            std::rethrow_exception(failure);
        } catch (const Result& result) {
            code = result.Code();
            if (code == Result::Corrupt || code == Result::VariableNotAllowed)
                code = Result::Xml(0, uint32_t(m_failureLocation.lineNumber), uint32_t(m_failureLocation.columnNumber))
                           .Code();
        } catch (...) {
            InstallCallbacks();
            throw;
        }
    }
    if (location)
        *location = code ? m_failureLocation : XmlErrorLocation();
    if (m_handler)
        m_handler->EndDocument();
    InstallCallbacks();
    if (code)
        throw Result(code);
}

} // namespace ZandrivelCore::Sax
