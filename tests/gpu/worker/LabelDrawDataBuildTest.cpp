// What label draw data prepares on the label thread, without OpenGL: the
// atlas and the vertices of each label.

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/CoordType.h"
#include "gpu/LabelTestSupport.h"
#include "gpu/labels/LabelAtlas.h"
#include "gpu/labels/OpenGLESLabelDrawData.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "rendering/notices/Notice.h"
#include "support/SampleMapParam.h"

#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Checks how label bitmaps are packed into one atlas texture and turned into vertices, with no
// OpenGL context needed. The atlas tests call the sizing functions and the packer directly, while
// the fixture tests build complete draw data from a framework of the sample map. In those, the
// framework's current view decides the atlas size and where label corners fall on the map. The
// framework is shared by the fixture's tests, so a view setting changed by one test has to be put
// back before the next.
constexpr Color KAtlasTestRed(0xFF0000FF);
// The constants hold red in the lowest byte and blue in the third, but a bitmap row holds blue at
// byte 1 and red at byte 3 of a pixel. The packing test reads its pixels at those offsets.
constexpr Color KAtlasTestBlue(0xFFFF0000);
// Comfortably above any atlas these tests make.
constexpr int32_t KAtlasTestNoLimit = 16384;

// The sample map at 500 x 400 pixels, flat, at 1:10000.
class LabelDrawDataBuild : public ::testing::Test {
protected:
    // One framework serves the suite. If it can't be made, the assertion leaves the pointer null
    // and SetUp then fails every test instead of letting it dereference null.
    static void SetUpTestSuite() {
        uint32_t code = Result::Success;
        s_framework = Framework::New(SampleMapParam(500, 400), code).release();
        ASSERT_TRUE(s_framework) << code;
        s_framework->SetViewCentre(KSampleViewCentreDegrees, CoordType::Degrees);
        s_framework->SetScaleDenominator(10000);
    }
    static void TearDownTestSuite() {
        delete s_framework;
        s_framework = nullptr;
    }
    // The sky test tilts the shared framework, so the flat view is restored here and the tests
    // don't depend on the order they run in.
    void SetUp() override {
        ASSERT_TRUE(s_framework);
        ASSERT_EQ(s_framework->SetPerspective(false), Result::Success);
    }
    // The view is read at the time of the call, so a test must change the framework before it
    // calls Make.
    static TileViewKey ViewKey() { return TileViewKey{s_framework->GetViewState(), 0}; }
    // Labels and notices are taken by value and moved on into the draw data. Without a third
    // argument the texture limit plays no part in the atlas size.
    static std::unique_ptr<COpenGLESLabelDrawData> Make(std::vector<TPlacedLabel> labels, TNoticeImage notices = {},
                                                        int32_t maxTextureSide = KAtlasTestNoLimit) {
        return std::make_unique<COpenGLESLabelDrawData>(*s_framework, std::move(labels), std::move(notices), ViewKey(),
                                                        nullptr, maxTextureSide);
    }

    // Owned by the suite: released from its unique_ptr in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static Framework* s_framework;
};

Framework* LabelDrawDataBuild::s_framework = nullptr;

// The expected sides follow a factor of 1.414, rounded down, then raised to 1024 and held to the
// limit. An extent of 3840 gives 5429.76, so 5429, and growing that gives 7676.6, so 7676.
TEST(GpuLabelAtlas, SidesGrowWithTheViewWithinTheTextureLimit) {
    struct TCase {
        const char* name;
        // A double, so that a case can pass NaN, which has to end at the 1024 minimum.
        double extent;
        int32_t limit;
        int32_t side;
        int32_t grown;
    };
    const TCase cases[] = {
        {"a small view's side is raised to 1024", 500, 16384, 1024, 1447},
        {"400 gives 565, raised too", 400, 16384, 1024, 1447},
        {"a 3840 view gives 5429", 3840, 16384, 5429, 7676},
        {"a 3840 view on a GPU of 4096", 3840, 4096, 4096, 4096},
        {"the limit held to 1024", 3840, 1024, 1024, 1024},
        {"no extent", std::nan(""), 16384, 1024, 1447},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const int32_t side = LabelAtlasSide(testCase.extent, testCase.limit);
        EXPECT_EQ(side, testCase.side);
        // Growing starts from the side just computed. A side already at its limit can't grow: 4096
        // stays 4096, which leaves a label that didn't fit with no larger atlas to go to.
        EXPECT_EQ(GrownLabelAtlasSide(side, testCase.limit), testCase.grown);
    }
}

// The context is 100 x 40, so the first shelf is 20 high and filled to x = 80: 20 for the first
// blue label, 30 for the shared red place and 30 for the second blue one.
TEST(GpuLabelAtlas, PacksShelvesAndDrawsIdenticalBitmapsOnce) {
    C32BitColorBitmapGraphicsContext context(nullptr, 100, 40);
    std::vector<TPlacedLabel> labels;
    labels.push_back(SolidPlacedLabel(0, 0, 30, 10, KAtlasTestRed));
    labels.push_back(SolidPlacedLabel(5, 5, 20, 20, KAtlasTestBlue));
    // Same size and pixels as the first label but another position. Both must get the place at
    // (20, 0), as the position has no part in the comparison.
    labels.push_back(SolidPlacedLabel(9, 9, 30, 10, KAtlasTestRed));
    labels.push_back(SolidPlacedLabel(1, 1, 120, 5, KAtlasTestRed));
    labels.push_back(SolidPlacedLabel(2, 2, 30, 10, KAtlasTestBlue));
    const TLabelAtlas atlas(context, labels);
    EXPECT_FALSE(atlas.AllFitted()) << "the label wider than the atlas";
    // Sorted by width, height and pixels: the 20 x 20 opens the first shelf,
    // the red 30 x 10 pair goes beside it (red's blue byte 0 sorts first),
    // the blue 30 x 10 beside them; the 120 wide one is left out.
    const std::vector<std::pair<size_t, std::pair<int32_t, int32_t>>> expected = {
        {0, {20, 0}}, {1, {0, 0}}, {2, {20, 0}}, {4, {50, 0}}};
    // Placements come in label order and carry the label's index, so the gap at 3 shows which
    // label was left out. The size is asserted first because the loop indexes by the expected
    // count.
    ASSERT_EQ(atlas.Placements().size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(atlas.Placements()[i].label, expected[i].first);
        EXPECT_EQ(atlas.Placements()[i].x, expected[i].second.first);
        EXPECT_EQ(atlas.Placements()[i].y, expected[i].second.second);
    }
    const Bitmap& drawn = *context.GetBitmap();
    // Red bytes of the red label, blue of the blue ones, nothing below the shelf.
    EXPECT_EQ(drawn.Row(5)[4 * 25 + 3], 0xFF);
    // Pixel (55, 5) lies in the blue label's columns 50 to 79. The other two reads hit the red
    // place at columns 20 to 49 and the 20 x 20 label at columns 0 to 19.
    EXPECT_EQ(drawn.Row(5)[4 * 55 + 1], 0xFF);
    EXPECT_EQ(drawn.Row(5)[4 * 5 + 1], 0xFF);
    EXPECT_EQ(drawn.Row(30)[4 * 5], 0);
}

// At 1024 the labels fit neither side by side, 300 + 1000 = 1300 wide, nor on two shelves, 600 +
// 600 = 1200 high. At 1447 the 1300 fit on one shelf.
TEST_F(LabelDrawDataBuild, AtlasIsRemadeLargerWhenALabelDoesNotFit) {
    struct TCase {
        const char* name;
        int32_t limit;
        int32_t side;
        int32_t labelsDrawn;
    };
    const TCase cases[] = {
        {"the second atlas holds both", KAtlasTestNoLimit, 1447, 2},
        {"held to 1024 the second label is left out", 1024, 1024, 1},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<TPlacedLabel> labels;
        labels.push_back(SolidPlacedLabel(10, 10, 300, 600, KAtlasTestRed));
        labels.push_back(SolidPlacedLabel(20, 20, 1000, 600, KAtlasTestBlue));
        const std::unique_ptr<COpenGLESLabelDrawData> data = Make(std::move(labels), {}, testCase.limit);
        EXPECT_EQ(data->AtlasWidth(), testCase.side);
        EXPECT_EQ(data->AtlasHeight(), testCase.side);
        EXPECT_EQ(data->AtlasBitmap().Width(), testCase.side);
        // Two triangles of three vertices for each label drawn. A label left out adds no vertices,
        // so the case held to 1024 has 6 instead of 12.
        EXPECT_EQ(data->LabelVertexCount(), 6 * testCase.labelsDrawn);
    }
    const std::unique_ptr<COpenGLESLabelDrawData> small =
        Make(PlacedLabels(SolidPlacedLabel(10, 10, 40, 12, KAtlasTestRed)));
    EXPECT_EQ(small->AtlasWidth(), 1024) << "500 x 400 pixels give 707 x 565, raised to 1024";
    EXPECT_EQ(small->AtlasHeight(), 1024);
}

// Four labels go in and three come out: two identical red ones, then the 16 x 16 blue one. Each
// takes 6 vertices of 2 floats, so the third one kept starts at float 24.
TEST_F(LabelDrawDataBuild, LabelsBecomeTwoTrianglesOnTheMap) {
    std::vector<TPlacedLabel> labels;
    labels.push_back(SolidPlacedLabel(100, 50, 40, 12, KAtlasTestRed));
    labels.push_back(SolidPlacedLabel(300, 200, 40, 12, KAtlasTestRed));
    labels.push_back(SolidPlacedLabel(10, 300, 2000, 12, KAtlasTestBlue));
    labels.push_back(SolidPlacedLabel(200, 100, 16, 16, KAtlasTestBlue));
    const std::unique_ptr<COpenGLESLabelDrawData> data = Make(std::move(labels));
    ASSERT_EQ(data->LabelVertexCount(), 18) << "the label wider than the atlas is left out, the others stay";
    EXPECT_EQ(data->NoticesVertexCount(), 0);
    const std::vector<float>& positions = data->Positions();
    const std::vector<float>& coords = data->TextureCoords();
    ASSERT_EQ(positions.size(), 36u);
    ASSERT_EQ(coords.size(), 36u);
    // Label order: top left, bottom left, bottom right, top left, bottom right, top right.
    const Point2<double> pixels[] = {{100, 50}, {100, 62}, {140, 62}, {100, 50}, {140, 62}, {140, 50}};
    const Transform3D& matrix = data->LabelMatrix();
    for (size_t i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        // Positions are stored relative to a centre, so the label matrix has to be applied before
        // they can be compared with map units. These are the first label's corners, 40 x 12 pixels
        // from (100, 50).
        Point3 point{positions[2 * i], positions[2 * i + 1], 0};
        matrix.TransformPoint(point);
        const Point2<double> expected =
            s_framework->ConvertPointNoError(pixels[i], CoordType::DisplayPixels, CoordType::MapUnits);
        // Floats relative to the centre keep map units to well within one.
        EXPECT_NEAR(point.x, expected.x, 0.5);
        EXPECT_NEAR(point.y, expected.y, 0.5);
    }
    for (size_t i = 0; i < 12; i++)
        EXPECT_EQ(coords[i], coords[12 + i]) << "identical labels share one place, at " << i;
    const std::set<std::pair<float, float>> corners = {{coords[0], coords[1]}, {coords[24], coords[25]}};
    EXPECT_EQ(corners.size(), 2u) << "different bitmaps have their own places";
    // The atlas grows once and no further. A second growth would give 2046, wide enough for the
    // label of 2000, but that label is dropped at 1447.
    EXPECT_EQ(data->AtlasWidth(), 1447) << "remade for the label that fits in neither";
    // Floats 4 and 0 are the x of the bottom right and top left vertices; 3 and 1 below are the y
    // of the bottom left and top left.
    EXPECT_FLOAT_EQ(coords[4] - coords[0], 40.0f / 1447) << "the right side is the bitmap's width away";
    EXPECT_FLOAT_EQ(coords[3] - coords[1], 12.0f / 1447);
}

// The notice covers x 50 to 150 and y 360 to 400 of a 500 x 400 display. In clip space x is 2 * 50
// / 500 - 1 = -0.8 to -0.4, and y, turned to point up, is 1 - 2 * 360 / 400 = -0.8 to -1.
TEST_F(LabelDrawDataBuild, NoticesAloneGiveOneQuadInClipSpace) {
    TNoticeImage notices;
    notices.bitmap = std::make_unique<Bitmap>(SolidLabelBitmap(100, 40, KAtlasTestRed));
    notices.position = Point(50, 360);
    const std::unique_ptr<COpenGLESLabelDrawData> data = Make({}, std::move(notices));
    EXPECT_EQ(data->LabelVertexCount(), 0);
    EXPECT_EQ(data->NoticesVertexCount(), 6);
    const std::vector<float> expected = {-0.8f, -0.8f, -0.8f, -1.0f, -0.4f, -1.0f,
                                         -0.8f, -0.8f, -0.4f, -1.0f, -0.4f, -0.8f};
    ASSERT_EQ(data->Positions().size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_FLOAT_EQ(data->Positions()[i], expected[i]) << i;
    // The quad spans 0 to 1 both ways, so it shows the complete notice bitmap and not a place in
    // the label atlas.
    EXPECT_EQ(data->TextureCoords(), (std::vector<float>{0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0}));
    const std::unique_ptr<COpenGLESLabelDrawData> nothing = Make({});
    EXPECT_EQ(nothing->LabelVertexCount() + nothing->NoticesVertexCount(), 0);
}

TEST_F(LabelDrawDataBuild, LabelsInTheSkyOfATiltedViewAreLeftOut) {
    ASSERT_EQ(s_framework->SetPerspective(true), Result::Success);
    // Far above the top of the display the view looks past the horizon.
    uint32_t code = Result::Success;
    // Converted only for its result code. If this point were on the map, the label below would be
    // drawn and the test would say nothing about the sky.
    s_framework->ConvertPoint(Point2<double>(250, -4000), CoordType::DisplayPixels, CoordType::MapUnits, code);
    ASSERT_NE(code, Result::Success) << "the point is expected in the sky";
    std::vector<TPlacedLabel> labels;
    labels.push_back(SolidPlacedLabel(200, -4000, 40, 12, KAtlasTestRed));
    labels.push_back(SolidPlacedLabel(200, 300, 40, 12, KAtlasTestBlue));
    const std::unique_ptr<COpenGLESLabelDrawData> data = Make(std::move(labels));
    // Six vertices are one label, the one at y = 300. The label in the sky is dropped without
    // taking the other with it.
    EXPECT_EQ(data->LabelVertexCount(), 6);
}

} // namespace
