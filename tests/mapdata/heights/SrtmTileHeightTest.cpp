// The finder over a map holding the SRTM tile unresampled, in Plate Carree,
// against GDAL's reading of the same tile.

#include "mapdata/heights/TerrainHeightFinder.h"
#include "support/SrtmTestSupport.h"
#include "support/zrm1/Zrm1TerrainMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <cmath>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Testing::KSrtmSamples;

namespace {

// The tile's rows turned over: a map's array has row 0 at its minimum y,
// SRTM's row 0 is the north edge.
Testing::Bytes SouthFirst(const Testing::Bytes& tile) {
    Testing::Bytes rows(tile.size());
    const size_t rowBytes = size_t(KSrtmSamples) * 2;
    for (size_t r = 0; r < size_t(KSrtmSamples); ++r)
        std::copy_n(tile.begin() + std::ptrdiff_t(r * rowBytes), rowBytes,
                    rows.begin() + std::ptrdiff_t((size_t(KSrtmSamples) - 1 - r) * rowBytes));
    return rows;
}

// Map units of Plate Carree on the WGS84 major axis.
int32_t MapUnits(double degrees) { return int32_t(std::lround(6378137.0 * degrees * std::numbers::pi / 180 * 32)); }

TEST(SrtmTileHeight, EqualsGdalAtNodesAndItsBlendInsideCells) {
    // The box of 1201 cells from the tile's south-west node; the transform
    // of the map file puts node (c, r) at the box's minimum plus c and r of
    // the box's size over 1201, so the test asks at grid positions through it.
    const Testing::Zrm1Box box = {MapUnits(Testing::KSrtmWest), MapUnits(Testing::KSrtmNorth - 1.0),
                                  MapUnits(Testing::KSrtmWest + KSrtmSamples / Testing::KSrtmPerDegree),
                                  MapUnits(Testing::KSrtmNorth - 1.0 + KSrtmSamples / Testing::KSrtmPerDegree)};
    Testing::Zrm1HeightTile tile;
    tile.box = box;
    tile.grid.kind = 1;
    tile.grid.bytesPerSample = 2;
    tile.grid.columns = KSrtmSamples;
    tile.grid.rows = KSrtmSamples;
    tile.grid.samples = SouthFirst(Testing::SrtmTile(ZC_SOURCE_DIR));
    Testing::Zrm1TerrainMapOptions options;
    options.projection = Testing::Zrm1ProjectionSpec::WithBlock(9);
    const Testing::Bytes bytes = Testing::WriteZrm1(Testing::BuildZrm1TerrainMap({tile}, options)).bytes;
    std::shared_ptr<CMapDataBase> map = Testing::OpenZrm1(bytes);
    TerrainHeightFinder finder(std::make_shared<const CMapDataBaseArray>(CMapDataBaseArray{map}), 1, 16);

    const double cellX = double(box[2] - box[0]) / KSrtmSamples;
    const double cellY = double(box[3] - box[1]) / KSrtmSamples;
    int nodes = 0;
    for (const Testing::TSrtmReference& point : Testing::SrtmGdalHeights(ZC_SOURCE_DIR)) {
        SCOPED_TRACE(point.kind + " at " + std::to_string(point.longitude) + " " + std::to_string(point.latitude));
        const double gridX = point.column + point.east;
        const double gridY = (KSrtmSamples - 1) - (point.row + point.south);
        const Point2<double> mapPoint = {box[0] + gridX * cellX, box[1] + gridY * cellY};
        EXPECT_NEAR(finder.HeightAt(mapPoint), point.Blend(), 1e-6);
        nodes += point.kind == "node";
    }
    EXPECT_GE(nodes, 8);
}

} // namespace
