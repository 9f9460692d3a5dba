// The SAX reader over any bytes: the first byte picks the features and the
// chunk size the stream hands out, the rest is the document.

#include "foundation/core/Result.h"
#include "foundation/xml/XmlReader.h"
#include "fuzz/FuzzSupport.h"
#include "support/StreamTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

using namespace ZandrivelCore;

namespace {

// Larger documents only repeat what smaller ones reach, more slowly.
constexpr size_t KMaxInput = 64 * 1024;

// Reads every text and position an event offers, so that a bad length or a
// dangling pointer is touched while the sanitizers watch.
class TTouchingHandler final : public Sax::TDefaultHandler {
public:
    // Only the address is stored, so the locator must stay alive for as long as element events
    // arrive.
    void SetDocumentLocator(const Sax::MLocator& locator) override { m_locator = &locator; }
    void Characters(const Text& text) override { Touch(text); }
    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override {
        Touch(uri);
        Touch(localName);
        Touch(qName);
        for (int i = 0; i < attributes.Count(); ++i) {
            Touch(attributes.URI(i));
            Touch(attributes.LocalName(i));
            Touch(attributes.QName(i));
            Touch(attributes.Value(i));
        }
        // Line, column and byte index are read during the event, while they describe the current
        // element. Without a locator the position is skipped.
        if (m_locator)
            m_sum += uint32_t(m_locator->LineNumber() + m_locator->ColumnNumber() + m_locator->ByteIndex());
    }
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override {
        Touch(uri);
        Touch(localName);
        Touch(qName);
    }
    void StartPrefixMapping(const Text& prefix, const Text& uri) override {
        Touch(prefix);
        Touch(uri);
    }
    void EndPrefixMapping(const Text& prefix) override { Touch(prefix); }
    void ProcessingInstruction(const Text& target, const Text& data) override {
        Touch(target);
        Touch(data);
    }
    void SkippedEntity(const Text& name, bool) override { Touch(name); }

    uint32_t Sum() const noexcept { return m_sum; }

private:
    // Reads each UTF-16 unit across the text's whole stated length. The sum is unsigned, so it
    // wraps on long documents without undefined behaviour.
    void Touch(const Text& text) noexcept {
        for (char16_t unit : text)
            m_sum += unit;
    }

    const Sax::MLocator* m_locator = nullptr;
    uint32_t m_sum = 0;
};

// Gives documents something to pull from the DTD: &e; expands to "text & more" through a nested
// reference, and an element a without attribute b gets b="default".
constexpr char KDtd[] = "<!ENTITY e 'text &amp; more'><!ATTLIST a b CDATA 'default'>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    // The upper five bits give 0 to 31, wrapped to the number of sizes. Byte 45 gives 45 >> 3 = 5
    // before wrapping, and its low bits 101 turn on Namespaces and the DTD.
    const size_t chunkSize = Testing::ChunkSizes[(options >> 3) % std::size(Testing::ChunkSizes)];
    const std::string document = input.Rest();

    Sax::CXmlReader reader;
    TTouchingHandler handler;
    reader.SetContentHandler(&handler);
    // The code is not checked, since a malformed document may be refused.
    ResultOf([&] {
        // Bit 0 wins over bit 1, so low bits 3 act as 1 and the two features are never both
        // requested.
        if (options & 1)
            reader.SetFeature(Sax::Feature::Namespaces, true);
        else if (options & 2)
            reader.SetFeature(Sax::Feature::NamespacePrefixes, true);
        if (options & 4) {
            reader.SetFeature(Sax::Feature::ForeignDtd, true);
            reader.SetDtdText(KDtd);
        }
        Testing::ChunkedInputStream stream(Testing::Bytes(document.begin(), document.end()), chunkSize);
        XmlErrorLocation location;
        reader.Parse(stream, &location);
    });
    // Runs after a refused parse too, so the events delivered before the failure still count.
    Fuzz::Keep(handler.Sum());
    return 0;
}
