#include "foundation/core/Result.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteProfile.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "support/TerrainTestSupport.h"
#include "support/zrm1/Zrm1TerrainMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Testing::Bytes;
using Testing::KNoTerrainHeight;
using Testing::TCountingDataBase;

namespace {

// Tiles 125 m wide along x from x0, each of one height: 100 + its number.
constexpr int32_t KTileSize = 4000;

std::vector<Testing::Zrm1HeightTile> TileRow(int32_t first, int32_t count) {
    std::vector<Testing::Zrm1HeightTile> tiles;
    for (int32_t k = first; k < first + count; ++k) {
        Testing::Zrm1HeightTile tile;
        tile.box = {k * KTileSize, 0, (k + 1) * KTileSize, KTileSize};
        tile.grid = Testing::Zrm1HeightGrid(2, 2, std::vector<int16_t>(4, int16_t(100 + k)));
        tiles.push_back(tile);
    }
    return tiles;
}

// A map view over terrain maps of the tiles, the loads of the first counted.
struct TTerrainView {
    explicit TTerrainView(const std::vector<Testing::Zrm1HeightTile>& tiles)
        : bytes(Testing::WriteZrm1(Testing::BuildZrm1TerrainMap(tiles, {})).bytes) {
        auto counting = std::make_unique<TCountingDataBase>(Testing::OpenZrm1(bytes));
        main = counting.get();
        dataSet = std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(counting));
        map = std::make_unique<CMap>(dataSet, 100, 100);
    }

    Bytes bytes;
    TCountingDataBase* main = nullptr;
    std::shared_ptr<FrameworkMapDataSet> dataSet;
    std::unique_ptr<CMap> map;
};

// A route of one segment along y = 1000 from x = 0 to the end (map units,
// 1/32 metre), as long as its path and driven at 10 m/s.
std::unique_ptr<Route> StraightRoute(const TTerrainView& view, int32_t endX) {
    auto route = std::make_unique<Route>(RouteProfile(), view.main->GetProjection());
    auto segment = std::make_shared<RouteSegment>();
    for (const int32_t x : {0, endX})
        segment->Path.Points().push_back(Point(x, 1000));
    segment->Distance = endX / 32.0;
    segment->Time = segment->Distance / 10;
    route->Distance = segment->Distance;
    route->Time = segment->Time;
    route->Path = segment->Path;
    route->Segments.push_back(segment);
    return route;
}

TEST(MapHeights, ProfileCases) {
    const TTerrainView view(TileRow(0, 4));
    const struct {
        const char* name;
        int32_t endX;
        double step;
        std::vector<double> distances;
        std::vector<double> heights;
    } cases[] = {
        {"a 250 m route at step 0 takes 100 m, and its end", 8000, 0, {0, 100, 200, 250}, {100, 100, 101, 102}},
        {"a negative step is 100 m too", 8000, -5, {0, 100, 200, 250}, {100, 100, 101, 102}},
        {"a step that divides the length", 8000, 125, {0, 125, 250}, {100, 101, 102}},
        {"a step longer than the route", 8000, 1000, {0, 250}, {100, 102}},
        {"a route of length 0 gives one point", 0, 0, {0}, {100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto route = StraightRoute(view, c.endX);
        const std::vector<THeightProfilePoint> profile = view.map->RouteHeightProfile(*route, c.step);
        ASSERT_EQ(profile.size(), c.distances.size());
        for (size_t i = 0; i < profile.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(profile[i].distance, c.distances[i]);
            EXPECT_DOUBLE_EQ(profile[i].time, c.distances[i] / 10);
            EXPECT_EQ(profile[i].height, c.heights[i]);
            const Point2<double> degrees = view.map->MapPointToDegrees({c.distances[i] * 32, 1000});
            EXPECT_NEAR(profile[i].longitude, degrees.x, 1e-9);
            EXPECT_NEAR(profile[i].latitude, degrees.y, 1e-9);
        }
    }
}

TEST(MapHeights, OneMissingSampleFailsTheWholeProfile) {
    const TTerrainView view(TileRow(0, 2));
    // 375 m: the point at 300 m and the end lie beyond the two tiles.
    const auto route = StraightRoute(view, 12000);
    EXPECT_EQ(ResultOf([&] { view.map->RouteHeightProfile(*route, 100); }), Result::NotFound);
    // The same route within the tiles has its profile.
    EXPECT_EQ(view.map->RouteHeightProfile(*StraightRoute(view, 7000), 100).size(), 4u);
}

TEST(MapHeights, AProfileLoadsEachTileOnceAndASecondOneNothing) {
    const TTerrainView view(TileRow(0, 3));
    const auto route = StraightRoute(view, 8000);
    EXPECT_EQ(view.map->RouteHeightProfile(*route, 10).size(), 26u);
    EXPECT_EQ(view.main->loaded, 3);
    EXPECT_EQ(view.map->RouteHeightProfile(*route, 10).size(), 26u);
    EXPECT_EQ(view.main->loaded, 3);
    EXPECT_EQ(view.map->Heights({{100, 100}, {5000, 100}}), (std::vector<double>{100, 101}));
    EXPECT_EQ(view.main->loaded, 3);
}

TEST(MapHeights, AnAddedMapGetsANewFinder) {
    const TTerrainView view(TileRow(0, 1));
    const std::vector<Point2<double>> points = {{100, 100}, {KTileSize + 100, 100}};
    EXPECT_EQ(view.map->Heights(points), (std::vector<double>{100, KNoTerrainHeight}));
    const Bytes more = Testing::WriteZrm1(Testing::BuildZrm1TerrainMap(TileRow(1, 1), {})).bytes;
    view.dataSet->AddMap(Testing::OpenZrm1(more));
    EXPECT_EQ(view.map->Heights(points), (std::vector<double>{100, 101}));
    // The new finder loaded the first tile again.
    EXPECT_EQ(view.main->loaded, 2);
}

} // namespace
