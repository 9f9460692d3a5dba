/*
 * Checks which tile holds a map point, which rectangle a tile covers, and how zooms and scales
 * convert into each other. The engine's own grid counts rows upwards with map y and does not clamp
 * to its edges, while the two outside grids count rows down from the top and accept only zooms 0
 * to 30. Expected values are mostly written out by hand, and a random run ties points, tiles and
 * rectangles together.
 */
#include "mapdata/db/TileCoord.h"

#include "foundation/core/Result.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

TEST(TileCoord, TileSidesHalveFromTheGridSide) {
    // The side is 15 * 2^27 at zoom 0, so each halving is exact in a double and plain equality can
    // be asked for.
    EXPECT_EQ(TileCoord::TileSide(0), 2013265920.0);
    EXPECT_EQ(TileCoord::TileSide(1), 1006632960.0);
    EXPECT_EQ(TileCoord::TileSide(2), 503316480.0);
    EXPECT_EQ(TileCoord::TileSide(4), 125829120.0);
    EXPECT_EQ(TileCoord::TileSide(27), 15.0);
    EXPECT_EQ(TileCoord::TileSide(28), 7.5);
    // 62914560 projected units at zoom 0.
    EXPECT_EQ(TileCoord::TileSide(0) / 32, 62914560.0);
}

TEST(TileCoord, TheTileHoldingAPoint) {
    struct Case {
        const char* name;
        Point2<double> point;
        int32_t zoom;
        TileCoord tile;
    };
    // The tile is the floor of (coordinate + 1006632960) / side. For (-1, 1006632959) at zoom 2
    // the side is 503316480, which gives 1.99... and 3.99..., so tile 1, 3. Rounding towards zero
    // instead of down would turn the -1 below the grid into 0.
    const Case cases[] = {
        {"the origin at zoom 0", {0, 0}, 0, {0, 0, 0}},
        {"the origin at zoom 1", {0, 0}, 1, {1, 1, 1}},
        {"the grid's corner at zoom 0", {-1006632960, -1006632960}, 0, {0, 0, 0}},
        {"the grid's corner at zoom 20", {-1006632960, -1006632960}, 20, {0, 0, 20}},
        {"below the grid: negative, not clamped", {-1006632961, -2013265920}, 1, {-1, -1, 1}},
        {"y grows with map y", {-1, 1006632959}, 2, {1, 3, 2}},
        {"far beyond the grid at a deep zoom is held to 32 bits", {1e300, -1e300}, 30, {2147483647, -2147483648, 30}},
        {"not a number gives 0", {NAN, 0}, 3, {0, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TileCoord(c.point, c.zoom), c.tile);
        // Starts from a different tile, so that a member left unset by SetFromPoint would show.
        TileCoord tile(5, 5, 5);
        EXPECT_EQ(tile.SetFromPoint(c.point, c.zoom), c.tile.y);
        EXPECT_EQ(tile, c.tile);
        EXPECT_EQ(TileAtPoint(TileGridCode::EngineGrid, c.point, c.zoom), std::make_pair(c.tile.x, c.tile.y));
        // This code gives the tiles of the engine's grid, rows growing with y, and not those of
        // WebMercator.
        EXPECT_EQ(TileAtPoint(TileGridCode(900913), c.point, c.zoom), std::make_pair(c.tile.x, c.tile.y));
    }
}

TEST(TileCoord, MapRectOfATile) {
    // At zoom 4 the side is 125829120, so the minimum x is 3 * 125829120 - 1006632960 =
    // -629145600.
    EXPECT_EQ(TileCoord(3, 5, 4).MapRect(), RectFP(-629145600, -377487360, -503316480, -251658240));
    EXPECT_EQ(TileCoord(0, 0, 0).MapRect(), RectFP(-1006632960, -1006632960, 1006632960, 1006632960));
}

TEST(TileCoord, EveryPointLiesInTheRectOfItsTile) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-1006632960, 1006632960);
    for (int zoom = 0; zoom <= 28; ++zoom)
        for (int i = 0; i < 200; ++i) {
            const Point2<double> point(coordinate(random), coordinate(random));
            const TileCoord tile(point, zoom);
            const RectFP rect = tile.MapRect();
            // A tile owns its minimum edges but not its maximum ones, so a point on a shared edge
            // has exactly one tile.
            ASSERT_LE(rect.minX, point.x) << "zoom " << zoom;
            ASSERT_LT(point.x, rect.maxX) << "zoom " << zoom;
            ASSERT_LE(rect.minY, point.y) << "zoom " << zoom;
            ASSERT_LT(point.y, rect.maxY) << "zoom " << zoom;
            // The tile's own corner maps back to the tile.
            ASSERT_EQ(TileCoord(Point2<double>(rect.minX, rect.minY), zoom), tile);
        }
}

TEST(TileAtPoint, WebMercatorRowsCountDownFromTheTop) {
    // Half the side of the square grid, whose left edge lies at -Half and whose top lies at Half.
    constexpr double Half = 641200266.9692551;
    struct Case {
        const char* name;
        Point2<double> point;
        int32_t zoom;
        std::pair<int32_t, int32_t> tile;
    };
    // The centre lies on the border of all four tiles at zoom 1 and goes to the right and lower
    // one. One unit left and up is tile 0, 0.
    const Case cases[] = {
        {"top left at zoom 0", {-Half, Half - 1}, 0, {0, 0}},
        {"bottom right at zoom 0", {Half - 1, -Half + 1}, 0, {0, 0}},
        {"the centre at zoom 1", {0, 0}, 1, {1, 1}},
        {"just above the centre at zoom 1", {-1, 1}, 1, {0, 0}},
        {"the bottom right tile at zoom 3", {Half - 1, -Half + 1}, 3, {7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TileAtPoint(TileGridCode::WebMercator, c.point, c.zoom), c.tile);
    }
}

TEST(TileAtPoint, PlateCarreeHasTwoColumnsAtZoomZero) {
    // The grid is twice as wide as high: at zoom 0 each tile has the side Half, and y runs from
    // Half / 2 down to -Half / 2. At zoom 1 the side is Half / 2, so the bottom right corner falls
    // in column 3, row 1.
    constexpr double Half = 641200266.9692551;
    EXPECT_EQ(TileAtPoint(TileGridCode::PlateCarree, {-Half, 0}, 0), std::make_pair(0, 0));
    EXPECT_EQ(TileAtPoint(TileGridCode::PlateCarree, {1, 0}, 0), std::make_pair(1, 0));
    EXPECT_EQ(TileAtPoint(TileGridCode::PlateCarree, {Half - 1, -Half / 2 + 1}, 0), std::make_pair(1, 0));
    EXPECT_EQ(TileAtPoint(TileGridCode::PlateCarree, {Half - 1, -Half / 2 + 1}, 1), std::make_pair(3, 1));
}

TEST(TileAtPoint, OutsideGridsTakeZoomsZeroToThirty) {
    for (TileGridCode code : {TileGridCode::WebMercator, TileGridCode::PlateCarree}) {
        SCOPED_TRACE(int(code));
        EXPECT_EQ(ResultOf([&] { TileAtPoint(code, {0, 0}, 31); }), Result::InvalidArgument);
        EXPECT_EQ(ResultOf([&] { TileAtPoint(code, {0, 0}, -1); }), Result::InvalidArgument);
        EXPECT_EQ(ResultOf([&] { TileAtPoint(code, {0, 0}, 30); }), Result::Success);
    }
}

TEST(ZoomAndScale, WebMercatorConversions) {
    EXPECT_NEAR(WebMercatorScaleFromZoom(0, 256, 1), 443744033.23, 0.005);
    // A negative zoom counts as 0 here, unlike in the engine's grid below.
    EXPECT_EQ(WebMercatorScaleFromZoom(-3, 256, 1), WebMercatorScaleFromZoom(0, 256, 1));
    // Ten zoom steps divide by 1024; the doubled tile size and the doubled last argument halve the
    // scale once more each.
    EXPECT_NEAR(WebMercatorScaleFromZoom(10, 512, 2), 443744033.23 / 1024 / 4, 0.0001);
    // Scales below 1 are treated as 1.
    EXPECT_EQ(WebMercatorZoomFromScale(0.25, 256, 1), WebMercatorZoomFromScale(1, 256, 1));
    for (double zoom : {0.0, 3.5, 12.0, 20.0}) {
        SCOPED_TRACE(zoom);
        // The rounded ln 2 leaves a few parts in a billion.
        const double back = WebMercatorZoomFromScale(WebMercatorScaleFromZoom(zoom, 256, 1), 256, 1);
        EXPECT_NEAR(back, zoom, 1e-7 * (zoom + 1));
    }
}

TEST(ZoomAndScale, EngineGridConversions) {
    // The round trip does not return exactly 5. The tolerance is smaller than the excess of 4e-9,
    // so the test holds the conversion to that very deviation.
    EXPECT_NEAR(TileGridZoomFromScale(TileGridScaleFromZoom(5, 1), 1), 5.000000004, 5e-10);
    // 62914560 projected units over 512 pixels of 1/2834.6... metres.
    EXPECT_NEAR(TileGridScaleFromZoom(0, 1), 62914560 / (512 / 2834.6456692913384), 1e-6);
    // The zoom is not clamped.
    EXPECT_EQ(TileGridScaleFromZoom(-1, 1), 2 * TileGridScaleFromZoom(0, 1));
    EXPECT_EQ(TileGridZoomFromScale(0, 1), TileGridZoomFromScale(1, 1));
}

} // namespace
