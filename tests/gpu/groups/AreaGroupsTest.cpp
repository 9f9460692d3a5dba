#include "foundation/core/Angles.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/Transform3D.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/groups/PolygonDrawGroup.h"
#include "gpu/groups/TextureDrawGroup.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "graphics/bitmap/Palette.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/PaintServer.h"
#include "mapdata/objects/BasicMapObject.h"

#include <memory>
#include <vector>

#include <QOpenGLFunctions>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KAreaTestSize = 128;
// Tile units per framebuffer pixel: the whole tile square fills the framebuffer.
constexpr double KAreaTestUnitsPerPixel = 32768.0 / KAreaTestSize;

using AreaTestPoints = std::vector<std::pair<int32_t, int32_t>>;

MapObjectPointer AreaTestObject(const std::vector<AreaTestPoints>& contours) {
    auto object = std::make_unique<CBasicMapObject>(std::make_shared<const String>("area"), MapObjectType::Polygon,
                                                    nullptr, 0, 0);
    for (const AreaTestPoints& points : contours) {
        Contour& contour = object->AppendContour();
        for (const auto& [x, y] : points)
            contour.AppendPoint(OutlinePoint(x, y));
        contour.SetClosed(true);
    }
    return object;
}

TVectorObjectGroup AreaTestGroup(const MapObjectList& objects, Color color, const PaintServer* paintServer) {
    TVectorObjectGroup group;
    group.kind = VectorObjectGroupKind::Polygon;
    group.color = color;
    group.fillPaintServer = paintServer;
    group.objects = &objects;
    group.end = uint32_t(objects.size());
    return group;
}

// The tile square onto the framebuffer, y down as in the bitmap.
Transform3D AreaTestMatrix(double scale = 1) {
    return Transform3D(AffineTransform(scale / 16384, 0, 0, -scale / 16384, 0, 0));
}

// The bitmap path's fill of the same contours: the engine's scan converter
// into a 32-bit context over black, the contours in 1/64 pixel.
TRgbaImage AreaTestBitmapFill(const std::vector<AreaTestPoints>& contours, Color color) {
    C32BitColorBitmapGraphicsContext target(std::make_shared<CEngine>(), KAreaTestSize, KAreaTestSize);
    Outline background;
    background.SetRect(Rect(0, 0, KAreaTestSize * 64, KAreaTestSize * 64));
    target.SetColor(Color(Color::OpaqueBlack));
    target.FillPath(background);
    Outline outline;
    for (const AreaTestPoints& points : contours) {
        Contour& contour = outline.AppendContour();
        for (const auto& [x, y] : points)
            contour.Points().emplace_back(RoundHalfAway((x + 16384) / KAreaTestUnitsPerPixel * 64),
                                          RoundHalfAway((y + 16384) / KAreaTestUnitsPerPixel * 64));
        contour.SetClosed(true);
    }
    target.SetColor(color);
    target.FillPath(outline);
    return ToRgba(*target.GetBitmap());
}

void AreaTestClear(TGlTestContext& gl) {
    QOpenGLFunctions& f = gl.Gl();
    gl.BindFramebuffer();
    f.glViewport(0, 0, KAreaTestSize, KAreaTestSize);
    f.glClearColor(0, 0, 0, 1);
    f.glClear(GL_COLOR_BUFFER_BIT);
    f.glEnable(GL_BLEND);
    f.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

class TAreaTestHachure final : public PaintServer {
public:
    explicit TAreaTestHachure(const ZandrivelCore::HachureParam& param) : m_param(param) {}
    Color ColorAt(int32_t, int32_t) const override { return m_param.color; }
    std::shared_ptr<const Bitmap> PatternBitmap() const override { return nullptr; }
    std::shared_ptr<PaintServer> CopyBlended(Color) const override {
        return std::make_shared<TAreaTestHachure>(m_param);
    }
    const ZandrivelCore::HachureParam* HachureParam() const noexcept override { return &m_param; }

private:
    ZandrivelCore::HachureParam m_param;
};

class TAreaTestPattern final : public PaintServer {
public:
    explicit TAreaTestPattern(std::shared_ptr<const Bitmap> pattern) : m_pattern(std::move(pattern)) {}
    Color ColorAt(int32_t, int32_t) const override { return Color(Color::OpaqueBlack); }
    std::shared_ptr<const Bitmap> PatternBitmap() const override { return m_pattern; }
    std::shared_ptr<PaintServer> CopyBlended(Color) const override {
        return std::make_shared<TAreaTestPattern>(m_pattern);
    }

private:
    std::shared_ptr<const Bitmap> m_pattern;
};

// A palette image of one opaque colour over a rectangle in tile units.
MapObjectPointer AreaTestImage(const Rect& boundsUnits, Color colour) {
    auto object = std::make_unique<CBasicArrayMapObject>(std::make_shared<const String>("image"), nullptr, 0, 0);
    Contour& contour = object->AppendContour();
    for (const Point& corner : {Point(boundsUnits.minX, boundsUnits.minY), Point(boundsUnits.maxX, boundsUnits.minY),
                                Point(boundsUnits.maxX, boundsUnits.maxY), Point(boundsUnits.minX, boundsUnits.maxY)})
        contour.AppendPoint(OutlinePoint(corner));
    contour.SetClosed(true);
    Bitmap image(BitmapType::Palette8, 4, 4, 0, Palette::Create({Color(0), colour}));
    for (int32_t row = 0; row < 4; row++)
        std::fill_n(image.Row(row), 4, uint8_t(1));
    object->SetArrayData(std::move(image));
    return object;
}

// Pixels of the image that differ by more than the tolerance from the other
// moved right by dx and down by dy, over the inner square of side size.
int AreaTestShiftedDifferences(const TRgbaImage& image, const TRgbaImage& other, int32_t dx, int32_t dy, int32_t size) {
    int differing = 0;
    const int32_t first = (KAreaTestSize - size) / 2;
    for (int32_t y = first; y < first + size; y++)
        for (int32_t x = first; x < first + size; x++) {
            const TGlPixel a = GlPixelAt(image, x + dx, y + dy), b = GlPixelAt(other, x, y);
            if (std::abs(a.red - b.red) > 2 || std::abs(a.green - b.green) > 2 || std::abs(a.blue - b.blue) > 2)
                differing++;
        }
    return differing;
}

} // namespace

TEST(GpuAreaGroups, FillsMatchTheBitmapPathsFillOfHolesAndOverlaps) {
    TGlTestContext gl(GlApi::Es2, KAreaTestSize, KAreaTestSize);
    ASSERT_TRUE(gl.Ready());
    const COpenGLESVectorTileHelper helper(gl.Context());
    const Color fill(0xFF2080E0);
    // The scan converter shades an edge pixel by its covered share, the GPU
    // fills it whole or not by its centre: edge pixels differ by up to half of
    // full scale, more only at sharp corners, a few of which the share allows.
    // A picture one pixel off differs by the full fill along every steep edge.
    constexpr int KFillChannelTolerance = 140;
    constexpr double KFillShare = 0.002;
    // The bitmap path fills by non-zero winding, the GPU by odd winding: the
    // two agree where the inner contours turn against the outer ones, as
    // map data stores holes. (Contours wound alike are checked against
    // Boost.Geometry by the worker tests.)
    const struct {
        const char* name;
        std::vector<AreaTestPoints> contours;
    } cases[] = {
        {"hole",
         {{{-14000, -12100}, {13050, -14000}, {15000, 13300}, {-12700, 14500}},
          {{900, 7300}, {6100, -4700}, {-5100, -3900}}}},
        {"overlapping contours",
         {{{-13000, -13000}, {5100, -13000}, {5100, 5100}, {-13000, 5100}},
          {{2000, 14100}, {14000, 1000}, {-4100, -2900}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapObjectList objects;
        objects.push_back(AreaTestObject(c.contours));
        const TVectorObjectGroup group = AreaTestGroup(objects, fill, nullptr);
        auto tile = std::make_unique<COpenGLESVectorTileDrawData>(TVectorTileContent(), helper);
        auto polygon = std::make_unique<CPolygonDrawGroup>(*tile, helper.PolygonShader(), group);
        CPolygonDrawGroup& drawn = *polygon;
        tile->AddDrawGroup(std::move(polygon));
        ASSERT_TRUE(tile->Upload());
        tile->tileMatrix = AreaTestMatrix();
        AreaTestClear(gl);
        drawn.Draw();
        const TRgbaImage actual = gl.ReadPixels();
        const TRgbaImage reference = AreaTestBitmapFill(c.contours, fill);
        ExpectImageNear(actual, reference, std::string("AreaFill ") + c.name, KFillChannelTolerance, KFillShare);
        EXPECT_FALSE(ImagesNear(actual, ShiftedRightByOnePixel(reference), KFillChannelTolerance, KFillShare))
            << "the tolerance lets a picture one pixel off pass";
    }
}

TEST(GpuAreaGroups, HachureStripesKeepTheirPixelWidthAndSpacingAtEveryZoom) {
    TGlTestContext gl(GlApi::Es2, KAreaTestSize, KAreaTestSize);
    ASSERT_TRUE(gl.Ready());
    const COpenGLESVectorTileHelper helper(gl.Context());
    ZandrivelCore::HachureParam param;
    param.color = Color(Color::OpaqueWhite);
    param.width = 3;
    param.interval = 10;
    param.angle = 0;
    const TAreaTestHachure hachure(param);
    MapObjectList objects;
    objects.push_back(AreaTestObject({{{-8000, -8000}, {8000, -8000}, {8000, 8000}, {-8000, 8000}}}));
    const TVectorObjectGroup group = AreaTestGroup(objects, Color(Color::OpaqueWhite), &hachure);
    auto tile = std::make_unique<COpenGLESVectorTileDrawData>(TVectorTileContent(), helper);
    auto hatched = std::make_unique<CHachureDrawGroup>(*tile, helper.HachureShader(), group);
    CHachureDrawGroup& drawn = *hatched;
    tile->AddDrawGroup(std::move(hatched));
    ASSERT_TRUE(tile->Upload());
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        tile->tileMatrix = AreaTestMatrix(scale);
        AreaTestClear(gl);
        drawn.Draw();
        const TRgbaImage image = gl.ReadPixels();
        // Along the middle row: the stripes start every 10 pixels, each
        // about 3 pixels of full strength with softer pixels at its sides.
        std::vector<int32_t> starts;
        int soft = 0, full = 0;
        bool lit = false;
        for (int32_t x = 0; x < KAreaTestSize; x++) {
            const int red = GlPixelAt(image, x, KAreaTestSize / 2).red;
            if (red > 0 && red < 250)
                soft++;
            if (red >= 250)
                full++;
            if (red > 0 && !lit)
                starts.push_back(x);
            lit = red > 0;
        }
        ASSERT_GE(starts.size(), 4u);
        for (size_t i = 2; i + 1 < starts.size(); i++)
            EXPECT_EQ(starts[i] - starts[i - 1], 10) << i;
        const double stripes = double(starts.size());
        EXPECT_NEAR(full / stripes, 2, 1);
        EXPECT_GE(soft, int(stripes));
        // The stripes cover the square, whose edges lie this many pixels from
        // the middle, to within a pixel and nothing beyond.
        const double half = 8000 * scale / KAreaTestUnitsPerPixel;
        int32_t top = KAreaTestSize, bottom = -1;
        for (int32_t y = 0; y < KAreaTestSize; y++)
            for (int32_t x = 0; x < KAreaTestSize; x++) {
                if (GlPixelAt(image, x, y).red == 0)
                    continue;
                EXPECT_LE(std::abs(x + 0.5 - KAreaTestSize / 2), half + 1) << x << ", " << y;
                EXPECT_LE(std::abs(y + 0.5 - KAreaTestSize / 2), half + 1) << x << ", " << y;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        EXPECT_NEAR(top + 0.5, KAreaTestSize / 2 - half, 1);
        EXPECT_NEAR(bottom + 0.5, KAreaTestSize / 2 + half, 1);
    }
}

TEST(GpuAreaGroups, PatternsFollowTheAnchorAndImagesAfterThemKeepTheirOwnTextures) {
    TGlTestContext gl(GlApi::Es2, KAreaTestSize, KAreaTestSize);
    ASSERT_TRUE(gl.Ready());
    const COpenGLESVectorTileHelper helper(gl.Context());
    // A 5 × 3 pattern of distinct opaque colours (engine order alpha, blue, green, red).
    auto patternBitmap = std::make_shared<Bitmap>(BitmapType::Color32, 5, 3);
    for (int32_t row = 0; row < 3; row++)
        for (int32_t column = 0; column < 5; column++) {
            uint8_t* pixel = patternBitmap->Row(row) + column * 4;
            pixel[0] = 255;
            pixel[1] = uint8_t(40 * row);
            pixel[2] = uint8_t(50 * column);
            pixel[3] = uint8_t(255 - 30 * column - 20 * row);
        }
    const TAreaTestPattern pattern(patternBitmap);
    MapObjectList areas;
    areas.push_back(AreaTestObject({{{-14000, -14000}, {14000, -14000}, {14000, 14000}, {-14000, 14000}}}));
    MapObjectList images;
    images.push_back(AreaTestImage(Rect(-12000, -12000, -4000, -4000), Color(0xFF0000FF)));
    images.push_back(AreaTestImage(Rect(4000, 4000, 12000, 12000), Color(0xFF00FF00)));
    TVectorObjectGroup imageGroup = AreaTestGroup(images, Color(Color::OpaqueWhite), nullptr);
    imageGroup.kind = VectorObjectGroupKind::Texture;
    imageGroup.hasPalette = true;

    auto tile = std::make_unique<COpenGLESVectorTileDrawData>(TVectorTileContent(), helper);
    auto patterned = std::make_unique<CRepeatingTextureDrawGroup>(
        *tile, helper.RepeatingTextureShader(), AreaTestGroup(areas, Color(Color::OpaqueWhite), &pattern));
    auto textured = std::make_unique<CTextureDrawGroup>(*tile, nullptr, helper.ColorTextureShader(), imageGroup);
    CRepeatingTextureDrawGroup& patternGroup = *patterned;
    CTextureDrawGroup& textureGroup = *textured;
    EXPECT_EQ(patternGroup.TextureIndex(), 0u);
    EXPECT_EQ(textureGroup.FirstTexture(), 1u);
    EXPECT_EQ(textureGroup.EndTexture(), 3u);
    tile->AddDrawGroup(std::move(patterned));
    tile->AddDrawGroup(std::move(textured));
    ASSERT_TRUE(tile->Upload());
    CRepeatingTextureShader& patternShader = *helper.RepeatingTextureShader();

    // The view before and after a pan of 3 pixels right and 5 down: the
    // back end moves the anchor against the pan as each frame begins.
    tile->tileMatrix = AreaTestMatrix();
    patternShader.patternAnchorX = 7;
    patternShader.patternAnchorY = -2;
    AreaTestClear(gl);
    patternGroup.Draw();
    const TRgbaImage before = gl.ReadPixels();
    Transform3D panned = AreaTestMatrix();
    panned.Translate(3.0 * 2 / KAreaTestSize, -5.0 * 2 / KAreaTestSize, 0);
    tile->tileMatrix = panned;
    patternShader.patternAnchorX = 7 - 3;
    patternShader.patternAnchorY = -2 + 5;
    AreaTestClear(gl);
    patternGroup.Draw();
    const TRgbaImage after = gl.ReadPixels();
    EXPECT_EQ(AreaTestShiftedDifferences(after, before, 3, 5, 80), 0) << "the pattern moves with the map";
    EXPECT_GT(AreaTestShiftedDifferences(after, before, 0, 0, 80), 1000) << "the pattern is not uniform";

    // A turned view anchors the pattern at the display's (0, 0): it keeps to
    // the screen's rows and columns, as the flat view with that anchor shows it.
    patternShader.patternAnchorX = 0;
    patternShader.patternAnchorY = 0;
    tile->tileMatrix = AreaTestMatrix();
    AreaTestClear(gl);
    patternGroup.Draw();
    const TRgbaImage anchored = gl.ReadPixels();
    Transform3D turned = AreaTestMatrix();
    turned.RotateZ(KPi / 6);
    tile->tileMatrix = turned;
    AreaTestClear(gl);
    patternGroup.Draw();
    const TRgbaImage turnedView = gl.ReadPixels();
    EXPECT_EQ(AreaTestShiftedDifferences(turnedView, anchored, 0, 0, 70), 0) << "the pattern turned with the view";
    EXPECT_GT(AreaTestShiftedDifferences(turnedView, before, 0, 0, 70), 1000) << "the anchor was not applied";

    // Each image draws with its own texture, after the pattern's.
    tile->tileMatrix = AreaTestMatrix();
    AreaTestClear(gl);
    textureGroup.Draw();
    const TRgbaImage drawn = gl.ReadPixels();
    const TGlPixel first = GlPixelAt(drawn, 32, 32), second = GlPixelAt(drawn, 96, 96);
    EXPECT_EQ(first.red, 255);
    EXPECT_EQ(first.green, 0);
    EXPECT_EQ(second.red, 0);
    EXPECT_EQ(second.green, 255);
}
