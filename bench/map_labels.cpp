// A street-scale frame (1:5000 at 1024 x 768) of the Göteborg sample map,
// opened by name as the viewer opens it and drawn by the standard style
// sheet with the built-in font, with and without its labels: the difference
// is what placing and drawing the labels costs. Three views: the map's
// centre and two points of the city centre, where names are densest.

#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/text/GlyphImageCache.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

constexpr int32_t KWidth = 1024;
constexpr int32_t KHeight = 768;
constexpr double KStreetScale = 5000;

// Longitude and latitude of the views' centres; the first is replaced by the map's own centre.
constexpr double KViews[][2] = {{0, 0}, {11.9670, 57.7050}, {11.9790, 57.6990}};
constexpr const char* KViewNames[] = {"the map's centre", "Kungsgatan", "Kungsportsavenyn"};

std::unique_ptr<CMap> MakeMap(size_t view) {
    auto engine = std::make_shared<FrameworkEngine>(String());
    auto dataSet = std::make_shared<FrameworkMapDataSet>(engine, InputStreamKind::MemoryMapped, String(ZC_SAMPLE_MAP),
                                                         std::string());
    auto map = std::make_unique<CMap>(dataSet, KWidth, KHeight);
    std::ifstream in(ZC_SOURCE_DIR "/resources/style/standard.zrstyle", std::ios::binary);
    const std::string sheet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CMap::StyleSheetList list{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
    map->SetStyleSheets(&list, nullptr, nullptr, nullptr);
    map->SetScale(KStreetScale);
    if (view == 0) {
        const RectFP extent = dataSet->Extent();
        map->SetViewCentre(Point2<double>((extent.minX + extent.maxX) / 2, (extent.minY + extent.maxY) / 2),
                           CoordType::MapUnits, Point2<double>(0, 0), ExtentClamp::None, nullptr);
    } else {
        map->SetViewCentre(Point2<double>(KViews[view][0], KViews[view][1]), CoordType::Degrees, Point2<double>(0, 0),
                           ExtentClamp::None, nullptr);
    }
    return map;
}

// True when the frame with labels differs from the frame without: there are labels to time.
bool HasLabels(CMap& map) {
    C32BitColorBitmapGraphicsContext with(map.Engine(), KWidth, KHeight), without(map.Engine(), KWidth, KHeight);
    auto param = std::make_shared<CMapDrawParam>();
    map.Draw(with, param);
    param->drawLabels = false;
    map.Draw(without, param);
    const Bitmap& a = *with.GetBitmap();
    const Bitmap& b = *without.GetBitmap();
    return !std::equal(a.Pixels(), a.Pixels() + size_t(a.RowBytes()) * size_t(a.Height()), b.Pixels());
}

void DrawStreetFrame(benchmark::State& state) {
    const auto view = size_t(state.range(0));
    const bool labels = state.range(1) != 0;
    const auto map = MakeMap(view);
    // Also the first frames, which compile the style and warm the glyph cache.
    if (!HasLabels(*map)) {
        state.SkipWithError("the view shows no labels");
        return;
    }
    const CGlyphImageCache& images = map->Engine()->Typefaces().GlyphImages();
    const uint64_t firstFrames = images.Rasterizations();
    C32BitColorBitmapGraphicsContext target(map->Engine(), KWidth, KHeight);
    auto param = std::make_shared<CMapDrawParam>();
    param->drawLabels = labels;
    for (auto _ : state)
        map->Draw(target, param);
    // Glyphs rasterised by the first frame with labels, and by the timed
    // frames, which redraw the view and should take them all from the cache.
    state.counters["glyphs_first"] = double(firstFrames);
    state.counters["glyphs_timed"] = double(images.Rasterizations() - firstFrames);
    state.SetLabel(std::string(KViewNames[view]) + (labels ? ", with labels" : ", without labels"));
}

BENCHMARK(DrawStreetFrame)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
