// Label draw data on the GPU: upload, fading, notices, the texture limit, and
// the labels of sample views against the bitmap path's.

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/CoordType.h"
#include "gpu/GlTestContext.h"
#include "gpu/LabelTestSupport.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/labels/LabelSet.h"
#include "gpu/labels/OpenGLESLabelDrawData.h"
#include "gpu/server/VectorTileServer.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "rendering/notices/Notice.h"
#include "support/GoldenImage.h"
#include "support/SampleMapParam.h"
#include "support/SampleViewFramework.h"

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KLabelGlTestSize = 64;
// Colours are written with alpha in the highest byte and red in the lowest, so 0xFF0000FF is
// opaque red.
constexpr Color KLabelGlRed(0xFF0000FF);
constexpr Color KLabelGlBlue(0xFFFF0000);
constexpr Color KLabelGlGreen(0xFF00FF00);

// The back end set up for a frame of the framework's view, the frame cleared to the colour.
class TLabelGlFrame {
public:
    // Members are initialised in the order they are declared, whatever this list says, which puts
    // the view before the helper. The context and the framework are held by reference and must
    // outlive the frame.
    TLabelGlFrame(TGlTestContext& gl, Framework& framework)
        : m_gl(gl), m_framework(framework), m_view(FrameViewOf(framework)), helper(gl.Context()) {}

    // Call this before drawing labels: it binds the test's framebuffer and gives the helper the
    // view, from which FrameMatrix then follows. The clear comes last so that it acts on the bound
    // framebuffer.
    void Begin(float red, float green, float blue, float alpha) {
        m_gl.BindFramebuffer();
        helper.BeginFrame(m_view, {}, Color(0), Color(0), Color(0xFF000000));
        m_gl.Gl().glClearColor(red, green, blue, alpha);
        m_gl.Gl().glClear(GL_COLOR_BUFFER_BIT);
    }
    std::unique_ptr<CLabelDrawData> Make(std::vector<TPlacedLabel> labels, TNoticeImage notices = {}) {
        // Both arguments are moved in, so the draw data owns the labels and the notice bitmap. The
        // upload is done here as well, which lets callers draw straight away.
        std::unique_ptr<CLabelDrawData> data = helper.CreateLabelDrawData(
            m_framework, std::move(labels), std::move(notices), TileViewKey{m_framework.GetViewState(), 0});
        EXPECT_TRUE(data && data->Upload());
        return data;
    }

private:
    // The renderer's view of the framework, as a server made now sees it.
    static FrameView FrameViewOf(Framework& framework) {
        // The server exists only to work out the view and is never started. The view is returned
        // by value, so it survives the server's end.
        CVectorTileServer viewOnly(framework);
        return viewOnly.Animator().Target();
    }

    TGlTestContext& m_gl;
    Framework& m_framework;
    FrameView m_view;

public:
    COpenGLESVectorTileHelper helper;
};

void ExpectLabelGlPixel(const TRgbaImage& image, int32_t x, int32_t y, TGlPixel expected, const char* what) {
    // The text in what names the spot in the failure message, since one test checks several pixels
    // through this function.
    const TGlPixel pixel = GlPixelAt(image, x, y);
    // One level for the shader's float arithmetic.
    EXPECT_NEAR(pixel.red, expected.red, 1) << what;
    EXPECT_NEAR(pixel.green, expected.green, 1) << what;
    EXPECT_NEAR(pixel.blue, expected.blue, 1) << what;
    EXPECT_NEAR(pixel.alpha, expected.alpha, 1) << what;
}

TEST(GpuLabelDrawData, FadesAndKeepsASharedPixelWholeThroughTheCrossFade) {
    TGlTestContext gl(GlApi::Es2, KLabelGlTestSize, KLabelGlTestSize);
    ASSERT_TRUE(gl.Ready());
    std::unique_ptr<Framework> framework = SampleViewFramework(KLabelGlTestSize, KLabelGlTestSize, 10000);
    ASSERT_TRUE(framework);
    TLabelGlFrame frame(gl, *framework);
    // The two sets hold the same label at the same place, as when a label survives from one set to
    // the next. It covers x 10 to 25 and y 10 to 17, so the pixels checked below sit just inside
    // and just outside its edges.
    std::unique_ptr<CLabelDrawData> previous = frame.Make(PlacedLabels(SolidPlacedLabel(10, 10, 16, 8, KLabelGlRed)));
    std::unique_ptr<CLabelDrawData> next = frame.Make(PlacedLabels(SolidPlacedLabel(10, 10, 16, 8, KLabelGlRed)));

    frame.Begin(0, 0, 0, 0);
    next->fadeParams[0] = 0.25f;
    next->fadeParams[1] = 0;
    next->DrawLabels(frame.helper.FrameMatrix());
    TRgbaImage image = gl.ReadPixels();
    // Colour and alpha are both scaled by the fade, 255 × 0.25 = 63.75, because the target holds
    // premultiplied colours.
    ExpectLabelGlPixel(image, 14, 12, {64, 0, 0, 64}, "a quarter of the colour");
    ExpectLabelGlPixel(image, 30, 12, {0, 0, 0, 0}, "beside the label");

    frame.Begin(0, 0, 0, 0);
    previous->fadeParams[0] = 0.75f;
    // The previous set's second parameter equals the next set's fade of 0.25. Ordinary blending of
    // 0.75 and then 0.25 over it would leave 0.75 × 0.75 + 0.25 = 0.8125, about 207, and the label
    // would dip in mid-fade; 255 is expected instead.
    previous->fadeParams[1] = 0.25f;
    previous->DrawLabels(frame.helper.FrameMatrix());
    // The next set still has the 0.25 and 0 from the first frame, and is drawn second, over the
    // previous one.
    next->DrawLabels(frame.helper.FrameMatrix());
    image = gl.ReadPixels();
    ExpectLabelGlPixel(image, 14, 12, {255, 0, 0, 255}, "whole through the cross-fade");
    ExpectLabelGlPixel(image, 10, 10, {255, 0, 0, 255}, "the label's top left pixel");
    ExpectLabelGlPixel(image, 9, 10, {0, 0, 0, 0}, "left of the label");
    ExpectLabelGlPixel(image, 10, 18, {0, 0, 0, 0}, "below the label");
    gl.Context().makeCurrent(nullptr);
}

TEST(GpuLabelDrawData, NoticesDrawOnlyWithDrawNoticesAndTransparentPixelsStayTransparent) {
    TGlTestContext gl(GlApi::Es2, KLabelGlTestSize, KLabelGlTestSize);
    ASSERT_TRUE(gl.Ready());
    std::unique_ptr<Framework> framework = SampleViewFramework(KLabelGlTestSize, KLabelGlTestSize, 10000);
    ASSERT_TRUE(framework);
    TLabelGlFrame frame(gl, *framework);
    // Left half opaque green; right half alpha 0 with red 255, which drawn
    // as stored would show as opaque black.
    Bitmap notices = SolidLabelBitmap(16, 16, KLabelGlGreen);
    for (int32_t row = 0; row < 16; row++)
        for (int32_t column = 8; column < 16; column++) {
            // Four bytes per pixel. Byte 3 is red in this bitmap's layout, but would be alpha if
            // the same bytes were read as RGBA; that is how a missed conversion would turn the
            // right half black.
            uint8_t* pixel = notices.Row(row) + 4 * column;
            pixel[0] = pixel[1] = pixel[2] = 0;
            pixel[3] = 255;
        }
    TNoticeImage image;
    image.bitmap = std::make_unique<Bitmap>(std::move(notices));
    // The bitmap covers x 8 to 23 and y 40 to 55, and its halves meet at x 16, so x 12 samples the
    // green half and x 20 the transparent one.
    image.position = Point(8, 40);
    std::unique_ptr<CLabelDrawData> data = frame.Make({}, std::move(image));
    const auto& built = static_cast<const COpenGLESLabelDrawData&>(*data);
    EXPECT_EQ(built.LabelVertexCount(), 0);
    // One quad of two triangles. The label count stays 0 because notices are counted and drawn
    // apart from labels.
    EXPECT_EQ(built.NoticesVertexCount(), 6);

    // On opaque white, both stray black and stray red from the transparent half would show.
    frame.Begin(1, 1, 1, 1);
    data->DrawLabels(frame.helper.FrameMatrix());
    ExpectLabelGlPixel(gl.ReadPixels(), 12, 44, {255, 255, 255, 255}, "DrawLabels draws no notices");
    // The frame is not cleared in between, so the picture read next differs from the last one by
    // the notices alone.
    data->DrawNotices();
    const TRgbaImage drawn = gl.ReadPixels();
    ExpectLabelGlPixel(drawn, 12, 44, {0, 255, 0, 255}, "the notices' opaque half");
    ExpectLabelGlPixel(drawn, 20, 44, {255, 255, 255, 255}, "alpha 0 with red 255 draws nothing");
    ExpectLabelGlPixel(drawn, 12, 39, {255, 255, 255, 255}, "above the notices");
    gl.Context().makeCurrent(nullptr);
}

TEST(GpuLabelDrawData, AFourKViewShowsLabelsWithinTheTextureLimit) {
    constexpr int32_t KFourKWidth = 3840;
    constexpr int32_t KFourKHeight = 2160;
    TGlTestContext gl(GlApi::Es2, KFourKWidth, KFourKHeight);
    ASSERT_TRUE(gl.Ready());
    std::unique_ptr<Framework> framework = SampleViewFramework(KFourKWidth, KFourKHeight, 10000);
    ASSERT_TRUE(framework);
    TLabelGlFrame frame(gl, *framework);
    // Read before the loop holds the limit to other values, so that the first case tests the GPU's
    // real one.
    const int32_t gpuLimit = frame.helper.MaxTextureSide();
    struct TCase {
        const char* name;
        int32_t hold;
        int32_t atlasWidth;
        bool wideLabelShows;
    };
    // 3840 pixels give a 5429 wide atlas, past the limit of many GPUs.
    const TCase cases[] = {
        {"the GPU's own limit", gpuLimit, std::min(5429, gpuLimit), true},
        {"held to 1024: the label wider than 1024 is left out", 1024, 1024, false},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The limit has to be set before the draw data is made, since the atlas is laid out for
        // it.
        frame.helper.HoldMaxTextureSide(testCase.hold);
        std::unique_ptr<CLabelDrawData> data = frame.Make(PlacedLabels(
            SolidPlacedLabel(3000, 2000, 200, 30, KLabelGlRed), SolidPlacedLabel(100, 100, 1100, 40, KLabelGlBlue)));
        const auto& built = static_cast<const COpenGLESLabelDrawData&>(*data);
        // Held to 1024, the atlas is exactly that wide. The 200 pixel label fits in it and the
        // 1100 pixel one cannot, yet leaving that one out must not cost the other its place.
        EXPECT_EQ(built.AtlasWidth(), testCase.atlasWidth);
        EXPECT_LE(built.AtlasHeight(), testCase.hold);
        frame.Begin(0, 0, 0, 0);
        data->DrawLabels(frame.helper.FrameMatrix());
        const TRgbaImage image = gl.ReadPixels();
        ExpectLabelGlPixel(image, 3100, 2015, {255, 0, 0, 255}, "the label that fits shows");
        // An empty TGlPixel is the cleared background, so a label left out must leave no trace at
        // its place.
        ExpectLabelGlPixel(image, 600, 120, testCase.wideLabelShows ? TGlPixel{0, 0, 255, 255} : TGlPixel{},
                           "the wide label");
    }
    gl.Context().makeCurrent(nullptr);
}

// The label set the server's label thread makes for the framework's view,
// uploaded on this thread; null when none came within 30 seconds.
std::shared_ptr<CLabelSet> LabelGlThreadLabels(CVectorTileServer& server, Framework& framework) {
    // The key is taken once, so the view must not change while this function polls; a set for
    // another view would never match.
    const TileViewKey key{framework.GetViewState(), server.LabelGeneration()};
    for (int poll = 0; poll < 15000; poll++) {
        std::shared_ptr<CLabelSet> labels = server.GetLabels(key);
        // A set may come back that was made for another request, so its key is compared before it
        // is accepted.
        if (labels && labels->key.SameRequest(key))
            return labels;
        // 15000 polls of 2 milliseconds make up the 30 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
}

// The labels of sample views as the GPU draws them, from the label thread's
// set, against the labels the bitmap path places in the same view. Between
// whole zoom levels (1:7000, 1:13000) labels are styled at the nearest level
// but placed at the view's own scale, on both paths.
TEST(GpuLabelDrawData, SampleLabelsMatchTheBitmapPathsLabels) {
    constexpr int32_t KPictureWidth = 512;
    constexpr int32_t KPictureHeight = 384;
    TGlTestContext gl(GlApi::Es2, KPictureWidth, KPictureHeight);
    ASSERT_TRUE(gl.Ready());
    struct TCase {
        const char* name;
        double scale;
    };
    const TCase cases[] = {{"LabelsSample5000", 5000},
                           {"LabelsSample7000", 7000},
                           {"LabelsSample13000", 13000},
                           {"LabelsSample20000", 20000}};
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::unique_ptr<Framework> framework = SampleViewFramework(KPictureWidth, KPictureHeight, testCase.scale);
        ASSERT_TRUE(framework);
        TVectorTileServerOptions options;
        options.workerCount = 1;
        // The framework is declared first and so outlives the server, and the labels taken from
        // the server are released before it.
        CVectorTileServer server(*framework, options);
        server.StartOpenGLES(gl.Context());
        // This thread needs the context current here, because the upload happens inside the
        // polling.
        const std::shared_ptr<CLabelSet> labels = LabelGlThreadLabels(server, *framework);
        ASSERT_TRUE(labels && labels->drawData) << "no labels came from the label thread";
        // More than 30 vertices is more than five quads of six. Without this, two almost empty
        // pictures could agree and the comparison would prove little.
        ASSERT_GT(static_cast<const COpenGLESLabelDrawData&>(*labels->drawData).LabelVertexCount(), 30);
        TLabelGlFrame frame(gl, *framework);
        // Cleared to transparent, so the alpha between and around the labels is compared along
        // with the colours.
        frame.Begin(0, 0, 0, 0);
        labels->drawData->DrawLabels(frame.helper.FrameMatrix());
        const TRgbaImage actual = gl.ReadPixels();
        // The reference is drawn by the same framework in the same view, but into its own bitmap,
        // so the GPU picture read above is untouched.
        ASSERT_EQ(framework->CollectLabels(nullptr), Result::Success);
        const TRgbaImage reference = ToRgba(*framework->MapBitmapContext().GetBitmap());
        // Two levels for the shader's arithmetic on premultiplied colours;
        // corners that go through map units and back land within a small
        // fraction of a pixel, so no pixel may differ by more.
        constexpr int KLabelPictureTolerance = 2;
        constexpr double KLabelPictureShare = 0.0;
        ExpectImageNear(actual, reference, testCase.name, KLabelPictureTolerance, KLabelPictureShare);
        // A check on the comparison itself: the reference moved by one pixel must be told apart.
        // With a share of 0, a single pixel over the tolerance is enough for that.
        EXPECT_FALSE(ImagesNear(actual, ShiftedRightByOnePixel(reference), KLabelPictureTolerance, KLabelPictureShare))
            << "the tolerance lets labels one pixel off pass";
    }
    gl.Context().makeCurrent(nullptr);
}

} // namespace
