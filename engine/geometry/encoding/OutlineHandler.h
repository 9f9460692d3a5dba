#pragma once

#include "foundation/core/String.h"
#include "foundation/xml/Sax.h"
#include "geometry/shapes/Outline.h"

#include <cstddef>

namespace ZandrivelCore {

class OutputStream;

// Reads path XML ("ZandrivelPath" holding "contour" elements whose text lists
// points relative to the previous one) into its own outline, and writes any
// shape in that form.
class OutlineHandler final : public Sax::TDefaultHandler {
public:
    // Writes the shape as path XML in UTF-8; contours without points are left out.
    static void WriteXml(OutputStream& stream, const MPath& path);

    // The contours read so far.
    const Outline& Result() const noexcept { return m_outline; }
    // Takes the contours read, leaving the handler empty.
    Outline TakeOutline() noexcept { return std::move(m_outline); }

    void Characters(const Text& text) override;
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override;
    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override;

private:
    void ParsePoints();

    Outline m_outline;
    int m_rootDepth = 0;
    int m_contourDepth = 0;
    bool m_hasContour = false;
    String m_text;
};

} // namespace ZandrivelCore
