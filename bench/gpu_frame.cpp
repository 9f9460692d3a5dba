// What one GPU frame costs: BeginFrame and DrawTiles of the whole sample map's
// view at 1920 x 1080 into a framebuffer, glFinish inside the timing so that
// the GPU's work is counted, beside the bitmap path's GetMapBitmap of the same
// view with every layer switched off (both then draw only the background).
// Each case is repeated and reports its median and its 90th percentile.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "gpu/backend/FrameView.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapMetaData.h"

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

void BitmapFrameWithoutLayers(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeWholeMapFramework();
    if (!framework) {
        state.SkipWithError("the sample map did not open");
        return;
    }
    const std::vector<String> layers = framework->LayerNames();
    for (const String& layer : layers)
        framework->EnableLayer(layer, false);
    bool shown = false;
    for (auto _ : state) {
        // Switching a layer the map does not have forces a redraw that draws the same.
        shown = !shown;
        framework->EnableLayer(String("bench/never-drawn"), shown);
        uint32_t code = Result::Success;
        const Bitmap* bitmap = framework->GetMapBitmap(code);
        if (!bitmap) {
            state.SkipWithError("the map was not drawn");
            return;
        }
        benchmark::DoNotOptimize(bitmap->Pixels());
    }
}
BENCHMARK(BitmapFrameWithoutLayers)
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
