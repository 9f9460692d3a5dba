// What one GPU frame costs: BeginFrame and DrawTiles of the whole sample map's
// view at 1920 x 1080 into a framebuffer, glFinish inside the timing so that
// the GPU's work is counted, beside the bitmap path's GetMapBitmap of the same
// view with every layer switched off (both then draw only the background).
// Then a view of central Göteborg at 1:10000 drawn from its tiles (built and
// uploaded before the timing) beside the bitmap path's frame of the same
// view, and the building of one tile's content and draw data beside the
// bitmap path drawing the same 512 x 512 view.
// Last, a writer-made city block (parks with ponds, hatched building sites,
// water and 2000 buildings with heights, in a small style of its own) at
// 1920 x 1080, flat and tilted with 3D Buildings on, beside the bitmap path
// of the same views; and the building of its tiles (triangulation and the
// buildings' solids included), the work the GPU path moves to its workers,
// beside CMap::Draw of the same 512 x 512 views.
// Then the renderer's steady frame with labels at 1920 x 1080 (the bitmap
// path's frame of the same view, BitmapFrameOfCentralView, draws its labels
// too; map_view_frame's Frame draws them at its own views), and the label
// computation of one view: the engine's label pass and the label atlas with
// its vertices, the work of the label thread; and the time from a view change
// to the labels of the new view drawn whole, through the label thread.
// Each case is repeated and reports its median and its 90th percentile.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/view/PerspectiveParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/Transform3D.h"
#include "geometry/transform/ViewTransform.h"
#include "gpu/backend/FrameView.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/LabelDrawData.h"
#include "gpu/drawdata/TileDrawData.h"
#include "gpu/labels/LabelSet.h"
#include "gpu/server/MapRenderer.h"
#include "gpu/server/VectorTile.h"
#include "gpu/server/VectorTileServer.h"
#include "gpu/tiles/BuildTileContent.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/LabelHandler.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/db/TileCoord.h"
#include "mapdata/objects/BasicMapObject.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/notices/Notice.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/view/Map.h"
#include "rendering/view/internal/CreateMapStyle.h"
#include "support/zrm1/Zrm1ObjectMap.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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
    explicit CBenchGlFrame(int32_t width = KWidth, int32_t height = KHeight) {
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
        gl.glRenderbufferStorage(GL_RENDERBUFFER, 0x8058, width, height);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, 0x88F0, width, height);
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

// Every benchmark here: milliseconds of wall time (a frame waits for all its
// threads and the GPU), repeated, with the 90th percentile beside the median.
void TimedInMilliseconds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(KRepetitions)
        ->ReportAggregatesOnly()
        ->ComputeStatistics("p90", Percentile90);
}

// What a GPU frame of the framework's view begins with.
struct TBenchFrameStart {
    FrameView view;
    RectFP extent;
    Color outline;
    Color border;
};

TBenchFrameStart BenchFrameStartOf(Framework& framework) {
    TBenchFrameStart start;
    start.view.state = framework.GetViewState();
    start.view.mapToPixel = framework.ProjectionTransform();
    framework.GetMapExtent(CoordType::MapUnits, start.extent.minX, start.extent.minY, start.extent.maxX,
                           start.extent.maxY);
    start.outline = framework.OutlineColor();
    start.border = framework.MapBorderColor();
    return start;
}

void GpuFrameWithoutTiles(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeWholeMapFramework();
    CBenchGlFrame frame;
    if (!framework || !frame.Ready()) {
        state.SkipWithError("no sample map or no OpenGL ES context");
        return;
    }
    COpenGLESVectorTileHelper helper(frame.Context());
    const TBenchFrameStart start = BenchFrameStartOf(*framework);
    QOpenGLFunctions& gl = *frame.Context().functions();
    for (auto _ : state) {
        helper.BeginFrame(start.view, std::span(&start.extent, 1), start.outline, Color(0), start.border);
        helper.DrawTiles({}, {}, {}, BuildingDrawing::Shown);
        gl.glFinish();
    }
}
BENCHMARK(GpuFrameWithoutTiles)->Apply(TimedInMilliseconds);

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
BENCHMARK(BitmapFrameWithoutLayers)->Apply(TimedInMilliseconds);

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

// The keys of the zoom's tiles over a rectangle in map units.
std::vector<TVectorTileContent::TKey> BenchTilesOver(const RectFP& rect, int32_t zoom) {
    const TileCoord low(Point2<double>(rect.minX, rect.minY), zoom);
    const TileCoord high(Point2<double>(rect.maxX, rect.maxY), zoom);
    std::vector<TVectorTileContent::TKey> keys;
    for (int32_t y = std::min(low.y, high.y); y <= std::max(low.y, high.y); y++)
        for (int32_t x = std::min(low.x, high.x); x <= std::max(low.x, high.x); x++) {
            TVectorTileContent::TKey key;
            key.x = x;
            key.y = y;
            key.zoom = zoom;
            keys.push_back(key);
        }
    return keys;
}

// Tile units to map units for the tile.
Transform3D BenchTileToMap(const TVectorTileContent::TKey& key) {
    const RectFP rect = TileCoord(key.x, key.y, key.zoom).MapRect();
    const double unit = (rect.maxX - rect.minX) / 32768;
    return Transform3D(AffineTransform(unit, 0, 0, unit, (rect.minX + rect.maxX) / 2, (rect.minY + rect.maxY) / 2));
}

// The tiles of the keys built, made into draw data and uploaded, each with its
// tile-to-map transform; false when a tile does not upload. The style is
// kept: draw groups point into it.
struct TBenchTiles {
    std::shared_ptr<CMapStyle> style;
    std::vector<std::unique_ptr<CTileDrawData>> tiles;
    std::vector<Transform3D> tileToMap;
    std::vector<CTileDrawData*> drawn;

    bool Build(const COpenGLESVectorTileHelper& helper, Framework& framework,
               const std::vector<TVectorTileContent::TKey>& keys, std::shared_ptr<CMapStyle> tileStyle) {
        style = std::move(tileStyle);
        for (const TVectorTileContent::TKey& key : keys) {
            const TVectorTileContent content = BuildTileContent(framework.MapDataBaseArray(), 0, key, style);
            tiles.push_back(helper.CreateTileDrawData(content));
            if (!tiles.back()->Upload())
                return false;
            tileToMap.push_back(BenchTileToMap(key));
            drawn.push_back(tiles.back().get());
        }
        return true;
    }

    // Times one frame of the tiles an iteration, the GPU's work included.
    void TimeFrames(benchmark::State& state, COpenGLESVectorTileHelper& helper, QOpenGLFunctions& gl,
                    const TBenchFrameStart& start, Color building) {
        for (auto _ : state) {
            helper.BeginFrame(start.view, std::span(&start.extent, 1), start.outline, building, start.border);
            for (size_t i = 0; i < tiles.size(); i++) {
                tiles[i]->tileMatrix = tileToMap[i];
                tiles[i]->tileMatrix.Concat(helper.FrameMatrix());
            }
            helper.DrawTiles(drawn, {}, {}, BuildingDrawing::Shown);
            gl.glFinish();
        }
        state.counters["tiles"] = double(tiles.size());
    }
};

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
    TBenchTiles tiles;
    if (!tiles.Build(helper, *framework, BenchTilesOver(view, zoom), style)) {
        state.SkipWithError("a tile did not upload");
        return;
    }
    tiles.TimeFrames(state, helper, *frame.Context().functions(), BenchFrameStartOf(*framework), Color(0));
}
BENCHMARK(GpuFrameOfCentralTiles)->Apply(TimedInMilliseconds);

void BitmapFrameOfCentralView(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCentralFramework(KWidth, KHeight);
    if (!framework) {
        state.SkipWithError("the sample map did not open");
        return;
    }
    TimeBitmapFrames(state, *framework);
}
BENCHMARK(BitmapFrameOfCentralView)->Apply(TimedInMilliseconds);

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

// The 512 x 512 view that shows the tile whole, north up.
ViewTransform BenchTileView(const TVectorTileContent::TKey& key) {
    const RectFP rect = TileCoord(key.x, key.y, key.zoom).MapRect();
    const double s = 512 * 64 / (rect.maxX - rect.minX);
    ViewTransform view;
    view.SetForward(AffineTransform(s, 0, 0, -s, -s * rect.minX, s * rect.maxY));
    return view;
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
BENCHMARK(TileContentAndDrawData)->Apply(TimedInMilliseconds);

void BitmapDrawOfTileView(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCentralFramework(512, 512);
    if (!framework) {
        state.SkipWithError("the sample map did not open");
        return;
    }
    const auto zoom = int32_t(std::lround(TileGridZoomFromScale(KCentralScale, 1)));
    CMap& map = *framework->Map();
    map.SetViewTransform(BenchTileView(BenchCentralTile(*framework, zoom)));
    map.SetStyleScale(TileGridScaleFromZoom(zoom, 1));
    auto param = std::make_shared<CMapDrawParam>();
    param->drawLabels = false;
    C32BitColorBitmapGraphicsContext target(std::make_shared<CEngine>(), 512, 512);
    for (auto _ : state) {
        map.Draw(target, param);
        benchmark::DoNotOptimize(target.GetBitmap()->Pixels());
    }
}
BENCHMARK(BitmapDrawOfTileView)->Apply(TimedInMilliseconds);

// The city block: a grid of 50 x 40 buildings of 14 x 10 metres, 20 x 16
// metres apart, between parks with a pond each, hatched building sites and a
// lake, in UTM zone 32 at Göteborg.
constexpr double KCityEasting = 675000;
constexpr double KCityNorthing = 6400000;
constexpr int32_t KCityColumns = 50;
constexpr int32_t KCityRows = 40;
constexpr double KCityBlockScale = 2500;

const char* const KCityStyle = R"(<ZandrivelStyleSheet background="#F2EFE9" border="#F2EFE9">
  <layer name="water"><shape fill="#AAD3EE"/></layer>
  <layer name="park"><shape fill="#CDEBB0" border="#A8C98A" borderWidth="1"/></layer>
  <layer name="site">
    <shape fill="#E8E0D0"/>
    <hachure color="#B0A080" width="1.5" interval="6" angle="45"/>
  </layer>
  <layer name="building">
    <shape fill="#DDD6CE" border="#C8BDB1" borderWidth="0.5" height="yes"/>
  </layer>
</ZandrivelStyleSheet>
)";

// Writes the block's map and style sheet once into a folder of the system's
// temporary files; the map file's path, empty when they could not be written.
std::string CityBlockFiles() {
    static const std::string path = [] {
        const std::filesystem::path directory = std::filesystem::temp_directory_path() / "zc-gpu-frame-city-block";
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        const std::shared_ptr<const Projection> projection = MakeUtmProjection({32, true, 0});
        MapObjectList objects;
        const auto add = [&](const char* layer, std::vector<std::vector<Point2<double>>> contours,
                             const std::u16string& attributes) {
            auto object = NewBasicMapObject(std::make_shared<const String>(layer), MapObjectType::Polygon, projection,
                                            uint64_t(objects.size() + 1), 0);
            object->SetStringAttributes(String(attributes.data(), attributes.size()));
            for (const auto& points : contours) {
                Contour& contour = object->AppendContour();
                for (const Point2<double>& p : points)
                    contour.AppendPoint(OutlinePoint(int32_t(std::lround((KCityEasting + p.x) * 32)),
                                                     int32_t(std::lround((KCityNorthing + p.y) * 32))));
                contour.SetClosed(true);
            }
            objects.push_back(std::move(object));
        };
        const auto box = [](double x0, double y0, double x1, double y1, bool clockwise) {
            std::vector<Point2<double>> points{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            if (clockwise)
                std::reverse(points.begin(), points.end());
            return points;
        };
        const double width = KCityColumns * 20, height = KCityRows * 16;
        add("water", {box(-200, -150, width + 200, -20, false)}, u"");
        for (int32_t i = 0; i < 12; i++) {
            const double x = 40 + i * 80, y = height + 20;
            add("park", {box(x, y, x + 60, y + 90, false), box(x + 20, y + 30, x + 40, y + 55, true)}, u"");
            add("site", {box(x, y + 110, x + 60, y + 160, false)}, u"");
        }
        for (int32_t row = 0; row < KCityRows; row++)
            for (int32_t column = 0; column < KCityColumns; column++) {
                const int32_t n = row * KCityColumns + column;
                const double x = column * 20.0, y = row * 16.0;
                std::u16string attributes(1, u'\0');
                attributes += u"_t=" + std::u16string(1, char16_t(u'0' + 1 + n % 9)) + u"0";
                if (n % 4 == 1)
                    attributes +=
                        std::u16string(1, u'\0') + u"_roof:shape=gabled" + std::u16string(1, u'\0') + u"_roof:height=4";
                else if (n % 4 == 2)
                    attributes +=
                        std::u16string(1, u'\0') + u"_roof:shape=hipped" + std::u16string(1, u'\0') + u"_roof:height=3";
                add("building", {box(x + 3, y + 3, x + 17, y + 13, n % 2 == 0)}, attributes);
            }
        std::vector<const MapObject*> pointers;
        for (const auto& object : objects)
            pointers.push_back(object.get());
        Testing::Zrm1ObjectMapOptions options;
        options.projection = Testing::Zrm1ProjectionSpec::Utm(32, 1, 0);
        options.withStreetAreas = false;
        const Testing::Zrm1File file = Testing::WriteZrm1(Testing::BuildZrm1ObjectMap(pointers, options).spec);
        const std::string mapPath = (directory / "block.zrm1").string();
        std::ofstream map(mapPath, std::ios::binary | std::ios::trunc);
        map.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        std::ofstream style((directory / "block.zrstyle").string(), std::ios::trunc);
        style << KCityStyle;
        return map && style ? mapPath : std::string();
    }();
    return path;
}

// The block's framework, the view on its middle at 1:2500, tilted (the
// default perspective: 60 degrees from straight down) or flat, 3D Buildings on.
std::unique_ptr<Framework> MakeCityBlockFramework(int32_t width, int32_t height, bool tilted) {
    const std::string mapPath = CityBlockFiles();
    if (mapPath.empty())
        return nullptr;
    FrameworkParam param;
    param.mapFileName = String(mapPath.c_str());
    param.styleSheetFileName = String((std::filesystem::path(mapPath).parent_path() / "block.zrstyle").c_str());
    param.viewWidth = width;
    param.viewHeight = height;
    uint32_t code = Result::Success;
    std::unique_ptr<Framework> framework = Framework::New(param, code);
    const Point2<double> centre((KCityEasting + KCityColumns * 10) * 32, (KCityNorthing + KCityRows * 8) * 32);
    if (!framework || framework->SetViewCentre(centre, CoordType::MapUnits) != Result::Success ||
        framework->SetScaleDenominator(KCityBlockScale) != Result::Success)
        return nullptr;
    framework->SetDraw3DBuildings(true);
    if (tilted && (framework->SetPerspectiveParam(PerspectiveParam()) != Result::Success ||
                   framework->SetPerspective(true) != Result::Success))
        return nullptr;
    return framework;
}

// The tiles of the view's zoom over the block's extent (a tilted view sees
// ground beyond it, where the map has nothing).
std::vector<TVectorTileContent::TKey> CityBlockTiles(Framework& framework, int32_t zoom) {
    RectFP extent;
    framework.GetMapExtent(CoordType::MapUnits, extent.minX, extent.minY, extent.maxX, extent.maxY);
    return BenchTilesOver(extent, zoom);
}

int32_t CityBlockZoom() { return int32_t(std::lround(TileGridZoomFromScale(KCityBlockScale, 1))); }

void GpuFrameOfCityBlock(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCityBlockFramework(KWidth, KHeight, state.range(0) != 0);
    CBenchGlFrame frame;
    if (!framework || !frame.Ready()) {
        state.SkipWithError("no city block or no OpenGL ES context");
        return;
    }
    COpenGLESVectorTileHelper helper(frame.Context());
    const TBenchFrameStart start = BenchFrameStartOf(*framework);
    const Color building(0xFFDDD6CE);
    // The tiles take the frame's building colour as they are made.
    helper.BeginFrame(start.view, std::span(&start.extent, 1), start.outline, building, start.border);
    const int32_t zoom = CityBlockZoom();
    TBenchTiles tiles;
    if (!tiles.Build(helper, *framework, CityBlockTiles(*framework, zoom), BenchTileStyle(*framework, zoom))) {
        state.SkipWithError("a tile did not upload");
        return;
    }
    tiles.TimeFrames(state, helper, *frame.Context().functions(), start, building);
}
BENCHMARK(GpuFrameOfCityBlock)->ArgName("tilted")->Arg(0)->Arg(1)->Apply(TimedInMilliseconds);

void BitmapFrameOfCityBlock(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCityBlockFramework(KWidth, KHeight, state.range(0) != 0);
    if (!framework) {
        state.SkipWithError("the city block did not open");
        return;
    }
    TimeBitmapFrames(state, *framework);
}
BENCHMARK(BitmapFrameOfCityBlock)->ArgName("tilted")->Arg(0)->Arg(1)->Apply(TimedInMilliseconds);

void CityBlockTileContentAndDrawData(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCityBlockFramework(512, 512, false);
    CBenchGlFrame frame;
    if (!framework || !frame.Ready()) {
        state.SkipWithError("no city block or no OpenGL ES context");
        return;
    }
    const COpenGLESVectorTileHelper helper(frame.Context());
    const int32_t zoom = CityBlockZoom();
    const std::shared_ptr<CMapStyle> style = BenchTileStyle(*framework, zoom);
    const std::vector<TVectorTileContent::TKey> keys = CityBlockTiles(*framework, zoom);
    // What the tiles hold: their object groups, and the buildings among the objects.
    size_t groups = 0, buildings = 0;
    for (const TVectorTileContent::TKey& key : keys) {
        const TVectorTileContent content = BuildTileContent(framework->MapDataBaseArray(), 0, key, style);
        groups += content.groups.size();
        for (const TVectorObjectGroup& group : content.groups)
            buildings += group.flags & KObjectGroupExtruded ? group.end - group.first : 0;
    }
    for (auto _ : state)
        for (const TVectorTileContent::TKey& key : keys) {
            const TVectorTileContent content = BuildTileContent(framework->MapDataBaseArray(), 0, key, style);
            std::unique_ptr<CTileDrawData> tile = helper.CreateTileDrawData(content);
            benchmark::DoNotOptimize(tile.get());
        }
    state.counters["tiles"] = double(keys.size());
    state.counters["groups"] = double(groups);
    state.counters["buildings"] = double(buildings);
}
BENCHMARK(CityBlockTileContentAndDrawData)->Apply(TimedInMilliseconds);

// CMap::Draw of the 512 x 512 view of each of the same tiles, flat, 3D Buildings on.
void BitmapDrawOfCityBlockTileViews(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCityBlockFramework(512, 512, false);
    if (!framework) {
        state.SkipWithError("the city block did not open");
        return;
    }
    const int32_t zoom = CityBlockZoom();
    const std::vector<TVectorTileContent::TKey> keys = CityBlockTiles(*framework, zoom);
    CMap& map = *framework->Map();
    map.SetStyleScale(TileGridScaleFromZoom(zoom, 1));
    auto param = std::make_shared<CMapDrawParam>();
    param->drawLabels = false;
    param->buildings3D = true;
    std::vector<ViewTransform> views;
    for (const TVectorTileContent::TKey& key : keys)
        views.push_back(BenchTileView(key));
    C32BitColorBitmapGraphicsContext target(std::make_shared<CEngine>(), 512, 512);
    for (auto _ : state)
        for (const ViewTransform& view : views) {
            map.SetViewTransform(view);
            map.Draw(target, param);
            benchmark::DoNotOptimize(target.GetBitmap()->Pixels());
        }
    state.counters["tiles"] = double(keys.size());
}
BENCHMARK(BitmapDrawOfCityBlockTileViews)->Apply(TimedInMilliseconds);

// Draws frames until the view has all its tiles; false when it never gets them.
bool BenchDrawUntilComplete(CMapRenderer& renderer) {
    for (int i = 0; i < 20000; i++) {
        renderer.DrawFrame();
        const TFrameRecord& last = renderer.Server().LastFrame();
        if (last.missingKeys.empty() && last.requestedKeys.empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The renderer of the central view at the size in a frame of its own, drawn
// without transitions until the view has all its tiles; the framework is set
// up by the caller's step before the renderer is made. Not ready, with the
// benchmark skipped, when the map, the context, the renderer or the tiles
// cannot be had.
class CBenchSteadyRenderer {
public:
    CBenchSteadyRenderer(benchmark::State& state, int32_t width, int32_t height,
                         const std::function<void(Framework&)>& setUp = {})
        : m_framework(MakeCentralFramework(width, height)), m_frame(width, height) {
        if (!m_framework || !m_frame.Ready()) {
            state.SkipWithError("no sample map or no OpenGL ES context");
            return;
        }
        m_framework->SetAnimateTransitions(false);
        if (setUp)
            setUp(*m_framework);
        uint32_t code = Result::Success;
        m_renderer = CreateMapRenderer(*m_framework, m_frame.Context(), code);
        if (!m_renderer || !BenchDrawUntilComplete(*m_renderer)) {
            state.SkipWithError("no renderer, or the view never had all its tiles");
            return;
        }
        m_ready = true;
    }
    bool Ready() const noexcept { return m_ready; }
    Framework& Map() noexcept { return *m_framework; }
    CMapRenderer& Renderer() noexcept { return *m_renderer; }
    QOpenGLFunctions& Gl() noexcept { return *m_frame.Context().functions(); }

private:
    std::unique_ptr<Framework> m_framework;
    CBenchGlFrame m_frame;
    // Last, so that its GL objects go while the frame's context still exists.
    std::unique_ptr<CMapRenderer> m_renderer;
    bool m_ready = false;
};

// The renderer's frames of the central view once every tile is cached
// (DrawFrame with the GPU's work), at the two display sizes of
// map_view_frame's bitmap frames; with the second argument 1, frames during
// view transitions: a small pan starts a new 0.6 s transition whenever the
// last one has ended, so that every frame is an interpolated one.
void RendererFrame(benchmark::State& state) {
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    const bool moving = state.range(2) != 0;
    CBenchSteadyRenderer steady(state, width, height);
    if (!steady.Ready())
        return;
    CMapRenderer& renderer = steady.Renderer();
    steady.Map().SetAnimateTransitions(moving);
    int32_t direction = 1;
    for (auto _ : state) {
        if (moving && renderer.Server().Animator().Progress() >= 1) {
            steady.Map().PanFromCentre(8 * direction, 0);
            direction = -direction;
        }
        renderer.DrawFrame();
        steady.Gl().glFinish();
    }
    state.counters["tiles"] = double(renderer.Server().LastFrame().visibleKeys.size());
}
BENCHMARK(RendererFrame)
    ->ArgNames({"width", "height", "moving"})
    ->Args({1280, 720, 0})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Apply(TimedInMilliseconds);

// Tiles a second that the workers build (content and draw data), with 1, 4
// and the machine's automatic number of workers (argument 0): the 64 tiles of
// zoom 16 about the centre of Göteborg, requested at once, until all are in.
void RendererTileWorkers(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCentralFramework(512, 512);
    CBenchGlFrame frame(16, 16);
    if (!framework || !frame.Ready()) {
        state.SkipWithError("no sample map or no OpenGL ES context");
        return;
    }
    const Point2<double> centre =
        framework->ConvertPointNoError(KCentralGoteborg, CoordType::Degrees, CoordType::MapUnits);
    constexpr int32_t zoom = 16, side = 8;
    const TileCoord middle(centre, zoom);
    size_t workers = 0;
    for (auto _ : state) {
        TVectorTileServerOptions options;
        options.workerCount = size_t(state.range(0));
        CVectorTileServer server(*framework, options);
        server.StartOpenGLES(frame.Context());
        workers = server.WorkerCount();
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < side * side; i++)
            server.PushTileRequest(TileKey{middle.x - side / 2 + i % side, middle.y - side / 2 + i / side, zoom, 0,
                                           server.StyleGeneration()});
        bool done = false;
        for (int wait = 0; wait < 600000 && !done; wait++) {
            {
                const TMutexLock lock(server.TileQueue().mutex);
                done = server.TileQueue().results.size() == size_t(side * side);
            }
            if (!done)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (!done) {
            state.SkipWithError("a tile was not built");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["workers"] = double(workers);
    state.counters["tiles/s"] =
        benchmark::Counter(double(side * side) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Timed by hand: the making and stopping of each server stays out.
BENCHMARK(RendererTileWorkers)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(KRepetitions)
    ->ReportAggregatesOnly()
    ->ComputeStatistics("p90", Percentile90);

// Keeps each placed label as the label thread does.
class CBenchLabelCollector final : public MLabelHandler {
public:
    void HandleLabel(const Bitmap& bitmap, const Rect& rect) override {
        labels.push_back(TPlacedLabel{bitmap.Clone(), rect.minX, rect.minY});
    }
    std::vector<TPlacedLabel> labels;
};

// The label draw data of the framework's view, made as the label thread makes
// it: labels placed by the engine, then packed; null when placing failed.
std::unique_ptr<CLabelDrawData> BenchLabelDrawData(Framework& framework, const COpenGLESVectorTileHelper& helper,
                                                   const TileViewKey& key, size_t* labelCount = nullptr) {
    CBenchLabelCollector collector;
    if (framework.CollectLabels(&collector) != Result::Success)
        return nullptr;
    if (labelCount)
        *labelCount = collector.labels.size();
    return helper.CreateLabelDrawData(framework, std::move(collector.labels), framework.DrawNoticesToBitmap(), key);
}

// The renderer's frame of the central view at 1920 x 1080 with every tile
// cached and the label thread's labels faded in.
void RendererFrameWithLabels(benchmark::State& state) {
    CBenchSteadyRenderer steady(state, KWidth, KHeight);
    if (!steady.Ready())
        return;
    CMapRenderer& renderer = steady.Renderer();
    CVectorTileServer& server = renderer.Server();
    bool whole = false;
    for (int i = 0; i < 100000 && !whole; i++) {
        renderer.DrawFrame();
        whole = server.FrameLabelsWhole();
    }
    if (!whole) {
        state.SkipWithError("the labels never came");
        return;
    }
    for (auto _ : state) {
        renderer.DrawFrame();
        steady.Gl().glFinish();
    }
    state.counters["tiles"] = double(server.LastFrame().visibleKeys.size());
}
BENCHMARK(RendererFrameWithLabels)->Apply(TimedInMilliseconds);

// The label thread's work for one view of the central map at 1920 x 1080:
// the engine's label pass, the notices, the atlas and the vertices.
void LabelComputation(benchmark::State& state) {
    std::unique_ptr<Framework> framework = MakeCentralFramework(KWidth, KHeight);
    CBenchGlFrame frame(16, 16);
    if (!framework || !frame.Ready()) {
        state.SkipWithError("no sample map or no OpenGL ES context");
        return;
    }
    const COpenGLESVectorTileHelper helper(frame.Context());
    const TileViewKey key{framework->GetViewState(), 0};
    size_t labelCount = 0;
    for (auto _ : state) {
        std::unique_ptr<CLabelDrawData> data = BenchLabelDrawData(*framework, helper, key, &labelCount);
        if (!data) {
            state.SkipWithError("the labels were not placed");
            return;
        }
        benchmark::DoNotOptimize(data.get());
    }
    state.counters["labels"] = double(labelCount);
}
BENCHMARK(LabelComputation)->Apply(TimedInMilliseconds);

// From a small pan of the central view to the first frame that draws the
// new view's labels whole (the label thread's pass, its wait for the label
// period, and the 200 ms fade-in), at 1920 x 1080 with the map view's label
// rate for moving labels (2 a second).
void LabelLatencyAfterViewChange(benchmark::State& state) {
    CBenchSteadyRenderer steady(state, KWidth, KHeight, [](Framework& framework) {
        framework.SetFixedLabels(false);
        framework.SetLabelUpdateFrequency(2);
    });
    if (!steady.Ready())
        return;
    CMapRenderer& renderer = steady.Renderer();
    CVectorTileServer& server = renderer.Server();
    int32_t direction = 1;
    for (auto _ : state) {
        steady.Map().PanFromCentre(8 * direction, 0);
        direction = -direction;
        const auto start = std::chrono::steady_clock::now();
        bool whole = false;
        for (int i = 0; i < 100000 && !whole; i++) {
            renderer.DrawFrame();
            steady.Gl().glFinish();
            whole = server.FrameLabelsWhole();
        }
        if (!whole) {
            state.SkipWithError("the labels never came");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(LabelLatencyAfterViewChange)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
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
