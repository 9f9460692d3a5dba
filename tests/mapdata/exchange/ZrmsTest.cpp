/*
 * Writes data bases as ZRMS bytes and reads such bytes back, checking what arrives in the target
 * and which result code a refused, cut or damaged stream gives. The bytes come from WriteZrms or
 * from a hand-built header followed by single records, which also allows streams the writer would
 * not produce. A fixture fills a source data base before each of its tests, and the reading helper
 * turns a failure into a code so that the target can still be examined. Whether a target starts
 * out empty matters: an empty one takes over the stream's header and identifiers, a filled one
 * does not.
 */
#include "mapdata/exchange/Zrms.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapData.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/exchange/MapObjectRecord.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/ExchangeTestSupport.h"
#include "support/FeatureWordTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/GoteborgRoadMap.h"
#include "support/OutlineTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes are taken once the write has returned, so a failure inside WriteZrms leaves the helper
// as it was thrown and no partial bytes come back.
Bytes Zrms(CMapDataBase& dataBase, const FindParam& param = FindParam()) {
    MemoryOutputStream stream;
    WriteZrms(dataBase, stream, param);
    return stream.TakeBytes();
}

// Gives the code of the failure instead of letting it out, so a test can go on to count the
// objects and layers that a failed read left behind.
uint32_t ReadInto(CMemoryMapDataBase& dataBase, const Bytes& bytes) {
    MemoryInputStream stream(bytes.data(), bytes.size());
    return ResultOf([&] { ReadZrms(dataBase, stream); });
}

// Loads the objects in the order of the identifier list. Tests that compare two data bases pair
// the objects by position, which works because an empty target keeps the identifiers of the
// stream.
std::vector<MapObjectPointer> Objects(CMemoryMapDataBase& dataBase) {
    std::vector<MapObjectPointer> objects;
    for (uint64_t id : dataBase.SharedData().Identifiers())
        objects.push_back(dataBase.LoadObjectById(id));
    return objects;
}

// The layers are refreshed before they are listed, and the names stay in the order the data base
// gives them; callers compare that order too.
std::vector<std::string> LayerNames(CMapDataBase& dataBase) {
    dataBase.RefreshLayers();
    std::vector<std::string> names;
    for (const auto& layer : dataBase.Layers())
        names.push_back(layer->ToUtf8());
    return names;
}

// A ZRMS header of the version with the layers, as the stream table lays it out.
TRecordBytes Header(uint64_t version, const std::vector<std::string>& layers) {
    TRecordBytes bytes;
    bytes.Raw("ZRmS").Var(version).Var(1).Var(2).Str("set").Str("(c)").Var(layers.size());
    for (const std::string& layer : layers)
        bytes.Str(layer);
    return bytes;
}

// Adds one record to the end of the bytes. The projection is handed to the writer because the
// objects passed here are made without one, and the degree form cannot be worked out from map
// units alone.
void Append(Bytes& bytes, const MapObject& object, const Projection& projection) {
    MemoryOutputStream stream;
    WriteMapObject(object, stream, &projection, RecordCoordinates::Degrees, RecordIndices::Without);
    bytes.insert(bytes.end(), stream.Bytes().begin(), stream.Bytes().end());
}

// Holds the source data base for the stream tests. Since googletest builds a new fixture for each
// test, a test may change the source without touching the others.
class ZrmsTest : public ::testing::Test {
protected:
    // A point with a label and a part, a line, a polygon with a curve and a
    // hole, far enough apart that none merges with another.
    void SetUp() override {
        // The two numbers differ in size on purpose of the test: as varints 7 takes one byte and
        // 65535, the largest 16-bit value, takes three.
        source.SetHeaderNumbers(7, 65535);
        // The length is given because the text has a zero character inside: 4 for "Home", 1 for
        // the zero and 6 for "note=x" make 11. Without it the text would end at "Home" and the
        // part after it would not be tested.
        Insert(MapObjectType::Point, "pins", MakeContour({{1000, 2000}}), String(u"Home\0note=x", 11), 2048);
        Insert(MapObjectType::Line, "road/minor", MakeContour({{-50000, 10}, {-40000, 900}, {-30000, -800}}),
               String("Main Street"), ZandrivelCore::Test::RouteWord(1, 0, 5));
        // The second contour lies inside the first and makes the hole. The control point bends the
        // lower right side, whose middle passes through (130000, 110000), still outside the hole's
        // corner at (120000, 110000).
        Outline polygon;
        polygon.Contours().push_back(MakeContour(
            {{100000, 100000}, {140000, 100000, OutlinePoint::QuadraticControl}, {140000, 140000}, {100000, 140000}},
            true));
        polygon.Contours().push_back(MakeContour({{110000, 110000}, {120000, 110000}, {120000, 120000}}, true));
        Insert(MapObjectType::Polygon, "area", polygon, String("Park"), 0x12345);
    }
    // Called three times by SetUp, this gives the identifiers 10, 20 and 30 in the order point,
    // line, polygon. The round-trip test expects exactly these numbers, so a change to the step or
    // the order must be made there as well.
    void Insert(MapObjectType type, const char* layer, const MPath& geometry, const String& attributes, uint32_t word) {
        // Identifiers of the file's own, below those a data base hands out.
        uint64_t id = ++m_lastId * 10;
        source.InsertOrReplace(type, String(layer), geometry, attributes, FeatureInfo::FromWord(word), id,
                               ExistingObject::Keep);
    }

    CMemoryMapDataBase source{MercatorSpec()};

private:
    // Counts the inserts of one test, and starts again from zero with the next fixture.
    uint64_t m_lastId = 0;
};

} // namespace

TEST_F(ZrmsTest, TheEmptyDataBasesStream) {
    CMemoryMapDataBase empty(MercatorSpec());
    TRecordBytes expected;
    // The lengths 5 and 4 and the numbers are written as plain bytes, so this expectation does not
    // rest on the varint and string helpers. Magic, version 4, two zero header numbers, two names
    // and a layer count of 0 make 19 bytes.
    expected.Raw("ZRmS").Byte(4).Byte(0).Byte(0).Byte(5).Raw("added").Byte(4).Raw("mine").Byte(0);
    EXPECT_EQ(Zrms(empty), expected.bytes);
}

TEST_F(ZrmsTest, EveryKindRoundTripsIntoAnEmptyDataBaseWithItsIdentifiers) {
    CMemoryMapDataBase target(MercatorSpec("other", "theirs"));
    ASSERT_EQ(ReadInto(target, Zrms(source)), Result::Success);
    EXPECT_EQ(target.SharedData().Identifiers(), (std::vector<uint64_t>{10, 20, 30}));
    const std::vector<MapObjectPointer> expected = Objects(source);
    const std::vector<MapObjectPointer> read = Objects(target);
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i]->Identifier(), expected[i]->Identifier());
        // A difference of 1 map unit is allowed because the coordinates pass through rounded
        // degrees on the way and are rounded again when they are turned back.
        ExpectObjectNear(*read[i], *expected[i], 1);
    }
    EXPECT_EQ(LayerNames(target), (std::vector<std::string>{"pins", "road/minor", "area"}));
    EXPECT_EQ(target.HeaderNumber(0), 7);
    EXPECT_EQ(target.HeaderNumber(1), 65535);
    EXPECT_EQ(target.DataSetName(), String("added"));
    EXPECT_EQ(target.Copyright(), String("mine"));
}

TEST_F(ZrmsTest, ARepeatedIdentifierKeepsTheLaterObject) {
    Bytes bytes = Header(4, {"pins"}).bytes;
    const auto projection = source.GetProjection();
    for (const char* label : {"first", "second"}) {
        auto point = NewBasicMapObject(std::make_shared<const String>("pins"), MapObjectType::Point, nullptr, 42, 0);
        // The first point lies at x = 0 and the second at x = 500000. Being so far apart they
        // cannot merge by place, so a single object left at the end must come from the shared
        // identifier 42.
        point->AppendContour(MakeContour({{label[0] == 'f' ? 0 : 500000, 0}}));
        point->SetStringAttributes(String(label));
        Append(bytes, *point, *projection);
    }
    CMemoryMapDataBase target(MercatorSpec());
    ASSERT_EQ(ReadInto(target, bytes), Result::Success);
    const std::vector<MapObjectPointer> read = Objects(target);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->Identifier(), 42u);
    EXPECT_EQ(read[0]->Label(), String("second"));
}

TEST_F(ZrmsTest, ADataBaseWithObjectsGivesNewIdentifiersAndMerges) {
    CMemoryMapDataBase target(MercatorSpec("other", "theirs"));
    // Zero asks the data base to hand out an identifier. The call writes it back into this
    // variable, and the check near the end uses it to find the object again.
    uint64_t id = 0;
    target.InsertOrReplace(MapObjectType::Point, String("mine"), MakeContour({{-900000, 0}}), String("kept"),
                           FeatureInfo(), id, ExistingObject::Keep);
    // The same bytes are read twice. The first read adds three objects to the one already there,
    // and the second must merge its three with those, which leaves 4 and not 7.
    const Bytes file = Zrms(source);
    ASSERT_EQ(ReadInto(target, file), Result::Success);
    const std::vector<uint64_t> afterFirst = target.SharedData().Identifiers();
    ASSERT_EQ(ReadInto(target, file), Result::Success);
    const std::vector<uint64_t> afterSecond = target.SharedData().Identifiers();
    EXPECT_EQ(afterSecond.size(), 4u) << "reading twice leaves one copy of each";
    for (uint64_t original : source.SharedData().Identifiers()) {
        // The source uses 10, 20 and 30, so any of these in the target would mean that an
        // identifier was copied from the file into a data base that already had objects.
        EXPECT_EQ(std::count(afterFirst.begin(), afterFirst.end(), original), 0) << "new identifiers, not the file's";
        EXPECT_EQ(std::count(afterSecond.begin(), afterSecond.end(), original), 0);
    }
    EXPECT_TRUE(target.SharedData().HasObject(id));
    EXPECT_EQ(target.HeaderNumber(0), 0) << "only an empty data base takes the header";
    EXPECT_EQ(target.DataSetName(), String("other"));
    EXPECT_EQ(target.Copyright(), String("theirs"));
}

TEST_F(ZrmsTest, OlderVersionsAndTheirWords) {
    const auto projection = source.GetProjection();
    // Older words (road class 10, the letters "cit") and what they mean now.
    const struct {
        const char* layer;
        // The word as files of version 2 and 3 hold it. Letters take five bits each and count from
        // a = 0, so "cit" is 2 at bit 27, 8 at bit 22 and 19 at bit 17.
        uint32_t older;
        // The word expected after reading, and also the one a version 4 file holds. Here letters
        // count from a = 1, so "cit" becomes 3 << 10 | 9 << 5 | 20, which is 3380.
        uint32_t current;
    } words[] = {
        {"road/primary", 10u << 6, ZandrivelCore::Test::RouteWord(3, 0, 4)},
        {"poi/city", uint32_t('c' - 'a') << 27 | uint32_t('i' - 'a') << 22 | uint32_t('t' - 'a') << 17,
         ZandrivelCore::Test::NonRouteWord(0, uint32_t('c' - 'a' + 1) << 10 | uint32_t('i' - 'a' + 1) << 5 |
                                                  uint32_t('t' - 'a' + 1))},
    };
    // Builds a file with one line for each row of the table, taking the older or the current word.
    // The version and the kind of word are separate arguments, and the caller has to pair them
    // correctly.
    const auto fileOf = [&](uint64_t version, bool older) {
        Bytes bytes = Header(version, {"road/primary", "poi/city"}).bytes;
        if (version == 2) {
            // The extra varint of version 2, which the reader drops.
            bytes.push_back(0xAC);
            // Together with the byte before it this is one varint, 0x2C + (2 << 7) = 300. As it
            // takes two bytes, a reader that dropped a single byte would start the layer count in
            // the wrong place.
            bytes.push_back(0x02);
        }
        // Serves as both the place and the identifier: the lines start at 0 and 100000 and get the
        // identifiers 1 and 100001. The gap keeps them from merging, and the rising identifiers
        // keep them in the order of the table.
        int32_t x = 0;
        for (const auto& word : words) {
            auto line = NewBasicMapObject(std::make_shared<const String>(word.layer), MapObjectType::Line, nullptr,
                                          uint64_t(x + 1), 0);
            line->AppendContour(MakeContour({{x, 0}, {x + 1000, 0}}));
            line->SetFeatureInfo(FeatureInfo::FromWord(older ? word.older : word.current));
            Append(bytes, *line, *projection);
            x += 100000;
        }
        return bytes;
    };
    // Version 4 carries current words, which must come through unchanged. Versions 3 and 2 carry
    // older ones, which must be converted to the same result.
    for (const auto& [version, older] : {std::pair{uint64_t(4), false}, {3, true}, {2, true}}) {
        SCOPED_TRACE(version);
        CMemoryMapDataBase target(MercatorSpec());
        ASSERT_EQ(ReadInto(target, fileOf(version, older)), Result::Success);
        const std::vector<MapObjectPointer> read = Objects(target);
        ASSERT_EQ(read.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(read[i]->GetFeatureInfo().Word(), words[i].current) << words[i].layer;
    }
}

TEST_F(ZrmsTest, RefusedStreamsAddNothing) {
    Bytes version5 = Zrms(source);
    // The magic fills bytes 0 to 3 and the version is a one-byte varint at index 4, so this
    // changes the version and leaves the rest of the stream valid.
    version5[4] = 5;
    Bytes version1 = Zrms(source);
    version1[4] = 1;
    Bytes magic = Zrms(source);
    magic[3] = 's';
    const struct {
        const char* name;
        Bytes bytes;
        uint32_t code;
    } cases[] = {
        {"version 5", version5, Result::Unimplemented},
        {"version 1", version1, Result::Unimplemented},
        {"a wrong magic", magic, Result::Corrupt},
        {"three bytes", Bytes{'Z', 'R', 'm'}, Result::Corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryMapDataBase target(MercatorSpec());
        EXPECT_EQ(ReadInto(target, c.bytes), c.code);
        // The stream names three layers, so a layer count of 0 shows that the refusal came before
        // anything from the header was stored.
        EXPECT_TRUE(target.IsEmpty());
        EXPECT_EQ(target.LayerCount(), 0u);
    }
    // An empty spec gives a data base without a projection. The stream itself is good, so the
    // refusal comes from the target, which cannot turn degrees into map units.
    CMemoryMapDataBase bare(MapDataBaseSpec{});
    EXPECT_EQ(ReadInto(bare, Zrms(source)), Result::NoProjection);
    EXPECT_TRUE(bare.IsEmpty());
}

TEST_F(ZrmsTest, ArraysAndObjectsWithoutAProjectionAreLeftOut) {
    const auto layer = std::make_shared<const String>("heights");
    std::vector<MapObjectPointer> objects;
    auto array = NewArrayMapObject(layer, source.GetProjection(), 1, 0);
    array->AppendContour(MakeContour({{0, 0}, {10, 0}, {10, 10}}, true));
    objects.push_back(std::move(array));
    // Point 2 has a projection of its own and point 3 has none. The list below is given none
    // either, so nothing can turn the coordinates of point 3 into degrees and it is left out.
    for (uint64_t id : {uint64_t(2), uint64_t(3)}) {
        auto point = NewBasicMapObject(layer, MapObjectType::Point, id == 2 ? source.GetProjection() : nullptr, id, 0);
        point->AppendContour(MakeContour({{int32_t(id) * 100000, 0}}));
        point->SetStringAttributes(String(id == 2 ? "with" : "without"));
        objects.push_back(std::move(point));
    }
    TListDataBase list(std::move(objects), nullptr);
    CMemoryMapDataBase target(MercatorSpec());
    ASSERT_EQ(ReadInto(target, Zrms(list)), Result::Success);
    const std::vector<MapObjectPointer> read = Objects(target);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->Identifier(), 2u);
    EXPECT_EQ(LayerNames(target), std::vector<std::string>{"heights"});
}

TEST_F(ZrmsTest, LayerPatternsChooseTheLayersWritten) {
    FindParam param;
    // "road/" picks "road/minor" by its beginning, and the blank after the comma does not count as
    // part of "pins". The target lists the layers in the order of the source, not of the patterns,
    // and "area" is missing from its layers as well as from its objects.
    param.layers = String("road/, pins");
    CMemoryMapDataBase target(MercatorSpec());
    ASSERT_EQ(ReadInto(target, Zrms(source, param)), Result::Success);
    EXPECT_EQ(LayerNames(target), (std::vector<std::string>{"pins", "road/minor"}));
    EXPECT_EQ(target.SharedData().ObjectCount(), 2u);
}

TEST_F(ZrmsTest, AFileCutAtAnyByteKeepsTheObjectsBeforeTheCut) {
    const Bytes file = Zrms(source);
    // Where the header and each record end, in the order the find wrote them.
    TRecordBytes header;
    header.Raw("ZRmS").Var(4).Var(7).Var(65535).Str("added").Str("mine").Var(3);
    header.Str("pins").Str("road/minor").Str("area");
    // The first entry is the end of the header, 42 bytes here, and each later entry is the end of
    // one record.
    std::vector<size_t> ends{header.bytes.size()};
    // Confirms that the hand-built header matches the written one, since the record ends found
    // below are wrong if its length is wrong.
    ASSERT_TRUE(std::equal(header.bytes.begin(), header.bytes.end(), file.begin()));
    MemoryInputStream records(file.data(), file.size());
    records.Skip(int64_t(ends[0]));
    CMemoryMapDataBase probe(MercatorSpec());
    while (!records.AtEnd()) {
        // The object itself is dropped. The call is made to move the stream over one record, so
        // that the position after it can be noted.
        ReadMapObject(records, probe, RecordCoordinates::Degrees, RecordIndices::Without);
        ends.push_back(size_t(records.Position()));
    }
    ASSERT_EQ(ends.back(), file.size());
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        CMemoryMapDataBase target(MercatorSpec());
        const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));
        const uint32_t code = ReadInto(target, cut);
        // Counts the record ends that are not beyond the cut. A cut exactly at ends[1] gives 1,
        // and one byte less gives 0, as the first record is then incomplete. The search starts
        // after ends[0] because that entry stands for the header.
        const size_t complete = size_t(std::upper_bound(ends.begin() + 1, ends.end(), length) - ends.begin() - 1);
        // A cut exactly on a boundary looks like a shorter but whole file, as no object count is
        // stored, so it must read as a success. A cut right after the header gives a file with no
        // objects.
        if (length >= ends[0] && std::find(ends.begin(), ends.end(), length) != ends.end())
            EXPECT_EQ(code, Result::Success);
        else
            EXPECT_TRUE(code == Result::EndOfData || code == Result::Corrupt) << code;
        EXPECT_EQ(target.SharedData().ObjectCount(), length < ends[0] ? 0u : complete);
    }
}

TEST_F(ZrmsTest, BadStreamsGiveAResultAndKeepWhatCameBefore) {
    const auto projection = source.GetProjection();
    // A valid header and one valid record form the start of three of the cases, so their failures
    // come in the second record and the first object must stay.
    Bytes good = Header(4, {"pins"}).bytes;
    auto point = NewBasicMapObject(std::make_shared<const String>("pins"), MapObjectType::Point, nullptr, 1, 0);
    point->AppendContour(MakeContour({{0, 0}}));
    Append(good, *point, *projection);
    const auto after = [&](const TRecordBytes& tail) {
        Bytes bytes = good;
        bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
        return bytes;
    };
    // A 64-bit number needs at most ten varint bytes, at 7 bits each. Ten bytes that each ask for
    // another one, followed by an eleventh, are therefore corrupt.
    TRecordBytes elevenByteVarint;
    for (int i = 0; i < 10; ++i)
        elevenByteVarint.Byte(0xFF);
    elevenByteVarint.Byte(1);
    TRecordBytes hugeString;
    // The string claims 2^60 bytes but three follow, so the read has to end with EndOfData.
    hugeString.Var(2).Var(uint64_t(1) << 60).Raw("pin");
    TRecordBytes offTheEarth;
    offTheEarth.Var(2).Str("pins").Var(0).Var(2048).Str("").Var(1).Var(1).Var(0);
    // Degrees are stored in units of 2^-22, so this coordinate is 200 degrees, more than any
    // longitude or latitude can be. The stored number 838860800 still fits in 32 bits, so it is
    // the range that gives it away and not an overflow.
    offTheEarth.Signed(int64_t(200) << 22).Signed(0);
    TRecordBytes hugeLayerCount;
    // The count promises 4294967295 layers while two names follow. The table below expects those
    // two to remain in the target although the read fails.
    hugeLayerCount.Raw("ZRmS").Var(4).Var(0).Var(0).Str("").Str("").Var(0xFFFFFFFF).Str("a").Str("b");
    TRecordBytes hugeNameLength;
    hugeNameLength.Raw("ZRmS").Var(4).Var(0).Var(0).Var(uint64_t(1) << 62).Raw("abc");
    const struct {
        const char* name;
        Bytes bytes;
        uint32_t code;
        // What must be in the target after the failed read: objects and layers read before the bad
        // place stay.
        size_t objects;
        size_t layers;
    } cases[] = {
        {"an 11-byte varint", after(elevenByteVarint), Result::Corrupt, 1, 1},
        {"a huge string length", after(hugeString), Result::EndOfData, 1, 1},
        {"a point off the Earth", after(offTheEarth), Result::Corrupt, 1, 1},
        {"a huge layer count", hugeLayerCount.bytes, Result::EndOfData, 0, 2},
        {"a huge data-set name", hugeNameLength.bytes, Result::EndOfData, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryMapDataBase target(MercatorSpec());
        EXPECT_EQ(ReadInto(target, c.bytes), c.code);
        EXPECT_EQ(target.SharedData().ObjectCount(), c.objects);
        EXPECT_EQ(target.LayerCount(), c.layers);
    }
}

// The fixture's ways as objects in UTM 32N map units: cs2cs gave both the
// degrees and the map units of every point.
TEST_F(ZrmsTest, GoteborgWaysKeepTheirPlaces) {
    const std::shared_ptr<const Projection> utm = MakeUtmProjection({32, true, 0});
    CMemoryMapDataBase ways(MapDataBaseSpec{utm, String("Göteborg"), String("OpenStreetMap"), String()});
    const std::vector<GoteborgFixtureWay> fixture = GoteborgFixtureWays();
    ASSERT_EQ(fixture.size(), 834u);
    for (const GoteborgFixtureWay& way : fixture) {
        // Identifier 0 is enough here, since this object serves for its geometry and the insert
        // below asks the data base for an identifier.
        auto line =
            NewBasicMapObject(std::make_shared<const String>(way.layer.c_str()), MapObjectType::Line, utm, 0, 0);
        Contour& contour = line->AppendContour();
        for (const Zrm1Point& point : way.road.points)
            contour.Points().emplace_back(point.x, point.y);
        // In the degree form every point lies within two units of 2^-22
        // degree of the file's degrees: the map units cs2cs gave are rounded
        // to 1/32 m, about one such unit of longitude here, and the writer
        // rounds once more.
        MemoryOutputStream record;
        // No projection is passed because the line carries the UTM one itself.
        WriteMapObject(*line, record, nullptr, RecordCoordinates::Degrees, RecordIndices::Without);
        // Read as map units the record gives its integer degrees unchanged.
        MemoryInputStream stream(record.Bytes().data(), record.Bytes().size());
        const MapObjectPointer degrees =
            ReadMapObject(stream, ways, RecordCoordinates::MapUnits, RecordIndices::Without);
        ASSERT_EQ(degrees->PointCount(), way.degrees.size());
        for (size_t i = 0; i < way.degrees.size(); ++i) {
            // ldexp multiplies the degrees by 2^22 to bring them to the integer units of the
            // record; two such units are about 5 cm of latitude.
            EXPECT_LE(std::abs(degrees->Contour(0).At(i).x - std::ldexp(way.degrees[i].x, 22)), 2) << way.road.name;
            EXPECT_LE(std::abs(degrees->Contour(0).At(i).y - std::ldexp(way.degrees[i].y, 22)), 2) << way.road.name;
        }
        // Pieces of one street lying close together would merge on reading
        // under one label; each way keeps its own here.
        const std::string label = way.road.name + " " + std::to_string(ways.SharedData().ObjectCount());
        uint64_t id = 0;
        ways.InsertOrReplace(MapObjectType::Line, String(way.layer.c_str()), *line, String(label.c_str()),
                             FeatureInfo(), id, ExistingObject::Keep);
    }
    CMemoryMapDataBase target(MercatorSpec());
    // The target was made with Mercator. It must have the UTM projection before the read, or its
    // map units could not be compared with those of the ways.
    target.SetProjection(utm);
    ASSERT_EQ(ReadInto(target, Zrms(ways)), Result::Success);
    const std::vector<MapObjectPointer> original = Objects(ways);
    const std::vector<MapObjectPointer> read = Objects(target);
    ASSERT_EQ(read.size(), original.size());
    for (size_t i = 0; i < read.size(); ++i)
        ExpectObjectNear(*read[i], *original[i], 1);
}

// Uses the file paths of FileTest and needs none of the source objects of the other fixture.
class ZrmsFileTest : public FileTest {};

TEST_F(ZrmsFileTest, SavingWritesTheStreamAndAFailedSaveKeepsTheOldFile) {
    CMemoryMapDataBase dataBase(MercatorSpec());
    uint64_t id = 0;
    dataBase.InsertOrReplace(MapObjectType::Point, String("pins"), MakeContour({{5, 6}}), String("here"), FeatureInfo(),
                             id, ExistingObject::Keep);
    const std::string path = PathOf("pins.zrms");
    dataBase.SaveToFile(String(path.c_str()), MapFileType::Zrms);
    // Binary mode keeps the platform from changing line ends, which would spoil the comparison of
    // bytes.
    std::ifstream in(path, std::ios::binary);
    const Bytes saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(saved, Zrms(dataBase));

    auto point = NewBasicMapObject(std::make_shared<const String>("pins"), MapObjectType::Point, nullptr, 1, 0);
    point->AppendContour(MakeContour({{0, 0}}));
    std::vector<MapObjectPointer> objects;
    objects.push_back(std::move(point));
    // The list gets a valid projection, so that the save fails through the failure set below and
    // not for want of a projection.
    TListDataBase failing(std::move(objects), dataBase.GetProjection());
    failing.failure = Result::General;
    // The header is written before the find fails.
    EXPECT_EQ(ResultOf([&] { failing.SaveToFile(String(path.c_str()), MapFileType::Zrms); }), Result::General);
    // The file is opened anew to see what is on disk after the failed save. Equal bytes mean that
    // the header already written did not reach the old file.
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ((Bytes{std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()}), saved);

    // These types have no writer behind SaveToFile, so a save must answer with Unimplemented.
    for (MapFileType type : {MapFileType::Zrm1, MapFileType::Sqlite, MapFileType::Unknown})
        EXPECT_EQ(ResultOf([&] { dataBase.SaveToFile(String(PathOf("other").c_str()), type); }), Result::Unimplemented);
}
