/*
 * Feeds XML documents to the SAX reader and checks the events, the result codes and the error
 * positions that come out. A recording handler turns most events into lines of a log, gathers
 * character data apart from them, and can throw at a chosen element to test how the reader passes
 * handler results on. Features, DTD text and the content handler are set on a reader before its
 * Parse call. Input comes from a memory stream or from one that hands out chunks of a given size,
 * so that results can be shown not to depend on where the chunks break.
 */
#include "foundation/xml/XmlReader.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "support/StreamTestSupport.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::ChunkedInputStream;

// UTF-8 lets the tests compare names and text with ordinary string literals.
std::string Narrow(const MString& text) { return text.ToUtf8(); }

// Records every event as one line of text; can throw from StartElement.
class RecordingHandler : public Sax::TDefaultHandler {
public:
    // Keeps a pointer, not a copy, so that StartElement can ask for the position at the moment it
    // throws.
    void SetDocumentLocator(const Sax::MLocator& locator) override { m_locator = &locator; }
    void StartDocument() override { log += "start\n"; }
    void EndDocument() override { log += "end\n"; }
    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override {
        log += "<" + Narrow(uri) + "|" + Narrow(localName) + "|" + Narrow(qName);
        for (int i = 0; i < attributes.Count(); ++i)
            log += " " + Narrow(attributes.URI(i)) + "|" + Narrow(attributes.LocalName(i)) + "|" +
                   Narrow(attributes.QName(i)) + "=" + Narrow(attributes.Value(i));
        log += ">\n";
        // One of the two names is empty in these tests: the local name without namespace
        // processing, the qualified name with it. Joining them lets throwAt match in both modes,
        // and an empty throwAt matches no element. The log line is already written, so the element
        // that throws still shows up.
        if (Narrow(localName) + Narrow(qName) == throwAt) {
            // The position is saved before the throw, so a test can compare what the handler saw
            // with what the reader reports.
            line = m_locator->LineNumber();
            column = m_locator->ColumnNumber();
            if (throwStandard)
                throw std::runtime_error("handler failed");
            // A throwCode of 0 is thrown as well; it is the way a handler stops the parse without
            // an error.
            throw Result(throwCode);
        }
    }
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override {
        log += "</" + Narrow(uri) + "|" + Narrow(localName) + "|" + Narrow(qName) + ">\n";
    }
    // Text is joined here and kept out of the log because one run of it may arrive in several
    // calls, depending on the chunks.
    void Characters(const Text& text) override { characters += Narrow(text); }
    void StartPrefixMapping(const Text& prefix, const Text& uri) override {
        log += "ns " + Narrow(prefix) + "=" + Narrow(uri) + "\n";
    }
    void EndPrefixMapping(const Text& prefix) override { log += "end ns " + Narrow(prefix) + "\n"; }
    void ProcessingInstruction(const Text& target, const Text& data) override {
        log += "pi " + Narrow(target) + " " + Narrow(data) + "\n";
    }

    std::string log;
    std::string characters;
    std::string throwAt;
    uint32_t throwCode = 0;
    bool throwStandard = false;
    int64_t line = 0;
    int64_t column = 0;

private:
    const Sax::MLocator* m_locator = nullptr;
};

// Runs one document through a new reader and returns the result code, 0 for success. The default
// chunk of 1 << 20 bytes is larger than any document here, so the text then arrives in one piece.
uint32_t Parse(const std::string& document, RecordingHandler& handler, size_t chunk = 1 << 20, bool namespaces = false,
               XmlErrorLocation* location = nullptr) {
    Sax::CXmlReader reader;
    if (namespaces)
        reader.SetFeature(Sax::Feature::Namespaces, true);
    reader.SetContentHandler(&handler);
    ChunkedInputStream stream(Bytes(document.begin(), document.end()), chunk);
    return ResultOf([&] { reader.Parse(stream, location); });
}

TEST(XmlReader, EventsAndNamesWithAndWithoutNamespaces) {
    const std::string document = "<?xml version='1.0'?>\n<a:root xmlns:a='urn:x' a:k='v' plain='p'>"
                                 "<?go now?><a:item>t\xC3\xA9xt</a:item></a:root>";
    // Without namespaces only the qualified name is filled and xmlns:a is an ordinary attribute.
    // With them the declaration turns into a mapping that starts before its element and ends after
    // it, and names come as URI and local part.
    const struct {
        bool namespaces;
        const char* log;
    } cases[] = {
        {false, "start\n<||a:root ||xmlns:a=urn:x ||a:k=v ||plain=p>\npi go now\n<||a:item>\n</||a:item>\n"
                "</||a:root>\nend\n"},
        {true, "start\nns a=urn:x\n<urn:x|root| urn:x|k|=v |plain|=p>\npi go now\n<urn:x|item|>\n"
               "</urn:x|item|>\n</urn:x|root|>\nend ns a\nend\n"},
    };
    for (const auto& c : cases) {
        // The text holds a two-byte character, which a small chunk can split; the events must be
        // the same for every size.
        for (size_t chunk : Testing::ChunkSizes) {
            SCOPED_TRACE(testing::Message() << "namespaces " << c.namespaces << " chunk " << chunk);
            RecordingHandler handler;
            EXPECT_EQ(Parse(document, handler, chunk, c.namespaces), 0u);
            EXPECT_EQ(handler.log, c.log);
            EXPECT_EQ(handler.characters, "t\xC3\xA9xt");
        }
    }
}

TEST(XmlReader, MalformedDocumentsGiveTheParsersCodeLineAndColumn) {
    // expat's own error numbers: 2 syntax, 3 no elements, 4 invalid token,
    // 7 tag mismatch, 8 duplicate attribute, 9 junk after
    // document element, 11 undefined entity.
    const struct {
        const char* name;
        std::string document;
        uint32_t error, line, column;
    } cases[] = {
        {"tag mismatch on line 3", "<a>\n<b>\n  </c></a>", 7, 3, 4},
        {"duplicate attribute", "<a x='1' x='2'/>", 8, 1, 9},
        {"junk after the element", "<a/>\n<b/>", 9, 2, 0},
        {"undefined entity", "<a>&bogus;</a>", 11, 1, 3},
        {"truncated", "<a><b>te", 3, 1, 8},
        {"only a declaration", "<?xml version='1.0'?>", 3, 1, 21},
        {"invalid token", "<a>\x01</a>", 4, 1, 3},
    };
    for (const auto& c : cases) {
        // One byte at a time and all at once must give the same code and position.
        for (size_t chunk : {size_t(1), size_t(1) << 20}) {
            SCOPED_TRACE(testing::Message() << c.name << " chunk " << chunk);
            RecordingHandler handler;
            XmlErrorLocation location;
            EXPECT_EQ(Parse(c.document, handler, chunk, false, &location),
                      Result::Xml(c.error, c.line, c.column).Code());
            EXPECT_EQ(location.lineNumber, c.line);
            EXPECT_EQ(location.columnNumber, c.column);
            EXPECT_TRUE(handler.log.ends_with("end\n")) << "EndDocument after a failure";
        }
    }
}

TEST(XmlReader, HandlerResults) {
    std::string document;
    for (int i = 1; i < 12; ++i)
        document += i == 1 ? "<doc>\n" : "\n";
    document += "  <bad/></doc>";
    const struct {
        const char* name;
        uint32_t thrown;
        uint32_t expected;
    } cases[] = {
        {"corrupt becomes semantic error at the element", Result::Corrupt, Result::XmlErrorBase + (2 << 16) + 12},
        {"variable not allowed too", Result::VariableNotAllowed, Result::XmlErrorBase + (2 << 16) + 12},
        {"other codes pass unchanged", Result::NotFound, Result::NotFound},
        {"zero stops without error", Result::Success, Result::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHandler handler;
        handler.throwAt = "bad";
        handler.throwCode = c.thrown;
        // The values start at 7 so that the -1 expected after a stop without error shows that
        // Parse reset them.
        XmlErrorLocation location{7, 7, 7};
        EXPECT_EQ(Parse(document, handler, 5, false, &location), c.expected);
        EXPECT_EQ(handler.line, 12);
        EXPECT_EQ(handler.column, 2);
        // No end event for bad or doc may stand between the element's start and the end of the
        // document.
        EXPECT_TRUE(handler.log.ends_with("<||bad>\nend\n")) << "stops at once; EndDocument still comes";
        EXPECT_EQ(location.lineNumber, c.expected ? 12 : -1);
        EXPECT_EQ(location.columnNumber, c.expected ? 2 : -1);
        // The byte index counts from the start of the document: 5 bytes of <doc>, 11 line breaks
        // and 2 spaces give 18, although the input came in chunks of 5.
        EXPECT_EQ(location.byteIndex, c.expected ? int64_t(document.find("<bad")) : -1);
    }
}

// An exception that is not a Result leaves Parse as it was thrown, and in that case EndDocument is
// not called; handlers cannot count on it for cleanup.
TEST(XmlReader, StandardExceptionsPassThroughWithoutEndDocument) {
    RecordingHandler handler;
    handler.throwAt = "b";
    handler.throwStandard = true;
    Sax::CXmlReader reader;
    reader.SetContentHandler(&handler);
    std::string document = "<a><b/></a>";
    MemoryInputStream stream(document.data(), document.size());
    EXPECT_THROW(reader.Parse(stream), std::runtime_error);
    EXPECT_EQ(handler.log.find("end\n"), std::string::npos);
}

TEST(XmlReader, Features) {
    Sax::CXmlReader reader;
    EXPECT_EQ(ResultOf([&] { reader.SetFeature(Sax::Feature::Validation, true); }), Result::UnsupportedXmlFeature);
    // Validation cannot be turned on, yet turning it off succeeds because it asks for nothing; an
    // unknown feature number is refused even when turned off.
    EXPECT_EQ(ResultOf([&] { reader.SetFeature(Sax::Feature::Validation, false); }), Result::Success);
    EXPECT_EQ(ResultOf([&] { reader.SetFeature(Sax::Feature(4), false); }), Result::UnsupportedXmlFeature);
    EXPECT_EQ(ResultOf([&] { reader.SetFeature(Sax::Feature::NamespacePrefixes, true); }), Result::Success);
    // Namespaces and NamespacePrefixes exclude each other, and whichever is asked for second is
    // refused. The steps share one reader, so the first has to be cleared before the opposite
    // order can be tried.
    EXPECT_EQ(ResultOf([&] { reader.SetFeature(Sax::Feature::Namespaces, true); }), Result::UnsupportedXmlFeature);
    reader.SetFeature(Sax::Feature::NamespacePrefixes, false);
    reader.SetFeature(Sax::Feature::Namespaces, true);
    EXPECT_EQ(ResultOf([&] { reader.SetFeature(Sax::Feature::NamespacePrefixes, true); }),
              Result::UnsupportedXmlFeature);
}

TEST(XmlReader, ForeignDtdSuppliesEntities) {
    static const char dtd[] = "<!ENTITY greeting 'hello &amp; welcome'>";
    for (bool withDtd : {true, false}) {
        SCOPED_TRACE(withDtd);
        Sax::CXmlReader reader;
        // The document has no DOCTYPE, so the greeting entity can come only from the text given to
        // SetDtdText.
        reader.SetFeature(Sax::Feature::ForeignDtd, true);
        reader.SetDtdText(withDtd ? dtd : nullptr);
        RecordingHandler handler;
        reader.SetContentHandler(&handler);
        std::string document = "<a>&greeting;</a>";
        MemoryInputStream stream(document.data(), document.size());
        uint32_t code = ResultOf([&] { reader.Parse(stream); });
        if (withDtd) {
            EXPECT_EQ(code, Result::Success);
            // The &amp; inside the entity's value is resolved as well, so the handler receives a
            // plain ampersand.
            EXPECT_EQ(handler.characters, "hello & welcome");
        } else {
            // With the feature on but no text the entity stays unknown, and the error points at
            // its ampersand, column 3.
            EXPECT_EQ(code, Result::Xml(11, 1, 3).Code()) << "undefined entity";
        }
    }
}

// expat numbers its newer errors above 26, where the XML code range ends; such
// a number used to carry into the SQLite range (32 became 0x30000000 + line).
// Each now reads as a syntax error (2) at its line and column; expat's own
// numbers and positions for these documents, as Python's pyexpat reports them:
// 30 at 1:32, 32 at 2:10, 27 at 2:1.
TEST(XmlReader, ErrorsBeyondTheXmlRangeAreSyntaxErrors) {
    // The namespaces flag matters for the last row: an unbound prefix is an error only when
    // prefixes are resolved.
    const struct {
        const char* name;
        std::string document;
        bool namespaces;
        uint32_t line, column;
    } cases[] = {
        {"ill-formed XML declaration (expat 30)", "<?xml version='1.0' standalone='maybe'?>\n<a/>", false, 1, 32},
        {"bad public id (expat 32)", "<!DOCTYPE a\n  PUBLIC '{bad}' 'a.dtd'>\n<a/>", false, 2, 10},
        {"unbound prefix (expat 27)", "<a>\n <p:b/></a>", true, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHandler handler;
        XmlErrorLocation location;
        uint32_t code = Parse(c.document, handler, 1 << 20, c.namespaces, &location);
        EXPECT_EQ(code, Result::Xml(2, c.line, c.column).Code());
        // The message is built from the code alone, so this also checks that line and column can
        // be read back out of it.
        EXPECT_EQ(ErrorMessage(code),
                  "XML error: syntax at line " + std::to_string(c.line) + ", column " + std::to_string(c.column));
        EXPECT_EQ(location.lineNumber, c.line);
        EXPECT_EQ(location.columnNumber, c.column);
    }
}

// The DTD text stands in for the foreign DTD only: a document cannot have it
// read as its own external subset or as an external entity it declares.
TEST(XmlReader, DtdTextServesOnlyAsTheForeignDtd) {
    static const char dtd[] = "<!ENTITY greeting 'hello'>";
    const struct {
        const char* name;
        std::string document;
        bool foreignDtd;
        const char* dtdText;
        uint32_t expected;
        const char* characters;
    } cases[] = {
        {"foreign DTD beside an internal subset", "<!DOCTYPE a [<!ENTITY local 'x'>]><a>&greeting;&local;</a>", true,
         dtd, Result::Success, "hellox"},
        {"a DOCTYPE's own external subset", "<!DOCTYPE a SYSTEM 'other.dtd'>\n<a>&greeting;</a>", true, dtd,
         Result::Xml(21, 1, 30).Code(), ""},
        {"an external parameter entity", "<!DOCTYPE a [\n<!ENTITY % p SYSTEM 'p.dtd'> %p;]><a/>", true, dtd,
         Result::Xml(21, 2, 29).Code(), ""},
        {"an external general entity", "<!DOCTYPE a [<!ENTITY e SYSTEM 'e.xml'>]>\n<a>&e;</a>", true, dtd,
         Result::Xml(21, 2, 3).Code(), ""},
        {"a public external entity", "<!DOCTYPE a [<!ENTITY e PUBLIC 'p' 'e.xml'>]><a>&e;</a>", true, dtd,
         Result::Xml(21, 1, 48).Code(), ""},
        {"DTD text without the foreign-DTD feature", "<!DOCTYPE a SYSTEM 'other.dtd'><a/>", false, dtd,
         Result::Xml(21, 1, 30).Code(), ""},
        {"no DTD text: external entities are read past", "<!DOCTYPE a SYSTEM 'other.dtd'><a>t</a>", true, nullptr,
         Result::Success, "t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sax::CXmlReader reader;
        if (c.foreignDtd)
            reader.SetFeature(Sax::Feature::ForeignDtd, true);
        // Text that is set makes any other external entity an error, even with the feature off; a
        // null pointer lets the reader pass over the external subset.
        reader.SetDtdText(c.dtdText);
        RecordingHandler handler;
        reader.SetContentHandler(&handler);
        MemoryInputStream stream(c.document.data(), c.document.size());
        EXPECT_EQ(ResultOf([&] { reader.Parse(stream); }), c.expected);
        // Checked for failed rows too: they must stop before any character data reaches the
        // handler.
        EXPECT_EQ(handler.characters, c.characters);
    }
}

// Every stream kind ends with an empty chunk, so an empty memory stream is a
// document without elements, as an empty file is.
TEST(XmlReader, EmptyStreams) {
    Sax::CXmlReader reader;
    MemoryInputStream empty(nullptr, 0);
    EXPECT_EQ(ResultOf([&] { reader.Parse(empty); }), Result::Xml(3, 1, 0).Code()) << "no elements";
    Sax::CXmlReader reader2;
    ChunkedInputStream emptyFile({}, 64);
    // The mask keeps the top byte, which holds the error number, and drops the position below it,
    // so only error 3 is compared here.
    EXPECT_EQ(ResultOf([&] { reader2.Parse(emptyFile); }) & 0xFF000000u, Result::Xml(3, 0, 0).Code()) << "no elements";
}

} // namespace
} // namespace ZandrivelCore
