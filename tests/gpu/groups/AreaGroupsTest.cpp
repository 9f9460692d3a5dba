#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/Transform3D.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/groups/PolygonDrawGroup.h"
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
    }
}
