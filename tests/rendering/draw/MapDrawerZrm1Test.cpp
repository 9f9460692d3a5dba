// A road scene drawn from a ZRM1 map, whose objects live in the store's stack
// allocator, gives the same pixels as the same roads in an in-memory map.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KZrm1Size = 120;
// At 32 map units to the metre a step is 640 units, or 20 metres, so the longest road in the
// scene, ten steps across, spans 200 metres.
constexpr int32_t KStep = 32 * 20;
// Must stay tied to the origin used in Scene(): five steps along x and one along y is the midpoint
// of Storgatan and also lies on Bron, so the view is centred on their crossing.
const Point2<double> KCentre(32 * 320000 + 5 * KStep, 32 * 6400000 + KStep);

// Roads of every layer, with a bridge over a one-way street and a tunnel,
// around a point of UTM zone 32 (map units, 1/32 metre).
std::vector<Zrm1RoadWay> Scene() {
    // The larger product, 32 * 6400000 = 204800000, still fits in int32_t with ample room for the
    // offsets of a few steps added below.
    const int32_t x = 32 * 320000, y = 32 * 6400000, step = KStep;
    return {
        {"Storgatan", {{"highway", "primary"}}, {{x, y}, {x + 10 * step, y + 2 * step}}},
        {"Bron",
         {{"highway", "secondary"}, {"bridge", "yes"}},
         {{x + 5 * step, y - 3 * step}, {x + 5 * step, y + 6 * step}}},
        {"Enkelriktad",
         {{"highway", "residential"}, {"oneway", "yes"}},
         {{x, y + 4 * step}, {x + 9 * step, y + 4 * step}}},
        {"Tunneln",
         {{"highway", "tertiary"}, {"tunnel", "yes"}},
         {{x + step, y - 2 * step}, {x + 9 * step, y + 5 * step}}},
        {"Stigen",
         {{"highway", "footway"}},
         {{x + 2 * step, y + 6 * step}, {x + 4 * step, y - 3 * step}, {x + 8 * step, y}}},
    };
}

// Takes over the database, which goes to a data set and engine made for this call alone, so the
// two renderings share neither.
std::vector<uint32_t> DrawnPixels(std::unique_ptr<CMapDataBase> dataBase) {
    CMap map(std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(dataBase)), KZrm1Size,
             KZrm1Size);
    std::string sheet = "<ZandrivelStyleSheet>";
    // The sheet lists the layers in KZrm1RoadLayers order; the numeric layer indexes used on the
    // style further down rely on it.
    for (const char* layer : KZrm1RoadLayers)
        sheet += std::string("<layer name='") + layer + "'/>";
    sheet += "</ZandrivelStyleSheet>";
    CMap::StyleSheetList list{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
    map.SetStyleSheets(&list, nullptr, nullptr, nullptr);
    // A map file keeps its extent in its own form; both views are centred on one point.
    map.SetViewCentre(KCentre, CoordType::MapUnits, Point2<double>(0, 0), ExtentClamp::None, nullptr);
    // Tests set drawing styles directly on the compiled style the map holds.
    auto& style = const_cast<CMapStyle&>(*map.Style());
    style.layers[0]->group = 1;
    style.layers[1]->group = 1;
    for (size_t i = 0; i < style.layers.size(); ++i) {
        TDrawingStyle& drawing = style.layers[i]->styles[0].style;
        // Each layer takes 0x30 off the low byte: 0xFF, 0xCF, 0x9F and so on. Index 5 still leaves
        // 0x0F, but index 6 would borrow from the next byte.
        drawing.line.fill = Paint{Color(0xFF00A0FFu - uint32_t(i) * 0x30), nullptr};
        drawing.line.border = Paint{Color(0xFF202020), nullptr};
        drawing.line.width = 8.0 - double(i);
        drawing.line.borderWidth = 1;
        // Assigned only once fill, border and widths are set, so the bridge starts from this
        // layer's finished line style.
        drawing.bridge.line = drawing.line;
        drawing.bridge.width = 12;
        drawing.bridge.borderWidth = 1.5;
        drawing.bridge.border = Paint{Color(0xFF000000), nullptr};
        drawing.tunnel.line = drawing.line;
        // Has to follow the assignment above, which would otherwise overwrite it with the layer's
        // own fill.
        drawing.tunnel.line.fill = Paint{Color(0x80FFFFFF), nullptr};
    }
    C32BitColorBitmapGraphicsContext target(map.Engine(), KZrm1Size, KZrm1Size);
    auto param = std::make_shared<CMapDrawParam>();
    // Without labels the comparison rests on the drawn roads alone.
    param->drawLabels = false;
    map.Draw(target, param);
    const Bitmap& bitmap = *target.GetBitmap();
    std::vector<uint32_t> pixels;
    // Pixels go out row by row, so pixel (column, row) lands at row * 120 + column and the result
    // holds 14400 entries.
    for (uint32_t row = 0; row < KZrm1Size; ++row) {
        for (uint32_t column = 0; column < KZrm1Size; ++column)
            pixels.push_back(bitmap.PixelReader()(bitmap, column, row).Word());
    }
    return pixels;
}

} // namespace

TEST(MapDrawerZrm1, AMapFileDrawsAsTheSameObjectsInMemory) {
    const std::vector<Zrm1RoadWay> ways = Scene();
    const Zrm1RoadMap roadMap = BuildZrm1RoadMap(ways, Zrm1RoadMapOptions());
    const Zrm1File file = WriteZrm1(roadMap.spec);
    auto zrm1 = OpenZrm1(file.bytes);

    MapDataBaseSpec spec;
    // Read before zrm1 is moved into DrawnPixels, and needed so that KCentre, given in map units,
    // means the same place in both maps.
    spec.projection = zrm1->GetProjection();
    auto memory = std::make_unique<CMemoryMapDataBase>(spec);
    // Each way is rebuilt from the same input as the file: its points, the layer index the builder
    // chose for it, and the attribute and feature helpers applied to its tags.
    for (size_t i = 0; i < ways.size(); ++i) {
        Contour contour;
        for (const Zrm1Point& point : ways[i].points)
            contour.AppendPoint(OutlinePoint(point.x, point.y));
        Outline outline;
        outline.AppendContour() = std::move(contour);
        const std::string attributes = Zrm1RoadAttributes(ways[i]);
        memory->AddObject(MapObjectType::Line, String(KZrm1RoadLayers[roadMap.layers[i]]), outline,
                          String(attributes.data(), attributes.size()),
                          FeatureInfo::FromWord(Zrm1RoadFeatureInfo(ways[i].tags)));
    }

    const std::vector<uint32_t> fromFile = DrawnPixels(std::move(zrm1));
    const std::vector<uint32_t> fromMemory = DrawnPixels(std::move(memory));
    size_t differing = 0, road = 0;
    // Indexing both vectors by one size holds because DrawnPixels returns the same fixed count for
    // either database.
    for (size_t i = 0; i < fromFile.size(); ++i) {
        differing += fromFile[i] != fromMemory[i];
        // The first pixel serves as the background colour, so road borders count as road too. A
        // scene change that put a road over that corner would upset the count, which must exceed
        // 14400 / 20 = 720.
        road += fromMemory[i] != fromMemory[0];
    }
    EXPECT_EQ(differing, 0u);
    // The scene is not empty: a good part of the view is road.
    EXPECT_GT(road, size_t(KZrm1Size * KZrm1Size / 20));
}
