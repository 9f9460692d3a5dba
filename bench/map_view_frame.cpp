// What one frame of the map view costs on the bitmap path: the engine draws
// the map (a redraw is forced each time) and the view copies the bitmap into
// its image. The whole sample map, and 5.1 m and 0.64 m of ground per pixel
// about 11.9690 E, 57.7072 N, at 1024 x 768 and 1920 x 1080, each drawn on
// one thread and on all the hardware's. Then the same views drawn again
// without a change, which draws the objects kept from the frame before, and
// dragged a few pixels a frame, which transforms the kept objects anew and
// reads only when the drag leaves the area read. Then the copy alone
// at 1920 x 1080 beside a plain copy of the same bytes.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "dialogs/AppHelpers.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapMetaData.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

constexpr double KMetresPerInch = 0.0254;
// The ground a pixel covers at each view; 0 for the whole map.
constexpr double KWholeMap = 0;
const Point2<double> KCentre(11.9690, 57.7072);
// The framework's thread count for all the hardware's threads.
constexpr int64_t KAllThreads = 0;
constexpr const char* KBenchLayer = "bench/never-drawn";

std::unique_ptr<Framework> MakeFramework(int32_t width, int32_t height) {
    FrameworkParam param;
    param.mapFileName = String(ZC_SAMPLE_MAP);
    param.styleSheetFileName = String(ZC_SOURCE_DIR "/resources/style/standard.zrstyle");
    param.viewWidth = width;
    param.viewHeight = height;
    uint32_t code = Result::Success;
    return Framework::New(param, code);
}

// Sets the view: the whole map's extent in degrees fitted into the display,
// or the ground per pixel about the centre.
bool SetView(Framework& framework, double metresPerPixel, int32_t width, int32_t height) {
    Point2<double> centre = KCentre;
    if (metresPerPixel == KWholeMap) {
        std::optional<MapMetaData> data = framework.MapMetaData(0);
        if (!data)
            return false;
        const RectFP& extent = data->extentInDegrees;
        centre = Point2<double>((extent.minX + extent.maxX) / 2, (extent.minY + extent.maxY) / 2);
        const double metresPerDegree = 111319.49;
        const double wide = (extent.maxX - extent.minX) * metresPerDegree * std::cos(centre.y * M_PI / 180) / width;
        const double high = (extent.maxY - extent.minY) * metresPerDegree / height;
        metresPerPixel = std::max(wide, high);
    }
    if (framework.SetViewCentre(centre, CoordType::Degrees) != Result::Success)
        return false;
    const double denominator = metresPerPixel / (KMetresPerInch / framework.ResolutionDpi());
    return framework.SetScaleDenominator(denominator) == Result::Success;
}

// Draws the frame the view asks for and copies it out, as the viewer shows
// a frame; false (the run skipped) when the map was not drawn.
bool ShowFrame(Framework& framework, QImage& image, benchmark::State& state) {
    uint32_t code = Result::Success;
    const Bitmap* bitmap = framework.GetMapBitmap(code);
    if (!bitmap) {
        state.SkipWithError("the map was not drawn");
        return false;
    }
    CopyBitmapToImage(*bitmap, image);
    benchmark::DoNotOptimize(image.constBits());
    return true;
}

void Frame(benchmark::State& state) {
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    const double metresPerPixel = double(state.range(2)) / 100;
    const auto threads = uint32_t(state.range(3));
    auto framework = MakeFramework(width, height);
    if (!framework || !SetView(*framework, metresPerPixel, width, height)) {
        state.SkipWithError("the sample map did not open");
        return;
    }
    framework->SetDrawThreads(threads);
    state.SetLabel(threads == KAllThreads ? "all threads" : "1 thread");
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    bool hidden = false;
    for (auto _ : state) {
        // Switching a layer the map does not have forces a redraw that draws the same.
        hidden = !hidden;
        framework->EnableLayer(String(KBenchLayer), hidden);
        if (!ShowFrame(*framework, image, state))
            return;
    }
}

// Arguments: width, height, centimetres of ground per pixel (0: the whole
// map), threads (1, or 0 for all the hardware's).
void FrameArguments(benchmark::internal::Benchmark* benchmark) {
    for (const int64_t centimetres : {0, 510, 64}) {
        for (const auto& [width, height] : {std::pair<int64_t, int64_t>{1024, 768}, {1920, 1080}}) {
            for (const int64_t threads : {int64_t(1), KAllThreads})
                benchmark->Args({width, height, centimetres, threads});
        }
    }
}
// Wall time: the threads' time together is what a frame waits for.
BENCHMARK(Frame)->Apply(FrameArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

// How the view changes between the frames of a case.
enum class FrameChange : int64_t {
    // Nothing: the view is drawn again as it is.
    None = 0,
    // A drag of KDragPixels a frame, back and forth over KDragFrames frames each way.
    Drag = 1,
};
constexpr int32_t KDragPixels = 4;
constexpr int64_t KDragFrames = 200;

// Frames of a view that keep its objects: argument 4 is the FrameChange.
void KeptFrame(benchmark::State& state) {
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    const double metresPerPixel = double(state.range(2)) / 100;
    const auto threads = uint32_t(state.range(3));
    const auto change = FrameChange(state.range(4));
    auto framework = MakeFramework(width, height);
    if (!framework || !SetView(*framework, metresPerPixel, width, height)) {
        state.SkipWithError("the sample map did not open");
        return;
    }
    framework->SetDrawThreads(threads);
    state.SetLabel(std::string(change == FrameChange::None ? "redraw, " : "small pan, ") +
                   (threads == KAllThreads ? "all threads" : "1 thread"));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!ShowFrame(*framework, image, state))
        return;
    const Point centre(width / 2, height / 2);
    int64_t frame = 0;
    for (auto _ : state) {
        // A pan by nothing forces a redraw of the same view.
        const int32_t step = change == FrameChange::None        ? 0
                             : (frame++ / KDragFrames) % 2 == 0 ? KDragPixels
                                                                : -KDragPixels;
        framework->PanDisplay(centre, Point(centre.x + step, centre.y));
        if (!ShowFrame(*framework, image, state))
            return;
    }
}

// Arguments as FrameArguments, then the change between frames.
void KeptFrameArguments(benchmark::internal::Benchmark* benchmark) {
    for (const FrameChange change : {FrameChange::None, FrameChange::Drag}) {
        for (const int64_t centimetres : {0, 510, 64}) {
            for (const auto& [width, height] : {std::pair<int64_t, int64_t>{1024, 768}, {1920, 1080}}) {
                for (const int64_t threads : {int64_t(1), KAllThreads})
                    benchmark->Args({width, height, centimetres, threads, int64_t(change)});
            }
        }
    }
}
BENCHMARK(KeptFrame)->Apply(KeptFrameArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

Bitmap FilledBitmap(int32_t width, int32_t height) {
    Bitmap bitmap(BitmapType::Color32, width, height);
    for (size_t i = 0; i < bitmap.StorageBytes(); ++i)
        bitmap.Pixels()[i] = uint8_t(i * 7);
    return bitmap;
}

void CopyIntoImage(benchmark::State& state) {
    const Bitmap bitmap = FilledBitmap(1920, 1080);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        CopyBitmapToImage(bitmap, image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bitmap.StorageBytes()));
}
BENCHMARK(CopyIntoImage)->Unit(benchmark::kMillisecond);

void PlainCopy(benchmark::State& state) {
    const Bitmap bitmap = FilledBitmap(1920, 1080);
    std::vector<uint8_t> target(bitmap.StorageBytes());
    for (auto _ : state) {
        std::memcpy(target.data(), bitmap.Pixels(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bitmap.StorageBytes()));
}
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);

} // namespace
