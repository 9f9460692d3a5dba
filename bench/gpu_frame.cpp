// What one GPU frame costs: BeginFrame and DrawTiles of the whole sample map's
// view at 1920 x 1080 into a framebuffer, glFinish inside the timing so that
// the GPU's work is counted, beside the bitmap path's GetMapBitmap of the same
// view with every layer switched off (both then draw only the background).
// Then a view of central Göteborg at 1:10000 drawn from its tiles (built and
// uploaded before the timing) beside the bitmap path's frame of the same
// view, and the building of one tile's content and draw data beside the
// bitmap path drawing the same 512 x 512 view.
// Each case is repeated and reports its median and its 90th percentile.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/Transform3D.h"
#include "geometry/transform/ViewTransform.h"
#include "gpu/backend/FrameView.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/TileDrawData.h"
#include "gpu/tiles/BuildTileContent.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/db/TileCoord.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/view/Map.h"
#include "rendering/view/internal/CreateMapStyle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

constexpr int32_t KWidth = 1920;
constexpr int32_t KHeight = 1080;
constexpr int KRepetitions = 15;

std::unique_ptr<Framework> MakeWholeMapFramework() {
    FrameworkParam param;
    param.mapFileName = String(ZC_SAMPLE_MAP);
    param.styleSheetFileName = String(ZC_SOURCE_DIR "/resources/style/standard.zrstyle");
    param.viewWidth = KWidth;
    param.viewHeight = KHeight;
    uint32_t code = Result::Success;
    std::unique_ptr<Framework> framework = Framework::New(param, code);
    if (!framework)
        return nullptr;
    std::optional<MapMetaData> data = framework->MapMetaData(0);
    if (!data)
        return nullptr;
    const RectFP& extent = data->extentInDegrees;
    const Point2<double> centre((extent.minX + extent.maxX) / 2, (extent.minY + extent.maxY) / 2);
    const double metresPerDegree = 111319.49;
    const double wide = (extent.maxX - extent.minX) * metresPerDegree * std::cos(centre.y * M_PI / 180) / KWidth;
    const double high = (extent.maxY - extent.minY) * metresPerDegree / KHeight;
    const double metresPerInch = 0.0254;
    if (framework->SetViewCentre(centre, CoordType::Degrees) != Result::Success ||
        framework->SetScaleDenominator(std::max(wide, high) / (metresPerInch / framework->ResolutionDpi())) !=
            Result::Success)
        return nullptr;
    return framework;
}

// An off-screen OpenGL ES 2.0 context drawing into a framebuffer of the
// frame's size with depth and stencil, as the map view's widget gives one.
class CBenchGlFrame {
public:
    CBenchGlFrame() {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(2, 0);
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        m_surface.setFormat(format);
        m_surface.create();
        m_context.setFormat(format);
        if (!m_context.create() || !m_context.makeCurrent(&m_surface))
            return;
        QOpenGLFunctions& gl = *m_context.functions();
        gl.glGenRenderbuffers(2, m_renderbuffers);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, 0x8058, KWidth, KHeight);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, 0x88F0, KWidth, KHeight);
        gl.glGenFramebuffers(1, &m_framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
        m_ready = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~CBenchGlFrame() {
        if (!m_context.makeCurrent(&m_surface))
            return;
        QOpenGLFunctions& gl = *m_context.functions();
        gl.glDeleteFramebuffers(1, &m_framebuffer);
        gl.glDeleteRenderbuffers(2, m_renderbuffers);
        m_context.doneCurrent();
    }
    bool Ready() const noexcept { return m_ready; }
    QOpenGLContext& Context() noexcept { return m_context; }

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    GLuint m_renderbuffers[2] = {0, 0};
    GLuint m_framebuffer = 0;
    bool m_ready = false;
};

double Percentile90(const std::vector<double>& values) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(std::ceil(0.9 * double(sorted.size()))) - 1)];
}

void GpuFrameWithoutTiles(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeWholeMapFramework();
    CBenchGlFrame frame;
    if (!framework || !frame.Ready()) {
        state.SkipWithError("no sample map or no OpenGL ES context");
        return;
    }
    COpenGLESVectorTileHelper helper(frame.Context());
    FrameView view;
    view.state = framework->GetViewState();
    view.mapToPixel = framework->ProjectionTransform();
    RectFP extent;
    framework->GetMapExtent(CoordType::MapUnits, extent.minX, extent.minY, extent.maxX, extent.maxY);
    const Color outline = framework->OutlineColor(), border = framework->MapBorderColor();
    QOpenGLFunctions& gl = *frame.Context().functions();
    for (auto _ : state) {
        helper.BeginFrame(view, std::span(&extent, 1), outline, Color(0), border);
        helper.DrawTiles({}, {}, {}, BuildingDrawing::Shown);
        gl.glFinish();
    }
}
BENCHMARK(GpuFrameWithoutTiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(KRepetitions)
    ->ReportAggregatesOnly()
    ->ComputeStatistics("p90", Percentile90);

// Draws the framework's map again at each iteration, as the bitmap path draws a frame.
void TimeBitmapFrames(benchmark::State& state, Framework& framework) {
    bool shown = false;
    for (auto _ : state) {
        // Switching a layer the map does not have forces a redraw that draws the same.
        shown = !shown;
        framework.EnableLayer(String("bench/never-drawn"), shown);
        uint32_t code = Result::Success;
        const Bitmap* bitmap = framework.GetMapBitmap(code);
        if (!bitmap) {
            state.SkipWithError("the map was not drawn");
            return;
        }
        benchmark::DoNotOptimize(bitmap->Pixels());
    }
}

void BitmapFrameWithoutLayers(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeWholeMapFramework();
    if (!framework) {
        state.SkipWithError("the sample map did not open");
        return;
    }
    const std::vector<String> layers = framework->LayerNames();
    for (const String& layer : layers)
        framework->EnableLayer(layer, false);
    TimeBitmapFrames(state, *framework);
}
BENCHMARK(BitmapFrameWithoutLayers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(KRepetitions)
    ->ReportAggregatesOnly()
    ->ComputeStatistics("p90", Percentile90);

constexpr double KCentralScale = 10000;
const Point2<double> KCentralGoteborg(11.9690, 57.7072);

std::unique_ptr<Framework> MakeCentralFramework(int32_t width, int32_t height) {
    FrameworkParam param;
    param.mapFileName = String(ZC_SAMPLE_MAP);
    param.styleSheetFileName = String(ZC_SOURCE_DIR "/resources/style/standard.zrstyle");
    param.viewWidth = width;
    param.viewHeight = height;
    uint32_t code = Result::Success;
    std::unique_ptr<Framework> framework = Framework::New(param, code);
    if (!framework || framework->SetViewCentre(KCentralGoteborg, CoordType::Degrees) != Result::Success ||
        framework->SetScaleDenominator(KCentralScale) != Result::Success)
        return nullptr;
    return framework;
}

// The style a tile of the zoom is built with.
std::shared_ptr<CMapStyle> BenchTileStyle(const Framework& framework, int32_t zoom) {
    TStyleSheetContext context = StyleSheetContextOf(*framework.Map());
    context.SetScale(TileGridScaleFromZoom(zoom, 1));
    return std::make_shared<CMapStyle>(context, nullptr);
}

// Tile units to map units for the tile.
Transform3D BenchTileToMap(const TVectorTileContent::TKey& key) {
    const RectFP rect = TileCoord(key.x, key.y, key.zoom).MapRect();
    const double unit = (rect.maxX - rect.minX) / 32768;
    return Transform3D(AffineTransform(unit, 0, 0, unit, (rect.minX + rect.maxX) / 2, (rect.minY + rect.maxY) / 2));
}

void GpuFrameOfCentralTiles(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCentralFramework(KWidth, KHeight);
    CBenchGlFrame frame;
    if (!framework || !frame.Ready()) {
        state.SkipWithError("no sample map or no OpenGL ES context");
        return;
    }
    COpenGLESVectorTileHelper helper(frame.Context());
    const auto zoom = int32_t(std::lround(TileGridZoomFromScale(KCentralScale, 1)));
    const std::shared_ptr<CMapStyle> style = BenchTileStyle(*framework, zoom);
    RectFP view;
    framework->GetViewExtent(CoordType::MapUnits, view.minX, view.minY, view.maxX, view.maxY);
    const TileCoord low(Point2<double>(view.minX, view.minY), zoom);
    const TileCoord high(Point2<double>(view.maxX, view.maxY), zoom);
    std::vector<std::unique_ptr<CTileDrawData>> tiles;
    std::vector<Transform3D> tileToMap;
    for (int32_t y = std::min(low.y, high.y); y <= std::max(low.y, high.y); y++)
        for (int32_t x = std::min(low.x, high.x); x <= std::max(low.x, high.x); x++) {
            TVectorTileContent::TKey key;
            key.x = x;
            key.y = y;
            key.zoom = zoom;
            const TVectorTileContent content = BuildTileContent(framework->MapDataBaseArray(), 0, key, style);
            tiles.push_back(helper.CreateTileDrawData(content));
            if (!tiles.back()->Upload()) {
                state.SkipWithError("a tile did not upload");
                return;
            }
            tileToMap.push_back(BenchTileToMap(key));
        }
    FrameView frameView;
    frameView.state = framework->GetViewState();
    frameView.mapToPixel = framework->ProjectionTransform();
    RectFP extent;
    framework->GetMapExtent(CoordType::MapUnits, extent.minX, extent.minY, extent.maxX, extent.maxY);
    const Color outline = framework->OutlineColor(), border = framework->MapBorderColor();
    std::vector<CTileDrawData*> drawn;
    for (const auto& tile : tiles)
        drawn.push_back(tile.get());
    QOpenGLFunctions& gl = *frame.Context().functions();
    for (auto _ : state) {
        helper.BeginFrame(frameView, std::span(&extent, 1), outline, Color(0), border);
        for (size_t i = 0; i < tiles.size(); i++) {
            tiles[i]->tileMatrix = tileToMap[i];
            tiles[i]->tileMatrix.Concat(helper.FrameMatrix());
        }
        helper.DrawTiles(drawn, {}, {}, BuildingDrawing::Shown);
        gl.glFinish();
    }
    state.counters["tiles"] = double(tiles.size());
}
BENCHMARK(GpuFrameOfCentralTiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(KRepetitions)
    ->ReportAggregatesOnly()
    ->ComputeStatistics("p90", Percentile90);

void BitmapFrameOfCentralView(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCentralFramework(KWidth, KHeight);
    if (!framework) {
        state.SkipWithError("the sample map did not open");
        return;
    }
    TimeBitmapFrames(state, *framework);
}
BENCHMARK(BitmapFrameOfCentralView)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(KRepetitions)
    ->ReportAggregatesOnly()
    ->ComputeStatistics("p90", Percentile90);

// The central tile of the view's zoom, and the 512 x 512 view showing it.
TVectorTileContent::TKey BenchCentralTile(Framework& framework, int32_t zoom) {
    const Point2<double> centre =
        framework.ConvertPointNoError(KCentralGoteborg, CoordType::Degrees, CoordType::MapUnits);
    const TileCoord tile(centre, zoom);
    TVectorTileContent::TKey key;
    key.x = tile.x;
    key.y = tile.y;
    key.zoom = zoom;
    return key;
}

void TileContentAndDrawData(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCentralFramework(512, 512);
    CBenchGlFrame frame;
    if (!framework || !frame.Ready()) {
        state.SkipWithError("no sample map or no OpenGL ES context");
        return;
    }
    const COpenGLESVectorTileHelper helper(frame.Context());
    const auto zoom = int32_t(std::lround(TileGridZoomFromScale(KCentralScale, 1)));
    const std::shared_ptr<CMapStyle> style = BenchTileStyle(*framework, zoom);
    const TVectorTileContent::TKey key = BenchCentralTile(*framework, zoom);
    for (auto _ : state) {
        const TVectorTileContent content = BuildTileContent(framework->MapDataBaseArray(), 0, key, style);
        std::unique_ptr<CTileDrawData> tile = helper.CreateTileDrawData(content);
        benchmark::DoNotOptimize(tile.get());
    }
}
BENCHMARK(TileContentAndDrawData)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(KRepetitions)
    ->ReportAggregatesOnly()
    ->ComputeStatistics("p90", Percentile90);

void BitmapDrawOfTileView(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCentralFramework(512, 512);
    if (!framework) {
        state.SkipWithError("the sample map did not open");
        return;
    }
    const auto zoom = int32_t(std::lround(TileGridZoomFromScale(KCentralScale, 1)));
    const TVectorTileContent::TKey key = BenchCentralTile(*framework, zoom);
    const RectFP rect = TileCoord(key.x, key.y, key.zoom).MapRect();
    const double s = 512 * 64 / (rect.maxX - rect.minX);
    ViewTransform view;
    view.SetForward(AffineTransform(s, 0, 0, -s, -s * rect.minX, s * rect.maxY));
    CMap& map = *framework->Map();
    map.SetViewTransform(view);
    map.SetStyleScale(TileGridScaleFromZoom(zoom, 1));
    auto param = std::make_shared<CMapDrawParam>();
    param->drawLabels = false;
    C32BitColorBitmapGraphicsContext target(std::make_shared<CEngine>(), 512, 512);
    for (auto _ : state) {
        map.Draw(target, param);
        benchmark::DoNotOptimize(target.GetBitmap()->Pixels());
    }
}
BENCHMARK(BitmapDrawOfTileView)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(KRepetitions)
    ->ReportAggregatesOnly()
    ->ComputeStatistics("p90", Percentile90);

} // namespace

// Off-screen contexts need Qt's GUI application object.
int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
