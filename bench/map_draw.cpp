// Frames of the Göteborg sample map at 1024 x 768 and 1920 x 1080 without labels: the store's
// fetch, the transform to the display and the line passes of four road
// layers, at three scales about the map's centre. The same objects are drawn
// from the map file and from an in-memory data base holding copies of them,
// which shows what the file's stack-form reading costs or saves.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/io/MemoryMappedFileInputStream.h"
#include "geometry/ops/ClipRegion.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/InMemoryMapCopy.h"

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

constexpr const char* KRoadLayers[] = {"road/major", "road/mid", "road/minor", "path"};

enum class Source {
    MapFile,
    InMemory
};

// A view of the sample map at the scale, with casings and interiors set on the compiled style.
std::unique_ptr<CMap> MakeMap(Source source, double scale, int32_t width, int32_t height) {
    std::unique_ptr<CMapDataBase> dataBase =
        std::make_unique<CType1MapDataBase>(MemoryMappedFileInputStream::New(String(ZC_SAMPLE_MAP)));
    if (source == Source::InMemory)
        dataBase = Testing::InMemoryCopy(*dataBase);
    auto map = std::make_unique<CMap>(
        std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(dataBase)), width, height);
    map->SetScale(scale);
    std::string sheet = "<ZandrivelStyleSheet>";
    for (const char* layer : KRoadLayers)
        sheet += std::string("<layer name='") + layer + "'/>";
    sheet += "</ZandrivelStyleSheet>";
    CMap::StyleSheetList list{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
    map->SetStyleSheets(&list, nullptr, nullptr, nullptr);
    // The style elements are set on the compiled style, as the style is only read.
    auto& style = const_cast<CMapStyle&>(*map->Style());
    for (size_t i = 0; i < style.layers.size(); ++i) {
        TLineStyle& line = style.layers[i]->styles[0].style.line;
        line.fill = Paint{Color(0xFF40C0FFu - uint32_t(i) * 0x202020), nullptr};
        line.border = Paint{Color(0xFF303030), nullptr};
        line.width = 9.0 - 2.0 * double(i);
        line.borderWidth = 1;
    }
    return map;
}

void DrawFrames(benchmark::State& state) {
    const int32_t width = int32_t(state.range(1));
    const int32_t height = width == 1024 ? 768 : 1080;
    const auto source = Source(state.range(2));
    const auto map = MakeMap(source, double(state.range(0)), width, height);
    C32BitColorBitmapGraphicsContext target(map->Engine(), width, height);
    auto param = std::make_shared<CMapDrawParam>();
    param->drawLabels = false;
    for (auto _ : state)
        map->Draw(target, param);
    state.SetLabel("1:" + std::to_string(state.range(0)) + " at " + std::to_string(width) + " x " +
                   std::to_string(height) + (source == Source::MapFile ? " from the map file" : " from memory"));
}

BENCHMARK(DrawFrames)
    ->ArgsProduct({{5000, 25000, 100000}, {1024, 1920}, {int64_t(Source::MapFile), int64_t(Source::InMemory)}})
    ->Unit(benchmark::kMillisecond);

} // namespace
