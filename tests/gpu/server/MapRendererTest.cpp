#include "gpu/server/MapRenderer.h"

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/backend/VectorTileHelper.h"
#include "gpu/drawdata/DrawGroup.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/server/ServerSettings.h"
#include "gpu/server/VectorTileServer.h"
#include "gpu/tiles/BuildTileContent.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/TileCoord.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/view/Map.h"
#include "rendering/view/MapStyleContext.h"
#include "support/GoldenImage.h"
#include "support/SampleMapParam.h"

#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include <QOpenGLContext>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KRendererTestSize = 256;

std::unique_ptr<Framework> RendererTestFramework() {
    uint32_t code = Result::Success;
    std::unique_ptr<Framework> framework = Framework::New(SampleMapParam(KRendererTestSize, KRendererTestSize), code);
    EXPECT_TRUE(framework) << code;
    if (!framework)
        return nullptr;
    framework->SetAnimateTransitions(false);
    framework->SetViewCentre(KSampleViewCentreDegrees, CoordType::Degrees);
    framework->SetScaleDenominator(10000);
    return framework;
}

// Draws frames until one has every tile, for at most 30 seconds; the number
// of frames it took, or 0 when it never got there.
int RendererTestDrawUntilComplete(CMapRenderer& renderer, TGlTestContext& gl) {
    for (int frame = 1; frame <= 15000; frame++) {
        gl.BindFramebuffer();
        renderer.DrawFrame();
        const TFrameRecord& record = renderer.Server().LastFrame();
        if (record.missingKeys.empty() && record.requestedKeys.empty() && !record.visibleKeys.empty())
            return frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

// The layers of the view's tiles whose groups are all lines, as the tile
// tests compare them: the rest are switched off on both paths.
void RendererTestKeepOnlyLineLayers(Framework& framework) {
    const int32_t zoom = FrameZoomLevel(framework.ScaleDenominator(), 72 / framework.ResolutionDpi());
    TStyleSheetContext context = StyleSheetContextOf(*framework.Map());
    double extent[4] = {0, 0, 0, 0};
    framework.GetViewExtentRect(CoordType::MapUnits, extent);
    std::set<uint32_t> lineLayers, otherLayers;
    std::shared_ptr<CMapStyle> style;
    const TileCoord low(Point2<double>(extent[0], extent[1]), zoom);
    const TileCoord high(Point2<double>(extent[2], extent[3]), zoom);
    for (int32_t x = std::min(low.x, high.x); x <= std::max(low.x, high.x); x++) {
        for (int32_t y = std::min(low.y, high.y); y <= std::max(low.y, high.y); y++) {
            for (int32_t kind : {0, 1}) {
                TVectorTileContent::TKey key;
                key.x = x;
                key.y = y;
                key.zoom = zoom;
                key.kind = kind;
                context.SetScale(TileGridScaleFromZoom(zoom, 1));
                style = std::make_shared<CMapStyle>(context, nullptr);
                const TVectorTileContent content = BuildTileContent(framework.MapDataBaseArray(), 0, key, style);
                for (const TVectorObjectGroup& group : content.groups)
                    (group.kind == VectorObjectGroupKind::Line ? lineLayers : otherLayers)
                        .insert(DrawKeyLayer(group.key));
            }
        }
    }
    ASSERT_TRUE(style);
    for (size_t layer = 0; layer < style->layers.size(); layer++) {
        if (!lineLayers.contains(uint32_t(layer)) || otherLayers.contains(uint32_t(layer)))
            framework.EnableLayer(style->layers[layer]->name, false);
    }
}

// The bitmap path's picture of the framework's view (through the
// perspective context when tilted), labels off.
TRgbaImage RendererTestBitmapPicture(Framework& framework) {
    framework.DrawParam()->drawLabels = false;
    uint32_t code = Result::Success;
    const Bitmap* bitmap = framework.GetMapBitmap(code);
    EXPECT_EQ(code, Result::Success);
    return bitmap ? ToRgba(*bitmap) : TRgbaImage();
}

TEST(GpuMapRenderer, SampleViewMatchesTheBitmapPathFlatAndTilted) {
    TGlTestContext gl(GlApi::Es2, KRendererTestSize, KRendererTestSize);
    ASSERT_TRUE(gl.Ready());
    std::unique_ptr<Framework> framework = RendererTestFramework();
    ASSERT_TRUE(framework);
    RendererTestKeepOnlyLineLayers(*framework);
    // Labels are compared on their own: this back end draws none.
    SetBackEndMakerForTesting([](QOpenGLContext& context) {
        auto backEnd = std::make_shared<COpenGLESVectorTileHelper>(context);
        backEnd->drawsLabels = false;
        return backEnd;
    });
    uint32_t code = Result::Success;
    std::unique_ptr<CMapRenderer> renderer = CreateMapRenderer(*framework, gl.Context(), code);
    SetBackEndMakerForTesting(nullptr);
    ASSERT_EQ(code, Result::Success);
    ASSERT_TRUE(renderer);
    // As for single tiles: the shader and the scan converter colour edge
    // pixels differently by up to a third of full scale. The shares allow
    // for the dashed footways too, whose dashes start afresh where a tile
    // cuts the line (0.011 of the flat view's pixels). Tilted, the wide
    // motorway where the plane recedes at the top left is drawn wider on the
    // GPU, whose tiles there are of the frame's zoom, than by the bitmap
    // path, which styles the whole view at its centre line's scale (0.026).
    constexpr int KRendererChannelTolerance = 32;
    struct TCase {
        const char* name;
        bool tilted;
        double share;
    };
    const TCase cases[] = {{"RendererSampleViewFlat", false, 0.015}, {"RendererSampleViewTilted", true, 0.03}};
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_EQ(framework->SetPerspective(testCase.tilted), Result::Success);
        const int frames = RendererTestDrawUntilComplete(*renderer, gl);
        ASSERT_GT(frames, 0) << "the view never had all its tiles";
        const TRgbaImage actual = gl.ReadPixels();
        const TRgbaImage reference = RendererTestBitmapPicture(*framework);
        ExpectImageNear(actual, reference, testCase.name, KRendererChannelTolerance, testCase.share);
        EXPECT_FALSE(ImagesNear(actual, ShiftedRightByOnePixel(reference), KRendererChannelTolerance, testCase.share))
            << "the tolerance lets a picture one pixel off pass";
    }
    gl.Context().makeCurrent(nullptr);
}

// Draws frames until the label thread's set for the frame's view is in and
// faded in, for at most 30 seconds; false when it never came.
bool RendererTestDrawUntilLabelled(CMapRenderer& renderer, TGlTestContext& gl) {
    CVectorTileServer& server = renderer.Server();
    for (int frame = 1; frame <= 15000; frame++) {
        gl.BindFramebuffer();
        renderer.DrawFrame();
        const std::shared_ptr<CLabelSet>& labels = server.CurrentLabels();
        if (labels && labels->key.SameRequest(TileViewKey{server.CurrentFrameView().state, server.LabelGeneration()}))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!server.CurrentLabels())
        return false;
    // Past the fade-in, the labels are drawn whole.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    gl.BindFramebuffer();
    renderer.DrawFrame();
    return true;
}

TEST(GpuMapRenderer, SampleViewWithLabelsMatchesTheBitmapPath) {
    TGlTestContext gl(GlApi::Es2, KRendererTestSize, KRendererTestSize);
    ASSERT_TRUE(gl.Ready());
    std::unique_ptr<Framework> framework = RendererTestFramework();
    ASSERT_TRUE(framework);
    // Labels are placed in the style of a whole zoom level: the map is drawn at one.
    const double resolution = 72 / framework->ResolutionDpi();
    const int32_t zoom = FrameZoomLevel(framework->ScaleDenominator(), resolution);
    ASSERT_EQ(framework->SetScaleDenominator(TileGridScaleFromZoom(zoom, resolution)), Result::Success);
    // Labels placed on the view itself, as the bitmap path places them.
    framework->SetFixedLabels(false);
    RendererTestKeepOnlyLineLayers(*framework);
    uint32_t code = Result::Success;
    std::unique_ptr<CMapRenderer> renderer = CreateMapRenderer(*framework, gl.Context(), code);
    ASSERT_TRUE(renderer) << code;
    ASSERT_GT(RendererTestDrawUntilComplete(*renderer, gl), 0) << "the view never had all its tiles";
    ASSERT_TRUE(RendererTestDrawUntilLabelled(*renderer, gl)) << "no labels came from the label thread";
    const TRgbaImage actual = gl.ReadPixels();
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_TRUE(bitmap) << code;
    const TRgbaImage reference = ToRgba(*bitmap);
    // The lines as in the comparison without labels (32 levels at their
    // edges, dashes starting afresh at tile edges); the labels themselves are
    // the bitmap path's own pixels. Without them 0.043 of the pixels differ.
    constexpr int KRendererLabelTolerance = 32;
    constexpr double KRendererLabelShare = 0.015;
    ExpectImageNear(actual, reference, "RendererSampleViewWithLabels", KRendererLabelTolerance, KRendererLabelShare);
    EXPECT_FALSE(ImagesNear(actual, ShiftedRightByOnePixel(reference), KRendererLabelTolerance, KRendererLabelShare))
        << "the tolerance lets a picture one pixel off pass";
    gl.Context().makeCurrent(nullptr);
}

TEST(GpuMapRenderer, CreationFailuresGiveCodesAndNoRenderer) {
    TGlTestContext gl(GlApi::Es2, 16, 16);
    ASSERT_TRUE(gl.Ready());
    std::unique_ptr<Framework> framework = RendererTestFramework();
    ASSERT_TRUE(framework);
    struct TCase {
        const char* name;
        TBackEndMaker maker;
        uint32_t code;
    };
    const TCase cases[] = {
        {"a shader that does not compile",
         [](QOpenGLContext&) -> std::shared_ptr<CVectorTileHelper> {
             throw std::runtime_error("shader compilation failed: test");
         },
         Result::General},
        {"a Result keeps its code",
         [](QOpenGLContext&) -> std::shared_ptr<CVectorTileHelper> { throw Result(Result::NotFound); },
         Result::NotFound},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SetBackEndMakerForTesting(testCase.maker);
        uint32_t code = Result::Success;
        EXPECT_EQ(CreateMapRenderer(*framework, gl.Context(), code), nullptr);
        EXPECT_EQ(code, testCase.code);
    }
    SetBackEndMakerForTesting(nullptr);
    uint32_t code = Result::Success;
    EXPECT_NE(CreateMapRenderer(*framework, gl.Context(), code), nullptr);
    EXPECT_EQ(code, Result::Success);
}

} // namespace
