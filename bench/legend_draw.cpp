// The default legend (title, scale text, samples and scale bar) of the
// Göteborg sample map in the standard style, drawn at 2.5 in, against a forced
// redraw of the map itself in a view of the legend's size: what share of a
// frame the legend notice costs when the scale or the colours change.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/legend/Legend.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"

#include <memory>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

std::unique_ptr<Framework> LegendBenchFramework(benchmark::State& state) {
    FrameworkParam param;
    param.mapFileName = String(ZC_SAMPLE_MAP);
    param.styleSheetFileName = String(ZC_STANDARD_STYLE);
    uint32_t code = Result::Success;
    std::unique_ptr<Framework> framework = Framework::New(param, code);
    if (!framework)
        state.SkipWithError("no sample map");
    return framework;
}

void LegendCreateBitmap(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = LegendBenchFramework(state);
    if (!framework)
        return;
    uint32_t code = Result::Success;
    const std::unique_ptr<Legend> legend = Legend::Create(*framework, 15, code);
    if (!legend) {
        state.SkipWithError("no legend");
        return;
    }
    int32_t height = 0;
    for (auto _ : state) {
        Result result = Result::Success;
        const Bitmap bitmap = legend->CreateBitmap(2.5, "in", Point(0, 0), 0, result);
        height = bitmap.Height();
        benchmark::DoNotOptimize(bitmap.Width());
    }
    state.counters["height"] = double(height);
}

// The map frame of a view as large as the legend drawn above.
void LegendSizedMapFrame(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = LegendBenchFramework(state);
    if (!framework)
        return;
    uint32_t code = Result::Success;
    const std::unique_ptr<Legend> legend = Legend::Create(*framework, 15, code);
    Result result = Result::Success;
    const Bitmap sized = legend ? legend->CreateBitmap(2.5, "in", Point(0, 0), 0, result) : Bitmap();
    if (sized.Empty() || framework->Resize(sized.Width(), sized.Height()) != Result::Success) {
        state.SkipWithError("no legend size");
        return;
    }
    double scale = 20000;
    for (auto _ : state) {
        // A new scale each time forces the map to be drawn again.
        scale = scale == 20000 ? 20001 : 20000;
        framework->SetScaleDenominator(scale);
        benchmark::DoNotOptimize(framework->GetMapBitmap(code));
    }
}

BENCHMARK(LegendCreateBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(LegendSizedMapFrame)->Unit(benchmark::kMillisecond);

} // namespace
