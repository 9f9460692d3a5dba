/*
 * Builds small map files in memory, opens them and checks what the data base reports or the code
 * with which it refuses them. A Zrm1Spec describes the file, WriteZrm1 turns it into bytes and
 * records where tables and fields ended up, and the tests compare the opened data base with those
 * positions. Broken input comes either from a changed spec or from bytes overwritten after
 * writing. Streams have a position that calls can move, so several tests depend on the order of
 * their reads. The last test goes through an enciphered file on disk instead.
 */
#include "datasources/zrm1/Type1MapDataBase.h"

#include "datasources/zrm1/Type1Layer.h"
#include "foundation/core/Result.h"
#include "foundation/io/FileBufferCache.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "graphics/bitmap/Palette.h"
#include "support/EncipherTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::OpenZrm1;
using Testing::OpenZrm1Result;
using Testing::WriteZrm1;
using Testing::Zrm1File;
using Testing::Zrm1Spec;

// 2^-21 degree, the unit of the extent in degrees from version 8.3 on.
constexpr double FineUnit = 0.000000476837158203125;

// Keeps a missing string apart from an empty one: index 1 of the small map gives "", an index past
// the end gives "(none)".
std::string Utf8(const std::optional<Text>& text) { return text ? String(*text).ToUtf8() : "(none)"; }

// Checks what the small map of the writer holds, for a file of any version.
void ExpectSmallMap(CType1MapDataBase& db, const Zrm1File& file) {
    std::unique_ptr<MapMetaData> meta = db.MetaData();
    EXPECT_EQ(meta->dataSetName, "Zandrivel test map");
    EXPECT_EQ(meta->copyright, "Free for tests");
    EXPECT_EQ(db.DataSetName(), "Zandrivel test map");
    EXPECT_EQ(db.Copyright(), "Free for tests");
    EXPECT_EQ(meta->creatorVersionMajor, 8);
    EXPECT_EQ(meta->creatorVersionMinor, 12);
    EXPECT_EQ(meta->creatorBuild, 4321u);
    // Both extents agree because this map's points are in map units; with whole projected units
    // the data base scales its own.
    EXPECT_EQ(meta->extent, Rect(-1000, -2000, 3000, 4000));
    EXPECT_EQ(db.Extent(), Rect(-1000, -2000, 3000, 4000));
    EXPECT_EQ(meta->pointFormat, PointFormat::MapUnits);
    EXPECT_EQ(meta->layerNames, (std::vector<std::string>{"road", "empty", "water"}));
    EXPECT_EQ(meta->projectionName, "Web Mercator");
    EXPECT_EQ(meta->projectionParameters, Projection::WebMercatorText);
    // A null projection has to stop the helper before the next line dereferences it.
    ASSERT_TRUE(db.GetProjection());
    EXPECT_EQ(db.GetProjection()->TargetText(), Projection::WebMercatorText);

    ASSERT_EQ(db.Layers().size(), 3u);
    const CType1Layer& road = *db.Layers()[0];
    ASSERT_EQ(road.Levels().size(), 2u);
    // A level's offset counts from its table's start, so only the sum of the two is a position in
    // the file.
    EXPECT_EQ(road.Levels()[0].tableStart + road.Levels()[0].offset, int64_t(file.layerData[0]));
    EXPECT_EQ(road.Levels()[0].length, 4);
    EXPECT_EQ(road.Levels()[1].tableStart + road.Levels()[1].offset, int64_t(file.levelData[0][0]));
    EXPECT_TRUE(db.Layers()[1]->Levels().empty());

    // At least three, not exactly three: a caller may append strings to the spec as long as the
    // first three stay in place.
    ASSERT_GE(db.StringTable()->Count(), 3u);
    EXPECT_EQ(Utf8(db.TableString(0)), "Bridge Street");
    EXPECT_EQ(Utf8(db.TableString(1)), "");
    EXPECT_EQ(Utf8(db.TableString(2)), "Königsallee");
    // The count itself is the first index past the end; it gives no string rather than a failure.
    EXPECT_FALSE(db.TableString(db.StringTable()->Count()));

    ASSERT_EQ(db.Palettes()->size(), 2u);
    EXPECT_EQ((*db.Palettes())[0]->Colors(), (std::vector<Color>{0xFF0000FF, 0x80FFFFFF}));
    EXPECT_EQ((*db.Palettes())[1]->Size(), 0u);
}

TEST(Type1MapDataBase, OpensEveryVersionWithEveryPositionWidth) {
    const struct {
        uint16_t major, minor;
        // 0 when the version has no extent in degrees, 1 for the rounded one, 2 for the fine one.
        int degreeExtent;
        bool hasFlags;
    } versions[] = {
        {4, 0, 0, false}, {4, 1, 0, false}, {4, 2, 1, false}, {4, 9, 1, false}, {5, 0, 1, false},
        {5, 1, 1, false}, {6, 3, 1, false}, {7, 0, 1, true},  {8, 0, 1, true},  {8, 1, 1, true},
        {8, 2, 1, true},  {8, 3, 2, true},  {8, 9, 2, true},
    };
    // Versions 4.x run with 4-byte positions only and the other nine with both widths, which makes
    // 22 files.
    for (const auto& v : versions) {
        for (uint8_t width : {uint8_t(4), uint8_t(5)}) {
            if (v.major < 5 && width == 5)
                continue;
            SCOPED_TRACE(std::to_string(v.major) + "." + std::to_string(v.minor) + " width " + std::to_string(width));
            Zrm1Spec spec = Testing::SmallZrm1Spec();
            spec.major = v.major;
            spec.minor = v.minor;
            spec.positionWidth = width;
            // Flag A and flag C; the gradient flag clear.
            spec.flags = 0xFFFFFFF0 | 5;
            // The coarse values are in 1/65536 degree: 663451 is about 10.12346, and 32768 more
            // makes the width 0.5. The fine ones are in 2^-21 degree: 22020096 is 10.5 and
            // 95420416 is 45.5. A version without a degree extent keeps the spec's own value and
            // must report an empty rectangle.
            if (v.degreeExtent == 1)
                spec.degreeExtent = {663451, 3319682, 696219, 3516290};
            else if (v.degreeExtent == 2)
                spec.degreeExtent = {1, -3, 22020096, 95420416};
            Zrm1File file = WriteZrm1(spec);
            auto db = OpenZrm1(file.bytes);

            EXPECT_EQ(db->FormatVersion(), (Zrm1Version{v.major, v.minor}));
            EXPECT_EQ(db->Stream().PositionWidth(), width);
            std::unique_ptr<MapMetaData> meta = db->MetaData();
            EXPECT_EQ(meta->fileVersionMajor, v.major);
            EXPECT_EQ(meta->fileVersionMinor, v.minor);
            // The flag word written is 0xFFFFFFF5: bits 0 and 2 are set, bits 1 and 3 clear, and
            // the high bits set to show that they do not disturb the result. Versions before 7.0
            // must report each flag as false, whatever the spec says.
            EXPECT_EQ(meta->flagA, v.hasFlags);
            EXPECT_FALSE(meta->routeDataHasGradients);
            EXPECT_FALSE(meta->flagB);
            EXPECT_EQ(meta->flagC, v.hasFlags);
            EXPECT_EQ(db->RouteDataFlag(), v.hasFlags);
            EXPECT_FALSE(db->RouteDataHasGradients());
            const RectFP expected[] = {
                RectFP(),
                // 0.5 degree wide, 3 high: four places.
                RectFP(10.1235, 50.6543, 10.6235, 53.6543),
                RectFP(FineUnit, -3 * FineUnit, 10.5, 45.5),
            };
            EXPECT_EQ(meta->extentInDegrees, expected[v.degreeExtent]);
            EXPECT_EQ(db->ExtentInDegrees(), expected[v.degreeExtent]);
            ExpectSmallMap(*db, file);
        }
    }
}

// The smaller side decides the precision: below one degree the values keep four places, from one
// degree on three. So 663451 units, about 10.12346 degrees, become 10.1235 in a map 0.5 degree
// wide but 10.123 in one 1.5 degrees wide.
TEST(Type1MapDataBase, RoundsTheCoarseExtentByTheSmallerSide) {
    const struct {
        const char* name;
        // Left, bottom, right and top in 1/65536 degree. In the widest case a side is 2^32 - 1
        // units long, which no 32-bit difference can hold, and INT32_MAX units, just under 32768
        // degrees, round up to 32768.
        std::array<int32_t, 4> units;
        RectFP degrees;
    } cases[] = {
        {"0.5 wide, 3 high: four places",
         {663451, 3319682, 696219, 3516290},
         RectFP(10.1235, 50.6543, 10.6235, 53.6543)},
        {"1.5 wide, 3 high: three places", {663451, 3319682, 761755, 3516290}, RectFP(10.123, 50.654, 11.623, 53.654)},
        {"negative values round down at the half", {-16384, -8091, 16384, 8091}, RectFP(-0.25, -0.1235, 0.25, 0.1235)},
        {"exactly one degree high: three places", {0, 0, 6553600, 65536}, RectFP(0, 0, 100, 1)},
        {"the widest values do not overflow",
         {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
         RectFP(-32768, -32768, 32768, 32768)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Zrm1Spec spec = Testing::SmallZrm1Spec();
        // Version 8.2 still has the coarse unit; from 8.3 on the same numbers would be read in
        // 2^-21 degree.
        spec.major = 8;
        spec.minor = 2;
        spec.degreeExtent = c.units;
        Zrm1File file = WriteZrm1(spec);
        EXPECT_EQ(OpenZrm1(file.bytes)->ExtentInDegrees(), c.degrees);
    }
}

TEST(Type1MapDataBase, HeaderAndMetaDataFailures) {
    // Changes the spec before writing, so the rest of the file is laid out to suit the changed
    // value.
    auto written = [](auto change) {
        Zrm1Spec spec = Testing::SmallZrm1Spec();
        change(spec);
        return WriteZrm1(spec).bytes;
    };
    Zrm1File small = WriteZrm1(Testing::SmallZrm1Spec());
    // Overwrites bytes of a finished file and leaves all other positions as they were. It works on
    // a copy, so no case sees the damage of another.
    auto patched = [&](size_t at, uint64_t value, size_t width) {
        Zrm1File file = small;
        file.Put(at, value, width);
        return file.bytes;
    };
    // The table begins with its marker byte, and the data-set name's length byte follows at offset
    // 1. A long length is the byte 0xFF and four more bytes, which puts the name's text at offset
    // 6.
    const size_t metaData = small.tableStarts.at(0);
    // A name of 0x120 bytes fits in the file but not in the metadata table.
    ASSERT_LT(metaData + 6 + 0x120, small.bytes.size());
    ASSERT_GT(metaData + 6 + 0x120, small.tableStarts.at(1));
    // The code depends on how far opening gets. Input that ends inside the magic is an unknown
    // format, while a complete magic with nothing behind it is the end of data. Values that
    // contradict the file's own layout are corrupt.
    const struct {
        const char* name;
        Bytes bytes;
        uint32_t code;
    } cases[] = {
        {"an empty file", {}, Result::UnknownDataFormat},
        {"three bytes of the magic", {'Z', 'R', 'm'}, Result::UnknownDataFormat},
        {"another magic", {'Z', 'R', 'M', '1', 0, 8, 0, 3}, Result::UnknownDataFormat},
        {"the magic alone", {'Z', 'R', 'm', '1'}, Result::EndOfData},
        {"major version 3", written([](Zrm1Spec& s) { s.major = 3; }), Result::UnsupportedVersion},
        {"major version 9", written([](Zrm1Spec& s) { s.major = 9; }), Result::UnsupportedVersion},
        {"position width 3", patched(small.widthByte, 3, 1), Result::Corrupt},
        {"position width 6", patched(small.widthByte, 6, 1), Result::Corrupt},
        {"position width 0", patched(small.widthByte, 0, 1), Result::Corrupt},
        {"position width 255", patched(small.widthByte, 255, 1), Result::Corrupt},
        {"no metadata table", written([](Zrm1Spec& s) { s.withMetaData = false; }), Result::Corrupt},
        {"the metadata table at position 0", patched(small.directory[0].positionField, 0, 4), Result::Corrupt},
        {"first byte of the metadata 0", written([](Zrm1Spec& s) { s.metaDataMarker = 0; }), Result::Unimplemented},
        {"first marker after the point format 0", written([](Zrm1Spec& s) {
             s.markers = {0, 1};
         }),
         Result::Unimplemented},
        {"second marker after the point format 0", written([](Zrm1Spec& s) {
             s.markers = {1, 0};
         }),
         Result::Unimplemented},
        {"point format 3", written([](Zrm1Spec& s) { s.pointFormat = 3; }), Result::UnsupportedVersion},
        {"point format 0", written([](Zrm1Spec& s) { s.pointFormat = 0; }), Result::UnsupportedVersion},
        // The data-set name's length byte 255 asks for a 32-bit length of at least 255.
        {"a data-set name with a short long length", patched(metaData + 1, 0xFF00000010, 5), Result::Corrupt},
        // Refused before anything is allocated for it.
        {"a data-set name longer than the file", patched(metaData + 1, 0xFF7FFFFFFF, 5), Result::Corrupt},
        {"a data-set name longer than its table", patched(metaData + 1, 0xFF00000120, 5), Result::Corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenZrm1Result(c.bytes), c.code) << ErrorMessage(OpenZrm1Result(c.bytes));
    }
}

TEST(Type1MapDataBase, WholeProjectedUnitsMultiplyTheDataBaseExtentOnly) {
    Zrm1Spec spec = Testing::SmallZrm1Spec();
    spec.pointFormat = 2;
    // Map units are 32 times finer than whole projected units. The outer values are the last that
    // fit: -67108864 * 32 is INT32_MIN and 67108863 * 32 is 2147483616.
    spec.extent = {-67108864, -5, 7, 67108863};
    Zrm1File file = WriteZrm1(spec);
    auto db = OpenZrm1(file.bytes);
    EXPECT_TRUE(db->WholeProjectedUnits());
    EXPECT_EQ(db->Extent(), Rect(INT32_MIN, -160, 224, 2147483616));
    // The metadata keeps the numbers as the file has them; code that needs map units has to take
    // the extent from the data base.
    EXPECT_EQ(db->MetaData()->extent, Rect(-67108864, -5, 7, 67108863));
    EXPECT_EQ(db->MetaData()->pointFormat, PointFormat::WholeProjectedUnits);

    // One unit further and the extent has no 32-bit form in map units.
    for (auto extent : {std::array<int32_t, 4>{-67108865, 0, 1, 1}, std::array<int32_t, 4>{0, 0, 1, 67108864}}) {
        // Times 32, -67108865 gives -2147483680 and 67108864 gives 2147483648. Both miss the
        // 32-bit range, so opening must fail instead of wrapping round.
        spec.extent = extent;
        EXPECT_EQ(OpenZrm1Result(WriteZrm1(spec).bytes), Result::Corrupt);
    }
}

// A string table of one string, "later", for a position width of 4.
Bytes OneStringTable() {
    Bytes bytes;
    Testing::AppendBigEndian(bytes, 1, 4);
    // The string's position counts from the table's start: the 4-byte count and this 4-byte entry
    // come before it, hence 8.
    Testing::AppendBigEndian(bytes, 8, 4);
    Testing::AppendShortString(bytes, "later");
    return bytes;
}

TEST(Type1MapDataBase, ALaterDirectoryEntryReplacesAnEarlierOne) {
    Zrm1Spec spec = Testing::SmallZrm1Spec();
    // The handmade table has 4-byte positions, so the file must be written with the same width.
    spec.positionWidth = 4;
    // Id 5 is the string table's, which the small map already has, so the directory now names it
    // twice.
    spec.extraTables = {{5, OneStringTable()}};
    Zrm1File file = WriteZrm1(spec);
    auto db = OpenZrm1(file.bytes);
    // One string, not the small map's strings plus one: the later table replaces the earlier and
    // is not merged with it.
    EXPECT_EQ(db->StringTable()->Count(), 1u);
    EXPECT_EQ(Utf8(db->TableString(0)), "later");
    EXPECT_EQ(db->TableRange(Zrm1TableId::Strings),
              (Zrm1TableRange{int64_t(file.tableStarts.at(5)), int64_t(file.bytes.size())}));
    // The earlier string table now lies inside the range of the table before it.
    EXPECT_EQ(db->TableRange(Zrm1TableId::Projection).end, int64_t(file.tableStarts.at(7)));
}

TEST(Type1MapDataBase, TableRangesRunToTheNextTableAndTheLastToTheEnd) {
    Zrm1Spec spec = Testing::SmallZrm1Spec();
    spec.extraTables = {{200, Bytes{1, 2, 3}}};
    Zrm1File file = WriteZrm1(spec);
    auto db = OpenZrm1(file.bytes);
    EXPECT_EQ(db->TableRange(Zrm1TableId::MetaData),
              (Zrm1TableRange{int64_t(file.tableStarts.at(0)), int64_t(file.tableStarts.at(1))}));
    // Table 6 follows the layers in the file although id 5 is in use too: a range ends at the next
    // position, not at the next id.
    EXPECT_EQ(db->TableRange(Zrm1TableId::Layers),
              (Zrm1TableRange{int64_t(file.tableStarts.at(1)), int64_t(file.tableStarts.at(6))}));
    // An id the reader does not know stays in the directory.
    EXPECT_EQ(db->TableRange(Zrm1TableId(200)),
              (Zrm1TableRange{int64_t(file.tableStarts.at(200)), int64_t(file.bytes.size())}));
    // A table the directory lacks gives an empty range, not a failure.
    EXPECT_EQ(db->TableRange(Zrm1TableId::TextIndex), Zrm1TableRange());
    EXPECT_EQ(db->TableRange(Zrm1TableId::AStarRouter), Zrm1TableRange());
}

// The ids stand in the order in which the tables are written, which must not matter: of 18, 14 and
// 11 the lowest decides the kind. Table 12 gives no kind by itself, yet its stream is served like
// the others from 10 to 18.
TEST(Type1MapDataBase, RouteTableKindAndTableStreams) {
    const struct {
        const char* name;
        std::vector<uint16_t> ids;
        RouteTableKind kind;
    } cases[] = {
        {"no router table", {}, RouteTableKind::None},
        {"table 12 alone is no kind", {12}, RouteTableKind::None},
        {"A*", {12, 10}, RouteTableKind::AStar},
        {"the first in id order wins", {18, 14, 11}, RouteTableKind::ContractionHierarchy},
        {"tiled turn-expanded contraction hierarchy",
         {17, 9, 19},
         RouteTableKind::TiledTurnExpandedContractionHierarchy},
        {"compact turn-expanded", {18}, RouteTableKind::CompactTurnExpanded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Zrm1Spec spec = Testing::SmallZrm1Spec();
        // Each table starts with its own id as a byte, so the first read shows whether the stream
        // stands at the right table.
        for (uint16_t id : c.ids)
            spec.extraTables.push_back({id, Bytes{uint8_t(id), 0xAB}});
        Zrm1File file = WriteZrm1(spec);
        auto db = OpenZrm1(file.bytes);
        EXPECT_EQ(db->MetaData()->routeTableKind, c.kind);
        for (uint16_t id : c.ids) {
            SCOPED_TRACE(id);
            InputStream* stream = db->TableStream(Zrm1TableId(id));
            // Tables 9 and 19 are in the file and the directory, but lie just outside the served
            // range.
            if (id < 10 || id > 18) {
                EXPECT_EQ(stream, nullptr);
                continue;
            }
            // The data base's own stream, at the table's start.
            ASSERT_EQ(stream, &db->Stream());
            // All tables share this one stream, so a table's bytes have to be read before the next
            // call of TableStream moves it.
            EXPECT_EQ(stream->ReadRequiredByte(), id);
            EXPECT_EQ(stream->ReadRequiredByte(), 0xAB);
        }
    }
    // Tables outside 10 to 18 are never served, whatever the directory holds.
    Zrm1File file = WriteZrm1(Testing::SmallZrm1Spec());
    auto db = OpenZrm1(file.bytes);
    for (int id : {0, 1, 4, 5, 6, 7, 9, 19, 65535})
        EXPECT_EQ(db->TableStream(Zrm1TableId(id)), nullptr) << id;
    // Id 10 is within the served range, but this file has no such table.
    EXPECT_EQ(db->TableStream(Zrm1TableId::AStarRouter), nullptr);
}

TEST(Type1MapDataBase, ARouterTableAtPositionZeroIsAbsent) {
    Zrm1Spec spec = Testing::SmallZrm1Spec();
    spec.extraTables = {{11, Bytes{1}}, {13, Bytes{2}}};
    Zrm1File file = WriteZrm1(spec);
    // The extra tables are the last two of the directory, so the second from the end is table 11.
    // Its position becomes 0, which marks it as absent, and the kind has to come from table 13
    // instead.
    file.Put(file.directory.at(file.directory.size() - 2).positionField, 0, 4);
    auto db = OpenZrm1(file.bytes);
    EXPECT_EQ(db->MetaData()->routeTableKind, RouteTableKind::TurnExpanded);
    EXPECT_EQ(db->TableStream(Zrm1TableId::ContractionHierarchyRouter), nullptr);
    ASSERT_NE(db->TableStream(Zrm1TableId::TurnExpandedRouter), nullptr);
}

TEST(Type1MapDataBase, AGradientFlagAndAFileWithoutOptionalTables) {
    Zrm1Spec spec;
    // Only bit 1, the gradient flag, is set: the reverse of the version test, where its neighbours
    // are set and it is clear.
    spec.flags = 2;
    Zrm1File file = WriteZrm1(spec);
    auto db = OpenZrm1(file.bytes);
    EXPECT_TRUE(db->RouteDataHasGradients());
    EXPECT_FALSE(db->RouteDataFlag());
    std::unique_ptr<MapMetaData> meta = db->MetaData();
    EXPECT_TRUE(meta->routeDataHasGradients);
    EXPECT_FALSE(meta->flagA);
    EXPECT_FALSE(meta->flagC);
    EXPECT_TRUE(db->Layers().empty());
    EXPECT_TRUE(meta->layerNames.empty());
    EXPECT_FALSE(db->GetProjection());
    EXPECT_EQ(meta->projectionName, "");
    EXPECT_EQ(meta->projectionParameters, "");
    // Without a string table the pointer is null, but TableString may still be called and gives no
    // string. The palettes differ: their list is there and empty.
    EXPECT_FALSE(db->StringTable());
    EXPECT_FALSE(db->TableString(0));
    EXPECT_TRUE(db->Palettes()->empty());
}

TEST(Type1MapDataBase, TheMetaDataIsACopyForTheCaller) {
    Zrm1File file = WriteZrm1(Testing::SmallZrm1Spec());
    auto db = OpenZrm1(file.bytes);
    std::unique_ptr<MapMetaData> first = db->MetaData();
    // One plain member and one container are changed, and neither change may reach the data base
    // or the next copy it hands out.
    first->dataSetName = "changed";
    first->layerNames.clear();
    std::unique_ptr<MapMetaData> second = db->MetaData();
    EXPECT_EQ(second->dataSetName, "Zandrivel test map");
    EXPECT_EQ(second->layerNames.size(), 3u);
}

TEST(Type1MapDataBase, ACopySharesTheTablesAndReadsWithItsOwnStream) {
    Zrm1Spec spec = Testing::SmallZrm1Spec();
    std::vector<std::string> strings;
    // More than 65536 strings, because those from index 65536 on are not held in memory and have
    // to be read through a stream.
    for (int i = 0; i < 70000; ++i)
        strings.push_back("s" + std::to_string(i));
    spec.strings = strings;
    spec.positionWidth = 5;
    spec.extraTables = {{10, Bytes{42}}};
    Zrm1File file = WriteZrm1(spec);
    auto db = OpenZrm1(file.bytes);
    CType1MapDataBase copy(*db);

    // The streams must differ while the tables compared below are the same objects: a shared
    // stream would let one data base move the other's position.
    EXPECT_NE(&copy.Stream(), &db->Stream());
    EXPECT_EQ(copy.Stream().PositionWidth(), 5);
    EXPECT_EQ(copy.StringTable(), db->StringTable());
    EXPECT_EQ(copy.Palettes(), db->Palettes());
    EXPECT_EQ(copy.GetProjection(), db->GetProjection());
    ASSERT_EQ(copy.Layers().size(), db->Layers().size());
    for (size_t i = 0; i < copy.Layers().size(); ++i)
        EXPECT_EQ(copy.Layers()[i], db->Layers()[i]);
    EXPECT_EQ(*copy.MetaData(), *db->MetaData());
    EXPECT_EQ(copy.Name(), db->Name());
    EXPECT_EQ(copy.DataSetName(), db->DataSetName());
    EXPECT_EQ(copy.Extent(), db->Extent());

    // Each reads the strings beyond the loaded ones through its own stream.
    db->Stream().Seek(3);
    // Two different positions serve as marks. Looking up strings beyond the loaded ones must put
    // each stream back where it was, as the checks after the lookups show.
    copy.Stream().Seek(5);
    EXPECT_EQ(Utf8(copy.TableString(69999)), "s69999");
    EXPECT_EQ(Utf8(db->TableString(65536)), "s65536");
    EXPECT_EQ(Utf8(copy.TableString(65537)), "s65537");
    EXPECT_EQ(db->Stream().Position(), 3);
    EXPECT_EQ(copy.Stream().Position(), 5);
    // A router table is served on each one's own stream.
    EXPECT_EQ(copy.TableStream(Zrm1TableId::AStarRouter)->ReadRequiredByte(), 42);
    // Serving the table moved the copy's stream to the table's start, but not this one.
    EXPECT_EQ(db->Stream().Position(), 3);

    // The copy outlives its source.
    db.reset();
    // String 66000 needs the copy's own stream and string 7 the shared table in memory; both must
    // still work with the source gone.
    EXPECT_EQ(Utf8(copy.TableString(66000)), "s66000");
    EXPECT_EQ(Utf8(copy.TableString(7)), "s7");
}

// Fixture for maps on disk: Put writes the bytes under a name and returns the path, which the
// enciphered streams are opened by.
class Type1MapDataBaseFileTest : public Testing::FileTest {};

TEST_F(Type1MapDataBaseFileTest, EncipheredFilesOpenWithTheirKey) {
    Zrm1Spec spec = Testing::SmallZrm1Spec();
    // The new strings go behind the small map's own three, so ExpectSmallMap still holds and
    // "street i" has the index i + 3.
    std::vector<std::string> strings = *spec.strings;
    // Enough strings for the file to span several enciphered blocks of 64 KB.
    for (int i = 0; i < 70000; ++i)
        strings.push_back("street " + std::to_string(i));
    spec.strings = strings;
    spec.positionWidth = 5;
    Zrm1File file = WriteZrm1(spec);
    // Makes sure the file is large enough for reads to go beyond the first enciphered blocks.
    ASSERT_GT(file.bytes.size(), 3u * 65536);
    auto plain = OpenZrm1(file.bytes);

    const std::string key = "a key of twenty bytes";
    std::string path = Put("map.zrm1", Testing::Encipher(file.bytes, key, Testing::HeaderForm::Long, 7));
    auto cache = std::make_shared<FileBufferCache>();
    // Both kinds of stream must decipher to the same content, so each is compared with the data
    // base opened from the plain bytes.
    for (InputStreamKind kind : {InputStreamKind::BufferedSharedCache, InputStreamKind::MemoryMapped}) {
        SCOPED_TRACE(int(kind));
        CType1MapDataBase db(InputStream::Open(kind, cache, String(path), &key));
        EXPECT_EQ(db.Name(), path);
        EXPECT_EQ(*db.MetaData(), *plain->MetaData());
        ExpectSmallMap(db, file);
        // The indices lie on both sides of the limit at 65536, so strings come from the table in
        // memory and from the enciphered stream; 70002 is the last one.
        for (uint32_t index : {3u, 65535u, 65536u, 70002u})
            EXPECT_EQ(Utf8(db.TableString(index)), Utf8(plain->TableString(index))) << index;
        // The copy is made from the data base alone, without the key, and must still decipher what
        // its own stream reads. Index 69000 less the three strings in front gives "street 68997".
        CType1MapDataBase copy(db);
        EXPECT_EQ(Utf8(copy.TableString(69000)), "street 68997");
    }

    // With another key the deciphered bytes are no map file.
    const std::string wrong = "another key of 20 by";
    // A wrong key shows first in the magic, so the code is that of an unknown format, not of a
    // corrupt map.
    EXPECT_EQ(
        ResultOf([&] { CType1MapDataBase(InputStream::Open(InputStreamKind::Simple, cache, String(path), &wrong)); }),
        Result::UnknownDataFormat);
}

} // namespace
} // namespace ZandrivelCore
