#include "graphics/svg/SvgXmlHandler.h"

#include "foundation/core/Result.h"
#include "foundation/xml/XmlReader.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/Engine.h"

namespace ZandrivelCore {

CSvgXmlHandler::CSvgXmlHandler(std::shared_ptr<CEngine> engine, int32_t requestedWidth, int32_t requestedHeight)
    : m_engine(std::move(engine)) {
    m_target.requestedWidth = requestedWidth;
    m_target.requestedHeight = requestedHeight;
}

CSvgXmlHandler::~CSvgXmlHandler() {
    // The interpreter gives the reader its handler back, so it goes first.
    m_interpreter.reset();
    m_reader.reset();
}

std::unique_ptr<Bitmap> CSvgXmlHandler::RenderSvgToBitmap(InputStream& stream, const AffineTransform* extraTransform,
                                                          XmlErrorLocation* location) {
    // The interpreter and the reader live for this rendering only, also when it throws.
    struct TRenderingScope {
        CSvgXmlHandler& handler;
        ~TRenderingScope() {
            handler.m_interpreter.reset();
            handler.m_reader.reset();
            handler.m_target.extraTransform = nullptr;
        }
    } scope{*this};

    m_target.extraTransform = extraTransform;
    m_target.context = nullptr;
    m_interpreter.reset();
    m_reader = std::make_unique<Sax::CXmlReader>();
    m_reader->SetContentHandler(this);
    try {
        m_reader->Parse(stream, location);
    } catch (const Result& result) {
        if (result.Code() != Result::Success)
            return nullptr;
    }
    return m_interpreter ? m_interpreter->TakeBitmap() : nullptr;
}

void CSvgXmlHandler::StartElement(const Text&, const Text&, const Text& qName, const Sax::MAttributes& attributes) {
    if (qName != "svg")
        return;
    // Only RenderSvgToBitmap has a reader whose events the interpreter can take over.
    if (!m_reader)
        throw Result(Result::General);
    m_interpreter.reset();
    m_interpreter = std::make_unique<CSvgInterpreter>(m_engine, *m_reader, attributes, m_target);
}

} // namespace ZandrivelCore
