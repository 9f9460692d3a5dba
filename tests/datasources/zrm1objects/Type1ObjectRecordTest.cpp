/*
 * Tests how a single ZRM1 object record becomes a map object, and what becomes of records that
 * state wrong things. Each test describes records with specs, encodes them to bytes, writes a
 * whole small map around them, opens it as a data base and reads the records back by their
 * position in the file. The results are compared with values worked out by hand, or with what a
 * second way of reading gives. The reader keeps the box of the record it read last, so a box check
 * has to follow the read it belongs to. Failures are compared as result codes.
 */
#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1Array.h"
#include "datasources/zrm1objects/Type1MapObject.h"
#include "datasources/zrm1objects/Type1ObjectReader.h"
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Contour.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/bitmap/Palette.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/expressions/MapDataCondition.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::EncodeZrm1Array;
using Testing::EncodeZrm1Object;
using Testing::WriteZrm1;
using Testing::Zrm1ArraySpec;
using Testing::Zrm1File;
using Testing::Zrm1Node;
using Testing::Zrm1ObjectSpec;
using Testing::Zrm1Point;
using Testing::Zrm1Spec;

using namespace std::string_literals;

// One layer whose tree is a single node holding the records, and a string
// table of three strings.
struct RecordMap {
    // The writer's output: the bytes of the map, and for each layer the positions of its records,
    // which serve both as read offsets and as object identifiers. Being declared before db, it is
    // destroyed after it.
    Zrm1File file;
    std::unique_ptr<CType1MapDataBase> db;

    // Reads record i with a request of the selector and region (none: no box test).
    MapObjectPointer Read(size_t i, RequestSelector selector = RequestSelector::Normal,
                          const ClipRegion* clip = nullptr, ClipMode clipMode = ClipMode::Whole,
                          std::shared_ptr<StackAllocatorBase> arena = nullptr) {
        TLayerRequest request;
        request.selector = selector;
        request.clipMode = clipMode;
        if (clip)
            request.region = *clip;
        // The query is built for the first layer, the one RecordSpec writes, and carries the arena
        // if there is one; an empty arena pointer selects the heap forms.
        TType1ObjectQuery query = db->ObjectReader().StartQuery(request, db->Type1Layers()[0]->Name(), arena);
        // A request has a region even if none was asked for, so the clip taken from it is removed
        // here. Otherwise the default region would take part in the tests that are not about
        // clipping.
        if (!clip)
            query.clip.reset();
        // The level's end is the limit a record's stated length is held against. The lookup with
        // at() throws for an index beyond the records written, so a wrong index in a test does not
        // read a stray offset.
        return Testing::ReadZrm1Record(*db, query, int64_t(file.layerRecords[0].at(i)), Testing::Zrm1LevelEnd(*db, 0));
    }
    // Reads record i with the request, whose region the box test uses.
    MapObjectPointer ReadWith(size_t i, const TLayerRequest& request) {
        TType1ObjectQuery query = db->ObjectReader().StartQuery(request, db->Type1Layers()[0]->Name(), nullptr);
        return Testing::ReadZrm1Record(*db, query, int64_t(file.layerRecords[0].at(i)), Testing::Zrm1LevelEnd(*db, 0));
    }
    // Gives the result code the read ends with and drops the object, for records that are expected
    // to fail.
    uint32_t ReadResult(size_t i) {
        return ResultOf([&] { Read(i); });
    }
};

// The base for most maps here; tests change single fields of the returned spec before writing it.
// String references count from 1 in the order of this string table, while palette indices count
// from 0. The two palettes differ in length and colours, so a mix-up between them shows.
Zrm1Spec RecordSpec(const std::vector<Bytes>& records, const std::string& layer = "road") {
    Zrm1Spec spec;
    Zrm1Node node;
    node.records = records;
    spec.layers = std::vector<Testing::Zrm1LayerSpec>{{layer, std::nullopt, {}, node}};
    spec.strings = std::vector<std::string>{"name=Storgatan", "ref=E6", "surface=paved"};
    spec.palettes = std::vector<std::vector<uint32_t>>{{0xFF0000FF, 0xFF00FF00}, {0x80FFFFFF}};
    spec.projection = Testing::Zrm1ProjectionSpec::CentralMeridian(6, 0);
    return spec;
}

RecordMap MapOf(const Zrm1Spec& spec) {
    // The data base starts empty because it is opened from the bytes once they lie in the struct.
    RecordMap map{WriteZrm1(spec), nullptr};
    map.db = Testing::OpenZrm1(map.file.bytes);
    return map;
}

RecordMap MapOf(const std::vector<Bytes>& records) { return MapOf(RecordSpec(records)); }

// Copies the points out of the contour view, so the result can be compared as a whole and outlives
// the object, which is often a temporary in the calls below.
std::vector<Point> PointsOf(const MapObject& object, size_t contour = 0) {
    std::vector<Point> points;
    const ContourView view = object.Contour(contour);
    for (size_t i = 0; i < view.PointCount(); ++i)
        points.push_back(view.At(i));
    return points;
}

// Copies the whole text with its embedded NULs, which separate the label and the parts after it.
std::u16string Attributes(const MapObject& object) { return std::u16string(object.StringAttributes().View()); }

TEST(Type1ObjectRecord, APointWithoutSeveralPointsIsItsBoxCorner) {
    const Bytes record = EncodeZrm1Object(Zrm1ObjectSpec::Point(-7, 12));
    // 4 bytes of length, 1 byte of type and flags and 8 bytes for the point: such a record stores
    // no box of 16 bytes.
    EXPECT_EQ(record.size(), 13u);
    RecordMap map = MapOf({record});
    MapObjectPointer object = map.Read(0);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->ObjectType(), MapObjectType::Point);
    EXPECT_EQ(object->Identifier(), map.file.layerRecords[0][0]);
    EXPECT_EQ(PointsOf(*object), (std::vector<Point>{{-7, 12}}));
    // The box of a lone point is made from the point, one unit wide and high: (-7, 12) reaches to
    // (-6, 13). It is the reader that holds it, for the record read just before.
    EXPECT_EQ(map.db->ObjectReader().RecordBox(), Rect(-7, 12, -6, 13));
    EXPECT_EQ(object->GetFeatureInfo().Word(), FeatureInfo::KDefaultWord);
    EXPECT_TRUE(object->StringAttributes().Empty());
    // An object on the heap shares the projection of its data base; the stack forms further down
    // do not.
    EXPECT_EQ(object->SharedComponent(), map.db->GetProjection());
}

TEST(Type1ObjectRecord, BoxesWithoutWidthOrHeightGetOneUnit) {
    const struct {
        const char* name;
        std::vector<Zrm1Point> points;
        Rect box;
    } cases[] = {
        // Equal x and equal y: one unit across x only, so the box stays without height.
        {"all points equal", {{5, 9}, {5, 9}}, Rect(5, 9, 6, 9)},
        {"equal y", {{5, 9}, {40, 9}}, Rect(5, 9, 40, 10)},
        {"equal x", {{5, 9}, {5, 30}}, Rect(5, 9, 6, 30)},
        {"both spans", {{5, 9}, {40, 30}}, Rect(5, 9, 40, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordMap map = MapOf({EncodeZrm1Object(Zrm1ObjectSpec::Shape(1, c.points))});
        // This read is also what sets the box compared on the next line, so it can't be left out.
        ASSERT_TRUE(map.Read(0));
        EXPECT_EQ(map.db->ObjectReader().RecordBox(), c.box);
    }
}

TEST(Type1ObjectRecord, Contours) {
    // Shape gives a spec one contour even for an empty list of points, so the contours are cleared
    // to get a count of 0. With no points to span a box, the box has to be given by hand.
    Zrm1ObjectSpec empty = Zrm1ObjectSpec::Shape(2, {});
    empty.several = true;
    empty.contours.clear();
    empty.box = Testing::Zrm1Box{0, 0, 10, 10};

    Zrm1ObjectSpec twoRings;
    twoRings.type = 2;
    twoRings.several = true;
    twoRings.contours = {{{0, 0}, {0, 10}, {10, 10}}, {{2, 2}, {2, 4}, {4, 4}, {4, 2}}};

    // The type is left at its default, a point. With the flag for several contours it becomes one
    // object that holds three points in a single contour.
    Zrm1ObjectSpec points;
    points.several = true;
    points.contours = {{{1, 1}, {2, 3}, {5, 8}}};

    // 300 points are more than a count of one byte can state (255), so the count needs 2 bytes.
    // The same points are then written with a 4-byte count and in the form for several contours,
    // so the two wider counts and both layouts are covered.
    Zrm1ObjectSpec wide = Zrm1ObjectSpec::Shape(1, {});
    for (int32_t i = 0; i < 300; ++i)
        wide.contours[0].push_back({i, i % 7});
    wide.countWidth = 2;
    Zrm1ObjectSpec widest = wide;
    widest.countWidth = 4;
    widest.several = true;

    RecordMap map = MapOf({EncodeZrm1Object(empty), EncodeZrm1Object(twoRings), EncodeZrm1Object(points),
                           EncodeZrm1Object(wide), EncodeZrm1Object(widest)});

    MapObjectPointer object = map.Read(0);
    ASSERT_TRUE(object);
    // No contours is a valid state and not a failure: the object exists, and callers have to check
    // the count before they take contour 0.
    EXPECT_EQ(object->ContourCount(), 0u) << "a polygon of several contours with a count of 0";

    object = map.Read(1);
    ASSERT_EQ(object->ContourCount(), 2u);
    EXPECT_EQ(PointsOf(*object, 1), (std::vector<Point>{{2, 2}, {2, 4}, {4, 4}, {4, 2}}));
    // Closedness follows from the type: each ring of a polygon is closed, while the points and
    // lines below are open, although all of them are stored as plain lists of points.
    EXPECT_TRUE(object->Contour(0).IsClosed());
    EXPECT_TRUE(object->Contour(1).IsClosed());

    object = map.Read(2);
    EXPECT_EQ(object->ObjectType(), MapObjectType::Point);
    ASSERT_EQ(object->ContourCount(), 1u);
    EXPECT_EQ(PointsOf(*object), (std::vector<Point>{{1, 1}, {2, 3}, {5, 8}}));
    EXPECT_FALSE(object->Contour(0).IsClosed());

    for (size_t i : {3u, 4u}) {
        object = map.Read(i);
        ASSERT_EQ(object->ContourCount(), 1u);
        EXPECT_EQ(object->Contour(0).PointCount(), 300u);
        // The last point proves that the count was read in full width: for i = 299 it is (299, 5),
        // as 299 = 42 * 7 + 5. Only the low byte of 300 would give 44 points.
        EXPECT_EQ(PointsOf(*object).back(), Point(299, 299 % 7));
        EXPECT_FALSE(object->Contour(0).IsClosed());
    }
}

TEST(Type1ObjectRecord, DeltaCodedPoints) {
    // The steps are (-1, 2), (300, -400) and (32767, -32768). The last one holds the largest and
    // the smallest value of a signed 16-bit number, so a step read as unsigned or summed in 16
    // bits gives a wrong point.
    Zrm1ObjectSpec line = Zrm1ObjectSpec::Shape(1, {{1000, 5}, {999, 7}, {1299, -393}, {1299 + 32767, -393 - 32768}});
    line.delta = true;
    // The second contour's first point is a step from the first contour's last.
    Zrm1ObjectSpec twoLines;
    twoLines.type = 1;
    twoLines.several = true;
    twoLines.delta = true;
    // From (20, 10) to (25, 5) the stored step is (5, -5). A reader that began again at the origin
    // for each contour would give (5, -5) as the point itself.
    twoLines.contours = {{{10, 10}, {20, 10}}, {{25, 5}, {30, 0}}};
    RecordMap map = MapOf({EncodeZrm1Object(line), EncodeZrm1Object(twoLines)});
    EXPECT_EQ(PointsOf(*map.Read(0)), (std::vector<Point>{{1000, 5}, {999, 7}, {1299, -393}, {34066, -33161}}));
    MapObjectPointer object = map.Read(1);
    EXPECT_EQ(PointsOf(*object, 0), (std::vector<Point>{{10, 10}, {20, 10}}));
    EXPECT_EQ(PointsOf(*object, 1), (std::vector<Point>{{25, 5}, {30, 0}}));

    // The steps as stored: the first point whole, then 4 bytes a point.
    const Bytes record = EncodeZrm1Object(line);
    // Length 4, type and flags 1, box 16, point count 1, then 8 bytes for the first point and 4
    // for each of the other three: 42 bytes. The sum writes the 20 bytes of points as 4 * 4 + 4.
    EXPECT_EQ(record.size(), 4u + 1 + 16 + 1 + 4 * 4 + 4);
}

TEST(Type1ObjectRecord, FeatureInfoInEveryVersion) {
    Zrm1ObjectSpec plain = Zrm1ObjectSpec::Point(1, 1);
    Zrm1ObjectSpec withInfo = plain;
    withInfo.featureInfo = 0x00000243;
    Zrm1ObjectSpec withAttributes = plain;
    // The s suffix keeps the text behind the NUL; a plain literal turned into a string would end
    // at "Main Street".
    withAttributes.attributes = "Main Street\0surface=unpaved"s;
    Zrm1ObjectSpec withBoth = withAttributes;
    withBoth.featureInfo = 0x00000041;
    const std::vector<Bytes> records = {EncodeZrm1Object(plain), EncodeZrm1Object(withInfo),
                                        EncodeZrm1Object(withAttributes), EncodeZrm1Object(withBoth)};
    // The length is passed because the text holds a NUL: 11 characters of label, the NUL and 15
    // characters of the part make 27.
    const String attributes(u"Main Street\0surface=unpaved", 27);
    for (const char* layer : {"road", "_route"}) {
        for (uint16_t major : {uint16_t(7), uint16_t(8)}) {
            SCOPED_TRACE(std::string(layer) + " in version " + std::to_string(major));
            Zrm1Spec spec = RecordSpec(records, layer);
            spec.major = major;
            spec.minor = 0;
            RecordMap map = MapOf(spec);
            // Only files before version 8 have their feature info converted, and of the two layers
            // here only "road" takes part: in "_route" the stored value stands in both versions.
            const bool legacy = major < 8 && std::string(layer) == "road";
            const String name(layer);
            // The expected value comes from the conversion function itself, so this test pins when
            // the reader converts and with which name, text and value, not what the conversion
            // yields.
            auto expected = [&](const MString& text, uint32_t value) {
                return legacy ? FeatureInfo::FromLegacyTypeName(name, text, value).Word() : value;
            };
            // With neither feature info nor attributes there is nothing to convert, so the default
            // word holds in both versions and both layers.
            EXPECT_EQ(map.Read(0)->GetFeatureInfo().Word(), FeatureInfo::KDefaultWord);
            EXPECT_EQ(map.Read(1)->GetFeatureInfo().Word(), expected(Text(), 0x243));
            // Attributes but no feature info: the older form of the value 0.
            EXPECT_EQ(map.Read(2)->GetFeatureInfo().Word(),
                      legacy ? expected(attributes, 0) : FeatureInfo::KDefaultWord);
            EXPECT_EQ(map.Read(3)->GetFeatureInfo().Word(), expected(attributes, 0x41));
        }
    }
}

TEST(Type1ObjectRecord, StringTableReferences) {
    // In the texts below, a part that begins with "=" holds one byte for each referenced string,
    // counted from 1. "=\x01\x03" stands for the first and the third string, and each becomes a
    // part of its own.
    auto withText = [](const std::string& text) {
        Zrm1ObjectSpec spec = Zrm1ObjectSpec::Point(1, 1);
        spec.attributes = text;
        return EncodeZrm1Object(spec);
    };
    RecordMap map =
        MapOf({withText("Oak Lane\0=\x01\x03"s), withText("Oak Lane\0=\x02\x01"s), withText("Oak Lane\0=\x04"s),
               withText("Oak Lane\0=\x03"s), withText("\0=\x01"s), withText("Oak Lane\0x=\x01"s), withText("=\x01"s)});
    EXPECT_EQ(Attributes(*map.Read(0)), u"Oak Lane\0name=Storgatan\0surface=paved"s);
    EXPECT_EQ(Attributes(*map.Read(1)), u"Oak Lane\0ref=E6\0name=Storgatan"s);
    // The label is the text before the first NUL, so replacing the references behind it leaves it
    // as it was.
    EXPECT_EQ(map.Read(1)->Label().View(), u"Oak Lane");
    EXPECT_EQ(map.ReadResult(2), Result::Corrupt) << "one beyond the table";
    EXPECT_EQ(Attributes(*map.Read(3)), u"Oak Lane\0surface=paved"s) << "the last string";
    // An empty label does not stop the replacement: the reference is still the second part.
    EXPECT_EQ(Attributes(*map.Read(4)), u"\0name=Storgatan"s);
    EXPECT_EQ(Attributes(*map.Read(5)), u"Oak Lane\0x=\x01"s) << "a part with a name is no reference";
    EXPECT_EQ(Attributes(*map.Read(6)), u"=\x01"s) << "a label is no reference";

    // Without a string table the part stays as it is.
    Zrm1Spec spec = RecordSpec({withText("Oak Lane\0=\x01"s)});
    // Missing altogether, not empty: with a table of no strings the index 1 would be beyond the
    // table, while without a table nothing is looked up.
    spec.strings.reset();
    RecordMap bare = MapOf(spec);
    EXPECT_EQ(Attributes(*bare.Read(0)), u"Oak Lane\0=\x01"s);
}

TEST(Type1ObjectRecord, AtMost128References) {
    // One part with 200 references, each to a string that exists, so nothing but the limit can cut
    // the list short.
    std::string text = "x\0="s;
    for (int i = 0; i < 200; ++i)
        text += char(1 + i % 3);
    Zrm1ObjectSpec spec = Zrm1ObjectSpec::Point(1, 1);
    spec.attributes = text;
    RecordMap map = MapOf({EncodeZrm1Object(spec)});
    MapObjectPointer object = map.Read(0);
    size_t parts = 0;
    // Each replaced reference is preceded by a NUL and the strings hold none, so the NULs count
    // the parts: 128 of the 200 are left and the other 72 are dropped without an error.
    for (char16_t unit : object->StringAttributes().View())
        parts += unit == 0;
    EXPECT_EQ(parts, 128u);
}

TEST(Type1ObjectRecord, Selectors) {
    Zrm1ObjectSpec labelled = Zrm1ObjectSpec::Shape(1, {{1, 1}, {2, 2}});
    labelled.attributes = "Oak Lane\0_id=7\0name=Oak"s;
    Zrm1ObjectSpec single = Zrm1ObjectSpec::Point(1, 1);
    // The fields are kind, bytes a sample, columns, rows, palette index and samples: a grid of one
    // sample with the value 9.
    Zrm1ArraySpec grid{0, 1, 1, 1, 0, {9}};
    // Arrays have no points to take a box from, so the spec states one. The copy with a name
    // differs only in its attributes, which is what decides whether a request for labels takes it.
    Zrm1ObjectSpec array;
    array.type = 3;
    array.box = Testing::Zrm1Box{0, 0, 10, 10};
    array.arrayBlock = EncodeZrm1Array(grid);
    Zrm1ObjectSpec namedArray = array;
    namedArray.attributes = "Heights";
    Zrm1ObjectSpec onlyLabel = labelled;
    onlyLabel.attributes = "Oak Lane\0name=Oak"s;
    RecordMap map = MapOf({EncodeZrm1Object(labelled), EncodeZrm1Object(single), EncodeZrm1Object(array),
                           EncodeZrm1Object(namedArray), EncodeZrm1Object(onlyLabel)});

    // For tiles only the "_id" part is kept. The label is emptied, but its place in front of the
    // first NUL remains, so the parts keep their positions.
    EXPECT_EQ(Attributes(*map.Read(0, RequestSelector::Tile)), u"\0_id=7"s);
    EXPECT_TRUE(map.Read(0, RequestSelector::Tile)->Label().Empty());
    // With no "_id" part there is nothing to keep, and the text is empty, without even a NUL.
    EXPECT_EQ(Attributes(*map.Read(4, RequestSelector::Tile)), u"");
    EXPECT_FALSE(map.Read(1, RequestSelector::Tile)) << "tiles take no points";
    EXPECT_TRUE(map.Read(2, RequestSelector::Tile));
    EXPECT_FALSE(map.Read(2, RequestSelector::LabelsOnly)) << "labels need attributes";
    EXPECT_TRUE(map.Read(3, RequestSelector::LabelsOnly));
    // The point has no attributes either but is read all the same: the need for attributes does
    // not apply to points.
    EXPECT_TRUE(map.Read(1, RequestSelector::LabelsOnly));
    for (RequestSelector selector : {RequestSelector::Normal, RequestSelector::FindByLayer}) {
        EXPECT_EQ(Attributes(*map.Read(0, selector)), u"Oak Lane\0_id=7\0name=Oak"s);
        EXPECT_TRUE(map.Read(1, selector));
        EXPECT_TRUE(map.Read(2, selector));
    }
}

// A request for route lines of some types leaves other records unread; what
// it reads is what reading every record and filtering afterwards keeps, also
// where older files complete the feature info from the attributes.
TEST(Type1ObjectRecord, RouteLineTypesKeepWhatFilteringAfterwardsKeeps) {
    const auto shape = [](uint8_t type, std::optional<uint32_t> featureInfo, std::optional<std::string> attributes) {
        Zrm1ObjectSpec spec = Zrm1ObjectSpec::Shape(type, {{1, 1}, {5, 3}, {1, 3}});
        spec.featureInfo = featureInfo;
        spec.attributes = std::move(attributes);
        return spec;
    };
    // Bit 0 marks a route and the type starts at bit 6; the shift binds tighter than the "or", so
    // type 3 gives 1 + 192 = 193.
    constexpr uint32_t KRouteType3 = 1 | 3 << 6;
    constexpr uint32_t KRouteType19 = 1 | 19 << 6;
    Zrm1ObjectSpec point = Zrm1ObjectSpec::Point(2, 2);
    point.featureInfo = KRouteType3;
    // A route line of type 3, one of type 19, a line with a type but no route bit, a line with
    // attributes only, a polygon and a point. The last two carry the word of type 3, so only their
    // shape can rule them out.
    const std::vector<Bytes> records = {
        EncodeZrm1Object(shape(1, KRouteType3, std::nullopt)),
        EncodeZrm1Object(shape(1, KRouteType19, "Gravel Lane\0surface=unpaved"s)),
        EncodeZrm1Object(shape(1, 3 << 6, std::nullopt)),
        EncodeZrm1Object(shape(1, std::nullopt, "Mill Road\0surface=unpaved"s)),
        EncodeZrm1Object(shape(2, KRouteType3, std::nullopt)),
        EncodeZrm1Object(point),
    };
    for (const char* layer : {"road", "_route"}) {
        for (uint16_t major : {uint16_t(7), uint16_t(8)}) {
            Zrm1Spec spec = RecordSpec(records, layer);
            spec.major = major;
            spec.minor = 0;
            RecordMap map = MapOf(spec);
            // Bit n of the mask asks for type n. The masks cover no type, one type each, all but
            // type 3, and all types, which still leaves out whatever is not a route line.
            for (const uint32_t types : {0u, 1u << 3, 1u << 19, ~(1u << 3), KAllRouteTypes}) {
                SCOPED_TRACE(std::string(layer) + " in version " + std::to_string(major) + ", types " +
                             std::to_string(types));
                TLayerRequest request;
                request.routeLineTypes = types;
                for (size_t i = 0; i < records.size(); ++i) {
                    SCOPED_TRACE("record " + std::to_string(i));
                    // This read sets no types, so it returns each of the records, and the
                    // expectation is then worked out from the finished object. It has to be
                    // non-null here, since the next line uses it unchecked.
                    const MapObjectPointer whole = map.Read(i);
                    const FeatureInfo info = whole->GetFeatureInfo();
                    const bool wanted = whole->ObjectType() == MapObjectType::Line && info.IsRoute() &&
                                        ((types >> info.GetFeatureType()) & 1);
                    const MapObjectPointer read = map.ReadWith(i, request);
                    ASSERT_EQ(read != nullptr, wanted);
                    if (read) {
                        // The info has to be equal too: a reader that filters early must not hand
                        // back the stored word where the full read would have converted it.
                        EXPECT_EQ(read->GetFeatureInfo(), info);
                    }
                }
            }
        }
    }
    // The same records in the default version, with the outcome written out by hand, so the
    // comparison above can't pass merely because both reads are wrong in the same way.
    RecordMap current = MapOf(records);
    TLayerRequest request;
    request.routeLineTypes = 1u << 3;
    EXPECT_TRUE(current.ReadWith(0, request)) << "a route line of type 3";
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_FALSE(current.ReadWith(i, request)) << "record " << i;
}

// The default box is 8 wide and 4 high, with a corner away from the origin, so that scale and
// offset both show in the transform.
Bytes ArrayRecord(const Zrm1ArraySpec& grid, Testing::Zrm1Box box = {100, 200, 108, 204}) {
    Zrm1ObjectSpec spec;
    spec.type = 3;
    spec.box = box;
    spec.arrayBlock = EncodeZrm1Array(grid);
    return EncodeZrm1Object(spec);
}

// One object of two points.
Zrm1ObjectSpec TwoPointObjectSpec() {
    Zrm1ObjectSpec spec;
    spec.several = true;
    spec.contours = {{{1, 2}, {3, 4}}};
    return spec;
}

// A shape of two rings: a triangle and a small one inside it.
Zrm1ObjectSpec TwoRingShapeSpec() {
    Zrm1ObjectSpec spec;
    spec.type = 2;
    spec.several = true;
    spec.contours = {{{0, 0}, {0, 10}, {10, 0}}, {{1, 1}, {1, 2}, {2, 1}}};
    return spec;
}

TEST(Type1ObjectRecord, ArraysOfEveryKind) {
    // Eight bytes fill each grid below exactly: 4 * 2 samples of one byte, or 2 * 2 and 4 * 1
    // samples of two. Equal neighbours, a jump up to 250 and the fall back to 0 make the
    // differences of kind 1 wrap around.
    const Bytes samples = {5, 6, 5, 250, 0, 1, 2, 3};
    const struct {
        const char* name;
        Zrm1ArraySpec grid;
        BitmapType type;
        // Kinds 2 and 3 have a palette. With two bytes a sample the bitmap is of type Alpha16
        // whatever the kind, and kind 3 still gets its palette. Kind 2 asks for palette 1, so a
        // reader that took the first one would fail.
        bool palette;
    } cases[] = {
        {"kind 0", {0, 1, 4, 2, 0, samples}, BitmapType::Alpha8, false},
        {"kind 1", {1, 1, 4, 2, 0, samples}, BitmapType::Alpha8, false},
        {"kind 2", {2, 1, 4, 2, 1, samples}, BitmapType::Palette8, true},
        {"kind 3", {3, 1, 4, 2, 0, samples}, BitmapType::Palette8, true},
        {"kind 0, two bytes a sample", {0, 2, 2, 2, 0, samples}, BitmapType::Alpha16, false},
        {"kind 3, two bytes a sample", {3, 2, 4, 1, 0, samples}, BitmapType::Alpha16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordMap map = MapOf({ArrayRecord(c.grid)});
        MapObjectPointer object = map.Read(0);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->ObjectType(), MapObjectType::Array);
        // The outline is made from the box: down the left side, along the far edge and back up the
        // right side.
        EXPECT_EQ(PointsOf(*object), (std::vector<Point>{{100, 200}, {100, 204}, {108, 204}, {108, 200}}));
        EXPECT_TRUE(object->Contour(0).IsClosed());
        const Bitmap* array = object->ArrayData();
        ASSERT_TRUE(array);
        EXPECT_EQ(array->Type(), c.type);
        EXPECT_EQ(array->Width(), c.grid.columns);
        EXPECT_EQ(array->Height(), c.grid.rows);
        EXPECT_EQ(array->RowBytes(), uint32_t(c.grid.columns * c.grid.bytesPerSample));
        // Rows follow each other without padding, as a row is columns times bytes a sample, so the
        // pixel memory can be compared with the samples in one go.
        EXPECT_EQ(Bytes(array->Pixels(), array->Pixels() + array->StorageBytes()), samples);
        EXPECT_EQ(array->Palette() != nullptr, c.palette);
        if (c.palette) {
            EXPECT_EQ(array->Palette()->Colors(), (*map.db->Palettes())[c.grid.paletteIndex]->Colors());
        }
        const AffineTransform* transform = object->ArrayTransform();
        ASSERT_TRUE(transform);
        const double columns = c.grid.columns, rows = c.grid.rows;
        // Maps sample positions to the box: 4 columns across 8 units and 2 rows across 4 units
        // give a scale of 2 both ways, then the box corner (100, 200) is added.
        EXPECT_EQ(*transform, AffineTransform(8 / columns, 0, 0, 4 / rows, 100, 200));
    }
}

TEST(Type1ObjectRecord, ArrayBytesAsStored) {
    // Kind 1 stores byte differences: 5, 1, 255 sum to 5, 6, 5, and 1, 1, 1 to 1, 2, 3.
    for (const auto& [stored, expected] :
         {std::pair{Bytes{5, 1, 255}, Bytes{5, 6, 5}}, {Bytes{1, 1, 1}, Bytes{1, 2, 3}}}) {
        Zrm1ArraySpec grid{1, 1, 3, 1, 0, {}};
        // The differences are compressed by hand instead of being passed as samples, so the
        // reader's summing is checked without the encoder. The sums wrap at 256: 6 + 255 = 261
        // gives 5.
        grid.data = Testing::Zrm1Compress(stored);
        RecordMap map = MapOf({ArrayRecord(grid)});
        MapObjectPointer object = map.Read(0);
        const Bitmap* array = object->ArrayData();
        ASSERT_TRUE(array);
        EXPECT_EQ(Bytes(array->Pixels(), array->Pixels() + 3), expected);
    }
}

TEST(Type1ObjectRecord, ArraysWithoutAUsableGrid) {
    // The data lengths agree with the grids (4 * 1 * 2 = 8 bytes, 3 * 1 * 1 = 3, and 0 where a
    // side is 0), so none of these is corrupt. What rules out a bitmap is the sample size, a side
    // of 0, or a box whose right edge 3 lies before its left edge 5.
    const struct {
        const char* name;
        Zrm1ArraySpec grid;
        Testing::Zrm1Box box;
    } cases[] = {
        {"four bytes a sample", {0, 4, 1, 2, 0, Bytes(8, 7)}, {0, 0, 10, 10}},
        {"three bytes a sample", {3, 3, 1, 1, 0, Bytes(3, 7)}, {0, 0, 10, 10}},
        {"no columns", {0, 1, 0, 5, 0, {}}, {0, 0, 10, 10}},
        {"no rows", {1, 2, 5, 0, 0, {}}, {0, 0, 10, 10}},
        {"box of negative width", {0, 1, 1, 1, 0, {7}}, {5, 0, 3, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordMap map = MapOf({ArrayRecord(c.grid, c.box)});
        MapObjectPointer object = map.Read(0);
        // The object is still returned, without bitmap and transform, so callers must check both
        // for null even on an array.
        ASSERT_TRUE(object);
        EXPECT_FALSE(object->ArrayData());
        EXPECT_FALSE(object->ArrayTransform());
        // The cast is sound only because records of type 3 are read as this class. The samples are
        // kept on the object, so the data was read and not skipped.
        EXPECT_EQ(static_cast<const CType1Array&>(*object).UnusedSamples(), c.grid.samples) << "read all the same";
    }
}

TEST(Type1ObjectRecord, BadArrays) {
    const Bytes samples = {1, 2, 3, 4};
    // 65536 * 65536 samples need 4 GiB, while the stored data holds 16 zero bytes compressed.
    Zrm1ArraySpec bigGrid{3, 1, 65536, 65536, 0, {}};
    bigGrid.data = Testing::Zrm1Compress(Bytes(16, 0));
    Zrm1ArraySpec notZlib{3, 1, 2, 2, 0, {}};
    // The low four bits of the first byte of zlib data must be 8; here they are 5, so inflating
    // fails at the header.
    notZlib.data = Bytes(12, 0x55);
    // A grid of 0 by 0 has no samples, so 3 bytes are wrong only because the palette index doesn't
    // fit in them.
    Zrm1ArraySpec shortPalette{2, 1, 0, 0, 0, {}};
    shortPalette.dataLength = 3;
    Zrm1ArraySpec longData{0, 1, 10, 4, 0, samples};
    // 10 * 4 * 1 = 40 agrees with the grid, so the length check passes and it is the read that
    // fails, as only 4 bytes were written. That is why this case ends in an I/O error and not in
    // corrupt.
    longData.dataLength = 40;
    // Except for the three specs above, each case breaks one rule. With -2 columns and -2 rows the
    // product is 4, just the number of bytes stored, so the signs have to be checked apart from
    // the product. The inflated kinds are off by one byte each way: 3 and 5 where 2 * 2 = 4 are
    // needed.
    const struct {
        const char* name;
        Zrm1ArraySpec grid;
        uint32_t code;
    } cases[] = {
        {"kind 4", {4, 1, 2, 2, 0, samples}, Result::Unimplemented},
        {"palette index beyond the list", {2, 1, 2, 2, 2, samples}, Result::Corrupt},
        {"no bytes a sample", {0, 0, 2, 2, 0, samples}, Result::Corrupt},
        {"negative columns", {0, 1, -2, -2, 0, samples}, Result::Corrupt},
        {"kind 0 of another length", {0, 1, 3, 2, 0, samples}, Result::Corrupt},
        {"kind 2 of another length", {2, 1, 2, 1, 0, samples}, Result::Corrupt},
        {"kind 2 shorter than its palette index", shortPalette, Result::Corrupt},
        {"more data than the record", longData, Result::IoError},
        {"kind 1 inflating to fewer bytes", {1, 1, 2, 2, 0, Bytes(3, 1)}, Result::Corrupt},
        {"kind 3 inflating to more bytes", {3, 1, 2, 2, 0, Bytes(5, 1)}, Result::Corrupt},
        {"kind 3 that is no zlib data", notZlib, Result::Corrupt},
        // 2^32 samples promised by 20 bytes of zlib: refused before anything is allocated.
        {"a grid no stored bytes can inflate to", bigGrid, Result::Corrupt},
        // 2^31 * 2^31 * 2^31 does not fit 64 bits.
        {"a grid beyond 64 bits", {0, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0, samples}, Result::Corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordMap map = MapOf({ArrayRecord(c.grid)});
        EXPECT_EQ(map.ReadResult(0), c.code);
    }
}

TEST(Type1ObjectRecord, WholeProjectedUnitsAreScaled) {
    const Zrm1ObjectSpec multiPoint = TwoPointObjectSpec();
    const Zrm1ObjectSpec rings = TwoRingShapeSpec();
    Zrm1Spec spec = RecordSpec({EncodeZrm1Object(Zrm1ObjectSpec::Point(-3, 5)), EncodeZrm1Object(multiPoint),
                                EncodeZrm1Object(Zrm1ObjectSpec::Shape(1, {{1, 1}, {-2, 7}})), EncodeZrm1Object(rings),
                                ArrayRecord({0, 1, 2, 1, 0, {4, 5}}, {1, 2, 3, 4})});
    // In this point format one stored unit is 32 map units, so the point (-3, 5) is read as (-96,
    // 160).
    spec.pointFormat = 2;
    spec.extent = {-100, -100, 100, 100};
    RecordMap map = MapOf(spec);
    EXPECT_EQ(PointsOf(*map.Read(0)), (std::vector<Point>{{-96, 160}}));
    // The one unit that widens a point's box is added before scaling, so the box is 32 map units
    // wide and high: -96 to -64 and 160 to 192.
    EXPECT_EQ(map.db->ObjectReader().RecordBox(), Rect(-96, 160, -64, 192));
    EXPECT_EQ(PointsOf(*map.Read(1)), (std::vector<Point>{{32, 64}, {96, 128}}));
    EXPECT_EQ(PointsOf(*map.Read(2)), (std::vector<Point>{{32, 32}, {-64, 224}}));
    EXPECT_EQ(PointsOf(*map.Read(3), 1), (std::vector<Point>{{32, 32}, {32, 64}, {64, 32}}));
    MapObjectPointer array = map.Read(4);
    EXPECT_EQ(PointsOf(*array), (std::vector<Point>{{32, 64}, {32, 128}, {96, 128}, {96, 64}}));
    // The box of 1, 2, 3, 4 becomes 32, 64, 96, 128, which is 64 each way. Two columns give a
    // scale of 32 and one row gives 64.
    EXPECT_EQ(*array->ArrayTransform(), AffineTransform(32, 0, 0, 64, 32, 64));
}

TEST(Type1ObjectRecord, Clipping) {
    const Bytes line = EncodeZrm1Object(Zrm1ObjectSpec::Shape(1, {{0, 50}, {200, 50}}));
    const Bytes inside = EncodeZrm1Object(Zrm1ObjectSpec::Shape(1, {{10, 50}, {90, 50}}));
    RecordMap map = MapOf({line, inside});
    const ClipRegion region(Rect(0, 0, 100, 100));
    // Without a clip mode the region only decides whether the record is read; the line keeps its
    // end at x = 200, outside the region.
    EXPECT_EQ(PointsOf(*map.Read(0, RequestSelector::Normal, &region)), (std::vector<Point>{{0, 50}, {200, 50}}));
    for (ClipMode mode : {ClipMode::Clip, ClipMode::ClipKeepingSplitLines}) {
        MapObjectPointer clipped = map.Read(0, RequestSelector::Normal, &region, mode);
        ASSERT_TRUE(clipped);
        // The line is cut where it leaves the region, at x = 100, and keeps the identifier of its
        // record. The second line lies inside and comes back unchanged.
        EXPECT_EQ(PointsOf(*clipped), (std::vector<Point>{{0, 50}, {100, 50}}));
        EXPECT_EQ(clipped->Identifier(), map.file.layerRecords[0][0]);
        EXPECT_EQ(PointsOf(*map.Read(1, RequestSelector::Normal, &region, mode)),
                  (std::vector<Point>{{10, 50}, {90, 50}}));
    }
}

TEST(Type1ObjectRecord, StackFormsLieInTheAllocator) {
    const Zrm1ObjectSpec rings = TwoRingShapeSpec();
    Zrm1ObjectSpec named = Zrm1ObjectSpec::Shape(1, {{1, 1}, {5, 5}});
    named.attributes = "Oak Lane\0=\x01"s;
    RecordMap map = MapOf({EncodeZrm1Object(Zrm1ObjectSpec::Point(3, 4)), EncodeZrm1Object(named),
                           EncodeZrm1Object(rings), ArrayRecord({0, 1, 1, 1, 0, {1}})});
    // Declared before the list of objects, so it is destroyed after them; the objects lie in its
    // memory.
    auto arena = std::make_shared<StackAllocatorBase>();
    std::vector<MapObjectPointer> objects;
    for (size_t i = 0; i < 4; ++i)
        objects.push_back(map.Read(i, RequestSelector::Normal, nullptr, ClipMode::Whole, arena));
    // The casts tell the forms apart: a lone point, one contour and several contours each have a
    // class of their own when an arena is given.
    EXPECT_TRUE(dynamic_cast<CType1StackSinglePoint*>(objects[0].get()));
    EXPECT_TRUE(dynamic_cast<CType1StackSingleContourObject*>(objects[1].get()));
    EXPECT_TRUE(dynamic_cast<CType1StackMultiContourObject*>(objects[2].get()));
    EXPECT_TRUE(dynamic_cast<CType1Array*>(objects[3].get())) << "arrays are always heap objects";
    // The three small objects share one block, so the reader does not take a new block for each.
    EXPECT_EQ(arena->BlockCount(), 1u);
    // The text grows when the reference is replaced, from 11 stored bytes to 23 characters, and
    // has to be complete in the stack form too.
    EXPECT_EQ(Attributes(*objects[1]), u"Oak Lane\0name=Storgatan"s);
    EXPECT_EQ(objects[1]->Label().View(), u"Oak Lane");
    EXPECT_EQ(PointsOf(*objects[2], 1), (std::vector<Point>{{1, 1}, {1, 2}, {2, 1}}));
    EXPECT_FALSE(objects[0]->SharedComponent()) << "the stack forms hold no projection";
    // Points can be changed in place.
    objects[2]->WritableContour(1).SetPoint(0, OutlinePoint(9, 9));
    EXPECT_EQ(PointsOf(*objects[2], 1)[0], Point(9, 9));
    objects.clear();

    // The same records read without an arena give the heap classes.
    EXPECT_TRUE(dynamic_cast<CType1SinglePoint*>(map.Read(0).get()));
    EXPECT_TRUE(dynamic_cast<CType1SingleContourObject*>(map.Read(1).get()));
    EXPECT_TRUE(dynamic_cast<CType1MultiContourObject*>(map.Read(2).get()));
}

// Each stack form gives up what it holds (here its share of the layer name)
// exactly once; the sanitizer reports a bad free if its memory is given back.
TEST(Type1ObjectRecord, ReleasedStackFormsAreDestroyedOnceAndNotFreed) {
    const Zrm1ObjectSpec rings = TwoRingShapeSpec();
    RecordMap map = MapOf({EncodeZrm1Object(Zrm1ObjectSpec::Point(3, 4)),
                           EncodeZrm1Object(Zrm1ObjectSpec::Shape(1, {{1, 1}, {5, 5}})), EncodeZrm1Object(rings)});
    const std::shared_ptr<const String>& layer = map.db->Type1Layers()[0]->Name();
    // The baseline includes whoever else holds the name by now, so only the change in the count
    // matters and not its value.
    const long held = layer.use_count();
    auto arena = std::make_shared<StackAllocatorBase>();
    MapObjectList objects;
    for (size_t i = 0; i < 3; ++i)
        objects.push_back(map.Read(i, RequestSelector::Normal, nullptr, ClipMode::Whole, arena));
    // One share for each object. This has to hold first, or the check after clearing would pass
    // without the objects having held anything.
    ASSERT_EQ(layer.use_count(), held + 3);
    objects.clear();
    EXPECT_EQ(layer.use_count(), held);
    // Clearing the list ran the destructors, but the memory stays with the arena until the arena
    // itself goes.
    EXPECT_EQ(arena->BlockCount(), 1u);
}

TEST(Type1ObjectRecord, Conditions) {
    Zrm1ObjectSpec badReference = Zrm1ObjectSpec::Shape(1, {{0, 0}, {100, 0}});
    // The record has to match a condition on feature type 9 further down, so it can be both
    // skipped and selected by its fields alone.
    badReference.featureInfo = FeatureInfo(9).Word();
    // A string-table reference beyond the table: reading the attributes fails.
    badReference.attributes = "A\0=\x09"s;
    Zrm1ObjectSpec named = Zrm1ObjectSpec::Shape(1, {{0, 0}, {1, 0}});
    named.attributes = "Oak\0kind=x"s;
    const Zrm1ObjectSpec square = Zrm1ObjectSpec::Shape(2, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    const Zrm1ObjectSpec line = Zrm1ObjectSpec::Shape(1, {{0, 0}, {3200, 0}});
    Zrm1Spec spec = RecordSpec(
        {EncodeZrm1Object(badReference), EncodeZrm1Object(named), EncodeZrm1Object(square), EncodeZrm1Object(line)});
    spec.extent = {-10000, -10000, 10000, 10000};
    RecordMap map = MapOf(spec);
    TLayerRequest request;
    // Builds conditions with the indices 5, 6, 7 and so on in the order given. Starting at 5 keeps
    // an index apart from a plain position in the list. The second number of a pair is the level:
    // a condition of level 1 belongs to the one of level 0 before it.
    auto list = [](std::vector<std::pair<const char16_t*, int32_t>> texts) {
        std::vector<MapDataCondition> conditions;
        for (const auto& [text, level] : texts)
            conditions.emplace_back(String(text), int32_t(conditions.size()) + 5, level);
        return std::make_shared<const MapDataConditionList>(std::move(conditions));
    };
    // Takes the request by reference, so each call uses the condition set last. A record that no
    // condition lets through gives no object, shown here as -1.
    auto index = [&](size_t i) {
        MapObjectPointer object = map.ReadWith(i, request);
        return object ? object->ConditionIndex() : -1;
    };

    // On the fields alone: the record that would fail is skipped before its
    // attributes are read.
    request.condition = list({{u"@type = 2", 0}});
    // -1 and not an error: the broken reference in this record is never looked at, because a line
    // already fails the condition on the type.
    EXPECT_EQ(index(0), -1);
    EXPECT_EQ(index(1), -1);
    EXPECT_EQ(index(2), 5);
    request.condition = list({{u"@feature_type = 9", 0}});
    EXPECT_EQ(map.ReadResult(0), Result::Corrupt) << "without a condition the attributes are read";
    EXPECT_EQ(ResultOf([&] { map.ReadWith(0, request); }), Result::Corrupt) << "a match reads them too";

    // On the attributes: the deepest match of the first matching path.
    request.condition = list({{u"@type = 1", 0}, {u"kind = 'x'", 1}, {u"@type = 2", 0}});
    // The record is a line and has kind=x, so both the first condition and its child match, and
    // the child's index 6 wins. The next line has no attributes and stays at 5, and the polygon
    // falls through to 7.
    EXPECT_EQ(index(1), 6);
    EXPECT_EQ(index(3), 5);
    EXPECT_EQ(index(2), 7);

    // On measures: 3200 map units are 100 m.
    request.condition = list({{u"@length > 50", 0}});
    EXPECT_EQ(index(3), 5);
    // This line is 1 map unit long, about 3 cm.
    EXPECT_EQ(index(1), -1);
}

TEST(Type1ObjectRecord, MeasuresOfWholeProjectedUnitsAreInMapUnits) {
    // 100 projected units of the stored line are 3200 map units, 100 m: the
    // line is scaled before its length is taken.
    Zrm1Spec spec = RecordSpec({EncodeZrm1Object(Zrm1ObjectSpec::Shape(1, {{0, 0}, {100, 0}}))});
    spec.pointFormat = 2;
    spec.extent = {-1000, -1000, 1000, 1000};
    RecordMap map = MapOf(spec);
    TLayerRequest request;
    // The two conditions are opposites around 50 m. Without scaling the length would be 100 / 32,
    // about 3 m, and both checks would turn around.
    request.condition = std::make_shared<const MapDataConditionList>(String(u"@length > 50"));
    EXPECT_TRUE(map.ReadWith(0, request));
    request.condition = std::make_shared<const MapDataConditionList>(String(u"@length < 50"));
    EXPECT_FALSE(map.ReadWith(0, request));
}

// The routers' points-only read gives the first contour the whole object has,
// in both point formats.
TEST(Type1ObjectRecord, FirstContourAsTheObjectHasIt) {
    // The steps go back and forth, the count takes 2 bytes, and feature info and attributes are
    // both present, so the points-only read has to get past each optional field to find the
    // points.
    Zrm1ObjectSpec delta = Zrm1ObjectSpec::Shape(1, {{10, 10}, {-200, 300}, {5, 5}});
    delta.delta = true;
    delta.countWidth = 2;
    delta.featureInfo = 0x801;
    delta.attributes = "Storgatan\0ref=E6"s;
    Zrm1ObjectSpec longAttributes = Zrm1ObjectSpec::Shape(2, {{0, 0}, {0, 10}, {10, 0}});
    // 300 characters, so the length of the attributes does not fit in one byte.
    longAttributes.attributes = std::string(300, 'x');
    longAttributes.countWidth = 4;
    const Zrm1ObjectSpec multiPoint = TwoPointObjectSpec();
    const Zrm1ObjectSpec rings = TwoRingShapeSpec();
    // As lines in delta form: the first contour has to end after its 3 points, though the steps of
    // the second follow directly in the same list.
    Zrm1ObjectSpec lines = rings;
    lines.type = 1;
    lines.delta = true;
    const Bytes records[] = {EncodeZrm1Object(Zrm1ObjectSpec::Point(-3, 5)),
                             EncodeZrm1Object(Zrm1ObjectSpec::Shape(1, {{1, 1}, {-2, 7}})),
                             EncodeZrm1Object(delta),
                             EncodeZrm1Object(longAttributes),
                             EncodeZrm1Object(multiPoint),
                             EncodeZrm1Object(rings),
                             EncodeZrm1Object(lines),
                             ArrayRecord({0, 1, 2, 1, 0, {4, 5}}, {1, 2, 3, 4})};
    for (const uint8_t pointFormat : {uint8_t(8), uint8_t(2)}) {
        SCOPED_TRACE(int(pointFormat));
        Zrm1Spec spec = RecordSpec(std::vector<Bytes>(std::begin(records), std::end(records)));
        spec.pointFormat = pointFormat;
        spec.extent = {-1000, -1000, 1000, 1000};
        RecordMap map = MapOf(spec);
        for (size_t i = 0; i < std::size(records); ++i) {
            SCOPED_TRACE(i);
            const uint64_t identifier = map.file.layerRecords[0][i];
            const MapObjectPointer object = map.db->LoadObjectById(identifier);
            Contour contour;
            // A leftover point from an earlier use: the read has to replace the contents of the
            // contour, not add to them.
            contour.Points().push_back(OutlinePoint(99, 99));
            ASSERT_TRUE(map.db->LoadFirstContourById(identifier, contour));
            // The whole object is the reference here, so scaling, delta steps and the corners made
            // from an array's box all have to agree between the two reads.
            EXPECT_EQ(contour.Points(), Contour(object->Contour(0)).Points());
            EXPECT_EQ(contour.IsClosed(), object->Contour(0).IsClosed());
        }
    }
}

TEST(Type1ObjectRecord, FirstContourOfNoContours) {
    Zrm1ObjectSpec none;
    none.type = 1;
    none.several = true;
    // The spec has points, but the stated count is set to 0 and the list of end indices is
    // emptied, so the record claims no contours.
    none.contours = {{{0, 0}, {1, 1}}};
    none.contourCount = 0;
    none.ends = std::vector<uint32_t>{};
    RecordMap map = MapOf({EncodeZrm1Object(none)});
    ASSERT_EQ(map.Read(0)->ContourCount(), 0u);
    Contour contour;
    contour.Points().push_back(OutlinePoint(1, 1));
    // No contour is reported as false and not as an error, and the contour passed in is emptied,
    // so old points can't be taken for the result.
    EXPECT_FALSE(map.db->LoadFirstContourById(map.file.layerRecords[0][0], contour));
    EXPECT_TRUE(contour.Points().empty());
    // Position 3 belongs to no record, and that is told apart from a record without contours.
    EXPECT_EQ(ResultOf([&] { map.db->LoadFirstContourById(3, contour); }), Result::NotFound);
}

// Counts, lengths and end indices are checked against the record before use.
TEST(Type1ObjectRecord, RecordsThatDoNotHoldWhatTheyState) {
    // Takes the spec by value, so each case changes a copy and the two sound specs stay as they
    // are.
    auto with = [](Zrm1ObjectSpec spec, auto change) {
        change(spec);
        return spec;
    };
    const Zrm1ObjectSpec line = Zrm1ObjectSpec::Shape(1, {{0, 0}, {5, 5}, {9, 2}});
    const Zrm1ObjectSpec rings = TwoRingShapeSpec();
    // Each case states one wrong thing. The header with its box takes 4 + 1 + 16 = 21 bytes, so a
    // length of 20 is one byte short. The line has three points, so a count of 4 is the smallest
    // that is too large.
    const struct {
        const char* name;
        Zrm1ObjectSpec spec;
    } cases[] = {
        // A length of 0 would make a reader read the same record for ever.
        {"length 0", with(line, [](auto& s) { s.length = 0; })},
        {"length shorter than the header", with(line, [](auto& s) { s.length = 20; })},
        {"length beyond the level's data", with(line, [](auto& s) { s.length = 100000; })},
        {"more points than the record holds", with(line, [](auto& s) { s.contourCount = 4; })},
        {"a huge point count", with(line,
                                    [](auto& s) {
                                        s.countWidth = 4;
                                        // At 8 bytes a point this count asks for some 34 GB, so it
                                        // has to be refused before room for the points is set
                                        // aside.
                                        s.contourCount = 0xFFFFFFFF;
                                    })},
        {"more delta points than the record holds", with(line,
                                                         [](auto& s) {
                                                             s.delta = true;
                                                             s.contourCount = 4;
                                                         })},
        {"more contours than the record holds", with(rings, [](auto& s) { s.contourCount = 200; })},
        {"decreasing end indices", with(rings,
                                        [](auto& s) {
                                            // From end 4 back to end 3 the second contour would
                                            // have a point count of -1, which is huge once taken
                                            // as unsigned.
                                            s.ends = std::vector<uint32_t>{4, 3};
                                        })},
        {"end index beyond the points", with(rings,
                                             [](auto& s) {
                                                 // The two rings hold 6 points together, so an end of
                                                 // 7 points past the last one.
                                                 s.ends = std::vector<uint32_t>{3, 7};
                                             })},
        {"attributes beyond the record", with(line,
                                              [](auto& s) {
                                                  s.attributes = std::string(40, 'x');
                                                  // A record of 28 bytes can't hold 40 bytes of
                                                  // attributes, though the bytes do follow in the
                                                  // file; the record's own length is the limit that
                                                  // counts.
                                                  s.length = 28;
                                              })},
    };
    std::vector<Bytes> records;
    for (const auto& c : cases)
        records.push_back(EncodeZrm1Object(c.spec));
    // All the broken records lie in one map. Each is reached by its own position and not by
    // stepping over the one before, so a wrong length spoils only its own case.
    RecordMap map = MapOf(records);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(map.ReadResult(i), Result::Corrupt);
        Contour contour;
        // The points-only read has to refuse the same records with the same code as the full read,
        // since it finds its way through the counts and lengths as well.
        EXPECT_EQ(ResultOf([&] { map.db->LoadFirstContourById(map.file.layerRecords[0][i], contour); }),
                  Result::Corrupt);
    }
    // The data base stays usable.
    RecordMap sound = MapOf({EncodeZrm1Object(line)});
    EXPECT_TRUE(sound.Read(0));
}

} // namespace
} // namespace ZandrivelCore
