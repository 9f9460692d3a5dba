#pragma once

#include "foundation/core/String.h"
#include "foundation/xml/Sax.h"
#include "geometry/shapes/Outline.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

class CMemoryMapDataBase;

// Turns the events of a KML document into objects of an in-memory data base,
// one per placemark, added as each placemark ends. Element names compare
// exactly, without namespaces; elements it does not know are passed over, so
// a MultiGeometry's polygons all go to its placemark's one object. A known
// element out of place throws Result::Corrupt, which the XML reader reports as
// its semantic error at the current line and column. One handler serves one
// document.
class CKmlHandler final : public Sax::TDefaultHandler {
public:
    // Adds to the target, which must outlive the handler.
    explicit CKmlHandler(CMemoryMapDataBase& target) noexcept;
    ~CKmlHandler() override;
    CKmlHandler(const CKmlHandler&) = delete;
    CKmlHandler& operator=(const CKmlHandler&) = delete;

    // Gathers the text for the element that asked for it.
    void Characters(const Text& text) override;
    // Counts a known element, after checking that it may stand where it does.
    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override;
    // Takes what the element gathered; the end of a placemark adds its object.
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override;

private:
    // The elements the handler counts.
    enum class TElement : uint8_t {
        Kml,
        Document,
        Folder,
        Style,
        Placemark,
        StyleUrl,
        Name,
        Description,
        ExtendedData,
        Data,
        Value,
        Point,
        LineString,
        Polygon,
        OuterBoundaryIs,
        InnerBoundaryIs,
        LinearRing,
        Coordinates,
        // Any other element.
        Other,
    };

    static TElement ElementOf(const MString& name) noexcept;
    uint32_t& CountOf(TElement element) noexcept { return m_open[size_t(element)]; }
    bool IsOpen(TElement element) const noexcept { return m_open[size_t(element)] != 0; }
    bool TextElementOpen() const noexcept;
    bool GeometryOpen() const noexcept;
    // Counts the element; Result::Corrupt when it is open already or, with a
    // required parent given, when that is not open.
    void OpenOnce(TElement element, bool parentOpen = true);
    void Close(TElement element) noexcept;

    void StartPlacemark();
    void StartData(const Sax::MAttributes& attributes);
    void EndStyleUrl();
    void EndPlacemark();
    void EndData();
    void EndCoordinates();
    // Appends the tuples of the text as map-unit points.
    void ReadTuples(ZandrivelCore::Contour& contour) const;

    CMemoryMapDataBase& m_target;
    std::array<uint32_t, size_t(TElement::Other)> m_open{};
    String m_text;
    String m_layerName;
    String m_dataName;
    String m_dataValue;
    // -1 none, else the object type of the geometry element seen.
    int32_t m_objectType = -1;
    uint32_t m_featureInfo = 0;
    String m_label;
    String m_attributes;
    Outline m_geometry;
};

} // namespace ZandrivelCore
