/*
 * Checks the conversions between longitude and latitude, slippy-map tile numbers and map
 * rectangles. Rows of a text table drive the main test: one kind goes through TileFromLatLong, the
 * other through TileToMapRect and then back to degrees through a Mercator projection. The
 * remaining tests fix the edges by hand: the single tile of zoom 0, the poles, and arguments that
 * must be refused. Tile rows count southwards while map y grows northwards, so row 0 holds the
 * largest y.
 */
#include "geometry/projection/WebMapTiles.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// The table written by tools/make_tile_cases.py with the standard slippy-map formulae.
TEST(WebMapTiles, AgreeWithStandardFormulae) {
    // A table that can't be opened makes the loop run zero times; the counts checked after it turn
    // that into a failure.
    std::ifstream file(std::string(ZC_SOURCE_DIR) + "/tests/geometry/data/tile_cases.txt");
    const auto webMercator = MakeMercatorProjection(0);
    int tiles = 0;
    int corners = 0;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        // Any word other than "tile" at the start of a row is read as a row of tile corners.
        if (kind == "tile") {
            double longitude = 0, latitude = 0;
            uint32_t zoom = 0;
            int32_t x = 0, y = 0;
            fields >> longitude >> latitude >> zoom >> x >> y;
            // No tile has a negative number, so an output left unwritten can't pass for a tile.
            int32_t tileX = -1, tileY = -1;
            TileFromLatLong(longitude, latitude, zoom, tileX, tileY);
            EXPECT_EQ(tileX, x);
            EXPECT_EQ(tileY, y);
            ++tiles;
        } else {
            uint32_t zoom = 0;
            int32_t x = 0, y = 0;
            double west = 0, north = 0, east = 0, south = 0;
            fields >> zoom >> x >> y >> west >> north >> east >> south;
            const RectFP degrees = webMercator->MapRectToLatLong(TileToMapRect(zoom, x, y));
            // 1e-9 degrees is about a tenth of a millimetre on the ground.
            EXPECT_NEAR(degrees.minX, west, 1e-9);
            EXPECT_NEAR(degrees.maxY, north, 1e-9);
            EXPECT_NEAR(degrees.maxX, east, 1e-9);
            EXPECT_NEAR(degrees.minY, south, 1e-9);
            ++corners;
        }
    }
    EXPECT_GT(tiles, 10);
    EXPECT_GT(corners, 5);
}

TEST(WebMapTiles, WholeWorldTile) {
    const RectFP world = TileToMapRect(0, 0, 0);
    // Half the web-Mercator world in metres, pi times 6378137, at 32 map units to the metre.
    EXPECT_DOUBLE_EQ(world.minX, -20037508.34278922 * 32);
    EXPECT_DOUBLE_EQ(world.minY, -20037508.34278922 * 32);
    EXPECT_DOUBLE_EQ(world.maxX, 20037508.34278922 * 32);
    EXPECT_DOUBLE_EQ(world.maxY, 20037508.34278922 * 32);
}

// The row formula is infinite at the poles; the latitude is held to the
// web-Mercator limit, so the poles fall in the first and last rows.
TEST(WebMapTiles, TileFromLatLongClampsPolesToMercatorLimit) {
    // The last row is 2^zoom - 1: 7 at zoom 3 and 2097151 at zoom 21. Latitude -85.06 lies just
    // past the limit of about 85.0511, so it too lands in the last row, 15 at zoom 4.
    const struct {
        double latitude;
        uint32_t zoom;
        int32_t row;
    } cases[] = {{-90, 3, 7}, {90, 3, 0}, {-90, 21, 2097151}, {90, 0, 0}, {-85.06, 4, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << " at zoom " << c.zoom);
        int32_t x = -1, y = -1;
        TileFromLatLong(10, c.latitude, c.zoom, x, y);
        EXPECT_EQ(y, c.row);
    }
}

TEST(WebMapTiles, ArgumentsOutOfRangeAreInvalid) {
    int32_t x = 0, y = 0;
    // NaN has its own rows because every ordered comparison with it is false, so a plain test for
    // too small or too large lets it through. Columns and rows run from 0 to 2^zoom - 1, which
    // makes x = 2 at zoom 1 and y = 4 at zoom 2 the first values refused.
    const struct {
        const char* name;
        std::function<void()> operation;
    } cases[] = {
        {"longitude 180.5", [&] { TileFromLatLong(180.5, 0, 1, x, y); }},
        {"longitude -181", [&] { TileFromLatLong(-181, 0, 1, x, y); }},
        {"latitude 90.5", [&] { TileFromLatLong(0, 90.5, 1, x, y); }},
        {"latitude NaN", [&] { TileFromLatLong(0, std::nan(""), 1, x, y); }},
        {"longitude NaN", [&] { TileFromLatLong(std::nan(""), 0, 1, x, y); }},
        {"zoom 22", [&] { TileFromLatLong(0, 0, 22, x, y); }},
        {"rectangle zoom 22", [] { TileToMapRect(22, 0, 0); }},
        {"rectangle x beyond", [] { TileToMapRect(1, 2, 0); }},
        {"rectangle y beyond", [] { TileToMapRect(2, 0, 4); }},
        {"rectangle negative", [] { TileToMapRect(2, -1, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultOf(c.operation), Result::InvalidArgument);
    }
    // Longitude 180 is accepted and gives (180 + 180) / 360 * 4 = 4, one past the last column, 3.
    TileFromLatLong(180, 0, 2, x, y);
    EXPECT_EQ(x, 4) << "not clamped: the caller clamps";
}

} // namespace
} // namespace ZandrivelCore
