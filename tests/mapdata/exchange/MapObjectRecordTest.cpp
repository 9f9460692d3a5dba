/*
 * Pins down the byte layout of a map object's record in both directions: objects are written and
 * compared with bytes laid out by hand, and those bytes are read back and compared with the
 * objects. OnlineCases pairs objects with their records and serves several tests, among them the
 * one that cuts records short. Other tests lay out their own bytes or objects, including those for
 * the degree form, which stores longitude and latitude in steps of 2^-22 degree. The fixture's
 * Mercator database supplies the projection and the layer names that reading uses.
 */
#include "mapdata/exchange/MapObjectRecord.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/ExchangeTestSupport.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

using Bytes = std::vector<uint8_t>;

// A fresh stream per call means the result is one record and nothing else. The projection may be
// null when the coordinates are map units.
Bytes Written(const MapObject& object, const Projection* projection, RecordCoordinates coordinates,
              RecordIndices indices) {
    MemoryOutputStream stream;
    WriteMapObject(object, stream, projection, coordinates, indices);
    return stream.TakeBytes();
}

std::shared_ptr<const String> RecordLayer(const char* name) { return std::make_shared<const String>(name); }

// The record of one object in map units with its indices, laid out field by
// field from the record table, beside the object it describes.
struct TOnlineCase {
    const char* name;
    MapObjectPointer object;
    Bytes expected;
};

// The expected bytes run in this order: identifier, layer name, type, feature word, attributes,
// contour count, contours, for an array its transform and samples, and last the two indices. A
// contour is its point count, a flag number and its points, stored as differences from the point
// before. The types are 0 point, 1 line, 2 polygon and 3 array.
std::vector<TOnlineCase> OnlineCases(const std::shared_ptr<const Projection>& projection) {
    std::vector<TOnlineCase> cases;
    {
        auto point = NewBasicMapObject(RecordLayer("pins"), MapObjectType::Point, projection, 7, 0);
        point->AppendContour(MakeContour({{100, -200}}));
        point->SetFeatureInfo(FeatureInfo::FromWord(2048));
        // The text holds a zero character, so its length is spelled out: 4 for Home, 1 for the
        // zero and 6 for note=x. A std::string made from the bare literal, as in the expected
        // bytes below, would stop after Home.
        point->SetStringAttributes(String(u"Home\0note=x", 11));
        point->SetIndices(MapObject::PackIndices(3, -1));
        TRecordBytes bytes;
        bytes.Var(7).Str("pins").Var(0).Var(2048).Str(std::string("Home\0note=x", 11));
        bytes.Var(1).Var(1).Var(0).Signed(100).Signed(-200);
        bytes.Signed(3).Signed(-1);
        cases.push_back({"a point with a label and a named part", std::move(point), bytes.bytes});
    }
    {
        // The identifier 2^40 does not fit 32 bits, so narrowing it on the way out or in would
        // show here.
        auto line = NewBasicMapObject(RecordLayer("road/minor"), MapObjectType::Line, projection, uint64_t(1) << 40, 0);
        line->AppendContour(MakeContour({{0, 0}, {10, 5}, {-3, 7}}));
        line->SetFeatureInfo(FeatureInfo::FromWord(0x12345));
        TRecordBytes bytes;
        bytes.Var(uint64_t(1) << 40).Str("road/minor").Var(1).Var(0x12345).Str("");
        // The third point is stored against the second: -3 - 10 = -13 and 7 - 5 = 2. The flag 0
        // marks an open contour without point types.
        bytes.Var(1).Var(3).Var(0).Signed(0).Signed(0).Signed(10).Signed(5).Signed(-13).Signed(2);
        bytes.Signed(0).Signed(0);
        cases.push_back({"a line without attributes", std::move(line), bytes.bytes});
    }
    {
        auto polygon = NewBasicMapObject(RecordLayer("area"), MapObjectType::Polygon, projection, 300, 0);
        polygon->AppendContour(MakeContour({{0, 0}, {10, 0, OutlinePoint::QuadraticControl}, {10, 10}, {0, 10}}, true));
        polygon->AppendContour(MakeContour({{2, 2}, {4, 2}, {4, 4}}, true));
        polygon->SetFeatureInfo(FeatureInfo::FromWord(0xFFFFFFFF));
        polygon->SetStringAttributes(String("Park"));
        polygon->SetIndices(MapObject::PackIndices(-5, 2));
        TRecordBytes bytes;
        bytes.Var(300).Str("area").Var(2).Var(0xFFFFFFFF).Str("Park");
        bytes.Var(2);
        bytes.Var(4).Var(3); // closed and typed
        // With flag 3 a type leads each point, 1 for the quadratic control point and 0 for the
        // others. The coordinates are still differences, so (10, 10) after (10, 0) is 0 and 10.
        bytes.Var(0).Signed(0).Signed(0).Var(1).Signed(10).Signed(0).Var(0).Signed(0).Signed(10);
        bytes.Var(0).Signed(-10).Signed(0);
        // Differences start again from zero in a new contour: the first point is 2, 2 and not 2,
        // -8, as it would be if counted from (0, 10). The points are plain, so the flag is 1 for
        // closed and no types are stored.
        bytes.Var(3).Var(1).Signed(2).Signed(2).Signed(2).Signed(0).Signed(0).Signed(2);
        bytes.Signed(-5).Signed(2);
        cases.push_back({"a polygon with a curve and a hole", std::move(polygon), bytes.bytes});
    }
    {
        auto array = NewArrayMapObject(RecordLayer("heights"), projection, 9, 0);
        array->AppendContour(MakeContour({{100, 200}, {104, 200}, {104, 198}, {100, 198}}, true));
        Bitmap samples(BitmapType::Alpha16, 2, 1, 4);
        const uint8_t pixels[] = {0x01, 0x02, 0x80, 0x00};
        std::copy(std::begin(pixels), std::end(pixels), samples.Pixels());
        array->SetArrayData(std::move(samples));
        // The transform lays the 2 by 1 samples over the outline: 100 + 2 * 2 = 104 across and 200
        // - 2 * 1 = 198 down, which is the contour's opposite corner.
        array->SetArrayTransform(AffineTransform(2, 0, 0, -2, 100, 200));
        TRecordBytes bytes;
        bytes.Var(9).Str("heights").Var(3).Var(2048).Str("");
        bytes.Var(1).Var(4).Var(1).Signed(100).Signed(200).Signed(4).Signed(0).Signed(0).Signed(-2).Signed(-4).Signed(
            0);
        bytes.Double(2).Double(0).Double(0).Double(-2).Double(100).Double(200);
        bytes.Var(16).Var(2).Var(1).Var(4).Byte(0x01).Byte(0x02).Byte(0x80).Byte(0x00).Var(0);
        bytes.Signed(0).Signed(0);
        cases.push_back({"an array with its transform and samples", std::move(array), bytes.bytes});
    }
    return cases;
}

void ExpectSameObject(const MapObject& actual, const MapObject& expected) {
    EXPECT_EQ(actual.Identifier(), expected.Identifier());
    EXPECT_EQ(actual.Indices(), expected.Indices());
    ExpectObjectNear(actual, expected, 0);
}

class MapObjectRecordTest : public ::testing::Test {
protected:
    CMemoryMapDataBase dataBase{MercatorSpec()};
};

} // namespace

TEST_F(MapObjectRecordTest, ThePointExampleInDegrees) {
    const Point2<double> mapUnits = dataBase.DegreesToMapUnits({1, 2});
    auto point = NewBasicMapObject(RecordLayer("a"), MapObjectType::Point, nullptr, 1, 0);
    point->AppendContour(MakeContour({{RoundHalfAway(mapUnits.x), RoundHalfAway(mapUnits.y)}}));
    point->SetFeatureInfo(FeatureInfo::FromWord(2048));
    TRecordBytes expected;
    // The feature word 2048 takes two bytes, low seven bits first: 2048 is 16 * 128, so the first
    // byte is 0 with the continuation bit set, 128, and the second is 16.
    expected.Byte(1).Byte(1).Raw("a").Byte(0).Byte(128).Byte(16).Byte(0);
    // One degree is 2^22 = 4194304 steps and two are 8388608, longitude first. The point was
    // rounded to whole map units, yet the nearest step is still the exact degree.
    expected.Var(1).Var(1).Var(0).Signed(4194304).Signed(8388608);
    EXPECT_EQ(Written(*point, dataBase.GetProjection().get(), RecordCoordinates::Degrees, RecordIndices::Without),
              expected.bytes);
}

TEST_F(MapObjectRecordTest, TheOnlineFormOfEachTypeIsTheRecordTable) {
    for (TOnlineCase& c : OnlineCases(dataBase.GetProjection())) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(*c.object, nullptr, RecordCoordinates::MapUnits, RecordIndices::With), c.expected);
        MemoryInputStream stream(c.expected.data(), c.expected.size());
        const MapObjectPointer read = ReadMapObjectsFromStream(stream, dataBase);
        ASSERT_TRUE(read);
        EXPECT_TRUE(stream.AtEnd());
        ExpectSameObject(*read, *c.object);
        EXPECT_EQ(read->SharedComponent(), dataBase.GetProjection());
        if (c.object->ObjectType() == MapObjectType::Array) {
            // Both pointers are checked before they are dereferenced, and the storage size before
            // std::equal, which would read past a shorter buffer.
            ASSERT_TRUE(read->ArrayData() && read->ArrayTransform());
            EXPECT_EQ(*read->ArrayTransform(), *c.object->ArrayTransform());
            const Bitmap& samples = *read->ArrayData();
            EXPECT_EQ(samples.Type(), BitmapType::Alpha16);
            ASSERT_EQ(samples.StorageBytes(), 4u);
            EXPECT_TRUE(std::equal(samples.Pixels(), samples.Pixels() + 4, c.object->ArrayData()->Pixels()));
        }
    }
}

TEST_F(MapObjectRecordTest, AReadObjectSharesTheDataBasesLayerName) {
    uint64_t id = 0;
    dataBase.InsertOrReplace(MapObjectType::Point, String("pins"), MakeContour({{1, 1}}), String(), FeatureInfo(), id,
                             ExistingObject::Keep);
    dataBase.RefreshLayers();
    // The comparison must come out true for the layer the database holds and false for the other.
    // Layers()[0] is pins, the one layer inserted.
    for (const char* layer : {"pins", "other"}) {
        SCOPED_TRACE(layer);
        TRecordBytes bytes;
        bytes.Var(5).Str(layer).Var(0).Var(2048).Str("").Var(1).Var(1).Var(0).Signed(1).Signed(1).Signed(0).Signed(0);
        MemoryInputStream stream(bytes.bytes.data(), bytes.bytes.size());
        const MapObjectPointer read = ReadMapObjectsFromStream(stream, dataBase);
        EXPECT_EQ(read->LayerName() == dataBase.Layers()[0], std::string(layer) == "pins");
    }
    EXPECT_EQ(dataBase.LayerCount(), 1u) << "reading a record adds no layer";
}

TEST_F(MapObjectRecordTest, DegreesRoundTripWithinOneMapUnit) {
    auto line = NewBasicMapObject(RecordLayer("road"), MapObjectType::Line, nullptr, 3, 0);
    // The second point lies 191.47 degrees west of the first, so the stored difference is larger
    // than a valid longitude. The range limits have to apply to positions, not to differences.
    const Point2<double> a = dataBase.DegreesToMapUnits({11.97, 57.70});
    const Point2<double> b = dataBase.DegreesToMapUnits({-179.5, -85});
    line->AppendContour(
        MakeContour({{RoundHalfAway(a.x), RoundHalfAway(a.y)}, {RoundHalfAway(b.x), RoundHalfAway(b.y)}}));
    const Bytes bytes =
        Written(*line, dataBase.GetProjection().get(), RecordCoordinates::Degrees, RecordIndices::Without);
    MemoryInputStream stream(bytes.data(), bytes.size());
    const MapObjectPointer read = ReadMapObject(stream, dataBase, RecordCoordinates::Degrees, RecordIndices::Without);
    ASSERT_EQ(read->PointCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // 2^-22 degree is under a map unit at the equator and less towards the
        // poles, so the degree form loses less than half a unit each way.
        EXPECT_LE(std::abs(read->Contour(0).At(i).x - line->Contour(0).At(i).x), 1);
        EXPECT_LE(std::abs(read->Contour(0).At(i).y - line->Contour(0).At(i).y), 1);
    }
}

TEST_F(MapObjectRecordTest, RefusalsComeBeforeAnythingIsWritten) {
    // The array has a projection of its own, so its refusal comes from the degree form and not
    // from a missing projection.
    auto array = NewArrayMapObject(RecordLayer("heights"), dataBase.GetProjection(), 1, 0);
    array->AppendContour(MakeContour({{0, 0}, {1, 0}, {1, 1}}, true));
    auto bare = NewBasicMapObject(RecordLayer("pins"), MapObjectType::Point, nullptr, 2, 0);
    bare->AppendContour(MakeContour({{0, 0}}));
    const struct {
        const char* name;
        const MapObject& object;
        uint32_t code;
    } cases[] = {
        {"an array in degrees", *array, Result::Unimplemented},
        {"no projection anywhere", *bare, Result::NoProjection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryOutputStream stream;
        EXPECT_EQ(ResultOf([&] {
                      WriteMapObject(c.object, stream, nullptr, RecordCoordinates::Degrees, RecordIndices::Without);
                  }),
                  c.code);
        EXPECT_EQ(WriteMapObjectNoThrow(c.object, stream, nullptr), c.code);
        EXPECT_TRUE(stream.Bytes().empty());
    }
    MemoryOutputStream stream;
    EXPECT_EQ(WriteMapObjectNoThrow(*bare, stream, dataBase.GetProjection().get()), Result::Success)
        << "the given projection serves an object without its own";
}

TEST_F(MapObjectRecordTest, ARecordCutAtAnyByteIsAnError) {
    for (TOnlineCase& c : OnlineCases(dataBase.GetProjection())) {
        SCOPED_TRACE(c.name);
        // The full length is left out because it is a valid record. A cut can fall inside a number
        // or a text or between fields, so either of two results is accepted, but no shortened
        // record may read as an object.
        for (size_t length = 0; length < c.expected.size(); ++length) {
            SCOPED_TRACE(length);
            MemoryInputStream stream(c.expected.data(), length);
            const uint32_t code = ResultOf([&] { ReadMapObjectsFromStream(stream, dataBase); });
            EXPECT_TRUE(code == Result::EndOfData || code == Result::Corrupt) << code;
        }
    }
}

TEST_F(MapObjectRecordTest, BadRecordsGiveTheirResult) {
    // Stops after the attributes, before the contour count. The cases made of this alone also show
    // that the type is judged before the geometry is read; otherwise they would end in EndOfData.
    const auto head = [](uint64_t type) {
        TRecordBytes bytes;
        bytes.Var(1).Str("a").Var(type).Var(2048).Str("");
        return bytes;
    };
    const auto pointAt = [&](int64_t x, int64_t y) {
        TRecordBytes bytes = head(0);
        bytes.Var(1).Var(1).Var(0).Signed(x).Signed(y);
        return bytes.bytes;
    };
    const int64_t degree = int64_t(1) << 22;
    // Ten continuation bytes carry 70 bits, more than a 64-bit number holds. The value itself
    // would be zero, so the length alone makes it corrupt.
    TRecordBytes elevenByteVarint;
    for (int i = 0; i < 10; ++i)
        elevenByteVarint.Byte(0x80);
    elevenByteVarint.Byte(0);
    TRecordBytes hugeLayerName;
    hugeLayerName.Var(1).Var(uint64_t(1) << 40).Raw("abc");
    TRecordBytes hugeAttributes = head(0);
    // Takes off the zero length that head wrote for the empty attributes, so that the huge length
    // stands in its place.
    hugeAttributes.bytes.pop_back();
    hugeAttributes.Var(uint64_t(1) << 62).Raw("x");
    TRecordBytes hugeContourCount = head(0);
    hugeContourCount.Var(0xFFFFFFFF).Var(0);
    // Cut to 32 bits, 2^32 + 1 would become 1 and pass for a line.
    TRecordBytes typeBeyond32Bits = head((uint64_t(1) << 32) + 1);
    const struct {
        const char* name;
        Bytes bytes;
        RecordCoordinates coordinates;
        uint32_t code;
    } cases[] = {
        {"an 11-byte varint", elevenByteVarint.bytes, RecordCoordinates::Degrees, Result::Corrupt},
        {"a huge layer name", hugeLayerName.bytes, RecordCoordinates::Degrees, Result::EndOfData},
        {"huge attributes", hugeAttributes.bytes, RecordCoordinates::Degrees, Result::EndOfData},
        {"a huge contour count", hugeContourCount.bytes, RecordCoordinates::Degrees, Result::EndOfData},
        {"object type 4", head(4).bytes, RecordCoordinates::MapUnits, Result::Unimplemented},
        {"an object type beyond 32 bits", typeBeyond32Bits.bytes, RecordCoordinates::MapUnits, Result::Unimplemented},
        {"an array in degrees", head(3).bytes, RecordCoordinates::Degrees, Result::Unimplemented},
        {"longitude beyond 180", pointAt(180 * degree + 1, 0), RecordCoordinates::Degrees, Result::Corrupt},
        {"longitude beyond -180", pointAt(-180 * degree - 1, 0), RecordCoordinates::Degrees, Result::Corrupt},
        {"latitude beyond 90", pointAt(0, 90 * degree + 1), RecordCoordinates::Degrees, Result::Corrupt},
        {"latitude beyond -90", pointAt(0, -90 * degree - 1), RecordCoordinates::Degrees, Result::Corrupt},
        // Mercator's y at 89.999 degrees is about 2.4e9 map units.
        {"map units beyond 32 bits", pointAt(0, int64_t(89.999 * double(degree))), RecordCoordinates::Degrees,
         Result::Corrupt},
    };
    // The 89.999 case is within the latitude limit of 90, so it can be refused only after
    // projecting: 2.4e9 is above 2147483647.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInputStream stream(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(ResultOf([&] { ReadMapObject(stream, dataBase, c.coordinates, RecordIndices::Without); }), c.code);
    }
}

TEST_F(MapObjectRecordTest, TheEdgesOfTheEarthAreKept) {
    const int64_t degree = int64_t(1) << 22;
    // This projection can place the poles, which Mercator cannot, so the corners of the degree
    // range can be read with it.
    CMemoryMapDataBase plateCarree(MapDataBaseSpec{MakeEqcProjection({0, 0}), String(), String(), String()});
    TRecordBytes bytes;
    bytes.Var(1).Str("a").Var(0).Var(2048).Str("").Var(1).Var(2).Var(0);
    // The second point is at -180 + 360 = 180 and -90 + 180 = 90, reached by differences twice the
    // size of the limits.
    bytes.Signed(-180 * degree).Signed(-90 * degree).Signed(360 * degree).Signed(180 * degree);
    MemoryInputStream stream(bytes.bytes.data(), bytes.bytes.size());
    const MapObjectPointer read =
        ReadMapObject(stream, plateCarree, RecordCoordinates::Degrees, RecordIndices::Without);
    ASSERT_EQ(read->PointCount(), 2u);
    const Point2<double> corner =
        plateCarree.MapUnitsToDegrees({double(read->Contour(0).At(1).x), double(read->Contour(0).At(1).y)});
    // The inverse may name the antimeridian either way.
    EXPECT_NEAR(std::abs(corner.x), 180, 1e-6);
    EXPECT_NEAR(corner.y, 90, 1e-6);
}

TEST_F(MapObjectRecordTest, ReadingNeedsAProjection) {
    CMemoryMapDataBase bare(MapDataBaseSpec{});
    // The bytes are copied because the vector from OnlineCases is gone at the end of the
    // statement. The record is valid and in map units, so a projection is required even where no
    // coordinate needs converting.
    const Bytes bytes = OnlineCases(dataBase.GetProjection())[0].expected;
    MemoryInputStream stream(bytes.data(), bytes.size());
    EXPECT_EQ(ResultOf([&] { ReadMapObjectsFromStream(stream, bare); }), Result::NoProjection);
}
