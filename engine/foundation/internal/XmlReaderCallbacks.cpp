// expat is built here for UTF-16 (libexpatw): XML_Char is a 16-bit unit.
#define XML_UNICODE
#include "foundation/internal/XmlReaderCallbacks.h"

#include "foundation/xml/XmlReader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <expat.h>

static_assert(sizeof(XML_Char) == sizeof(char16_t), "the reader needs expat built for UTF-16");

namespace ZandrivelCore::Sax {

namespace {

const char16_t* Units(const XML_Char* text) noexcept { return reinterpret_cast<const char16_t*>(text); }

Text Optional(const XML_Char* text) noexcept { return text ? Text(Units(text)) : Text(); }

} // namespace

TSplitName SplitName(const char16_t* name, bool namespaces) noexcept {
    if (!namespaces)
        return {Text(), Text(), Text(name)};
    size_t length = ZeroTerminatedLength(name);
    const char16_t* separator = std::find(name, name + length, KNamespaceSeparator);
    if (separator == name + length)
        return {Text(), Text(name, length), Text()};
    return {Text(name, size_t(separator - name)), Text(separator + 1, size_t(name + length - separator - 1)), Text()};
}

// The expat callbacks: each turns its event into a handler call, and nothing
// escapes into expat.
struct TReaderCallbacks {
    static CXmlReader& Reader(void* userData) noexcept { return *static_cast<CXmlReader*>(userData); }

    // Runs a handler call behind the reader's barrier. expat may still deliver
    // an event or two after it was told to stop; those reach no handler.
    template <typename Call>
    static void Guarded(void* userData, Call&& call) noexcept {
        CXmlReader& reader = Reader(userData);
        if (!reader.m_handler || reader.m_barrier.Caught())
            return;
        if (reader.m_barrier.Run([&] { call(*reader.m_handler, reader.m_namespaces); }))
            return;
        reader.RecordFailureLocation();
        XML_StopParser(reader.m_parser, XML_FALSE);
    }

    static void XMLCALL XmlStartElementCallback(void* userData, const XML_Char* name, const XML_Char** atts) {
        Guarded(userData, [&](MContentHandler& handler, bool namespaces) {
            TSplitName split = SplitName(Units(name), namespaces);
            TAttributes attributes(reinterpret_cast<const char16_t* const*>(atts), namespaces);
            handler.StartElement(split.uri, split.localName, split.qName, attributes);
        });
    }

    static void XMLCALL XmlEndElementCallback(void* userData, const XML_Char* name) {
        Guarded(userData, [&](MContentHandler& handler, bool namespaces) {
            TSplitName split = SplitName(Units(name), namespaces);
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

    // Calls no handler and throws nothing: it only hands the DTD text to expat.
    // The text is served as the foreign DTD alone (the one reference without a
    // system or public id); any other external entity (a DOCTYPE's own subset,
    // an external parameter or general entity) is refused, so a document
    // cannot make the DTD text stand in for content or for entities it names.
    // A reader without DTD text ignores every external entity, reading nothing.
    static int XMLCALL XmlExternalEntityCallback(XML_Parser parser, const XML_Char* context, const XML_Char*,
                                                 const XML_Char* systemId, const XML_Char* publicId) {
        CXmlReader& reader = Reader(XML_GetUserData(parser));
        if (!reader.m_dtdText)
            return XML_STATUS_OK;
        if (!reader.m_foreignDtd || context || systemId || publicId)
            return XML_STATUS_ERROR;
        XML_Parser external = XML_ExternalEntityParserCreate(parser, context, nullptr);
        if (!external)
            return XML_STATUS_ERROR;
        size_t length = std::strlen(reader.m_dtdText);
        XML_Status status =
            length > size_t(INT_MAX) ? XML_STATUS_ERROR : XML_Parse(external, reader.m_dtdText, int(length), XML_TRUE);
        XML_ParserFree(external);
        return status;
    }

    static void Install(CXmlReader& reader) {
        XML_Parser parser = reader.m_parser;
        XML_SetUserData(parser, &reader);
        XML_SetElementHandler(parser, XmlStartElementCallback, XmlEndElementCallback);
        XML_SetCharacterDataHandler(parser, XmlCharacterDataCallback);
        XML_SetProcessingInstructionHandler(parser, XmlProcessingInstructionCallback);
        XML_SetNamespaceDeclHandler(parser, XmlStartNamespaceCallback, XmlEndNamespaceCallback);
        XML_SetSkippedEntityHandler(parser, XmlSkippedEntityCallback);
        XML_SetExternalEntityRefHandler(parser, XmlExternalEntityCallback);
    }
};

void InstallReaderCallbacks(CXmlReader& reader) { TReaderCallbacks::Install(reader); }

} // namespace ZandrivelCore::Sax
