#pragma once

#include "foundation/core/String.h"

#include <cstdint>

namespace ZandrivelCore {

// Where an XML parse failed: -1 in every field after a successful parse.
struct XmlErrorLocation {
    int64_t columnNumber = -1;
    int64_t lineNumber = -1;
    int64_t byteIndex = -1;
};

namespace Sax {

// The position of the event being reported.
class MLocator {
public:
    virtual ~MLocator() = default;
    // Column of the current event, counting from 0.
    virtual int64_t ColumnNumber() const = 0;
    // Line of the current event, counting from 1.
    virtual int64_t LineNumber() const = 0;
    // Byte offset of the current event in the input, or -1 when there is none.
    virtual int64_t ByteIndex() const = 0;
};

// The attributes of one element; texts are valid only during the call.
class MAttributes {
public:
    virtual ~MAttributes() = default;
    // Number of attributes.
    virtual int Count() const = 0;
    // Namespace URI of attribute i (empty without namespace processing).
    virtual Text URI(int index) const = 0;
    // Local name of attribute i (empty without namespace processing).
    virtual Text LocalName(int index) const = 0;
    // Whole name of attribute i (empty with namespace processing).
    virtual Text QName(int index) const = 0;
    // Value of attribute i.
    virtual Text Value(int index) const = 0;
};

// The events of a document. Texts point into the parser's buffers and are valid
// only during the call. A handler reports a semantic error by throwing a
// Result; Result::Success stops the parse without error.
class MContentHandler {
public:
    virtual ~MContentHandler() = default;
    // A run of character data (not zero-terminated).
    virtual void Characters(const Text& text) = 0;
    // The document ended, successfully or not.
    virtual void EndDocument() = 0;
    // An element ended.
    virtual void EndElement(const Text& uri, const Text& localName, const Text& qName) = 0;
    // A namespace prefix went out of scope.
    virtual void EndPrefixMapping(const Text& prefix) = 0;
    // A processing instruction.
    virtual void ProcessingInstruction(const Text& target, const Text& data) = 0;
    // The locator to ask for positions during the parse.
    virtual void SetDocumentLocator(const MLocator& locator) = 0;
    // An entity reference the parser did not expand.
    virtual void SkippedEntity(const Text& name, bool parameterEntity) = 0;
    // The document began.
    virtual void StartDocument() = 0;
    // An element began.
    virtual void StartElement(const Text& uri, const Text& localName, const Text& qName,
                              const MAttributes& attributes) = 0;
    // A namespace prefix came into scope.
    virtual void StartPrefixMapping(const Text& prefix, const Text& uri) = 0;
};

// A handler that ignores every event; the base of the engine's XML handlers.
class TDefaultHandler : public MContentHandler {
public:
    void Characters(const Text&) override {}
    void EndDocument() override {}
    void EndElement(const Text&, const Text&, const Text&) override {}
    void EndPrefixMapping(const Text&) override {}
    void ProcessingInstruction(const Text&, const Text&) override {}
    void SetDocumentLocator(const MLocator&) override {}
    void SkippedEntity(const Text&, bool) override {}
    void StartDocument() override {}
    void StartElement(const Text&, const Text&, const Text&, const MAttributes&) override {}
    void StartPrefixMapping(const Text&, const Text&) override {}
};

} // namespace Sax
} // namespace ZandrivelCore
