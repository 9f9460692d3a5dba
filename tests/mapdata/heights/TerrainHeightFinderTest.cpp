#include "mapdata/heights/TerrainHeightFinder.h"

#include "foundation/core/Result.h"
#include "support/TerrainTestSupport.h"
#include "support/zrm1/Zrm1TerrainMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Testing::Bytes;
using Testing::KNoTerrainHeight;
using Testing::TCountingDataBase;
using Testing::TObjectDataBase;
using Testing::Zrm1HeightTile;

namespace {

constexpr int32_t KTileSize = 1000;
constexpr size_t KCacheSize = 16;

// A tile of the row of tiles along x: tile k covers x from k to k + 1 tile
// sizes and y from 0 to one tile size, every sample 100 + k metres high.
Zrm1HeightTile FlatTile(int32_t k, const std::string& layer = Testing::KZrm1TerrainLayer) {
    Zrm1HeightTile tile;
    tile.layer = layer;
    tile.box = {k * KTileSize, 0, (k + 1) * KTileSize, KTileSize};
    tile.grid = Testing::Zrm1HeightGrid(2, 2, std::vector<int16_t>(4, int16_t(100 + k)));
    return tile;
}

// A tile of one-byte coded heights, all with the code.
Zrm1HeightTile CodedTile(int32_t k, uint8_t code, const std::string& layer) {
    Zrm1HeightTile tile;
    tile.layer = layer;
    tile.box = {k * KTileSize, 0, (k + 1) * KTileSize, KTileSize};
    tile.grid = {0, 1, 2, 2, 0, Bytes(4, code)};
    return tile;
}

Point2<double> InTile(int32_t k) { return {k * KTileSize + 300.5, 400.25}; }

// A map file of the tiles, opened, its loads counted.
struct TTerrainMap {
    explicit TTerrainMap(const std::vector<Zrm1HeightTile>& tiles)
        : bytes(Testing::WriteZrm1(Testing::BuildZrm1TerrainMap(tiles, {})).bytes),
          dataBase(std::make_shared<TCountingDataBase>(Testing::OpenZrm1(bytes))),
          array(std::make_shared<const CMapDataBaseArray>(CMapDataBaseArray{dataBase})) {}

    TerrainHeightFinder Finder(size_t cacheSize = KCacheSize) const { return {array, 7, cacheSize}; }

    Bytes bytes;
    std::shared_ptr<TCountingDataBase> dataBase;
    std::shared_ptr<const CMapDataBaseArray> array;
};

std::vector<Zrm1HeightTile> TileRow(int32_t count) {
    std::vector<Zrm1HeightTile> tiles;
    for (int32_t k = 0; k < count; ++k)
        tiles.push_back(FlatTile(k));
    return tiles;
}

TEST(TerrainHeightFinder, AnswersFromTheTileUnderThePoint) {
    const TTerrainMap map(TileRow(3));
    TerrainHeightFinder finder = map.Finder();
    EXPECT_EQ(finder.Generation(), 7);
    EXPECT_EQ(finder.HeightAt(InTile(0)), 100);
    EXPECT_EQ(finder.HeightAt(InTile(2)), 102);
    EXPECT_EQ(finder.HeightAt(InTile(1)), 101);
    EXPECT_EQ(map.dataBase->loaded, 3);
    // Cached: nothing more is read.
    EXPECT_EQ(finder.HeightAt(InTile(2)), 102);
    EXPECT_EQ(finder.HeightAt({10, 10}), 100);
    EXPECT_EQ(map.dataBase->loaded, 3);
}

TEST(TerrainHeightFinder, NoCoverGivesNoHeightInBothFormsAndLeavesTheCache) {
    const TTerrainMap map(TileRow(2));
    TerrainHeightFinder finder = map.Finder();
    EXPECT_EQ(finder.HeightAt(InTile(0)), 100);
    EXPECT_EQ(map.dataBase->loaded, 1);
    for (const Point2<double> uncovered : {Point2<double>{-5000, 500}, Point2<double>{500, 5000}, InTile(9)})
        EXPECT_EQ(finder.HeightAt(uncovered), KNoTerrainHeight);
    EXPECT_EQ(map.dataBase->loaded, 1);
    EXPECT_EQ(finder.HeightAt(InTile(0)), 100);
    EXPECT_EQ(map.dataBase->loaded, 1);

    TerrainHeightFinder list({map.dataBase.get()});
    EXPECT_EQ(list.Generation(), 0);
    const int loadedByList = map.dataBase->loaded;
    EXPECT_EQ(loadedByList, 1 + 2);
    EXPECT_EQ(list.HeightAt(InTile(9)), KNoTerrainHeight);
    EXPECT_EQ(list.HeightAt(InTile(1)), 101);
    EXPECT_EQ(map.dataBase->loaded, loadedByList);
}

TEST(TerrainHeightFinder, TheSeventeenthTileReplacesTheLeastRecentlyUsed) {
    const TTerrainMap map(TileRow(17));
    TerrainHeightFinder finder = map.Finder();
    for (int32_t k = 0; k < 17; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(finder.HeightAt(InTile(k)), 100 + k);
    }
    EXPECT_EQ(map.dataBase->loaded, 17);
    // Tiles 1 to 16 are cached; tile 0 went for tile 16.
    for (int32_t k = 2; k < 17; ++k)
        EXPECT_EQ(finder.HeightAt(InTile(k)), 100 + k);
    EXPECT_EQ(map.dataBase->loaded, 17);
    EXPECT_EQ(finder.HeightAt(InTile(0)), 100);
    EXPECT_EQ(map.dataBase->loaded, 18);
    // Tile 0 took the place of tile 1, the least recently used after it.
    EXPECT_EQ(finder.HeightAt(InTile(2)), 102);
    EXPECT_EQ(map.dataBase->loaded, 18);
    EXPECT_EQ(finder.HeightAt(InTile(1)), 101);
    EXPECT_EQ(map.dataBase->loaded, 19);
}

TEST(TerrainHeightFinder, FeetAgainstMetres) {
    // Tile 0 has metres and feet, tile 1 feet only; the feet layer comes
    // first in the file, and still the metres object answers where both lie.
    const TTerrainMap map(
        {CodedTile(0, 195, "terrain-height-feet"), CodedTile(1, 196, "terrain-height-feet/1"), FlatTile(0)});
    TerrainHeightFinder finder = map.Finder();
    EXPECT_EQ(finder.HeightAt(InTile(0)), 100);
    EXPECT_EQ(map.dataBase->loaded, 1);
    // The coded byte 196 is 18200 ft, given in metres.
    EXPECT_NEAR(finder.HeightAt(InTile(1)), 5547.36, 1e-9);
    EXPECT_EQ(map.dataBase->loaded, 2);

    TerrainHeightFinder list({map.dataBase.get()});
    EXPECT_EQ(list.HeightAt(InTile(0)), 100);
    EXPECT_EQ(list.HeightAt(InTile(1)), KNoTerrainHeight) << "the list form never loads feet objects";
}

TEST(TerrainHeightFinder, ThePointOnTheMaximumXIsNotFoundThroughThatTilesEntry) {
    const TTerrainMap map(TileRow(2));
    TerrainHeightFinder finder = map.Finder();
    EXPECT_EQ(finder.HeightAt(InTile(0)), 100);
    EXPECT_EQ(finder.HeightAt(InTile(1)), 101);
    EXPECT_EQ(map.dataBase->loaded, 2);
    // x = 1000 is tile 0's maximum and tile 1's minimum: tile 1's entry answers.
    EXPECT_EQ(finder.HeightAt({KTileSize, 500}), 101);
    EXPECT_EQ(finder.HeightAt({KTileSize + 0.75, 500}), 101);
    EXPECT_EQ(finder.HeightAt({KTileSize - 0.25, 500}), 100);
    EXPECT_EQ(map.dataBase->loaded, 2);

    // With tile 0 alone cached, its maximum x misses the cache. The map file
    // hands out no object there (its own test of boxes is half-open too)...
    const TTerrainMap alone(TileRow(1));
    TerrainHeightFinder single = alone.Finder();
    EXPECT_EQ(single.HeightAt(InTile(0)), 100);
    EXPECT_EQ(alone.dataBase->loaded, 1);
    EXPECT_EQ(single.HeightAt({KTileSize, 500}), KNoTerrainHeight);
    EXPECT_EQ(alone.dataBase->loaded, 1);

    // ...a data base that hands out boxes touching the cell has the tile
    // loaded again, and its edge sample answers.
    const Rect box(0, 0, KTileSize, KTileSize);
    TObjectDataBase touching({{"terrain-height-metres", {[&box] {
                                   return Testing::HeightTile("terrain-height-metres", box, 2, 2,
                                                              [](int32_t, int32_t) { return int16_t(100); });
                               }}}},
                             box);
    TerrainHeightFinder loading(std::make_shared<const CMapDataBaseArray>(CMapDataBaseArray{
                                    std::shared_ptr<CMapDataBase>(std::shared_ptr<CMapDataBase>(), &touching)}),
                                1, KCacheSize);
    EXPECT_EQ(loading.HeightAt({500, 500}), 100);
    EXPECT_EQ(touching.loaded, 1);
    EXPECT_EQ(loading.HeightAt({KTileSize, 500}), 100);
    EXPECT_EQ(touching.loaded, 2);
}

// floor of these is no 32-bit integer; converting it would be undefined.
TEST(TerrainHeightFinder, APointWhoseCellIsNoThirtyTwoBitIntegerHasNoHeight) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        Point2<double> point;
    } cases[] = {
        {"x beyond the top", {2147483648.0, 500}},
        {"y below the bottom", {500, -2147483649.0}},
        {"x infinite", {inf, 500}},
        {"y minus infinite", {500, -inf}},
        {"x NaN", {nan, 500}},
        {"y NaN", {500, nan}},
    };
    const TTerrainMap map(TileRow(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainHeightFinder finder = map.Finder();
        EXPECT_EQ(finder.HeightAt(c.point), KNoTerrainHeight);
        TerrainHeightFinder list({map.dataBase.get()});
        EXPECT_EQ(list.HeightAt(c.point), KNoTerrainHeight);
    }
    // The edges of the range are still cells.
    TerrainHeightFinder finder = map.Finder();
    EXPECT_EQ(finder.HeightAt({2147483647.5, -2147483648.0}), KNoTerrainHeight);
}

TEST(TerrainHeightFinder, ACacheOfNoEntriesStillAnswers) {
    const TTerrainMap map(TileRow(1));
    TerrainHeightFinder finder = map.Finder(0);
    EXPECT_EQ(finder.HeightAt(InTile(0)), 100);
    EXPECT_EQ(finder.HeightAt(InTile(0)), 100);
    EXPECT_EQ(map.dataBase->loaded, 2);
}

// Arrays the map files cannot hold, from a data base of in-memory objects.
TEST(TerrainHeightFinder, UnusableArrays) {
    const Rect box(0, 0, 1000, 1000);
    auto flat = [](int32_t, int32_t) { return int16_t(50); };
    auto withTransform = [&](const AffineTransform& transform) {
        return [&box, flat, transform]() -> MapObjectPointer {
            auto tile = Testing::HeightTile("terrain-height-metres", box, 2, 2, flat);
            tile->SetArrayTransform(transform);
            return tile;
        };
    };
    auto withoutPixels = [&box, flat]() -> MapObjectPointer {
        auto tile = Testing::HeightTile("terrain-height-metres", box, 2, 2, flat);
        tile->SetArrayData(Bitmap());
        return tile;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        TObjectDataBase::Maker maker;
        uint32_t result;
    } cases[] = {
        {"a transform without inverse", withTransform(AffineTransform(500, 0, 1000, 0, 0, 0)), Result::NoInverse},
        {"a transform holding an infinity", withTransform(AffineTransform(inf, 0, 0, 500, 0, 0)), Result::Success},
        {"an array without pixels", withoutPixels, Result::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TObjectDataBase db({{"terrain-height-metres", {c.maker}}}, box);
        double height = 0;
        EXPECT_EQ(ResultOf([&] {
                      TerrainHeightFinder finder(
                          std::make_shared<const CMapDataBaseArray>(
                              CMapDataBaseArray{std::shared_ptr<CMapDataBase>(std::shared_ptr<CMapDataBase>(), &db)}),
                          1, KCacheSize);
                      height = finder.HeightAt({500, 500});
                  }),
                  c.result);
        if (c.result == Result::Success) {
            EXPECT_EQ(height, KNoTerrainHeight);
        }
        height = 0;
        EXPECT_EQ(ResultOf([&] {
                      TerrainHeightFinder list(std::vector<CMapDataBase*>{&db});
                      height = list.HeightAt({500, 500});
                  }),
                  c.result);
        if (c.result == Result::Success) {
            EXPECT_EQ(height, KNoTerrainHeight);
        }
    }
}

// Every prefix of a small terrain map opens with the reader's Result or gives
// heights; nothing crashes, and what answers answers the whole file's height.
TEST(TerrainHeightFinder, ATruncatedMapGivesAResultOrAHeight) {
    Zrm1HeightTile compressed = FlatTile(1);
    compressed.grid.kind = 1;
    const Bytes whole = Testing::WriteZrm1(Testing::BuildZrm1TerrainMap({FlatTile(0), compressed}, {})).bytes;
    int answered = 0;
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes prefix(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        std::vector<double> heights;
        const uint32_t result = ResultOf([&] {
            std::shared_ptr<CMapDataBase> db = Testing::OpenZrm1(prefix);
            TerrainHeightFinder finder(std::make_shared<const CMapDataBaseArray>(CMapDataBaseArray{db}), 1, 1);
            for (int32_t k : {0, 1, 0})
                heights.push_back(finder.HeightAt(InTile(k)));
        });
        if (result != Result::Success)
            continue;
        ++answered;
        for (size_t i = 0; i < heights.size(); ++i) {
            if (heights[i] != KNoTerrainHeight) {
                EXPECT_EQ(heights[i], i == 1 ? 101 : 100);
            }
        }
    }
    EXPECT_GE(answered, 1);
}

} // namespace
