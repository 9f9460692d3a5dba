/*
 * Builds the drawable content of one map tile. The tile's rectangle, widened by the style's
 * extent, selects the objects of the store, which are simplified and prepared in map units and
 * only then moved into tile units. Grouping comes last, because it reads the style and the
 * finished store from the content and its groups point into the store's lists.
 */
#include "gpu/tiles/BuildTileContent.h"

#include "geometry/projection/Geodesic.h"
#include "geometry/transform/ViewTransform.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/TileCoord.h"
#include "rendering/draw/MapStore.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// Tile units: 1/64 pixel of a 512-pixel tile.
constexpr double KTileContentUnitsPerPixel = 64;
constexpr double KTileContentPixels = 512;
// 64 times 512, so a tile is 32768 units across.
constexpr double KTileContentUnitsAcross = KTileContentUnitsPerPixel * KTileContentPixels;

// Degrees from grid north at the tile's bottom middle towards its top middle.
double TileContentNorthAzimuth(const CMapDataBaseArray& dataBases, const RectFP& rect) {
    if (dataBases.empty() || !dataBases.front())
        return 0;
    const double centreX = (rect.minX + rect.maxX) / 2;
    const Point2<double> top = dataBases.front()->MapUnitsToDegrees(Point2<double>{centreX, rect.maxY});
    const Point2<double> bottom = dataBases.front()->MapUnitsToDegrees(Point2<double>{centreX, rect.minY});
    return Wgs84Azimuth(bottom.x, bottom.y, top.x, top.y);
}

} // namespace

void AddTileObjectGroups(TVectorTileContent& content) {
    const size_t n = content.style->layers.size();
    // A negative split index means no split, so all layers fall before it.
    const size_t p = content.style->splitIndex < 0 ? n : size_t(content.style->splitIndex);
    uint32_t g = 0;
    for (size_t j = 0; j < n;) {
        size_t h = j;
        while (h < n && content.style->layers[h]->type != LayerStyleType::StratumEnd)
            h++;
        h = h < n ? h + 1 : n;
        // With seven layers, a stratum end at layer 2 and a split at 4, the ranges are layers 0-2
        // in group 0, layer 3 in group 2 and layers 4-6 in group 3. Ranges that come out empty add
        // nothing, yet g still advances by 2, so even numbers lie before the split and odd ones
        // after it.
        content.AddGroupsForLayerRange(j, std::min(p, h), g);
        content.AddGroupsForLayerRange(std::max(j, p), h, g + 1);
        g += 2;
        j = h;
    }
}

TVectorTileContent BuildTileContent(std::shared_ptr<const CMapDataBaseArray> mapDataBases, uint32_t mapDataGeneration,
                                    const TVectorTileContent::TKey& key, std::shared_ptr<CMapStyle> style) {
    TVectorTileContent content;
    content.style = style;
    content.key = key;
    const RectFP rect = TileCoord(key.x, key.y, key.zoom).MapRect();
    const double w = rect.maxX - rect.minX;
    content.northAzimuth = mapDataBases ? TileContentNorthAzimuth(*mapDataBases, rect) : 0;
    const Rect tileRect = rect.ToRect();
    const double margin = style->extentInMapUnits;
    content.clipRect = RectFP(rect.minX - margin, rect.minY - margin, rect.maxX + margin, rect.maxY + margin).ToRect();

    CMapStore::TFetchParam fetch;
    // The pointer is moved away here, so the azimuth above has to be worked out first.
    fetch.mapDataBases = std::move(mapDataBases);
    fetch.clip = ClipRegion(content.clipRect);
    fetch.clipMode = ClipMode::Clip;
    fetch.useAllocator = true;
    fetch.includeReadOnly = key.kind != 1;
    fetch.includeWritable = key.kind == 1;
    content.store = std::make_unique<CMapStore>(fetch, style, mapDataGeneration);

    const double resolution = w / KTileContentPixels;
    // The resolution is in map units per pixel, so both steps have to run before the transform to
    // tile units.
    content.store->Simplify(resolution);
    content.store->Prepare(tileRect, resolution);
    ViewTransform toTile;
    // Brings the tile's minimum corner to the origin, scales its width w to 32768 units and shifts
    // by half of that, 16384, to put the origin at the tile's centre.
    toTile.Pan(-rect.minX, -rect.minY, DisplayUnits::SixtyFourths);
    toTile.RotateAndScaleAbout(0, KTileContentUnitsAcross / w, 0, 0);
    toTile.Pan(-KTileContentUnitsAcross / 2, -KTileContentUnitsAcross / 2, DisplayUnits::SixtyFourths);
    content.store->Transform(toTile);
    content.unitsPerPixel = KTileContentUnitsPerPixel;
    content.unitsPerMetre = 1048576 / w;
    AddTileObjectGroups(content);
    return content;
}

} // namespace ZandrivelCore
