// A framework's tile grid: which tiles a view needs, in which order, and
// loading real tile files on the map-data set's loader thread.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/tiles/TileGrid.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/TileCoord.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "support/FileTestSupport.h"
#include "support/FrameworkTestSupport.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1Writer.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The middle of a road, in map units of UTM zone 32.
const Point2<double> KCentre(32 * 320000 + 32 * 100, 32 * 6400000);

// Keeps the order of the tiles, so that a comparison of names checks the order too.
std::vector<std::string> Names(const std::vector<NeededTile>& tiles) {
    std::vector<std::string> names;
    for (const NeededTile& tile : tiles)
        names.push_back(tile.name);
    return names;
}

// The map-unit rectangle of the middle of a run of tiles of the engine's grid.
RectFP TileMiddles(int32_t zoom, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The half-tile offset keeps the corners well away from tile borders, where rounding could
    // bring in a neighbour. With x from 100 to 102 and y from 200 to 201 the corners lie 100.5 and
    // 102.5 sides from the grid's left edge, which gives three columns and two rows.
    const double side = TileCoord::TileSide(zoom);
    return RectFP(-TileCoord::KGridHalfSide + (x0 + 0.5) * side, -TileCoord::KGridHalfSide + (y0 + 0.5) * side,
                  -TileCoord::KGridHalfSide + (x1 + 0.5) * side, -TileCoord::KGridHalfSide + (y1 + 0.5) * side);
}

} // namespace

TEST(TileGrid, SixTilesColumnByColumnAndRowsAscending) {
    // After the name template and the tile range come the zoom of the tiles, 12, and the lowest
    // and highest view zoom the template serves, 10 and 14.
    const TileTemplate tiles{"{}/{}/{}", Rect(0, 0, 4095, 4095), 12, 10, 14};
    std::vector<NeededTile> needed;
    TileGrid::TilesForExtent(tiles, TileGridCode::EngineGrid, TileMiddles(12, 100, 200, 102, 201), needed);
    EXPECT_EQ(Names(needed), (std::vector<std::string>{"12/100/200", "12/100/201", "12/101/200", "12/101/201",
                                                       "12/102/200", "12/102/201"}));
    ASSERT_EQ(needed.size(), 6u);
    // Rows run fastest, two to a column, so index 3 is the second row of the second column: 100 +
    // 1 and 200 + 1.
    EXPECT_EQ(needed[3].tile, TileCoord(101, 201, 12));
}

TEST(TileGrid, TemplatesAndTheTileRange) {
    // The same six tiles as in the test above, which the ranges below then cut down.
    const RectFP extent = TileMiddles(12, 100, 200, 102, 201);
    // Plain texts only: GCC 12 at -O3 takes the clean-up of a local table of
    // strings for a read of uninitialized ones and stops the release build.
    struct TCase {
        const char* name;
        // The format arguments are zoom, x and y, at positions 0, 1 and 2. So "{2}.{0}" for tile
        // 101, 201 at zoom 12 gives "201.12".
        const char* nameTemplate;
        // Both ends belong to the range: 100, 200, 100, 201 is one column with two rows. The range
        // from column 102 to 200 meets the view's columns 100 to 102 in column 102, and its last
        // row, 200, leaves out row 201.
        Rect tileRange;
        // The names in order, each followed by a space.
        const char* expected;
    } cases[] = {
        {"positional fields pick x and y", "{1}_{2}", Rect(100, 200, 100, 201), "100_200 100_201 "},
        {"fields may repeat and come in any order", "{2}.{0}", Rect(101, 201, 101, 201), "201.12 "},
        {"the tile range cuts the view's tiles", "{}/{}/{}", Rect(102, 0, 200, 200), "12/102/200 "},
        {"no tiles outside the range", "{}/{}/{}", Rect(0, 0, 50, 50), ""},
        {"a format spec of the library", "{1:05}", Rect(100, 200, 100, 200), "00100 "},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<NeededTile> needed;
        TileGrid::TilesForExtent({test.nameTemplate, test.tileRange, 12, 0, 21}, TileGridCode::EngineGrid, extent,
                                 needed);
        std::string names;
        for (const std::string& name : Names(needed))
            names += name + " ";
        EXPECT_EQ(names, test.expected);
    }
    std::vector<NeededTile> needed;
    // There are three arguments, so position 3 does not exist. The name template is formatted at
    // run time, and the library's exception comes out of the call to the caller.
    EXPECT_THROW(
        TileGrid::TilesForExtent({"{3}", Rect(0, 0, 4095, 4095), 12, 0, 21}, TileGridCode::EngineGrid, extent, needed),
        fmt::format_error);
}

// Web Mercator rows are numbered from the top, so the corner with the smaller y has the larger
// row. This extent crosses the equator: its lower corner is in row 1 and its upper one in row 0. A
// loop from the lower corner's row to the upper one's would find nothing unless the two are put in
// order first.
TEST(TileGrid, WebMercatorRowsCountDownAndStillComeAscending) {
    // Around the left end of the equator at zoom 1: the minimum corner lies in row 1.
    const double half = 641200266.9692551;
    std::vector<NeededTile> needed;
    TileGrid::TilesForExtent({"{}/{}/{}", Rect(0, 0, 1, 1), 1, 0, 21}, TileGridCode::WebMercator,
                             RectFP(-half + 10, -1000, -half + 20, 1000), needed);
    EXPECT_EQ(Names(needed), (std::vector<std::string>{"1/0/0", "1/0/1"}));
}

// Rounding comes before the limits: 23.4 becomes 23 and then 21, -0.6 becomes -1 and then 0. The
// value 12.5 tells this rounding from half-to-even, which would give 12. Infinity and not-a-number
// need care because converting them straight to an integer is undefined in C++.
TEST(TileGrid, ViewZoomIsRoundedHalfAwayFromZeroAndHeldToZeroTo21) {
    struct TCase {
        const char* name;
        double zoom;
        int32_t expected;
    } cases[] = {
        {"23.4 is held to 21", 23.4, 21},
        {"-0.6 rounds to -1 and is held to 0", -0.6, 0},
        {"-0.4 rounds to 0", -0.4, 0},
        {"12.5 rounds up", 12.5, 13},
        {"12.49 rounds down", 12.49, 12},
        {"infinity", std::numeric_limits<double>::infinity(), 21},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(TileGrid::ViewZoom(test.zoom), test.expected);
    }
}

namespace {

// A framework over a road map whose view at 1:5000 needs four tiles of zoom 18.
class FrameworkTileGridTest : public FileTest {
protected:
    // The zoom of the tile files, which is separate from the view zooms 15 to 19 at which the
    // template is used.
    static constexpr int32_t KTileZoom = 18;

    void SetUp() override {
        FileTest::SetUp();
        // Takes the 32 * 100 in KCentre off again to get the road's start. The road is 32 * 200
        // long, so the view's centre falls on its middle.
        const int32_t x = int32_t(KCentre.x) - 32 * 100, y = int32_t(KCentre.y);
        Zrm1RoadMap roadMap =
            BuildZrm1RoadMap({{"Storgatan", {{"highway", "primary"}}, {{x, y}, {x + 32 * 200, y}}}}, Options());
        roadMap.spec.extent = {x - 32 * 1000, y - 32 * 1000, x + 32 * 1000, y + 32 * 1000};
        const std::string path = Put("roads.zrm1", WriteZrm1(roadMap.spec).bytes);
        FrameworkParam param;
        param.mapFileName = String(path.c_str());
        param.viewWidth = 300;
        param.viewHeight = 200;
        uint32_t code = 1;
        framework = Framework::New(param, code);
        ASSERT_EQ(code, Result::Success);
        ASSERT_EQ(framework->SetViewCentre(KCentre, CoordType::MapUnits), Result::Success);
        ASSERT_EQ(framework->SetScaleDenominator(5000), Result::Success);
        // Added after the map is loaded and the view is set, so that the counts of a test start
        // from zero and leave out the changes made here.
        counter = std::make_shared<TCountingObserver>();
        framework->AddObserver(counter);
        // The name part takes zoom, x and y in that order, the same layout in which WriteTile puts
        // its files. The range is the whole grid at zoom 18, 0 to 262143 both ways. No tile file
        // exists yet when SetUp ends.
        tileTemplate = {PathOf("tiles") + "/{}/{}/{}.zrm1", Rect(0, 0, (1 << KTileZoom) - 1, (1 << KTileZoom) - 1),
                        KTileZoom, 15, 19};
    }

    static Zrm1RoadMapOptions Options() {
        Zrm1RoadMapOptions options;
        // Fixed-point degrees with 21 fraction bits. Half a degree is 1 << 20, so the last value
        // is 58.5.
        options.degreeExtent = {5 << 21, 57 << 21, 7 << 21, (58 << 21) + (1 << 20)};
        return options;
    }

    // Writes the tile's map file: one short road inside the tile.
    void WriteTile(const TileCoord& tile) {
        // The road starts 32 * 10 in from the tile's lower corner on both axes, and the map's
        // extent is the tile's own rectangle, so the file covers its tile and not the neighbours.
        const RectFP rect = tile.MapRect();
        const int32_t x = int32_t(rect.minX) + 32 * 10, y = int32_t(rect.minY) + 32 * 10;
        Zrm1RoadMap roadMap =
            BuildZrm1RoadMap({{"Tile road", {{"highway", "primary"}}, {{x, y}, {x + 32 * 50, y}}}}, Options());
        roadMap.spec.extent = {int32_t(rect.minX), int32_t(rect.minY), int32_t(rect.maxX), int32_t(rect.maxY)};
        // Must agree with the path in tileTemplate; otherwise the loader would look for another
        // file and the load would fail.
        const std::string name = fmt::format("tiles/{}/{}/{}.zrm1", tile.zoom, tile.x, tile.y);
        std::filesystem::create_directories(std::filesystem::path(PathOf(name)).parent_path());
        Put(name, WriteZrm1(roadMap.spec).bytes);
    }

    // The tiles of zoom 18 that the view covers, from the display corners.
    std::vector<TileCoord> ViewTiles() {
        // Works from the view as it is now, so it has to be called while the scale is still
        // 1:5000. It does not go through TileGrid, which makes it an independent check of the
        // tiles that get loaded. Both corner tiles are included, so the first entry is the low
        // corner and the last is the high one.
        const RectFP box = framework->Map()->DisplayBoundsInMapUnits(nullptr);
        const TileCoord low(Point2<double>(box.minX, box.minY), KTileZoom);
        const TileCoord high(Point2<double>(box.maxX, box.maxY), KTileZoom);
        std::vector<TileCoord> tiles;
        for (int32_t x = low.x; x <= high.x; ++x) {
            for (int32_t y = low.y; y <= high.y; ++y)
                tiles.emplace_back(x, y, KTileZoom);
        }
        return tiles;
    }

    // Polls until no load is pending, for 30 seconds at most. A load that failed counts as
    // finished too. This does not tell the framework about the new maps: a test calls UpdateTiles
    // afterwards for that.
    void WaitForLoads() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (framework->MapDataSet()->PendingTileLoads() != 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(framework->MapDataSet()->PendingTileLoads(), 0u);
    }

    // The tiles among the set's maps, with whether they are shown.
    std::vector<std::pair<TileCoord, bool>> LoadedTiles() {
        std::vector<std::pair<TileCoord, bool>> tiles;
        const auto array = framework->MapDataSet()->MapDataBaseArray();
        // The set already holds two maps before any tile is loaded, and tiles are added behind
        // them. If that number changes, this start index and the map counts in the tests must
        // change with it.
        for (size_t index = 2; index < array->size(); ++index)
            tiles.emplace_back((*array)[index]->Tile(), (*array)[index]->Enabled());
        return tiles;
    }

    std::unique_ptr<Framework> framework;
    // Shared with the framework, which reports to it, while the tests read its counts.
    std::shared_ptr<TCountingObserver> counter;
    // The fixture's own copy. A change to it has no effect until it is passed to SetTileTemplates.
    TileTemplate tileTemplate;
};

// Tile and flag must both match. With shown false it therefore finds a tile that is loaded but
// hidden; a tile that is not loaded gives false either way.
bool Holds(const std::vector<std::pair<TileCoord, bool>>& loaded, const TileCoord& tile, bool shown) {
    return std::find(loaded.begin(), loaded.end(), std::make_pair(tile, shown)) != loaded.end();
}

} // namespace

// Follows four tiles through a first load, a failed load and its repeat, an update with nothing to
// do, and hiding and showing. The steps build on each other, so their order matters.
TEST_F(FrameworkTileGridTest, TheViewsTilesLoadOnTheLoaderThreadAndAFailedOneIsAskedForAgain) {
    const std::vector<TileCoord> tiles = ViewTiles();
    ASSERT_EQ(tiles.size(), 4u) << "two columns and two rows";
    // The last tile is missing at first: its load fails.
    for (size_t index = 0; index + 1 < tiles.size(); ++index)
        WriteTile(tiles[index]);
    EXPECT_EQ(framework->MapScale(), 5000);

    ASSERT_EQ(framework->SetTileTemplates({tileTemplate}), Result::Success);
    EXPECT_EQ(framework->MapDataSet()->MapCount(), 2u) << "setting templates loads nothing";
    // This is the call that queues the loads. Three files exist, so the count goes from 2 to 5,
    // and the missing fourth adds no map.
    framework->UpdateTiles();
    WaitForLoads();
    // The loader added the maps; the framework hears of it on its own thread, at the next update.
    EXPECT_EQ(framework->MapDataSet()->MapCount(), 5u);
    EXPECT_EQ(counter->mapData, 0);
    // The observer is told from within this call, not from the loader thread, which is why the
    // count was still zero just before.
    framework->UpdateTiles();
    EXPECT_GT(counter->mapData, 0);
    for (size_t index = 0; index + 1 < tiles.size(); ++index)
        EXPECT_TRUE(Holds(LoadedTiles(), tiles[index], true)) << index;

    // The failed tile is asked for again, and now its file is there.
    WriteTile(tiles.back());
    // Two updates are needed again: the first queues the tile, and the one after the wait reports
    // it. The count becomes 2 + 4 = 6.
    framework->UpdateTiles();
    WaitForLoads();
    framework->UpdateTiles();
    EXPECT_EQ(framework->MapDataSet()->MapCount(), 6u);
    EXPECT_TRUE(Holds(LoadedTiles(), tiles.back(), true));

    // All loaded: an update queues nothing.
    const int changes = counter->mapData;
    // With all four tiles present there is neither a load to queue nor a change to report, so the
    // observer's count stays as it was.
    framework->UpdateTiles();
    EXPECT_EQ(framework->MapDataSet()->PendingTileLoads(), 0u);
    EXPECT_EQ(counter->mapData, changes);

    // Zoomed out beyond the template's view zooms the tiles are hidden, and shown again when back.
    ASSERT_EQ(framework->SetScaleDenominator(500000), Result::Success);
    // The tiles stay in the set with their enabled flag off, instead of being unloaded. That is
    // why coming back to 1:5000 shows them again with no load pending.
    framework->UpdateTiles();
    for (const TileCoord& tile : tiles)
        EXPECT_TRUE(Holds(LoadedTiles(), tile, false));
    ASSERT_EQ(framework->SetScaleDenominator(5000), Result::Success);
    ASSERT_EQ(framework->SetViewCentre(KCentre, CoordType::MapUnits), Result::Success);
    framework->UpdateTiles();
    for (const TileCoord& tile : tiles)
        EXPECT_TRUE(Holds(LoadedTiles(), tile, true));
    EXPECT_EQ(framework->MapDataSet()->PendingTileLoads(), 0u);
}

// Setting templates clears out added maps, even ones that came from LoadMap and even when the new
// list is empty: the count goes from 2 to 3 and back to 2. A caller that wants an extra map has to
// load it after setting the templates.
TEST_F(FrameworkTileGridTest, SettingTemplatesUnloadsAddedMaps) {
    WriteTile(ViewTiles().front());
    const TileCoord tile = ViewTiles().front();
    const std::string name = PathOf(fmt::format("tiles/{}/{}/{}.zrm1", tile.zoom, tile.x, tile.y));
    ASSERT_EQ(framework->LoadMap(String(name.c_str()), nullptr, InputStreamKind::BufferedSharedCache), Result::Success);
    EXPECT_EQ(framework->MapDataSet()->MapCount(), 3u);
    ASSERT_EQ(framework->SetTileTemplates({}), Result::Success);
    EXPECT_EQ(framework->MapDataSet()->MapCount(), 2u);
    // An empty template list still leaves a tile grid object, with its grid chosen from the main
    // map.
    ASSERT_NE(framework->Tiles(), nullptr);
    EXPECT_EQ(framework->Tiles()->Grid(), TileGridCode::EngineGrid) << "UTM is no outside tile grid";
}

// Makes a new framework for each projection, apart from the fixture's own. The two CentralMeridian
// cases differ just in the meridian: at 0 the outside web Mercator grid fits, and off it the
// engine's own grid is used.
TEST_F(FrameworkTileGridTest, TheGridFollowsTheMainMapsProjectionText) {
    struct TCase {
        const char* name;
        Zrm1ProjectionSpec projection;
        TileGridCode grid;
    } cases[] = {
        {"UTM: the engine's own grid", Zrm1ProjectionSpec::Utm(32, 1, 0), TileGridCode::EngineGrid},
        {"web Mercator", Zrm1ProjectionSpec::CentralMeridian(6, 0), TileGridCode::WebMercator},
        {"Mercator off Greenwich: the engine's own grid", Zrm1ProjectionSpec::CentralMeridian(6, 105000000),
         TileGridCode::EngineGrid},
        {"plate carree", Zrm1ProjectionSpec::WithBlock(9), TileGridCode::PlateCarree},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        const int32_t x = 32 * 1000, y = 32 * 1000;
        Zrm1RoadMap roadMap =
            BuildZrm1RoadMap({{"Road", {{"highway", "primary"}}, {{x, y}, {x + 32 * 200, y}}}}, Options());
        roadMap.spec.projection = test.projection;
        roadMap.spec.extent = {0, 0, x + 32 * 1000, y + 32 * 1000};
        // The file name is the same for all cases. The framework of the case before is destroyed
        // at the end of its loop pass, before the file is written again.
        const std::string path = Put("grid.zrm1", WriteZrm1(roadMap.spec).bytes);
        FrameworkParam param;
        param.mapFileName = String(path.c_str());
        uint32_t code = 1;
        std::unique_ptr<Framework> made = Framework::New(param, code);
        ASSERT_EQ(code, Result::Success);
        ASSERT_EQ(made->SetTileTemplates({tileTemplate}), Result::Success);
        ASSERT_NE(made->Tiles(), nullptr);
        EXPECT_EQ(made->Tiles()->Grid(), test.grid);
    }
}

// The template is accepted when it is set and fails once a tile name has to be made from it. The
// drawing call turns that failure into a null bitmap and a result code, so no exception reaches
// the caller.
TEST_F(FrameworkTileGridTest, ATemplateThatDoesNotFormatFailsTheDrawingCall) {
    // Wrong in two ways for the format library: position 3 is beyond the three arguments, and
    // numbered and automatic fields may not be mixed.
    tileTemplate.nameTemplate = "{3}/{}";
    ASSERT_EQ(framework->SetTileTemplates({tileTemplate}), Result::Success);
    uint32_t code = 0;
    EXPECT_EQ(framework->GetMapBitmap(code), nullptr);
    EXPECT_EQ(code, Result::General);
    // Outside its view zooms the template is not formatted at all.
    ASSERT_EQ(framework->SetScaleDenominator(500000), Result::Success);
    EXPECT_NE(framework->GetMapBitmap(code), nullptr);
    EXPECT_EQ(code, Result::Success);
}
