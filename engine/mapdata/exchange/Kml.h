#pragma once

#include <cstddef>
#include <string_view>

namespace ZandrivelCore {

class CMapDataBase;
class CMemoryMapDataBase;
class InputStream;
class MContour;
class MapObject;
class OutputStream;
class Projection;

// KML 2.2 as other mapping programs exchange pushpins, lines and areas: one
// Style per layer, one Placemark per point, per contour of a line and per
// polygon, the label as name, the attribute "desc" as description, every
// other attribute and a non-route sub-type as ExtendedData.

// Writes every object of the data base as a KML document. The query data is
// lent for the walk and taken back on every way out; a failure of the data
// base passes out after that, with what was written so far left in the
// stream. Result::NoProjection, before anything is written, without a
// projection.
void WriteKmlDocument(CMapDataBase& dataBase, OutputStream& stream);
// Writes the opening of one placemark up to and including the start tag of
// the geometry element, which carries the object's identifier; the contour
// number above 0 follows the sub-type as "N-M".
void WriteKmlPlacemark(const MapObject& object, std::string_view elementName, size_t contourNumber,
                       OutputStream& stream);
// Writes one coordinates element: longitude, latitude and 0 of each point in
// degrees, the first point once more for a closed contour.
void WriteKmlCoordinates(const MContour& contour, const Projection& projection, OutputStream& stream);
// Writes one whole polygon placemark: contours of positive area as outer
// boundaries, the others as inner ones with their points reversed. Several
// outer rings become one Polygon each inside a MultiGeometry, each hole under
// the innermost outer ring that holds its first point.
void WriteKmlPolygon(const MapObject& object, const Projection& projection, OutputStream& stream);

// Reads a KML document into the data base, adding each placemark as it ends
// (merging, as CMemoryMapDataBase::AddObject does). A failure ends the read
// with the objects added before it kept: the XML reader's error for malformed
// XML, its semantic error with line and column for an element out of place or
// a coordinate beyond the map, Result::Unimplemented for a placemark without
// geometry, Result::InvalidArgument for one whose geometry has no point.
void ReadKml(CMemoryMapDataBase& dataBase, InputStream& stream);

} // namespace ZandrivelCore
