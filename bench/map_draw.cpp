// Frames of the Göteborg sample map at 1024 x 768 without labels: the store's
// fetch from the map file, the transform to the display and the line passes
// of four road layers, at three scales about the map's centre.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/io/MemoryMappedFileInputStream.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "rendering/map/FrameworkEngine.h"
#include "rendering/map/FrameworkMapDataSet.h"
#include "rendering/map/Map.h"
#include "rendering/map/MapDrawParam.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

constexpr int32_t KWidth = 1024;
constexpr int32_t KHeight = 768;
constexpr const char* KRoadLayers[] = {"road/major", "road/mid", "road/minor", "path"};

// A view of the sample map at the scale, with casings and interiors set on the compiled style.
std::unique_ptr<CMap> MakeMap(double scale) {
    auto dataBase = std::make_unique<CType1MapDataBase>(MemoryMappedFileInputStream::New(String(ZC_SAMPLE_MAP)));
    auto map = std::make_unique<CMap>(
        std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(dataBase)), KWidth,
        KHeight);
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
    const auto map = MakeMap(double(state.range(0)));
    C32BitColorBitmapGraphicsContext target(map->Engine(), KWidth, KHeight);
    auto param = std::make_shared<CMapDrawParam>();
    param->drawLabels = false;
    for (auto _ : state)
        map->Draw(target, param);
    state.SetLabel("1:" + std::to_string(state.range(0)));
}

BENCHMARK(DrawFrames)->Arg(5000)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
