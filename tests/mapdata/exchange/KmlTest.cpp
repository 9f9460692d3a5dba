// KML: the writer's texts, the reader's cases, round trips, what GDAL's two
// KML drivers and xmllint make of our files, and files GDAL wrote.

#include "mapdata/exchange/Kml.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapData.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/ExchangeTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/OutlineTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::string_literals;

namespace {

// Checks KML output and input against in-memory map databases. The writer tests fill a database,
// write it to a byte stream and compare the text with a literal. The reader tests parse short
// documents and compare the result code and the stored objects with a table. The round trips and
// file tests write in one UTM zone, read back or hand the text to outside programs, and allow a
// difference of one map unit. Nearly all of them go through the same few helpers, which build
// shapes, insert objects, read text and list what a database then holds.
const std::string KData = std::string(ZC_SOURCE_DIR) + "/tests/mapdata/exchange/data/";

// Geographic coordinates: map units are degrees times 32, so a map unit of a
// multiple of 32 (or of 16, 8, ...) is an exact decimal in the file.
MapDataBaseSpec DegreeSpec(const char* dataSetName = "") {
    MapDataBaseSpec spec;
    spec.projection = MakeProjection(String("+proj=longlat +datum=WGS84 +no_defs"));
    // The data set name comes out as the document's name element, escaped: "added & more" is
    // written as "added &amp; more".
    spec.dataSetName = String(dataSetName);
    return spec;
}

// For the tests that need real projection work. Here the degrees in the file are not exact
// decimals of the map units, so tests using this specification compare points with a tolerance
// instead of exactly.
MapDataBaseSpec Utm32NorthSpec() {
    MapDataBaseSpec spec;
    spec.projection = MakeUtmProjection({32, true, 0});
    return spec;
}

// The feature word the reader gives an object whose placemark has no usable Type. It is bit 11
// alone, so it stays clear of the sub-type, which starts at bit 21.
constexpr uint32_t KUnknownNonRoute = 2048;

// Sub-type 5 gives 5 * 2097152 + 2048 = 10487808. Eleven bits remain above bit 21, so a sub-type
// must be at most 2047 to survive the shift.
constexpr uint32_t SubTypeWord(uint32_t subType) { return subType << 21 | KUnknownNonRoute; }

std::string Kml(CMapDataBase& dataBase) {
    MemoryOutputStream stream;
    WriteKmlDocument(dataBase, stream);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// Gives the reader's result as a number, so success and failure compare the same way. The stream
// gets the length explicitly, which lets a caller pass empty or cut text.
uint32_t ReadText(CMemoryMapDataBase& dataBase, const std::string& text) {
    MemoryInputStream stream(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return ResultOf([&] { ReadKml(dataBase, stream); });
}

// Lists the objects in the order of the database's identifiers. The tests compare by index, so
// they depend on that order being the one in which the objects were inserted or read.
std::vector<MapObjectPointer> ObjectsOf(CMemoryMapDataBase& dataBase) {
    std::vector<MapObjectPointer> objects;
    for (uint64_t id : dataBase.SharedData().Identifiers())
        objects.push_back(dataBase.LoadObjectById(id));
    return objects;
}

// The attributes are one string with parts split by NUL characters: the label first, then
// key=value pairs. A literal with such parts needs the s suffix, since a plain literal converted
// to a string would end at the first NUL. Tests that check identifiers in the written text pass
// their own id; the others leave it at 0.
uint64_t Insert(CMemoryMapDataBase& dataBase, MapObjectType type, const char* layer, const Outline& geometry,
                const std::u16string& attributes, uint32_t word, uint64_t id = 0) {
    dataBase.InsertOrReplace(type, String(layer), geometry, String(attributes), FeatureInfo::FromWord(word), id,
                             ExistingObject::Replace);
    return id;
}

// One contour in map units. A closed ring is given without repeating its first point; the flag
// alone says that it closes.
struct TRing {
    std::vector<OutlinePoint> points;
    bool closed;
};

// Builds the contours in list order, which matters because the writer's output follows it: the
// sequence of polygons, and the number in a label such as 5-1.
Outline Shape(const std::vector<TRing>& contours) {
    Outline outline;
    for (const TRing& ring : contours) {
        // A reference to the contour just added, so the points and the flag are set in place. It
        // is used only until the next contour is appended.
        ZandrivelCore::Contour& contour = outline.AppendContour();
        contour.Points() = ring.points;
        contour.SetClosed(ring.closed);
    }
    return outline;
}

// -- The writer's texts --

constexpr const char* KStyleBody = "<LineStyle><color>80C0C0C0</color><width>2</width></LineStyle>\n"
                                   "<PolyStyle><color>80808080</color></PolyStyle>\n"
                                   "</Style>\n";

// The expected style differs between layers only in its id. The name goes in unescaped, so this
// helper suits layer names without XML special characters.
std::string Style(const char* layer) { return std::string("<Style id='") + layer + "'>\n" + KStyleBody; }

// The tuples must be given as the writer puts them: a space after each one, including the last,
// and the first tuple repeated at the end to close the ring.
std::string Ring(const char* boundary, const char* tuples) {
    return std::string("<") + boundary + ">\n<LinearRing>\n<coordinates>" + tuples +
           "</coordinates>\n</LinearRing>\n</" + boundary + ">\n";
}

} // namespace

// One document with every text the writer has: the name, a style per layer
// (the second layer holds no objects), a point in the pin layer, a line of two
// contours with sub-type 5 and a description, a polygon with an outer and an
// inner contour, and one whose only contour turns clockwise.
TEST(KmlWriter, TheDocumentTextByteForByte) {
    CMemoryMapDataBase dataBase(DegreeSpec("added & more"));
    Insert(dataBase, MapObjectType::Point, "pin", Shape({{{{368, 1840}}, false}}), u"Home", KUnknownNonRoute, 1);
    uint64_t count = 0;
    // Inserting and then deleting the sole object leaves the layer in place. The text must
    // therefore hold a style for "empty" between those of "pin" and "line", but no placemark, and
    // the identifiers go from 1 to 3.
    const uint64_t gone =
        Insert(dataBase, MapObjectType::Point, "empty", Shape({{{{0, 0}}, false}}), u"", KUnknownNonRoute, 2);
    dataBase.DeleteObjects(gone, gone, count, String());
    // The label becomes the name, desc becomes the description and lanes a Data element after the
    // Type. Each contour gets a placemark of its own with all of these; the second has Type 5-1,
    // yet both carry the identifier 3.
    Insert(dataBase, MapObjectType::Line, "line", Shape({{{{0, 0}, {32, 16}}, false}, {{{64, 64}, {96, 64}}, false}}),
           u"Main\0desc=Old <road>\0lanes=2"s, SubTypeWord(5), 3);
    // The second ring turns clockwise, which makes it a hole. Holes are written in reverse:
    // (32,32), (64,96), (96,32) comes out as 3,1 2,3 1,1 and then 3,1 again to close.
    Insert(dataBase, MapObjectType::Polygon, "area",
           Shape({{{{0, 0}, {320, 0}, {320, 320}}, true}, {{{32, 32}, {64, 96}, {96, 32}}, true}}), u"Park",
           KUnknownNonRoute, 4);
    // The turn of a ring decides its role even when it stands alone: this clockwise one is
    // expected as an inner boundary in a Polygon without an outer one, reversed to 1,1 0,1 0,0
    // 1,1.
    Insert(dataBase, MapObjectType::Polygon, "area", Shape({{{{0, 0}, {0, 32}, {32, 32}}, true}}), u"Pond",
           KUnknownNonRoute, 5);

    // The comparison covers white space too: no line break stands between the document's name and
    // the first style, and a space follows every tuple. The point checks the scale of 32, with 368
    // / 32 = 11.5 and 1840 / 32 = 57.5.
    const std::string expected = std::string("<?xml version='1.0' encoding='UTF-8'?>\n"
                                             "<kml xmlns='http://www.opengis.net/kml/2.2'>\n"
                                             "<Document>\n"
                                             "<name>added &amp; more</name>") +
                                 Style("pin") + Style("empty") + Style("line") + Style("area") +
                                 "<Placemark>\n"
                                 "<styleUrl>#pin</styleUrl>\n"
                                 "<name>Home</name>\n"
                                 "<Point id='1'>\n"
                                 "<coordinates>11.5,57.5,0 </coordinates>\n"
                                 "</Point>\n"
                                 "</Placemark>\n"
                                 "<Placemark>\n"
                                 "<styleUrl>#line</styleUrl>\n"
                                 "<name>Main</name>\n"
                                 "<description>Old &lt;road&gt;</description>\n"
                                 "<ExtendedData>\n"
                                 "<Data name='Type'><value>5</value></Data>\n"
                                 "<Data name='lanes'><value>2</value></Data>\n"
                                 "</ExtendedData>\n"
                                 "<LineString id='3'>\n"
                                 "<tessellate>1</tessellate><coordinates>0,0,0 1,0.5,0 </coordinates>\n"
                                 "</LineString>\n"
                                 "</Placemark>\n"
                                 "<Placemark>\n"
                                 "<styleUrl>#line</styleUrl>\n"
                                 "<name>Main</name>\n"
                                 "<description>Old &lt;road&gt;</description>\n"
                                 "<ExtendedData>\n"
                                 "<Data name='Type'><value>5-1</value></Data>\n"
                                 "<Data name='lanes'><value>2</value></Data>\n"
                                 "</ExtendedData>\n"
                                 "<LineString id='3'>\n"
                                 "<tessellate>1</tessellate><coordinates>2,2,0 3,2,0 </coordinates>\n"
                                 "</LineString>\n"
                                 "</Placemark>\n"
                                 "<Placemark>\n"
                                 "<styleUrl>#area</styleUrl>\n"
                                 "<name>Park</name>\n"
                                 "<Polygon id='4'>\n" +
                                 Ring("outerBoundaryIs", "0,0,0 10,0,0 10,10,0 0,0,0 ") +
                                 Ring("innerBoundaryIs", "3,1,0 2,3,0 1,1,0 3,1,0 ") +
                                 "</Polygon>\n"
                                 "</Placemark>\n"
                                 "<Placemark>\n"
                                 "<styleUrl>#area</styleUrl>\n"
                                 "<name>Pond</name>\n"
                                 "<Polygon id='5'>\n" +
                                 Ring("innerBoundaryIs", "1,1,0 0,1,0 0,0,0 1,1,0 ") +
                                 "</Polygon>\n"
                                 "</Placemark>\n"
                                 "</Document>\n"
                                 "</kml>\n";
    EXPECT_EQ(Kml(dataBase), expected);
}

// KML allows one outer ring a Polygon. Rings: a square O1 with a hole H1, an
// island O2 inside the hole with a hole H2 of its own, a separate square O3,
// and a hole H3 that no outer ring holds. Each hole goes under the innermost
// outer ring holding its first point (H2 lies in O1 and in O2), the stray one
// under the first; only the MultiGeometry carries the identifier.
TEST(KmlWriter, SeveralOuterRingsBecomeOnePolygonEachInAMultiGeometry) {
    CMemoryMapDataBase dataBase(DegreeSpec());
    // The outer rings run anticlockwise and the holes clockwise, and the writer tells them apart
    // by that turn. A ring listed the other way round would change its role and with it the
    // expected grouping.
    const Outline rings = Shape({
        {{{0, 0}, {1280, 0}, {1280, 1280}, {0, 1280}}, true},         // O1, 0 to 40 degrees
        {{{160, 160}, {160, 1120}, {1120, 1120}, {1120, 160}}, true}, // H1, 5 to 35
        {{{320, 320}, {960, 320}, {960, 960}, {320, 960}}, true},     // O2, 10 to 30
        {{{480, 480}, {480, 800}, {800, 800}, {800, 480}}, true},     // H2, 15 to 25
        {{{1600, 0}, {1920, 0}, {1920, 320}, {1600, 320}}, true},     // O3, 50 to 60 by 0 to 10
        {{{2560, 2560}, {2560, 2720}, {2720, 2720}}, true},           // H3, at 80 to 85
    });
    const uint64_t id = Insert(dataBase, MapObjectType::Polygon, "area", rings, u"Lakes", KUnknownNonRoute, 9);
    // This call writes the placemark alone, without XML header, styles or document element, so the
    // expected text starts at Placemark.
    MemoryOutputStream stream;
    WriteKmlPolygon(*dataBase.LoadObjectById(id), *dataBase.GetProjection(), stream);
    // The polygons follow the order of the outer rings in the object, and the holes of one polygon
    // keep their own order: O1 gets H1 and then the stray H3, O2 gets H2, and O3 has none. The
    // object has no sub-type, so no Type is written.
    const std::string expected = std::string("<Placemark>\n"
                                             "<styleUrl>#area</styleUrl>\n"
                                             "<name>Lakes</name>\n"
                                             "<MultiGeometry id='9'>\n"
                                             "<Polygon>\n") +
                                 Ring("outerBoundaryIs", "0,0,0 40,0,0 40,40,0 0,40,0 0,0,0 ") +
                                 Ring("innerBoundaryIs", "35,5,0 35,35,0 5,35,0 5,5,0 35,5,0 ") +
                                 Ring("innerBoundaryIs", "85,85,0 80,85,0 80,80,0 85,85,0 ") +
                                 "</Polygon>\n"
                                 "<Polygon>\n" +
                                 Ring("outerBoundaryIs", "10,10,0 30,10,0 30,30,0 10,30,0 10,10,0 ") +
                                 Ring("innerBoundaryIs", "25,15,0 25,25,0 15,25,0 15,15,0 25,15,0 ") +
                                 "</Polygon>\n"
                                 "<Polygon>\n" +
                                 Ring("outerBoundaryIs", "50,0,0 60,0,0 60,10,0 50,10,0 50,0,0 ") +
                                 "</Polygon>\n"
                                 "</MultiGeometry>\n"
                                 "</Placemark>\n";
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), expected);
}

TEST(KmlWriter, ADataBaseWithoutProjectionWritesNothing) {
    // The braces are needed: with round brackets this line would declare a function instead of a
    // database.
    CMemoryMapDataBase dataBase{MapDataBaseSpec()};
    MemoryOutputStream stream;
    EXPECT_EQ(ResultOf([&] { WriteKmlDocument(dataBase, stream); }), Result::NoProjection);
    // An empty stream shows that the projection is checked before the first byte goes out, so not
    // even the XML header is left behind.
    EXPECT_TRUE(stream.Bytes().empty());
}

// A failure while the objects are read passes out after the query data was
// taken back; what was written stays in the stream.
TEST(KmlWriter, AFailingDataBaseGetsItsQueryDataBack) {
    auto point = NewBasicMapObject(std::make_shared<const String>("pins"), MapObjectType::Point, nullptr, 1, 0);
    point->AppendContour(MakeContour({{0, 0}}));
    std::vector<MapObjectPointer> objects;
    objects.push_back(std::move(point));
    TListDataBase failing(std::move(objects), DegreeSpec().projection);
    // Set after construction, so building the database succeeds and the failure comes while the
    // writer works with it.
    failing.failure = Result::General;
    MemoryOutputStream stream;
    EXPECT_EQ(ResultOf([&] { WriteKmlDocument(failing, stream); }), Result::General);
    // The writer lends the database its query data for the time of reading. A pointer left behind
    // after the error would refer to something the writer no longer keeps.
    EXPECT_EQ(failing.QueryData(), nullptr);
    const std::string written(stream.Bytes().begin(), stream.Bytes().end());
    // These two checks place the failure: the styles were already written, the end of the document
    // was not. A caller that gets an error must not take the stream for a complete file.
    EXPECT_NE(written.find("<Style id='pins'>"), std::string::npos);
    EXPECT_EQ(written.find("</kml>"), std::string::npos);
}

// -- The reader's cases --

namespace {

// What one object must look like after reading. The attributes hold the label and then the
// NUL-separated pairs, the contours are in map units, and the closed flag applies to all contours
// of the object.
struct TExpectedObject {
    const char* layer;
    std::u16string attributes;
    uint32_t word;
    MapObjectType type;
    std::vector<std::vector<Point>> contours;
    bool closed;
};

// Placemarks in a one-line document: positions of errors are on line 1.
std::string Document(const std::string& body) { return "<kml><Document>" + body + "</Document></kml>"; }

// The name comes first and is always A, which is why the expected attributes of placemarks built
// here begin with A.
std::string Placemark(const std::string& inside) { return "<Placemark><name>A</name>" + inside + "</Placemark>"; }

std::string PointAt(const char* tuple) {
    return std::string("<Point><coordinates>") + tuple + "</coordinates></Point>";
}

// The semantic error at the first place the marker occurs (at a count of its
// occurrence), line 1.
uint32_t SemanticErrorAt(const std::string& text, const std::string& marker, int occurrence = 1) {
    // Adding 1 to npos wraps to 0, so the first search starts at the beginning of the text and
    // each later one starts just past the previous hit. In the nested placemark case the first hit
    // is at 15 and the second search, from 16, finds 26.
    size_t at = std::string::npos;
    for (int i = 0; i < occurrence; ++i)
        at = text.find(marker, at + 1);
    // Columns count from 0, so the offset in a one-line text is the column itself. The marker must
    // occur as often as asked, or the position means nothing.
    return Result::Xml(0, 1, uint32_t(at)).Code();
}

// Checks number, order and content of the objects. An empty list is a check as well: it demands
// that a failed read stored nothing.
void ExpectObjects(CMemoryMapDataBase& dataBase, const std::vector<TExpectedObject>& expected) {
    const std::vector<MapObjectPointer> read = ObjectsOf(dataBase);
    // Stops this helper before the loop indexes past the shorter list. A fatal assertion leaves
    // only the function it stands in, so the calling test goes on.
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const MapObject& object = *read[i];
        const TExpectedObject& e = expected[i];
        EXPECT_EQ(object.LayerName()->ToUtf8(), e.layer);
        EXPECT_EQ(object.StringAttributes().ToUtf8(), String(e.attributes).ToUtf8());
        EXPECT_EQ(object.GetFeatureInfo().Word(), e.word);
        EXPECT_EQ(object.ObjectType(), e.type);
        ASSERT_EQ(object.ContourCount(), e.contours.size());
        for (size_t c = 0; c < e.contours.size(); ++c) {
            const ContourView contour = object.Contour(c);
            EXPECT_EQ(contour.IsClosed(), e.closed);
            std::vector<Point> points;
            for (size_t j = 0; j < contour.PointCount(); ++j)
                points.push_back(contour.At(j));
            // Compares whole point lists, so the order, the starting point and a repeated last
            // point all count.
            EXPECT_EQ(points, e.contours[c]) << "contour " << c;
        }
    }
}

} // namespace

TEST(KmlReader, Cases) {
    // An anticlockwise ring whose last tuple repeats the first. It reads as four points plus the
    // closed flag, since the reader does not drop the repetition.
    const std::string outer = "<outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1 0,0</coordinates></LinearRing>"
                              "</outerBoundaryIs>";
    // The texts with a semantic error have names because they are used twice: as input, and to
    // work out the column at which the error must be reported.
    const std::string orphanData = Document("<Placemark><Data name='a'><value>1</value></Data></Placemark>");
    // The ExtendedData element is opened and closed before the Data element, so having seen one
    // earlier in the placemark is not enough; the Data must stand inside it. Searching for "<Data"
    // does not hit "<ExtendedData", as the bracket must come directly before the D.
    const std::string looseData = Document(Placemark("<ExtendedData/><Data name='a'/>" + PointAt("1,2")));
    const std::string loosePoint = Document(PointAt("1,2"));
    const std::string nestedPlacemark = Document("<Placemark><Placemark/></Placemark>");
    // The point at (3, 4) after the incomplete placemark must not turn up, which shows that the
    // read stops there and does not skip ahead.
    const std::string withoutGeometry =
        Document(Placemark(PointAt("1,2")) + "<Placemark><name>B</name></Placemark>" + Placemark(PointAt("3,4")));
    // Each row gives a document, the code to expect and the objects left in the database, also
    // after an error. Degrees convert by 32, so 1.5,-2 becomes (48, -64). The value 2147483648 is
    // 2^31, one above the largest signed 32-bit number. In the malformed text the column 17 is
    // where the name in the closing kml tag starts: 15 characters of opening tags and 2 of "</".
    const struct {
        const char* name;
        std::string text;
        uint32_t code;
        std::vector<TExpectedObject> objects;
    } cases[] = {
        {"the common pushpin style goes to the pushpin layer",
         Document(Placemark("<styleUrl>#m_ylw-pushpin</styleUrl>" + PointAt("1,2"))),
         Result::Success,
         {{"pushpin", u"A", KUnknownNonRoute, MapObjectType::Point, {{{32, 64}}}, false}}},
        {"the layer carries over, and a styleUrl without # empties it",
         Document("<Placemark><styleUrl>#pins</styleUrl><name>A</name>" + PointAt("1,2") +
                  "</Placemark><Placemark><name>B</name>" + PointAt("3,4") +
                  "</Placemark><Placemark><styleUrl>pins</styleUrl><name>C</name>" + PointAt("5,6") + "</Placemark>"),
         Result::Success,
         {{"pins", u"A", KUnknownNonRoute, MapObjectType::Point, {{{32, 64}}}, false},
          {"pins", u"B", KUnknownNonRoute, MapObjectType::Point, {{{96, 128}}}, false},
          {"", u"C", KUnknownNonRoute, MapObjectType::Point, {{{160, 192}}}, false}}},
        {"tuples with and without altitude",
         Document(Placemark("<LineString><coordinates> 1,2,3\n\t4,5 </coordinates></LineString>")),
         Result::Success,
         {{"", u"A", KUnknownNonRoute, MapObjectType::Line, {{{32, 64}, {128, 160}}}, false}}},
        {"a single tuple without altitude",
         Document(Placemark(PointAt("1.5,-2"))),
         Result::Success,
         {{"", u"A", KUnknownNonRoute, MapObjectType::Point, {{{48, -64}}}, false}}},
        {"a tuple of unreadable numbers is (0, 0)",
         Document(Placemark(PointAt("a,b"))),
         Result::Success,
         {{"", u"A", KUnknownNonRoute, MapObjectType::Point, {{{0, 0}}}, false}}},
        {"a repeated last tuple is kept and the ring closed",
         Document(Placemark("<Polygon>" + outer + "</Polygon>")),
         Result::Success,
         {{"", u"A", KUnknownNonRoute, MapObjectType::Polygon, {{{0, 0}, {32, 0}, {32, 32}, {0, 0}}}, true}}},
        {"a clockwise outer ring and an anticlockwise inner ring are stored reversed",
         Document(Placemark("<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 0,1 1,1 0,0</coordinates>"
                            "</LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>"
                            "0.25,0.25 0.5,0.25 0.5,0.5</coordinates></LinearRing></innerBoundaryIs></Polygon>")),
         Result::Success,
         {{"",
           u"A",
           KUnknownNonRoute,
           MapObjectType::Polygon,
           {{{0, 0}, {32, 32}, {0, 32}, {0, 0}}, {{16, 16}, {16, 8}, {8, 8}}},
           true}}},
        {"the polygons of a MultiGeometry are one object",
         Document(Placemark("<MultiGeometry><Polygon>" + outer + "</Polygon><Polygon>" + outer +
                            "</Polygon></MultiGeometry>")),
         Result::Success,
         {{"",
           u"A",
           KUnknownNonRoute,
           MapObjectType::Polygon,
           {{{0, 0}, {32, 0}, {32, 32}, {0, 0}}, {{0, 0}, {32, 0}, {32, 32}, {0, 0}}},
           true}}},
        {"Type 12 is the sub-type",
         Document(
             Placemark("<ExtendedData><Data name='Type'><value>12</value></Data></ExtendedData>" + PointAt("0,0"))),
         Result::Success,
         {{"", u"A", SubTypeWord(12), MapObjectType::Point, {{{0, 0}}}, false}}},
        {"Type 12a is an attribute",
         Document(
             Placemark("<ExtendedData><Data name='Type'><value>12a</value></Data></ExtendedData>" + PointAt("0,0"))),
         Result::Success,
         {{"", u"A\0Type=12a"s, KUnknownNonRoute, MapObjectType::Point, {{{0, 0}}}, false}}},
        {"Type 5-1, as the writer labels a later contour, is sub-type 5",
         Document(
             Placemark("<ExtendedData><Data name='Type'><value>5-1</value></Data></ExtendedData>" + PointAt("0,0"))),
         Result::Success,
         {{"", u"A", SubTypeWord(5), MapObjectType::Point, {{{0, 0}}}, false}}},
        {"Type beyond 32 bits is an attribute",
         Document(Placemark("<ExtendedData><Data name='Type'><value>2147483648</value></Data></ExtendedData>" +
                            PointAt("0,0"))),
         Result::Success,
         {{"", u"A\0Type=2147483648"s, KUnknownNonRoute, MapObjectType::Point, {{{0, 0}}}, false}}},
        {"the description and the data in document order, a Data without value left out",
         Document(Placemark("<description>d &amp; e</description><ExtendedData><Data name='a'><value>x</value></Data>"
                            "<Data name='b'/></ExtendedData>" +
                            PointAt("0,0"))),
         Result::Success,
         {{"", u"A\0desc=d & e\0a=x"s, KUnknownNonRoute, MapObjectType::Point, {{{0, 0}}}, false}}},
        {"coordinates outside a geometry element add nothing",
         Document(Placemark("<coordinates>500,0</coordinates>" + PointAt("1,2"))),
         Result::Success,
         {{"", u"A", KUnknownNonRoute, MapObjectType::Point, {{{32, 64}}}, false}}},
        {"Documents nest, as GDAL's LIBKML driver writes them",
         "<kml><Document><Document>" + Placemark(PointAt("1,2")) + "</Document></Document></kml>",
         Result::Success,
         {{"", u"A", KUnknownNonRoute, MapObjectType::Point, {{{32, 64}}}, false}}},
        {"Data outside ExtendedData", looseData, SemanticErrorAt(looseData, "<Data"), {}},
        {"Data outside a placemark's ExtendedData", orphanData, SemanticErrorAt(orphanData, "<Data"), {}},
        {"Point outside Placemark", loosePoint, SemanticErrorAt(loosePoint, "<Point"), {}},
        {"a nested Placemark", nestedPlacemark, SemanticErrorAt(nestedPlacemark, "<Placemark", 2), {}},
        {"a placemark without geometry ends the read, the objects before it kept",
         withoutGeometry,
         Result::Unimplemented,
         {{"", u"A", KUnknownNonRoute, MapObjectType::Point, {{{32, 64}}}, false}}},
        {"a geometry without a point",
         Document(Placemark("<Point><coordinates/></Point>")),
         Result::InvalidArgument,
         {}},
        {"malformed XML", "<kml><Document></kml>", Result::Xml(7, 1, 17).Code(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database for each row keeps the objects of one case out of the next one's count.
        CMemoryMapDataBase dataBase(DegreeSpec());
        EXPECT_EQ(ReadText(dataBase, c.text), c.code);
        ExpectObjects(dataBase, c.objects);
    }
}

// A tuple that reads as a number but is no place on the map is refused at the
// end of its coordinates element; rounding would otherwise clamp it to the
// edge of the range. The placemark before it stays.
TEST(KmlReader, CoordinatesBeyondTheMapAreTheSemanticError) {
    // The first four rows use the degree projection, where the tuple itself is out of range. The
    // last needs Mercator: in degrees 89.9999 would be a mere 2880 map units, while Mercator's
    // northing grows without limit towards the pole.
    const struct {
        const char* name;
        const char* tuple;
        // Mercator through PROJ, which goes on to the pole where the built-in
        // one stops.
        bool mercator;
    } cases[] = {
        {"a longitude too large for a double", "1e400,0", false},
        {"a negative infinite latitude", "0,-1e400", false},
        {"a longitude beyond 180", "200,0", false},
        {"a latitude beyond -90", "0,-90.5", false},
        {"map units beyond 32 bits", "0,89.9999", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapDataBaseSpec spec = DegreeSpec();
        if (c.mercator)
            spec.projection = MakeMercatorProjection(1);
        CMemoryMapDataBase dataBase(spec);
        // Ends right after the coordinates element, so the offset of its closing tag within this
        // string is the expected column. For "200,0" that is 31 characters of opening tags plus 5,
        // so 36.
        const std::string line = std::string("<Placemark><Point><coordinates>") + c.tuple + "</coordinates>";
        const std::string text =
            "<kml><Document>\n" + Placemark(PointAt("1,2")) + "\n" + line + "</Point></Placemark>\n</Document></kml>";
        EXPECT_EQ(ReadText(dataBase, text), Result::Xml(0, 3, uint32_t(line.find("</coordinates>"))).Code());
        EXPECT_EQ(ObjectsOf(dataBase).size(), 1u);
    }
}

// Cut at every byte, a document gives a result, never a crash.
TEST(KmlReader, ADocumentCutAtEveryByte) {
    // The source has a point with sub-type and description and a polygon with a hole, so the cuts
    // fall inside styles, escaped values, extended data and both kinds of boundary.
    CMemoryMapDataBase source(DegreeSpec("cut"));
    Insert(source, MapObjectType::Point, "pin", Shape({{{{368, 1840}}, false}}), u"Home\0desc=x"s, SubTypeWord(3));
    Insert(source, MapObjectType::Polygon, "area",
           Shape({{{{0, 0}, {320, 0}, {320, 320}}, true}, {{{32, 32}, {64, 96}, {96, 32}}, true}}), u"Park",
           KUnknownNonRoute);
    const std::string text = Kml(source);
    // The document is complete with the last character of the closing kml tag, 6 characters long.
    // The line break after it is optional, so two lengths must succeed: with it and without it.
    const size_t whole = text.rfind("</kml>") + 6;
    // Runs from the empty text up to and including the full length; without the equality the uncut
    // document would not be tried.
    for (size_t length = 0; length <= text.size(); ++length) {
        // A cut read may have stored objects before it failed, so each length starts with an empty
        // database.
        CMemoryMapDataBase dataBase(DegreeSpec());
        const uint32_t code = ReadText(dataBase, text.substr(0, length));
        // Checks both directions at once: a shorter text must not pass as success, and a complete
        // one must not fail.
        EXPECT_EQ(code == Result::Success, length >= whole) << length;
    }
}

// Depth alone must not make a read fail. The placemark sits in the innermost folder, so finding it
// proves that the reader got all the way down, and success that it came back up through 10000
// closing tags.
TEST(KmlReader, TenThousandNestedFolders) {
    std::string text = "<kml><Document>";
    for (int i = 0; i < 10000; ++i)
        text += "<Folder>";
    text += Placemark(PointAt("1,2"));
    for (int i = 0; i < 10000; ++i)
        text += "</Folder>";
    text += "</Document></kml>";
    CMemoryMapDataBase dataBase(DegreeSpec());
    EXPECT_EQ(ReadText(dataBase, text), Result::Success);
    EXPECT_EQ(ObjectsOf(dataBase).size(), 1u);
}

// -- Round trips --

namespace {

// The objects of every kind in UTM 32N about Goteborg: a point whose label and
// attributes hold the characters XML escapes, a line of two contours far
// apart, a polygon with holes and one of two outer rings with a hole each.
class KmlRoundTrip : public FileTest {
protected:
    void SetUp() override {
        // This override replaces the base class's set-up, so that has to be called explicitly,
        // before anything of the test's own.
        FileTest::SetUp();
        const Point at(21663438, 204787490);
        // The special characters stand in the label, in the description and in an ordinary
        // attribute because these go to three different elements, and each has to be escaped and
        // read back.
        Insert(source, MapObjectType::Point, "pins", Shape({{{{at.x, at.y}}, false}}),
               u"Q ' \" < > & end\0desc=a \"quoted\" <desc> & more\0note=it's <b> & \"c\""s, SubTypeWord(7));
        Insert(source, MapObjectType::Line, "roads",
               Shape({{{{at.x, at.y}, {at.x + 1000, at.y + 700}, {at.x + 2500, at.y - 300}}, false},
                      {{{at.x + 9000, at.y + 9000}, {at.x + 9500, at.y + 9100}}, false}}),
               u"Way\0lanes=2"s, SubTypeWord(9));
        Insert(source, MapObjectType::Polygon, "areas",
               Shape({{{{at.x, at.y}, {at.x + 4000, at.y}, {at.x + 4000, at.y + 4000}, {at.x, at.y + 4000}}, true},
                      {{{at.x + 500, at.y + 500}, {at.x + 500, at.y + 1500}, {at.x + 1500, at.y + 1500}}, true},
                      {{{at.x + 2500, at.y + 2500}, {at.x + 2500, at.y + 3500}, {at.x + 3500, at.y + 2500}}, true}}),
               u"Park", KUnknownNonRoute);
        // Each hole directly follows the outer ring that holds it. The writer groups rings by
        // polygon, so with another order the contours would come back rearranged and the
        // comparison by index would fail.
        Insert(source, MapObjectType::Polygon, "areas",
               Shape({{{{at.x - 20000, at.y}, {at.x - 16000, at.y}, {at.x - 16000, at.y + 4000}}, true},
                      {{{at.x - 19000, at.y + 500}, {at.x - 17000, at.y + 2500}, {at.x - 17000, at.y + 500}}, true},
                      {{{at.x - 30000, at.y}, {at.x - 26000, at.y}, {at.x - 26000, at.y + 4000}}, true},
                      {{{at.x - 29000, at.y + 500}, {at.x - 27000, at.y + 2500}, {at.x - 27000, at.y + 500}}, true}}),
               u"Islands", SubTypeWord(2));
    }

    // What reading the written file gives: each contour of a line its own
    // object, each ring closed with its first point repeated, and each hole
    // (written reversed, read back reversed) starting at its last point.
    std::vector<MapObjectPointer> Expected() {
        // Derived from the source objects and not from the written text, so the comparison would
        // notice an error that writer and reader share in their handling of rings.
        std::vector<MapObjectPointer> expected;
        for (const MapObjectPointer& object : ObjectsOf(source)) {
            if (object->ObjectType() == MapObjectType::Line) {
                for (size_t i = 0; i < object->ContourCount(); ++i) {
                    auto part = NewBasicMapObject(object->LayerName(), MapObjectType::Line, nullptr, 0, 0);
                    part->AppendContour(ZandrivelCore::Contour(object->Contour(i)));
                    part->SetStringAttributes(object->StringAttributes());
                    // Both parts keep the full feature word: the second contour is written with
                    // Type 9-1, and the reader takes 9 from it.
                    part->SetFeatureInfo(object->GetFeatureInfo());
                    expected.push_back(std::move(part));
                }
                continue;
            }
            auto copy = NewBasicMapObject(object->LayerName(), object->ObjectType(), nullptr, 0, 0);
            for (size_t i = 0; i < object->ContourCount(); ++i) {
                ZandrivelCore::Contour contour(object->Contour(i));
                auto& points = contour.Points();
                // A hole a b c is written as c b a c and turned round again on reading, which
                // gives c a b c. Moving the last point to the front makes c a b, and the closing
                // step below adds the c. Outer rings are not reversed and need no rotation.
                if (contour.IsClosed() && contour.SignedArea() <= 0)
                    std::rotate(points.begin(), points.end() - 1, points.end());
                // Must come after the rotation; otherwise the repeated point would be the one
                // moved to the front.
                if (contour.IsClosed())
                    points.push_back(points.front());
                copy->AppendContour(std::move(contour));
            }
            copy->SetStringAttributes(object->StringAttributes());
            copy->SetFeatureInfo(object->GetFeatureInfo());
            expected.push_back(std::move(copy));
        }
        return expected;
    }

    // Filled in SetUp. The test framework builds a new fixture object for each test, so no test
    // sees changes made by another.
    CMemoryMapDataBase source{Utm32NorthSpec()};
};

} // namespace

// Every point reads back within one map unit: the degrees are written in their
// shortest exact form, but the number reader may be one bit off on a 17-digit
// value, and the projection's inverse and forward need not meet exactly.
TEST_F(KmlRoundTrip, EveryKindReadsBack) {
    CMemoryMapDataBase target(Utm32NorthSpec());
    // If the read fails there is nothing sensible to compare, hence the fatal check.
    ASSERT_EQ(ReadText(target, Kml(source)), Result::Success);
    const std::vector<MapObjectPointer> read = ObjectsOf(target);
    const std::vector<MapObjectPointer> expected = Expected();
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectObjectNear(*read[i], *expected[i], 1);
    }
}

namespace {

// One feature as ogrinfo prints it: its fields and the type of its geometry.
struct TOgrFeature {
    std::map<std::string, std::string> fields;
    std::string geometry;
};

// Runs ogrinfo with one of GDAL's two KML drivers (the other skipped).
std::vector<TOgrFeature> OgrFeatures(const std::string& path, const char* skippedDriver) {
    // The skipped driver's name is part of the file name, so the runs for the two drivers do not
    // overwrite each other's output.
    const std::string output = path + "." + skippedDriver + ".ogrinfo.txt";
    const std::string command =
        std::string("ogrinfo --config GDAL_SKIP ") + skippedDriver + " -ro -al '" + path + "' > '" + output + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << FileText(output);
    std::vector<TOgrFeature> features;
    std::istringstream lines(FileText(output));
    std::string line;
    while (std::getline(lines, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a "starts with" test.
        if (line.rfind("OGRFeature(", 0) == 0) {
            features.emplace_back();
            continue;
        }
        // Drops the layer summary before the first feature, and lines without the two-space indent
        // that fields and geometry have.
        if (features.empty() || line.rfind("  ", 0) != 0)
            continue;
        const size_t equals = line.find(") = ");
        // For "  Name (String) = Way" the bracket is found at 6 and ") = " at 14, so the field is
        // the 4 characters from 2, "Name", and the value starts at 18, "Way". A line such as "
        // POINT Z (11 57 0)" has no " = " and goes to the geometry branch, which keeps "POINT Z".
        const size_t open = line.find(" (");
        if (equals != std::string::npos && open != std::string::npos && open < equals)
            features.back().fields[line.substr(2, open - 2)] = line.substr(equals + 4);
        else if (line.find('(') != std::string::npos && line.find(" = ") == std::string::npos)
            features.back().geometry = line.substr(2, line.find(" (") - 2);
    }
    return features;
}

} // namespace

// What we write opens in GDAL's two KML readers with its placemarks, names,
// data and geometry types (two outer rings are a multipolygon), and xmllint
// finds it well formed. GDAL's KML driver reads no Data elements; LIBKML
// gives each as a field.
TEST_F(KmlRoundTrip, OutsideReadersReadWhatWeWrite) {
    const std::string path = PathOf("objects.kml");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the outside programs open it.
    std::ofstream(path, std::ios::binary) << Kml(source);
    const std::string lint = "xmllint --noout '" + path + "' > '" + path + ".xmllint.txt' 2>&1";
    EXPECT_EQ(std::system(lint.c_str()), 0) << FileText(path + ".xmllint.txt");

    // Five features come from four objects, because the line's two contours are separate
    // placemarks with the same name.
    const char* names[] = {"Q ' \" < > & end", "Way", "Way", "Park", "Islands"};
    // All types carry Z because the writer gives every tuple an altitude of 0.
    const char* geometries[] = {"POINT Z", "LINESTRING Z", "LINESTRING Z", "POLYGON Z", "MULTIPOLYGON Z"};
    // The name is that of the driver left out: skipping LIBKML tests the KML driver, and the other
    // way round.
    for (const char* skipped : {"LIBKML", "KML"}) {
        SCOPED_TRACE(skipped);
        const std::vector<TOgrFeature> features = OgrFeatures(path, skipped);
        // Fatal, because the loop below indexes the arrays of names and geometries by feature.
        ASSERT_EQ(features.size(), std::size(names));
        for (size_t i = 0; i < features.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(features[i].fields.at("Name"), names[i]);
            EXPECT_EQ(features[i].geometry, geometries[i]);
        }
        // With KML skipped it is LIBKML that reads, so the Data elements can be checked as fields.
        // The third feature is the line's second contour: it has Type 9-1 and repeats the
        // attribute lanes.
        if (std::string(skipped) == "KML") {
            EXPECT_EQ(features[0].fields.at("description"), "a \"quoted\" <desc> & more");
            EXPECT_EQ(features[0].fields.at("note"), "it's <b> & \"c\"");
            EXPECT_EQ(features[0].fields.at("Type"), "7");
            EXPECT_EQ(features[1].fields.at("Type"), "9");
            EXPECT_EQ(features[2].fields.at("Type"), "9-1");
            EXPECT_EQ(features[2].fields.at("lanes"), "2");
        }
    }
}

// -- Files from outside --

namespace {

// One line of the listing, in map units of the UTM database, so it compares directly with what the
// reader stores.
struct TListedPlacemark {
    MapObjectType type;
    std::string name;
    std::vector<std::vector<Point>> contours;
};

// tests/mapdata/exchange/data/kml-ways.txt: each placemark's kind, name and
// points as the fixture's map units, which PROJ's cs2cs gave.
std::vector<TListedPlacemark> Listing() {
    // A line has three parts split by tabs: kind, name and contours. Contours are split by "|",
    // points by "," and the two numbers of a point by a space, so "0 0,32 64|5 5,6 6" gives two
    // contours of two points.
    std::vector<TListedPlacemark> placemarks;
    std::istringstream lines(FileText(KData + "kml-ways.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, name, contours;
        std::getline(fields, kind, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, contours);
        // A kind other than "point" or "line" counts as a polygon.
        TListedPlacemark placemark{kind == "point"  ? MapObjectType::Point
                                   : kind == "line" ? MapObjectType::Line
                                                    : MapObjectType::Polygon,
                                   name,
                                   {}};
        std::istringstream contourList(contours);
        std::string contour;
        while (std::getline(contourList, contour, '|')) {
            placemark.contours.emplace_back();
            std::istringstream pointList(contour);
            std::string point;
            while (std::getline(pointList, point, ',')) {
                std::istringstream values(point);
                Point p;
                values >> p.x >> p.y;
                placemark.contours.back().push_back(p);
            }
        }
        placemarks.push_back(std::move(placemark));
    }
    return placemarks;
}

} // namespace

// Files GDAL's two KML writers made of the Goteborg ways
// (tools/make_kml_fixtures.py): every placemark is read with its name as
// label and every point within one map unit of the fixture's. GDAL writes no
// styleUrl, so the objects have no layer. A ring may come back reversed, as
// the reader turns outer rings anticlockwise.
TEST(KmlFiles, GdalsFilesReadAsTheFixture) {
    const std::vector<TListedPlacemark> listing = Listing();
    // Guards the comparisons below: a listing that came out empty or short would otherwise make
    // the expected count wrong.
    ASSERT_EQ(listing.size(), 16u);
    for (const char* file : {"ogr-ways.kml", "libkml-ways.kml"}) {
        SCOPED_TRACE(file);
        CMemoryMapDataBase dataBase(Utm32NorthSpec());
        std::ifstream in(KData + file, std::ios::binary);
        // Takes the file's bytes unchanged. A file that did not open gives an empty text, which
        // the check of the read result then reports.
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(ReadText(dataBase, text), Result::Success);
        const std::vector<MapObjectPointer> read = ObjectsOf(dataBase);
        ASSERT_EQ(read.size(), listing.size());
        for (size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(listing[i].name);
            const MapObject& object = *read[i];
            EXPECT_EQ(object.Label().ToUtf8(), listing[i].name);
            EXPECT_EQ(object.ObjectType(), listing[i].type);
            EXPECT_TRUE(object.LayerName()->Empty());
            ASSERT_EQ(object.ContourCount(), listing[i].contours.size());
            for (size_t c = 0; c < object.ContourCount(); ++c) {
                const ContourView contour = object.Contour(c);
                // Contours are matched by index, so a polygon's rings must come back in the order
                // of the listing.
                std::vector<Point> expected = listing[i].contours[c];
                ASSERT_EQ(contour.PointCount(), expected.size());
                // Compares the whole contour with the listing, forwards or backwards. With four
                // points, reversed pairs index 0 with 3 and 1 with 2; for a ring that repeats its
                // first point both ends are the same place, so the reversal lines up without a
                // shift.
                const auto near = [&](bool reversed) {
                    for (size_t j = 0; j < expected.size(); ++j) {
                        const Point& e = expected[reversed ? expected.size() - 1 - j : j];
                        if (std::abs(contour.At(j).x - e.x) > 1 || std::abs(contour.At(j).y - e.y) > 1)
                            return false;
                    }
                    return true;
                };
                // Polygons alone may match backwards. A line in the wrong direction is a failure.
                EXPECT_TRUE(near(false) || (listing[i].type == MapObjectType::Polygon && near(true)))
                    << "contour " << c;
            }
        }
    }
}
