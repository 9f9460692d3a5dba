// A map file lists the roads of a rectangle without decoding them: the same
// records, in the same order, as its road loader delivers, each with a box that
// holds its points and decoded on request into the object the loader gives.
// Files whose feature info needs the attributes hand their roads over decoded.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// The tile size of the routers' junction cache.
constexpr int32_t KTile = 65536;

// Gathers the roads in the order of delivery; the tests rely on it when they pair entry i of a
// listing with road i.
std::vector<MapObjectPointer> LoadedRoads(CMapDataBase& dataBase, const Rect& rect, uint32_t routeTypes) {
    std::vector<MapObjectPointer> roads;
    dataBase.LoadRoads(
        [&roads](MapObjectPointer road) {
            roads.push_back(std::move(road));
            return true;
        },
        rect, nullptr, routeTypes);
    return roads;
}

// The road from a listing comes first, the loader's second. An ASSERT in here ends only this
// helper, so a caller's loop still goes on to its next road. The point counts must agree before
// the loop, which uses one index for both contours.
void ExpectSameRoad(const MapObject& actual, const MapObject& expected) {
    EXPECT_EQ(actual.Identifier(), expected.Identifier());
    EXPECT_EQ(*actual.LayerName(), *expected.LayerName());
    EXPECT_EQ(actual.ObjectType(), expected.ObjectType());
    EXPECT_EQ(actual.GetFeatureInfo().Word(), expected.GetFeatureInfo().Word());
    EXPECT_EQ(String(actual.StringAttributes()), String(expected.StringAttributes()));
    ASSERT_EQ(actual.ContourCount(), 1u);
    ASSERT_EQ(actual.Contour(0).PointCount(), expected.Contour(0).PointCount());
    for (size_t i = 0; i < actual.Contour(0).PointCount(); ++i)
        EXPECT_EQ(actual.Contour(0).Point(i), expected.Contour(0).Point(i)) << "point " << i;
}

// Edges count as inside on all four sides, so a box holds itself.
bool BoxHolds(const Rect& box, const Rect& inner) {
    return box.minX <= inner.minX && box.minY <= inner.minY && inner.maxX <= box.maxX && inner.maxY <= box.maxY;
}

TEST(Type1MapDataBaseRoads, SampleMapListsWhatTheRoadLoaderDelivers) {
    const auto dataBase = std::make_unique<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr));
    const Rect extent = dataBase->Extent();
    // The sum of two 32-bit edges can leave the 32-bit range, so it is taken in 64 bits. Clearing
    // the low 16 bits rounds down to a tile corner, for negative values too: 100000 gives 65536
    // and -1 gives -65536.
    const int32_t x = int32_t((int64_t(extent.minX) + extent.maxX) / 2) & ~(KTile - 1);
    const int32_t y = int32_t((int64_t(extent.minY) + extent.maxY) / 2) & ~(KTile - 1);
    struct TCase {
        const char* name;
        Rect rect;
        uint32_t routeTypes;
    };
    // The first three rectangles lie on the tile grid around (x, y). The last starts at the corner
    // of the extent, wherever that falls on the grid.
    const TCase cases[] = {
        {"middle tile", Rect(x, y, x + KTile, y + KTile), KAllRouteTypes},
        {"tile to the north-west, no residential roads", Rect(x - KTile, y - KTile, x, y),
         KAllRouteTypes & ~(uint32_t(1) << FeatureType::ResidentialRoad)},
        {"four tiles", Rect(x - KTile, y, x + KTile, y + 2 * KTile), KAllRouteTypes},
        {"tile in a corner of the map", Rect(extent.minX, extent.minY, extent.minX + KTile, extent.minY + KTile),
         KAllRouteTypes},
    };
    size_t listed = 0;
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<MapObjectPointer> loaded = LoadedRoads(*dataBase, row.rect, row.routeTypes);
        std::vector<TRoadEntry> entries;
        dataBase->ListRoads(entries, row.rect, row.routeTypes);
        // The loop below uses one index for both lists, so a difference in size has to end the
        // test here.
        ASSERT_EQ(entries.size(), loaded.size());
        listed += entries.size();
        for (size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "road " << i);
            EXPECT_EQ(entries[i].identifier, loaded[i]->Identifier());
            EXPECT_EQ(entries[i].road, nullptr) << "listed unread";
            // A box taken from an unread record need only contain the points; it may be larger
            // than the road's own box.
            EXPECT_TRUE(BoxHolds(entries[i].box, loaded[i]->BoundingBox()));
            // Decoding gets the same rectangle and route types as the listing, so its result is
            // comparable with what the loader gave for them.
            const MapObjectPointer decoded = dataBase->DecodeRoad(entries[i], row.rect, row.routeTypes);
            ASSERT_NE(decoded, nullptr);
            ExpectSameRoad(*decoded, *loaded[i]);
        }
    }
    // Two empty lists would agree in every case above; the total shows that roads were really
    // compared.
    EXPECT_GT(listed, 1000u);
}

TEST(Type1MapDataBaseRoads, OlderFilesHandOverTheirRoadsDecoded) {
    Testing::Zrm1Spec spec = Testing::Zrm1TownSpec();
    // Version 7.1 is one whose roads come decoded: each entry then carries its object, and no call
    // of DecodeRoad is needed.
    spec.major = 7;
    spec.minor = 1;
    const Testing::Zrm1File file = Testing::WriteZrm1(spec);
    const std::unique_ptr<CType1MapDataBase> dataBase = Testing::OpenZrm1(file.bytes);
    const Rect extent = dataBase->Extent();
    const std::vector<MapObjectPointer> loaded = LoadedRoads(*dataBase, extent, KAllRouteTypes);
    std::vector<TRoadEntry> entries;
    dataBase->ListRoads(entries, extent, KAllRouteTypes);
    ASSERT_EQ(entries.size(), loaded.size());
    ASSERT_FALSE(entries.empty());
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_NE(entries[i].road, nullptr);
        // With the road at hand its box is exact, so equality is asked here and not mere
        // containment.
        EXPECT_EQ(entries[i].box, loaded[i]->BoundingBox());
        ExpectSameRoad(*entries[i].road, *loaded[i]);
    }
}

// A record whose points run past its end is found when it is decoded; one
// whose length runs past the data when it is listed.
TEST(Type1MapDataBaseRoads, DamagedRecordsGiveCorrupt) {
    Testing::Zrm1File file = Testing::WriteZrm1(Testing::Zrm1TownSpec());
    const std::unique_ptr<CType1MapDataBase> intact = Testing::OpenZrm1(file.bytes);
    const Rect extent = intact->Extent();
    std::vector<TRoadEntry> entries;
    intact->ListRoads(entries, extent, KAllRouteTypes);
    ASSERT_FALSE(entries.empty());
    // The identifier of a listed road is the position of its record in the file, which is how the
    // test finds the bytes to damage.
    const size_t record = size_t(entries.front().identifier);

    // The last byte of the record ends its last point: a point count one
    // larger needs room the record lacks.
    const uint32_t length = uint32_t(file.bytes[record]) << 24 | uint32_t(file.bytes[record + 1]) << 16 |
                            uint32_t(file.bytes[record + 2]) << 8 | file.bytes[record + 3];
    const MapObjectPointer road = intact->DecodeRoad(entries.front(), extent, KAllRouteTypes);
    const size_t points = road->Contour(0).PointCount();
    // With this bit set the first point takes 8 bytes and each further one 4; otherwise each point
    // takes 8. Three points need 16 bytes in the first form and 24 in the second.
    const bool delta = (file.bytes[record + 4] & 4) != 0;
    const size_t pointBytes = delta ? 8 + (points - 1) * 4 : points * 8;
    // One-byte counts: the count stands right before the points.
    ASSERT_EQ(file.bytes[record + 4] & 0xC0, 0);
    // The length counts from the record's first byte, so record + length is its end. Three points
    // of 8 bytes put the count 25 bytes before that end.
    const size_t countByte = record + length - pointBytes - 1;
    // Confirms the position worked out above before the byte there is changed.
    ASSERT_EQ(file.bytes[countByte], points);
    Testing::Bytes pointsDamaged = file.bytes;
    pointsDamaged[countByte] = uint8_t(points + 1);
    const std::unique_ptr<CType1MapDataBase> damaged = Testing::OpenZrm1(pointsDamaged);
    std::vector<TRoadEntry> damagedEntries;
    damaged->ListRoads(damagedEntries, extent, KAllRouteTypes);
    ASSERT_EQ(damagedEntries.size(), entries.size()) << "the head of the record is sound";
    EXPECT_EQ(ResultOf([&] { damaged->DecodeRoad(damagedEntries.front(), extent, KAllRouteTypes); }), Result::Corrupt);

    Testing::Bytes lengthDamaged = file.bytes;
    // This is the highest byte of the big-endian length, which becomes at least 0x7F000000, far
    // more than the file holds.
    lengthDamaged[record] = 0x7F;
    const std::unique_ptr<CType1MapDataBase> tooLong = Testing::OpenZrm1(lengthDamaged);
    std::vector<TRoadEntry> none;
    EXPECT_EQ(ResultOf([&] { tooLong->ListRoads(none, extent, KAllRouteTypes); }), Result::Corrupt);

    // The move empties the first entry, so it comes after the last use of the list. Position 3
    // still lies within the four bytes of the file's magic, ahead of any layer data.
    TRoadEntry outside = std::move(entries.front());
    outside.identifier = 3;
    EXPECT_EQ(ResultOf([&] { intact->DecodeRoad(outside, extent, KAllRouteTypes); }), Result::Corrupt)
        << "a position outside the layer's data";
}

} // namespace
} // namespace ZandrivelCore
