#pragma once

#include "foundation/xml/Sax.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class Bitmap;
class CEngine;
class GraphicsContext;
struct AffineTransform;
class TSvgState;
struct TSvgFrame;
struct TTemporaryBitmapBudget;

namespace Sax {
class CXmlReader;
}

// Where and how large an SVG document is drawn.
struct TSvgRenderTarget {
    // The size in pixels wanted; a value below 1 counts as not given.
    int32_t requestedWidth = 0;
    int32_t requestedHeight = 0;
    // Multiplies the document's own size when no size is requested.
    double scale = 1;
    // Turns or scales the whole drawing about the centre of the target; may be null.
    const AffineTransform* extraTransform = nullptr;
    // The context to draw into; null makes a 32-bit colour bitmap of the target size.
    GraphicsContext* context = nullptr;
};

// Draws an SVG document element by element as a reader reports it. Made at the
// root svg element, it takes over the reader's content handler and gives it
// back, with the root's end event, when the root element ends.
class CSvgInterpreter final : public Sax::TDefaultHandler {
public:
    // Handles the root svg element with its attributes, then becomes the reader's
    // handler. Throws Result::Corrupt for a malformed root (sizes, viewBox, presentation
    // attributes) and for a target whose pixels would exceed a bitmap record's.
    CSvgInterpreter(std::shared_ptr<CEngine> engine, Sax::CXmlReader& reader, const Sax::MAttributes& attributes,
                    const TSvgRenderTarget& target);
    CSvgInterpreter(const CSvgInterpreter&) = delete;
    CSvgInterpreter& operator=(const CSvgInterpreter&) = delete;
    // Gives the reader back its handler when it still has this one, ends open
    // elements (compositing their opacities) and closes an own context.
    ~CSvgInterpreter() override;

    // Draws character data inside a text element; other data is ignored.
    void Characters(const Text& text) override;
    // Ends a viewport, group, text or gradient; Result::General for an end that would
    // remove a viewport's own state.
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override;
    // Opens a viewport, group, text or gradient, adds a stop or range, or draws a
    // shape; unknown elements are passed over. Throws Result::Corrupt for malformed ones.
    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override;

    // True when the interpreter made the context it draws into.
    bool OwnsContext() const noexcept { return m_ownedContext != nullptr; }
    // Takes the bitmap out of the interpreter's own context; null when the context was the caller's.
    std::unique_ptr<Bitmap> TakeBitmap();

private:
    void OpenViewport(const Sax::MAttributes& attributes, bool outermost);
    void MakeContext(double width, double height);
    void PushGroup(const Sax::MAttributes& attributes);
    void PushText(const Sax::MAttributes& attributes);
    void PopGroup();
    void DrawShapeElement(const Text& name, const Sax::MAttributes& attributes);
    TSvgFrame& TopFrame() const;
    TSvgState& TopState() const;

    std::shared_ptr<CEngine> m_engine;
    Sax::CXmlReader& m_reader;
    Sax::MContentHandler* m_previousHandler = nullptr;
    TSvgRenderTarget m_target;
    GraphicsContext* m_context;
    // Declared before the frames: states composite into it as they end.
    std::unique_ptr<GraphicsContext> m_ownedContext;
    // Declared before the frames, whose states draw on it until they end.
    std::unique_ptr<TTemporaryBitmapBudget> m_temporaryBudget;
    std::vector<std::unique_ptr<TSvgFrame>> m_frames;
};

} // namespace ZandrivelCore
