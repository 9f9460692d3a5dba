/*
 * Writes the objects of a map data base as one KML document, with points in longitude and
 * latitude. WriteKmlDocument puts out the header and one style a layer, then queries layer by
 * layer and hands the objects to WriteObject, which picks the form by object type.
 * WriteKmlPlacemark opens a placemark and its geometry element, the coordinate writers fill it,
 * and EndPlacemark closes both, so these calls must come in that order with the same element name.
 * Text from the data is escaped on its way out; markup and numbers are written as they are.
 */
#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/exchange/Kml.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

// Leaves kml and Document open; KDocumentEnd closes them in reverse order after the last
// placemark.
constexpr std::string_view KDocumentStart = "<?xml version='1.0' encoding='UTF-8'?>\n"
                                            "<kml xmlns='http://www.opengis.net/kml/2.2'>\n"
                                            "<Document>\n";
// Completes the Style element that WriteKmlDocument opens with the layer's name as id, so it must
// follow that start tag directly.
constexpr std::string_view KStyleBody = "<LineStyle><color>80C0C0C0</color><width>2</width></LineStyle>\n"
                                        "<PolyStyle><color>80808080</color></PolyStyle>\n"
                                        "</Style>\n";
constexpr std::string_view KDocumentEnd = "</Document>\n</kml>\n";
// Used twice: to fetch the text of the description element and to keep the same attribute out of
// the extended data, where it would appear a second time.
constexpr std::u16string_view KDescriptionKey = u"desc";

// Writes the bytes unescaped, so it suits only markup and formatted numbers; text from the data
// goes through WriteXmlText.
void Put(OutputStream& stream, std::string_view text) { stream.Write(text.data(), text.size()); }

// The text between a start and an end tag, escaped.
void PutElement(OutputStream& stream, std::string_view start, const MString& text, std::string_view end) {
    Put(stream, start);
    stream.WriteXmlText(text);
    Put(stream, end);
}

// Returns a reference, so the empty name has to be a static that outlives the call. An object
// without a layer thus gets the style reference "#".
const String& LayerOf(const MapObject& object) {
    static const String none;
    return object.LayerName() ? *object.LayerName() : none;
}

// Writes the Data elements of the sub-type and the attributes other than the
// label and "desc"; the ExtendedData element is opened only when one comes.
void WriteExtendedData(const MapObject& object, size_t contourNumber, OutputStream& stream) {
    bool open = false;
    const auto openOnce = [&] {
        if (!open)
            Put(stream, "<ExtendedData>\n");
        open = true;
    };
    const FeatureInfo info = object.GetFeatureInfo();
    // A sub-type of 0 counts as none. For sub-type 7, contour 0 gives the value "7" and contour 2
    // gives "7-2".
    if (!info.IsRoute() && info.SubType() != 0) {
        openOnce();
        // Later contours of a line carry their number, as files already do.
        const std::string value = contourNumber == 0 ? fmt::format("{}", info.SubType())
                                                     : fmt::format("{}-{}", info.SubType(), contourNumber);
        Put(stream, "<Data name='Type'><value>");
        Put(stream, value);
        Put(stream, "</value></Data>\n");
    }
    const Text attributes = object.StringAttributes();
    size_t position = 0;
    Text key;
    Text value;
    // NextAttribute moves the position on and refills key and value, so both must be written
    // before the next round.
    while (attributes.NextAttribute(position, key, value)) {
        // Skipping comes before openOnce, so an object that has nothing but a description gets no
        // empty ExtendedData element.
        if (key.Empty() || key.View() == KDescriptionKey)
            continue;
        openOnce();
        PutElement(stream, "<Data name='", key, "'><value>");
        stream.WriteXmlText(value);
        Put(stream, "</value></Data>\n");
    }
    if (open)
        Put(stream, "</ExtendedData>\n");
}

// The boundary name is written in both the start and the end tag, which keeps the two matched for
// outer and inner rings alike.
void WriteRing(const MContour& ring, std::string_view boundary, const Projection& projection, OutputStream& stream) {
    Put(stream, "<");
    Put(stream, boundary);
    Put(stream, ">\n<LinearRing>\n");
    WriteKmlCoordinates(ring, projection, stream);
    Put(stream, "</LinearRing>\n</");
    Put(stream, boundary);
    Put(stream, ">\n");
}

void WriteOuterRing(const MContour& ring, const Projection& projection, OutputStream& stream) {
    WriteRing(ring, "outerBoundaryIs", projection, stream);
}

// A hole is stored clockwise; reversed, it turns the way its outer ring does,
// and the reader orients it back by the boundary it lies in.
void WriteInnerRing(const MContour& ring, const Projection& projection, OutputStream& stream) {
    // The ring is const, so a copy is turned round: points A, B, C go out as C, B, A, and a closed
    // copy then repeats C at the end.
    ZandrivelCore::Contour reversed(ring);
    std::reverse(reversed.Points().begin(), reversed.Points().end());
    WriteRing(reversed, "innerBoundaryIs", projection, stream);
}

void EndPlacemark(std::string_view elementName, OutputStream& stream) {
    Put(stream, "</");
    Put(stream, elementName);
    Put(stream, ">\n</Placemark>\n");
}

// The contours of a polygon that have points, split by orientation.
struct TRings {
    std::vector<ContourView> outer;
    std::vector<ContourView> inner;
};

// A positive signed area makes an outer ring; zero or negative makes an inner one. Dropping empty
// contours here is what lets OwnerOf read a hole's first point without a check.
TRings RingsOf(const MapObject& object) {
    TRings rings;
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        if (contour.PointCount() == 0)
            continue;
        (contour.SignedArea() > 0 ? rings.outer : rings.inner).push_back(contour);
    }
    return rings;
}

// The index of the innermost outer ring holding the hole's first point (the
// one of least area among those that hold it), or 0 when none does.
size_t OwnerOf(const ContourView& hole, const std::vector<ContourView>& outer) {
    const OutlinePoint first = hole.At(0);
    size_t owner = 0;
    // Starting from infinity lets the first ring that holds the point win. With areas 100 and 20
    // both holding it, the ring of 20 is chosen; of two equal areas the earlier stays, as the test
    // is strict.
    double ownerArea = HUGE_VAL;
    for (size_t i = 0; i < outer.size(); ++i) {
        const double area = outer[i].SignedArea();
        // The area is compared first, so the containment test runs only for rings that could still
        // replace the current owner.
        if (area < ownerArea && outer[i].Contains(first.x, first.y)) {
            owner = i;
            ownerArea = area;
        }
    }
    return owner;
}

// KML allows one outer ring a Polygon: several go into a MultiGeometry, which
// alone carries the identifier, as an id is unique in its document.
void WriteMultiPolygon(const MapObject& object, const TRings& rings, const Projection& projection,
                       OutputStream& stream) {
    // The entry at index i lists the holes of outer ring i. The pointers lead into rings.inner,
    // which must not change while they are in use.
    std::vector<std::vector<const ContourView*>> holes(rings.outer.size());
    for (const ContourView& hole : rings.inner)
        holes[OwnerOf(hole, rings.outer)].push_back(&hole);
    // Contour number 0 keeps the sub-type without a suffix, since the whole object becomes a
    // single placemark.
    WriteKmlPlacemark(object, "MultiGeometry", 0, stream);
    for (size_t i = 0; i < rings.outer.size(); ++i) {
        Put(stream, "<Polygon>\n");
        WriteOuterRing(rings.outer[i], projection, stream);
        for (const ContourView* hole : holes[i])
            WriteInnerRing(*hole, projection, stream);
        Put(stream, "</Polygon>\n");
    }
    EndPlacemark("MultiGeometry", stream);
}

void WriteObject(const MapObject& object, const Projection& projection, OutputStream& stream) {
    switch (object.ObjectType()) {
        case MapObjectType::Point:
            // The first contour that has a point: an empty coordinates element
            // would be a placemark no reader takes.
            for (size_t i = 0; i < object.ContourCount(); ++i) {
                const ContourView contour = object.Contour(i);
                if (contour.PointCount() == 0)
                    continue;
                WriteKmlPlacemark(object, "Point", 0, stream);
                WriteKmlCoordinates(contour, projection, stream);
                EndPlacemark("Point", stream);
                // A point object gives at most one placemark; its later contours are not written.
                return;
            }
            return;
        case MapObjectType::Line:
            for (size_t i = 0; i < object.ContourCount(); ++i) {
                const ContourView contour = object.Contour(i);
                if (contour.PointCount() == 0)
                    continue;
                // The number passed is the contour's own index, with empty contours counted: if
                // contour 0 is empty and contour 1 is not, the first placemark written carries
                // number 1.
                WriteKmlPlacemark(object, "LineString", i, stream);
                Put(stream, "<tessellate>1</tessellate>");
                WriteKmlCoordinates(contour, projection, stream);
                EndPlacemark("LineString", stream);
            }
            return;
        case MapObjectType::Polygon:
            WriteKmlPolygon(object, projection, stream);
            return;
        default:
            // Arrays of samples have no KML form.
            return;
    }
}

// Runs one query restricted to the layer and writes its objects in the order the context delivers
// them.
void WriteLayerObjects(CMapDataBase& dataBase, const String& layer, const Projection& projection,
                       OutputStream& stream) {
    TLayerRequest request;
    request.layerName = layer;
    const std::unique_ptr<CMapDataContext> context = dataBase.CreateContext();
    // A query that does not start adds nothing for this layer, and the document goes on with the
    // next one.
    if (!context->Start(request))
        return;
    // A null pointer from Next ends the loop. Each object is held only for the round that writes
    // it.
    while (const MapObjectPointer object = context->Next())
        WriteObject(*object, projection, stream);
}

} // namespace

void WriteKmlDocument(CMapDataBase& dataBase, OutputStream& stream) {
    // Fetched and tested before the first write, so a data base without a projection leaves the
    // stream untouched. The shared pointer keeps the projection alive for the whole document.
    const std::shared_ptr<const Projection> projection = dataBase.GetProjection();
    if (!projection)
        throw Result(Result::NoProjection);
    // Must come before the list is copied, or the copy could miss layers that the refresh brings
    // in.
    dataBase.RefreshLayers();
    // A copy, so that layers added while the objects are read are not visited.
    const std::vector<std::shared_ptr<const String>> layers = dataBase.Layers();
    Put(stream, KDocumentStart);
    if (!dataBase.DataSetName().Empty())
        PutElement(stream, "<name>", dataBase.DataSetName(), "</name>");
    // The styles take a pass of their own, so each style stands in the document before the
    // placemarks that refer to it by "#" and the layer name.
    for (const std::shared_ptr<const String>& layer : layers) {
        PutElement(stream, "<Style id='", *layer, "'>\n");
        Put(stream, KStyleBody);
    }
    // One query data object serves the queries of all the layers and has to be set before the
    // first context is created.
    dataBase.SetQueryData(std::make_shared<StackAllocatorBase>());
    {
        // Clears the query data when the block is left, also when writing an object throws. The
        // lambda is noexcept because it may run while an exception is passing through.
        const TScopeGuard giveBack([&dataBase]() noexcept { dataBase.SetQueryData(nullptr); });
        for (const std::shared_ptr<const String>& layer : layers)
            WriteLayerObjects(dataBase, *layer, *projection, stream);
    }
    Put(stream, KDocumentEnd);
}

// Leaves the geometry element and the placemark open: the caller writes the geometry and then both
// end tags. Label and description are left out when empty.
void WriteKmlPlacemark(const MapObject& object, std::string_view elementName, size_t contourNumber,
                       OutputStream& stream) {
    Put(stream, "<Placemark>\n");
    PutElement(stream, "<styleUrl>#", LayerOf(object), "</styleUrl>\n");
    const Text label = object.Label();
    if (!label.Empty())
        PutElement(stream, "<name>", label, "</name>\n");
    const Text description = object.StringAttribute(Text(KDescriptionKey));
    if (!description.Empty())
        PutElement(stream, "<description>", description, "</description>\n");
    WriteExtendedData(object, contourNumber, stream);
    Put(stream, fmt::format("<{} id='{}'>\n", elementName, object.Identifier()));
}

void WriteKmlCoordinates(const MContour& contour, const Projection& projection, OutputStream& stream) {
    // The shortest text that reads back as the same double.
    fmt::memory_buffer text;
    const auto append = [&](const OutlinePoint& point) {
        const Point2<double> degrees = projection.MapUnitsToDegrees(Point2<double>(point.x, point.y));
        // A tuple is longitude, latitude and height 0, with a space to part it from the next, such
        // as "12.5,57.25,0 ".
        fmt::format_to(std::back_inserter(text), "{},{},0 ", degrees.x, degrees.y);
    };
    fmt::format_to(std::back_inserter(text), "<coordinates>");
    const size_t count = contour.PointCount();
    for (size_t i = 0; i < count; ++i)
        append(contour.Point(i));
    // A closed contour does not store its first point twice, but a KML ring must end where it
    // began: a triangle of 3 points gives 4 tuples. The count is tested because an empty contour
    // has no point 0.
    if (contour.IsClosed() && count > 0)
        append(contour.Point(0));
    fmt::format_to(std::back_inserter(text), "</coordinates>\n");
    // The whole element is gathered first and goes to the stream in one write.
    stream.Write(text.data(), text.size());
}

void WriteKmlPolygon(const MapObject& object, const Projection& projection, OutputStream& stream) {
    const TRings rings = RingsOf(object);
    // Only several outer rings need the search for each hole's owner; otherwise one Polygon
    // element takes the contours in their stored order.
    if (rings.outer.size() > 1) {
        WriteMultiPolygon(object, rings, projection, stream);
        return;
    }
    WriteKmlPlacemark(object, "Polygon", 0, stream);
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        if (contour.PointCount() == 0)
            continue;
        // The same sign test as in RingsOf. The two must agree, or a contour would change its role
        // with the number of outer rings.
        if (contour.SignedArea() > 0)
            WriteOuterRing(contour, projection, stream);
        else
            WriteInnerRing(contour, projection, stream);
    }
    EndPlacemark("Polygon", stream);
}

} // namespace ZandrivelCore
