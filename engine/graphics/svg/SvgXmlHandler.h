#pragma once

#include "foundation/xml/Sax.h"
#include "graphics/svg/SvgInterpreter.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class Bitmap;
class CEngine;
class InputStream;
struct AffineTransform;

namespace Sax {
class CXmlReader;
}

// Renders an SVG document into a new bitmap: it waits for the first svg element
// and hands the rest of that element to a CSvgInterpreter. One handler serves one rendering.
class CSvgXmlHandler final : public Sax::TDefaultHandler {
public:
    // Sizes below 1 count as not given: the document's own size is used.
    CSvgXmlHandler(std::shared_ptr<CEngine> engine, int32_t requestedWidth, int32_t requestedHeight);
    CSvgXmlHandler(const CSvgXmlHandler&) = delete;
    CSvgXmlHandler& operator=(const CSvgXmlHandler&) = delete;
    ~CSvgXmlHandler() override;

    // Draws a document without a requested size at the factor times its own size.
    void SetScale(double factor) noexcept { m_target.scale = factor; }

    // Parses and draws the document, the extra transform (may be null) turning or
    // scaling it about the centre. Returns the bitmap, or null when the document
    // has no svg element or fails with a Result (the location, when given, then
    // tells where); other exceptions pass through.
    std::unique_ptr<Bitmap> RenderSvgToBitmap(InputStream& stream, const AffineTransform* extraTransform,
                                              XmlErrorLocation* location);

    // Starts the interpreter at an svg element; every other element is ignored.
    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override;

private:
    std::shared_ptr<CEngine> m_engine;
    // Declared before the interpreter, which gives the reader its handler back when it goes.
    std::unique_ptr<Sax::CXmlReader> m_reader;
    std::unique_ptr<CSvgInterpreter> m_interpreter;
    TSvgRenderTarget m_target;
};

} // namespace ZandrivelCore
