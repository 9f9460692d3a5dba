/*
 * Draws small frames off screen through the OpenGL helper and checks either their pixels, against
 * pictures worked out without OpenGL, or the logged order of the drawing calls. A test makes its
 * OpenGL context first and the helper on it second, so the helper is destroyed while the context
 * still exists. A frame runs from BeginFrame, which takes the view and clears to its last colour,
 * through DrawTiles or a direct fill to ReadPixels. The tiles own their logging groups, which keep
 * references to the helper and the log, so both must outlive the tiles.
 */
#include "api/framework/Framework.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/Transform3D.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/FallbackArea.h"
#include "gpu/backend/FillTriangles.h"
#include "gpu/backend/FrameView.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/backend/PositionMarker.h"
#include "gpu/drawdata/DrawGroup.h"
#include "gpu/drawdata/LabelDrawData.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "support/GoldenImage.h"
#include "support/SampleMapParam.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <QOpenGLFunctions>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The coordinates written out in the tests, such as the strip from 56 to 64 and the marker at (32,
// 32), count on this size and have to change with it.
constexpr int32_t KBackendTestSize = 64;

// A view whose map units are display pixels, y down, on a 64-pixel square.
FrameView BackendPixelView() {
    // mapToPixel keeps its default, the identity, so the map point (5, 7) is the display point (5,
    // 7), counted from the top left.
    FrameView view;
    view.state.widthPixels = KBackendTestSize;
    view.state.heightPixels = KBackendTestSize;
    return view;
}

// What the logging groups and labels did, in order.
using TBackendLog = std::vector<std::string>;

// A draw group that logs its passes and, when given a colour, fills a pixel
// rectangle of the frame (map units of BackendPixelView) in it.
class CBackendLoggingGroup final : public CDrawGroup {
public:
    // The default fill has alpha 0, which makes a group that only logs. The default rectangle
    // covers the whole square, so whatever limits the drawing must come from the helper.
    CBackendLoggingGroup(COpenGLESVectorTileDrawData& owner, const COpenGLESVectorTileHelper& helper, TBackendLog& log,
                         std::string name, uint32_t drawKey, int32_t drawLayerGroup, Color fill = Color(0),
                         RectFP fillRect = RectFP(0, 0, KBackendTestSize, KBackendTestSize))
        : CDrawGroup(owner, helper.SingleColorPolygonShader(), nullptr), m_helper(helper), m_log(log),
          m_name(std::move(name)), m_fill(fill), m_fillRect(fillRect) {
        // DrawTiles sorts the groups by key and uses the layer group to tell batches apart, so
        // both are set before a tile receives the group.
        key = drawKey;
        layerGroup = drawLayerGroup;
    }
    void Draw() override {
        m_log.push_back(m_name + " first");
        // The pass is logged before this return, so a group without a colour still shows its place
        // in the order.
        if (m_fill.Alpha() == 0)
            return;
        // The program must be in use, with the matrix of the current frame, before the triangles
        // are drawn. The stencil is not set here: a group draws under whatever state DrawTiles has
        // chosen for its tile, which the fallback area test depends on.
        m_helper.SingleColorPolygonShader()->Use(m_helper.FrameMatrix());
        TFillTriangles fill(m_helper.SingleColorPolygonShader(), m_fill);
        fill.AddRects(std::span(&m_fillRect, 1));
        fill.Draw();
    }
    void DrawSecondPass() override { m_log.push_back(m_name + " second"); }

private:
    const COpenGLESVectorTileHelper& m_helper;
    TBackendLog& m_log;
    std::string m_name;
    Color m_fill;
    RectFP m_fillRect;
};

// Label data that only logs its two drawing calls, so that a test sees where DrawTiles puts labels
// and notices among the passes of the groups. Upload has nothing to do and reports success.
class CBackendLoggingLabels final : public CLabelDrawData {
public:
    explicit CBackendLoggingLabels(TBackendLog& log) : m_log(log) {}
    bool Upload() override { return true; }
    void DrawLabels(const Transform3D&) override { m_log.push_back("labels"); }
    void DrawNotices() override { m_log.push_back("notices"); }

private:
    TBackendLog& m_log;
};

// A tile without object groups, for the test groups to be added to.
std::unique_ptr<COpenGLESVectorTileDrawData> BackendTestTile(const COpenGLESVectorTileHelper& helper) {
    return std::make_unique<COpenGLESVectorTileDrawData>(TVectorTileContent(), helper);
}

// Builds a sort key with the batch from bit 24 up and the sub-style in the lowest bits. The parts
// are joined without masking, so each must fit its own field or it changes a neighbour. Keys of
// layer 3 sort before those of layer 5 on the same level, and level 8 sorts before level 9.
uint32_t BackendKey(uint32_t batch, uint32_t level, uint32_t layer, uint32_t subStyle = 0) {
    return (batch << 24) | (level << KDrawKeyLevelShift) | (layer << KDrawKeyLayerShift) | subStyle;
}

// A picture of the square filled in one colour, with rectangles of others on top.
TRgbaImage BackendExpectedPicture(Color background, const std::vector<std::pair<Rect, Color>>& rects = {}) {
    TRgbaImage image;
    image.width = KBackendTestSize;
    image.height = KBackendTestSize;
    // Four bytes a pixel, without padding between rows: 64 * 64 * 4 = 16384 bytes.
    image.rgba.resize(size_t(KBackendTestSize * KBackendTestSize * 4));
    for (int32_t y = 0; y < KBackendTestSize; y++)
        for (int32_t x = 0; x < KBackendTestSize; x++) {
            // The last rectangle that holds the pixel wins, as a later draw covers an earlier one.
            // The upper edges are exclusive: Rect(0, 0, 40, 64) colours columns 0 to 39.
            Color color = background;
            for (const auto& [rect, fill] : rects)
                if (x >= rect.minX && x < rect.maxX && y >= rect.minY && y < rect.maxY)
                    color = fill;
            // Rows follow each other from the top: pixel (2, 1) starts at byte (1 * 64 + 2) * 4 =
            // 264.
            uint8_t* pixel = image.rgba.data() + size_t(y * KBackendTestSize + x) * 4;
            pixel[0] = uint8_t(color.Red());
            pixel[1] = uint8_t(color.Green());
            pixel[2] = uint8_t(color.Blue());
            pixel[3] = uint8_t(color.Alpha());
        }
    return image;
}

// The checks every picture comparison of this file makes: the GPU's picture is
// near the reference, and the reference moved by one pixel is not, so that
// the tolerance cannot hide a misplaced edge.
void ExpectBackendPicture(const TRgbaImage& actual, const TRgbaImage& reference, std::string_view name, int perPixel,
                          double share) {
    // The second check needs a picture with an edge in it. One plain colour looks the same after
    // the shift, so such frames are compared with ExpectImageNear or ImagesNear directly.
    ExpectImageNear(actual, reference, name, perPixel, share);
    EXPECT_FALSE(ImagesNear(actual, ShiftedRightByOnePixel(reference), perPixel, share))
        << name << ": the tolerance lets a picture one pixel off pass";
}

// All four are opaque, so a later fill replaces what lies below it instead of mixing with it, and
// the pictures can be compared exactly.
constexpr Color KBackendRed(0xFF0000FF);
constexpr Color KBackendGreen(0xFF00FF00);
constexpr Color KBackendBlue(0xFFFF0000);
constexpr Color KBackendGrey(0xFF808080);

} // namespace

// Fills one rectangle through OpenGL and through the bitmap context and expects the same pixels.
// Its edges lie on whole pixels, so no pixel centre falls on an edge: x from 5 to 41 covers
// columns 5 to 40.
TEST(GpuFillTriangles, AnAlignedRectangleIsTheBitmapContextsFillRect) {
    TGlTestContext gl(GlApi::Es2, KBackendTestSize, KBackendTestSize);
    ASSERT_TRUE(gl.Ready());
    COpenGLESVectorTileHelper helper(gl.Context());
    const Color color(0xFFC08030);
    const Rect rect(5, 7, 41, 30);
    // Without a map rectangle BeginFrame has only the clearing to do, and the rectangle below is
    // the one thing drawn.
    helper.BeginFrame(BackendPixelView(), {}, Color(0), Color(0), Color(0));
    // Cleared to opaque black, as the bitmap below starts.
    helper.SingleColorPolygonShader()->Use(helper.FrameMatrix());
    TFillTriangles fill(helper.SingleColorPolygonShader(), color);
    const RectFP rects[] = {RectFP(rect)};
    fill.AddRects(rects);
    fill.Draw();

    C32BitColorBitmapGraphicsContext bitmap(std::make_shared<CEngine>(), KBackendTestSize, KBackendTestSize);
    bitmap.SetColor(Color(Color::OpaqueBlack));
    // The pixels outside the rectangle are compared too, so the bitmap needs the same black ground
    // as the cleared frame.
    bitmap.FillRect(Rect(0, 0, KBackendTestSize, KBackendTestSize));
    bitmap.SetColor(color);
    bitmap.FillRect(rect);
    // Whole pixels of one opaque colour leave no room for rounding: exact.
    ExpectBackendPicture(gl.ReadPixels(), ToRgba(*bitmap.GetBitmap()), "FillTrianglesRect", 0, 0);
}

// Compares the ground of a frame with the framework's own bitmap, then looks at the map's edge and
// at the pattern anchors. All layers are switched off, so that no map object covers the two ground
// colours.
TEST(GpuBeginFrame, ClearsToTheBorderAndFillsTheMapLikeTheBitmapPath) {
    TGlTestContext gl(GlApi::Es2, 256, 192);
    ASSERT_TRUE(gl.Ready());
    COpenGLESVectorTileHelper helper(gl.Context());
    uint32_t code = 0;
    std::unique_ptr<Framework> framework = Framework::New(SampleMapParam(256, 192), code);
    ASSERT_EQ(code, uint32_t(Result::Success));
    for (const String& layer : framework->LayerNames())
        framework->EnableLayer(layer, false);
    ASSERT_EQ(framework->SetViewCentre(KSampleViewCentreDegrees, CoordType::Degrees), uint32_t(Result::Success));
    ASSERT_EQ(framework->SetScaleDenominator(20000), uint32_t(Result::Success));
    RectFP extent;
    ASSERT_EQ(framework->GetMapExtent(CoordType::MapUnits, extent.minX, extent.minY, extent.maxX, extent.maxY),
              uint32_t(Result::Success));
    // Reads the framework at the moment of the call. A view taken before a change of centre,
    // rotation or perspective is out of date, so the blocks below call this again after each
    // change.
    auto frameOf = [&] {
        FrameView view;
        view.state = framework->GetViewState();
        view.mapToPixel = framework->ProjectionTransform();
        return view;
    };
    const Color outline = framework->OutlineColor();
    const Color border = framework->MapBorderColor();
    {
        SCOPED_TRACE("a view inside the map");
        // The third argument colours the map rectangle and the last one everything around it. In
        // this view the map fills the whole picture, so only the former shows.
        helper.BeginFrame(frameOf(), std::span(&extent, 1), outline, Color(0), border);
        const Bitmap* bitmap = framework->GetMapBitmap(code);
        ASSERT_NE(bitmap, nullptr);
        // One level: the bitmap path keeps its background colour as it is, and
        // OpenGL turns it to a float and back. The picture is one colour with
        // no edge a shift could move, so its edges are checked in the next view.
        ExpectImageNear(gl.ReadPixels(), ToRgba(*bitmap), "BeginFrameInsideTheMap", 1, 0);
    }
    {
        SCOPED_TRACE("a view across the map's western edge");
        // Centring on the middle of the western edge puts that edge near column 128 of 256, with
        // border to its left and map to its right.
        Point2<double> west(extent.minX, (extent.minY + extent.maxY) / 2);
        ASSERT_EQ(framework->SetViewCentre(west, CoordType::MapUnits), uint32_t(Result::Success));
        const FrameView view = frameOf();
        helper.BeginFrame(view, std::span(&extent, 1), outline, Color(0), border);
        const TRgbaImage image = gl.ReadPixels();
        Point3 edge{extent.minX, west.y, 0};
        // TransformPoint changes the point in place, from map units to display pixels.
        view.mapToPixel.TransformPoint(edge);
        // The edge falls between whole pixels only by chance: the first pixel
        // whose centre lies inside the map is the first of the map.
        const int32_t firstInside = int32_t(std::ceil(edge.x - 0.5));
        // With the edge at 128.3, ceil(127.8) gives 128: that pixel's centre, 128.5, is inside the
        // map, while 127.5 is outside. The two bounds keep both columns read below within the
        // picture.
        ASSERT_GT(firstInside, 1);
        ASSERT_LT(firstInside, 255);
        // Top, middle and bottom row. The view is not rotated, so the edge is a vertical line and
        // the same two columns serve for each row.
        for (int32_t row : {0, 96, 191}) {
            SCOPED_TRACE(row);
            const TGlPixel outside = GlPixelAt(image, firstInside - 1, row);
            const TGlPixel inside = GlPixelAt(image, firstInside, row);
            EXPECT_NEAR(outside.red, border.Red(), 1);
            EXPECT_NEAR(outside.green, border.Green(), 1);
            EXPECT_NEAR(outside.blue, border.Blue(), 1);
            EXPECT_NEAR(inside.red, outline.Red(), 1);
            EXPECT_NEAR(inside.green, outline.Green(), 1);
            EXPECT_NEAR(inside.blue, outline.Blue(), 1);
        }
    }
    {
        SCOPED_TRACE("pattern anchors");
        ASSERT_EQ(framework->SetViewCentre(KSampleViewCentreDegrees, CoordType::Degrees), uint32_t(Result::Success));
        // BeginFrame writes the anchors into the helper's own shader object, so this reference
        // shows the values of the latest frame.
        const CRepeatingTextureShader& pattern = *helper.RepeatingTextureShader();
        const AffineTransform flat = framework->ProjectionTransform().ToAffine();
        helper.BeginFrame(frameOf(), {}, outline, Color(0), border);
        // In a flat view without rotation the anchor follows the map's translation, with x negated
        // and y taken as it is. A rotated view and a perspective one have the anchor (0, 0)
        // instead.
        EXPECT_EQ(pattern.patternAnchorX, -flat.tx);
        EXPECT_EQ(pattern.patternAnchorY, flat.ty);
        ASSERT_EQ(framework->SetRotation(90), uint32_t(Result::Success));
        helper.BeginFrame(frameOf(), {}, outline, Color(0), border);
        EXPECT_EQ(pattern.patternAnchorX, 0);
        EXPECT_EQ(pattern.patternAnchorY, 0);
        // Rotation goes back to 0 first, so that perspective alone accounts for the zero anchors
        // checked next.
        ASSERT_EQ(framework->SetRotation(0), uint32_t(Result::Success));
        ASSERT_EQ(framework->SetPerspective(true), uint32_t(Result::Success));
        helper.BeginFrame(frameOf(), {}, outline, Color(0), border);
        EXPECT_EQ(pattern.patternAnchorX, 0);
        EXPECT_EQ(pattern.patternAnchorY, 0);
    }
}

// Records which passes DrawTiles runs and in what order, using groups that draw nothing. Keys
// decide the order, layer group and level decide where a batch ends, and labels and notices have
// fixed places around the batches.
TEST(GpuDrawTiles, GroupsDrawLayerByLayerInBatches) {
    TGlTestContext gl(GlApi::Es2, KBackendTestSize, KBackendTestSize);
    ASSERT_TRUE(gl.Ready());
    COpenGLESVectorTileHelper helper(gl.Context());
    TBackendLog log;
    auto tileA = BackendTestTile(helper);
    auto tileB = BackendTestTile(helper);
    auto add = [&](COpenGLESVectorTileDrawData& tile, const char* name, uint32_t key, int32_t layerGroup) {
        tile.AddDrawGroup(std::make_unique<CBackendLoggingGroup>(tile, helper, log, name, key, layerGroup));
    };
    // Empties the log first, so the returned copy holds exactly one frame. The tiles are looked up
    // at each call, which lets the blocks below replace tileA and tileB.
    auto draw = [&](BuildingDrawing buildings, std::vector<CLabelDrawData*> labels = {}) {
        log.clear();
        helper.BeginFrame(BackendPixelView(), {}, Color(0), Color(0), Color(0));
        CTileDrawData* tiles[] = {tileA.get(), tileB.get()};
        helper.DrawTiles(tiles, labels, {}, buildings);
        return log;
    };
    {
        SCOPED_TRACE("a stable sort by key, each group its own batch");
        // Layer 3 sorts before layer 5, and equal keys keep the order of the tiles and, within a
        // tile, of adding: A5, A5', B5. The layer groups 1 to 5 all differ, so even groups with
        // equal keys stay in separate batches and each second pass directly follows its first.
        add(*tileA, "A5", BackendKey(0, 8, 5), 1);
        add(*tileA, "A3", BackendKey(0, 8, 3), 2);
        add(*tileA, "A5'", BackendKey(0, 8, 5), 3);
        add(*tileB, "B5", BackendKey(0, 8, 5), 4);
        add(*tileB, "B3", BackendKey(0, 8, 3), 5);
        EXPECT_EQ(draw(BuildingDrawing::Hidden),
                  (TBackendLog{"A3 first", "A3 second", "B3 first", "B3 second", "A5 first", "A5 second", "A5' first",
                               "A5' second", "B5 first", "B5 second"}));
    }
    {
        SCOPED_TRACE("a clear mask bit skips the layer in every tile");
        // The mask is indexed by layer number. Eight entries cover layers 0 to 7, and clearing
        // entry 5 takes out A5, A5' and B5 while both groups of layer 3 remain.
        auto mask = std::make_shared<std::vector<bool>>(8, true);
        (*mask)[5] = false;
        tileA->layerEnableMask = mask;
        tileB->layerEnableMask = mask;
        EXPECT_EQ(draw(BuildingDrawing::Hidden), (TBackendLog{"A3 first", "A3 second", "B3 first", "B3 second"}));
        tileA->layerEnableMask = nullptr;
        tileB->layerEnableMask = nullptr;
    }
    // Fresh tiles drop the five groups added above, which would otherwise appear in every log from
    // here on.
    tileA = BackendTestTile(helper);
    tileB = BackendTestTile(helper);
    {
        SCOPED_TRACE("first passes of a batch, then its second passes");
        // a, b and c share level 8 and layer group 7 and form one batch although their layers
        // differ. The last group has the same layer group but level 9, and that alone starts a new
        // batch.
        add(*tileA, "a", BackendKey(0, 8, 1), 7);
        add(*tileB, "b", BackendKey(0, 8, 1), 7);
        add(*tileA, "c", BackendKey(0, 8, 2), 7);
        add(*tileA, "level 9", BackendKey(0, 9, 2), 7);
        EXPECT_EQ(draw(BuildingDrawing::Hidden), (TBackendLog{"a first", "b first", "c first", "a second", "b second",
                                                              "c second", "level 9 first", "level 9 second"}));
    }
    CBackendLoggingLabels labels(log);
    {
        SCOPED_TRACE("without buildings the labels come after all groups, the notices last");
        EXPECT_EQ(draw(BuildingDrawing::Shown, {&labels}),
                  (TBackendLog{"a first", "b first", "c first", "a second", "b second", "c second", "level 9 first",
                               "level 9 second", "labels", "notices"}));
    }
    // Apart from the extra bit, "building" has the same key as "level 9". The bit is what marks a
    // group as a building, to be left out when buildings are hidden and to come after the labels
    // when they are shown.
    add(*tileB, "building", KDrawKeyThreeDimensional | BackendKey(0, 9, 2), 8);
    add(*tileA, "building 2", KDrawKeyThreeDimensional | BackendKey(0, 9, 3), 9);
    {
        SCOPED_TRACE("buildings hidden");
        const TBackendLog drawn = draw(BuildingDrawing::Hidden, {&labels});
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "building first"), 0);
        EXPECT_EQ(drawn.back(), "notices");
    }
    {
        SCOPED_TRACE("labels just before the first batch of buildings");
        EXPECT_EQ(draw(BuildingDrawing::Shown, {&labels}),
                  (TBackendLog{"a first", "b first", "c first", "a second", "b second", "c second", "level 9 first",
                               "level 9 second", "labels", "building first", "building second", "building 2 first",
                               "building 2 second", "notices"}));
    }
}

// Tiles of another zoom than the frame's fill the whole square here, yet may show only where a
// fallback area of their own zoom lies. The groups do no clipping themselves, so each edge in the
// pictures comes from the helper's stencil.
TEST(GpuDrawTiles, SubstitutesDrawOnlyInsideTheirFallbackAreas) {
    TGlTestContext gl(GlApi::Es2, KBackendTestSize, KBackendTestSize);
    ASSERT_TRUE(gl.Ready());
    COpenGLESVectorTileHelper helper(gl.Context());
    TBackendLog log;
    // relativeScale is 2 to the power of the tile's zoom less the frame's: zoom 12 in a frame of
    // zoom 15 gives 2^-3 = 0.125. The key serves as layer group too, so each tile draws in a batch
    // of its own, in the order of the keys.
    auto tile = [&](int32_t zoom, float relativeScale, uint32_t key, Color color, RectFP rect) {
        auto data = BackendTestTile(helper);
        data->zoomLevel = zoom;
        data->relativeScale = relativeScale;
        data->AddDrawGroup(
            std::make_unique<CBackendLoggingGroup>(*data, helper, log, "fill", key, int32_t(key), color, rect));
        return data;
    };
    const RectFP whole(0, 0, KBackendTestSize, KBackendTestSize);
    auto drawn = [&](std::vector<CTileDrawData*> tiles, std::vector<FallbackArea> areas) {
        // Grey is the clear colour, so it remains wherever no tile was allowed to draw.
        helper.BeginFrame(BackendPixelView(), {}, Color(0), Color(0), KBackendGrey);
        helper.DrawTiles(tiles, {}, areas, BuildingDrawing::Hidden);
        return gl.ReadPixels();
    };
    {
        SCOPED_TRACE("overlapping areas of zoom 12 and 14 in a frame of zoom 15");
        // Areas of 12 (left, whole height) and 14 (top right); their overlap holds 14.
        auto coarse = tile(12, 0.125f, 1, KBackendRed, whole);
        auto finer = tile(14, 0.5f, 2, KBackendGreen, whole);
        // A tile of the frame's zoom ignores the stencil: the bottom strip.
        auto current = tile(15, 1, 3, KBackendBlue, RectFP(0, 56, KBackendTestSize, KBackendTestSize));
        // Pixel (30, 10) lies in both areas and must be green, (10, 40) lies only in the first and
        // is red, and (50, 40) lies in neither and stays grey. Pixel (10, 60) is in the red area
        // but under the blue strip.
        const std::vector<FallbackArea> areas = {{RectFP(0, 0, 40, 64), 12}, {RectFP(24, 0, 64, 32), 14}};
        const TRgbaImage expected = BackendExpectedPicture(KBackendGrey, {{Rect(0, 0, 40, 64), KBackendRed},
                                                                          {Rect(24, 0, 64, 32), KBackendGreen},
                                                                          {Rect(0, 56, 64, 64), KBackendBlue}});
        // Whole-pixel rectangles of opaque colours: exact.
        ExpectBackendPicture(drawn({coarse.get(), finer.get(), current.get()}, areas), expected, "StencilZoom12And14",
                             0, 0);
    }
    {
        SCOPED_TRACE("a zoom-0 substitute stays inside its area");
        // Zoom 0 is the edge case: if the bare zoom number marked the areas, it could not be told
        // from a stencil cleared to 0, and red would spread over the right half as well.
        auto coarse = tile(0, 0.5f, 1, KBackendRed, whole);
        ExpectBackendPicture(drawn({coarse.get()}, {{RectFP(0, 0, 32, 64), 0}}),
                             BackendExpectedPicture(KBackendGrey, {{Rect(0, 0, 32, 64), KBackendRed}}), "StencilZoom0",
                             0, 0);
    }
}

// Draws a marker whose four quarters differ and looks up the centre of each quarter after the
// turn, so a wrong angle, a mirrored picture or swapped colour channels all show.
TEST(GpuMarker, ArrowFollowsTheHeadingAndShowsOnlyWhatItShould) {
    TGlTestContext gl(GlApi::Es2, KBackendTestSize, KBackendTestSize);
    ASSERT_TRUE(gl.Ready());
    COpenGLESVectorTileHelper helper(gl.Context());
    // Quarters of the marker bitmap in A, B, G, R byte order, two by two
    // pixels each, so that linear filtering inside a quarter keeps its colour;
    // the bottom right one has alpha 0 and red 255, which must stay invisible.
    Bitmap arrow(BitmapType::Color32, 4, 4);
    // Indexed by row, then column: red and green on top, blue and the invisible one below.
    const uint8_t quarters[2][2][4] = {{{255, 0, 0, 255}, {255, 0, 255, 0}}, {{255, 255, 0, 0}, {0, 0, 0, 255}}};
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            std::copy_n(quarters[row / 2][column / 2], 4, arrow.Row(row) + 4 * column);
    // The 4 bitmap pixels stretch over 16 display pixels, so each quarter covers 8 by 8 and its
    // centre lies 4 pixels from the marker's position on both axes.
    const RectFP iconRect(-8, -8, 8, 8);
    // Map units with y up: display y = 64 - map y.
    FrameView view = BackendPixelView();
    view.mapToPixel.Scale(1, -1, 1);
    view.mapToPixel.Translate(0, KBackendTestSize, 0);
    view.markerPosition = {32, 32};
    view.flags = KFrameMarkerShown;
    auto frame = [&] {
        helper.BeginFrame(view, {}, Color(0), Color(0), KBackendGrey);
        helper.DrawTiles({}, {}, {}, BuildingDrawing::Hidden);
        return gl.ReadPixels();
    };
    {
        SCOPED_TRACE("a new marker hides until the next frame begins");
        // The order matters here: the bitmap is set after BeginFrame, so this frame must stay grey
        // although the marker already has its texture.
        helper.BeginFrame(view, {}, Color(0), Color(0), KBackendGrey);
        helper.SetOverlayBitmap(arrow, iconRect);
        ASSERT_NE(helper.Marker(), nullptr);
        EXPECT_TRUE(helper.Marker()->HasTexture());
        helper.DrawTiles({}, {}, {}, BuildingDrawing::Hidden);
        EXPECT_EQ(ImagesNear(gl.ReadPixels(), BackendExpectedPicture(KBackendGrey), 0, 0), true);
    }
    const double pi = std::numbers::pi;
    // Four quarter turns, and 0.3 as an angle at which the icon's edges do not run along pixel
    // rows.
    for (double heading : {0.0, pi / 2, pi, 3 * pi / 2, 0.3}) {
        SCOPED_TRACE(testing::Message() << "heading " << heading);
        view.markerHeading = heading;
        const TRgbaImage image = frame();
        // The icon turns by the angle less a quarter turn; the angle of a
        // heading h in this view is h itself (east is a quarter turn).
        const double turn = heading - pi / 2;
        for (int row = 0; row < 2; row++)
            for (int column = 0; column < 2; column++) {
                SCOPED_TRACE(testing::Message() << "bitmap pixel " << column << ", " << row);
                const double x = column == 0 ? -4 : 4, y = row == 0 ? -4 : 4;
                // At heading 0 the turn is -90 degrees: the top left centre (-4, -4) moves to (-4,
                // 4) and is read at pixel (28, 36). Each sample stays about 4 pixels from the
                // edges of its quarter, so rounding down cannot reach a neighbour.
                const double dx = x * std::cos(turn) - y * std::sin(turn);
                const double dy = x * std::sin(turn) + y * std::cos(turn);
                const TGlPixel pixel = GlPixelAt(image, int32_t(std::floor(32 + dx)), int32_t(std::floor(32 + dy)));
                const uint8_t* abgr = quarters[row][column];
                // The grey ground must show through. The stored red of 255 would give itself away
                // if alpha were ignored.
                if (abgr[0] == 0) {
                    EXPECT_EQ(pixel.red, 0x80) << "a pixel of alpha 0 showed";
                    EXPECT_EQ(pixel.green, 0x80);
                } else {
                    EXPECT_NEAR(pixel.red, abgr[3], 1);
                    EXPECT_NEAR(pixel.green, abgr[2], 1);
                    EXPECT_NEAR(pixel.blue, abgr[1], 1);
                }
            }
    }
    {
        SCOPED_TRACE("hidden while the route/vector layer is off");
        view.flags = 0;
        EXPECT_TRUE(ImagesNear(frame(), BackendExpectedPicture(KBackendGrey), 0, 0));
    }
    {
        SCOPED_TRACE("an empty bitmap gives no marker to draw");
        // The flag is set again, so that only the empty bitmap can be the reason why nothing is
        // drawn.
        view.flags = KFrameMarkerShown;
        helper.SetOverlayBitmap(Bitmap(), iconRect);
        ASSERT_NE(helper.Marker(), nullptr);
        EXPECT_FALSE(helper.Marker()->HasTexture());
        EXPECT_TRUE(ImagesNear(frame(), BackendExpectedPicture(KBackendGrey), 0, 0));
    }
    {
        SCOPED_TRACE("transparent pixels become transparent black");
        // One pixel of each quarter. The two colours of a row lie next to each other in the array,
        // so 8 bytes fill a bitmap row.
        Bitmap corner(BitmapType::Color32, 2, 2);
        for (int row = 0; row < 2; row++)
            std::copy_n(&quarters[row][0][0], 8, corner.Row(row));
        // The bytes turn from A, B, G, R to R, G, B, A: {255, 0, 255, 0} becomes 0, 255, 0, 255.
        // The last pixel, {0, 0, 0, 255}, loses its red and becomes four zeros.
        const std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
        EXPECT_EQ(RgbaBytesOf(corner), expected);
    }
    // OpenGL holds an error until it is asked for, so this also catches one left unread by the
    // calls above.
    EXPECT_EQ(gl.Gl().glGetError(), GLenum(GL_NO_ERROR));
}
