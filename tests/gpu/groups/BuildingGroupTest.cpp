#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/view/PerspectiveParam.h"
#include "foundation/core/Angles.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Contour.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/Transform3D.h"
#include "geometry/transform/ViewTransform.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/FrameView.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/TileDrawData.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/groups/PolyhedronDrawGroup.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "gpu/tiles/BuildTileContent.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/TileCoord.h"
#include "mapdata/objects/BasicMapObject.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"
#include "support/GoldenImage.h"
#include "support/zrm1/Zrm1ObjectMap.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include <QOpenGLFunctions>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KBuildingGroupTestSize = 128;

using BuildingGroupPoints = std::vector<std::pair<int32_t, int32_t>>;

MapObjectPointer BuildingGroupObject(const std::vector<BuildingGroupPoints>& contours, std::u16string_view attributes) {
    auto object = std::make_unique<CBasicMapObject>(std::make_shared<const String>("building"), MapObjectType::Polygon,
                                                    nullptr, 0, 0);
    object->SetStringAttributes(String(attributes));
    for (const BuildingGroupPoints& points : contours) {
        Contour& contour = object->AppendContour();
        for (const auto& [x, y] : points)
            contour.AppendPoint(OutlinePoint(x, y));
        contour.SetClosed(true);
    }
    return object;
}

// Tile units to clip space as a view tilted 60 degrees from straight down
// and turned 45 degrees shows them: the tile's y runs north as the map's,
// heights rise on the screen, and the depth grows away from the viewer, who
// looks down at them from the side; like a frame's matrix, it mirrors nothing.
Transform3D BuildingGroupTiltedMatrix() {
    const double k = 1.0 / 5000, depth = 1.0 / 20000;
    const double c = std::cos(KPi / 4), s = std::sin(KPi / 4);
    const double ct = std::cos(KPi / 3), st = std::sin(KPi / 3);
    Transform3D matrix;
    const double rows[16] = {k * c,
                             k * s,
                             0,
                             0, //
                             -k * s * ct,
                             k * c * ct,
                             k * st,
                             0, //
                             -depth * s * st,
                             depth * c * st,
                             -depth * ct,
                             0, //
                             0,
                             0,
                             0,
                             1};
    std::copy(rows, rows + 16, matrix.m);
    return matrix;
}

// The pixels that are not the background colour. Exact, since the bitmap
// path's roofs differ from the standard background by a step or two.
std::vector<bool> BuildingSilhouetteMask(const TRgbaImage& image, Color background) {
    std::vector<bool> mask(size_t(image.width) * size_t(image.height));
    for (int32_t y = 0; y < image.height; y++)
        for (int32_t x = 0; x < image.width; x++) {
            const TGlPixel p = GlPixelAt(image, x, y);
            mask[size_t(y) * size_t(image.width) + size_t(x)] = p.red != int(background.Red()) ||
                                                                p.green != int(background.Green()) ||
                                                                p.blue != int(background.Blue());
        }
    return mask;
}

// Pixels of either mask, the other moved right by dx, with no pixel of the
// other mask within one pixel (across or diagonally): zero when the outlines
// lie within a one-pixel band of each other.
int BuildingSilhouetteStrays(const std::vector<bool>& a, const std::vector<bool>& b, int32_t side, int32_t dx) {
    const auto at = [side](const std::vector<bool>& mask, int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < side && y < side && mask[size_t(y) * size_t(side) + size_t(x)];
    };
    const auto near = [&](const std::vector<bool>& mask, int32_t x, int32_t y) {
        for (int32_t ny = y - 1; ny <= y + 1; ny++)
            for (int32_t nx = x - 1; nx <= x + 1; nx++)
                if (at(mask, nx, ny))
                    return true;
        return false;
    };
    int strays = 0;
    for (int32_t y = 0; y < side; y++)
        for (int32_t x = 0; x < side; x++) {
            strays += at(a, x, y) && !near(b, x - dx, y) ? 1 : 0;
            strays += at(b, x - dx, y) && !near(a, x, y) ? 1 : 0;
        }
    return strays;
}

} // namespace

// The solids draw with back faces culled: if a face turned its outer side
// away, culling would drop it and the inside would show. Each picture is
// compared with the same triangles drawn without culling, where the depth
// test alone leaves the nearest faces.
TEST(GpuBuildingGroups, CullingDropsNoVisibleFaceInATiltedAndTurnedView) {
    TGlTestContext gl(GlApi::Es2, KBuildingGroupTestSize, KBuildingGroupTestSize);
    ASSERT_TRUE(gl.Ready());
    QOpenGLFunctions& f = gl.Gl();
    const COpenGLESVectorTileHelper helper(gl.Context());
    const BuildingGroupPoints clockwise = {{-2000, -2000}, {2000, -2000}, {2000, 2000}, {-2000, 2000}};
    const BuildingGroupPoints anticlockwise(clockwise.rbegin(), clockwise.rend());
    const BuildingGroupPoints courtyard = {{-800, -800}, {800, -800}, {800, 800}, {-800, 800}};
    using namespace std::string_view_literals;
    const struct {
        const char* name;
        std::vector<BuildingGroupPoints> contours;
        std::u16string_view attributes;
    } cases[] = {
        {"box stored one way", {clockwise}, u"\0_t=30"sv},
        {"box stored the other way", {anticlockwise}, u"\0_t=30"sv},
        {"courtyard", {clockwise, courtyard}, u"\0_t=30"sv},
        {"gabled", {anticlockwise}, u"\0_t=30\0_roof:shape=gabled\0_roof:height=15"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapObjectList objects;
        objects.push_back(BuildingGroupObject(c.contours, c.attributes));
        TVectorObjectGroup group;
        group.kind = VectorObjectGroupKind::Polygon;
        group.flags = KObjectGroupExtruded;
        group.color = Color(0xFF4080C0);
        group.objects = &objects;
        group.end = 1;
        auto tile = std::make_unique<COpenGLESVectorTileDrawData>(TVectorTileContent(), helper);
        auto solids = std::make_unique<CPolyhedronDrawGroup>(*tile, helper.PolygonShader(), group, 100);
        CPolyhedronDrawGroup& drawn = *solids;
        tile->AddDrawGroup(std::move(solids));
        ASSERT_TRUE(tile->Upload());
        tile->tileMatrix = BuildingGroupTiltedMatrix();

        const auto clear = [&] {
            gl.BindFramebuffer();
            f.glViewport(0, 0, KBuildingGroupTestSize, KBuildingGroupTestSize);
            f.glClearColor(0, 0, 0, 1);
            f.glClearDepthf(1);
            f.glDepthFunc(GL_LEQUAL);
            f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        };
        clear();
        drawn.Draw();
        const TRgbaImage culled = gl.ReadPixels();

        clear();
        const CPolygonShader& shader = *helper.PolygonShader();
        f.glEnable(GL_DEPTH_TEST);
        shader.Use(tile->tileMatrix);
        const auto& buffers = tile->BufferNames();
        f.glBindBuffer(GL_ARRAY_BUFFER, buffers[TTileVertexArrays::BuildingPositions]);
        f.glVertexAttribPointer(GLuint(shader.vertexPosition), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        f.glEnableVertexAttribArray(GLuint(shader.vertexPosition));
        f.glBindBuffer(GL_ARRAY_BUFFER, buffers[TTileVertexArrays::BuildingColors]);
        f.glVertexAttribPointer(GLuint(shader.vertexColor), 3, GL_UNSIGNED_BYTE, GL_TRUE, 3, nullptr);
        f.glEnableVertexAttribArray(GLuint(shader.vertexColor));
        f.glDrawArrays(GL_TRIANGLES, GLint(drawn.firstVertex), GLsizei(drawn.vertexCount));
        f.glBindBuffer(GL_ARRAY_BUFFER, 0);
        f.glDisableVertexAttribArray(GLuint(shader.vertexPosition));
        f.glDisableVertexAttribArray(GLuint(shader.vertexColor));
        f.glDisable(GL_DEPTH_TEST);
        const TRgbaImage uncut = gl.ReadPixels();

        // Faces meeting at an edge share its depth there, and without culling
        // a face behind may win such a pixel: a few along the edges differ.
        // A face culled by a wrong winding leaves hundreds.
        int lit = 0;
        for (int32_t y = 0; y < KBuildingGroupTestSize; y++)
            for (int32_t x = 0; x < KBuildingGroupTestSize; x++)
                lit += GlPixelAt(uncut, x, y).blue > 0 ? 1 : 0;
        EXPECT_GT(lit, 2000);
        EXPECT_TRUE(ImagesNear(culled, uncut, 40, 0.01)) << "culling dropped visible faces";
    }
}

// The same buildings through the bitmap path, which extrudes them in the
// perspective context, and through the GPU tile: the solids' outlines on the
// screen must agree, so no wall may be lost to culling or stand where the
// bitmap path has none, whichever way the footprints run.
TEST(GpuBuildingGroups, SilhouettesMatchTheBitmapPathsExtrudedBuildingsInATiltedAndTurnedView) {
    constexpr int32_t size = 256, zoom = 17;
    TGlTestContext gl(GlApi::Es2, size, size);
    ASSERT_TRUE(gl.Ready());
    COpenGLESVectorTileHelper helper(gl.Context());

    // Boxes stored one way and the other and a courtyard building, all with
    // flat roofs, about the middle of a tile of zoom 17 in Göteborg.
    const TileCoord tile(Point2<double>(675000.0 * 32, 6400000.0 * 32), zoom);
    const RectFP rect = tile.MapRect();
    const double w = rect.maxX - rect.minX;
    const double cx = (rect.minX + rect.maxX) / 2, cy = (rect.minY + rect.maxY) / 2;
    const auto square = [&](double x, double y, double half) {
        BuildingGroupPoints points;
        for (const auto& [sx, sy] : {std::pair(-1, -1), std::pair(1, -1), std::pair(1, 1), std::pair(-1, 1)})
            points.emplace_back(int32_t(cx + (x + sx * half) * w), int32_t(cy + (y + sy * half) * w));
        return points;
    };
    const BuildingGroupPoints oneWay = square(-0.25, 0.1, 0.06);
    const BuildingGroupPoints otherWay = square(0.05, -0.25, 0.06);
    // The courtyard runs against the outer contour, as map data stores holes
    // and as the bitmap path's non-zero fill of the roof needs.
    const BuildingGroupPoints yard = square(0.15, 0.15, 0.05);
    const std::shared_ptr<const Projection> projection = MakeUtmProjection({32, true, 0});
    using namespace std::string_view_literals;
    const struct {
        std::vector<BuildingGroupPoints> contours;
        std::u16string_view attributes;
    } buildings[] = {
        {{oneWay}, u"\0_t=30"sv},
        {{BuildingGroupPoints(otherWay.rbegin(), otherWay.rend())}, u"\0_t=24"sv},
        {{square(0.15, 0.15, 0.12), BuildingGroupPoints(yard.rbegin(), yard.rend())}, u"\0_t=20"sv},
    };
    MapObjectList objects;
    std::vector<const MapObject*> pointers;
    for (const auto& building : buildings) {
        auto object = NewBasicMapObject(std::make_shared<const String>("building"), MapObjectType::Polygon, projection,
                                        uint64_t(objects.size() + 1), 0);
        object->SetStringAttributes(String(building.attributes.data(), building.attributes.size()));
        for (const BuildingGroupPoints& points : building.contours) {
            Contour& contour = object->AppendContour();
            for (const auto& [x, y] : points)
                contour.AppendPoint(OutlinePoint(x, y));
            contour.SetClosed(true);
        }
        pointers.push_back(object.get());
        objects.push_back(std::move(object));
    }
    Zrm1ObjectMapOptions options;
    options.projection = Zrm1ProjectionSpec::Utm(32, 1, 0);
    options.withStreetAreas = false;
    const Bytes bytes = WriteZrm1(BuildZrm1ObjectMap(pointers, options).spec).bytes;
    const std::filesystem::path directory = std::filesystem::path(ZC_BINARY_DIR) / "building-silhouettes";
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "buildings.zrm1").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    FrameworkParam param;
    param.mapFileName = String(path.c_str());
    param.styleSheetFileName = String(ZC_SOURCE_DIR "/resources/style/standard.zrstyle");
    param.viewWidth = size;
    param.viewHeight = size;
    uint32_t code = 0;
    std::unique_ptr<Framework> framework = Framework::New(param, code);
    ASSERT_TRUE(framework) << code;
    CMap& map = *framework->Map();
    framework->SetDraw3DBuildings(true);
    // The tile's square fills the flat display, north up, then turns by 45
    // degrees about the middle; the perspective tilts it 60 degrees from
    // straight down.
    const double s = size * 64 / w;
    ViewTransform view;
    view.SetForward(AffineTransform(s, 0, 0, -s, -s * rect.minX, s * rect.maxY));
    view.SetRotationAbout(KPi / 4, size / 2.0, size / 2.0);
    map.SetViewTransform(view);
    PerspectiveParam perspective;
    perspective.declination = 30;
    ASSERT_EQ(framework->SetPerspectiveParam(perspective), 0u);
    ASSERT_EQ(framework->SetPerspective(true), 0u);
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_TRUE(bitmap) << code;
    const TRgbaImage reference = ToRgba(*bitmap);

    map.DropStyle();
    map.SetStyleScale(TileGridScaleFromZoom(zoom, 1));
    const auto style = std::const_pointer_cast<CMapStyle>(map.Style());
    map.DropStyle();
    TVectorTileContent::TKey key;
    key.x = tile.x;
    key.y = tile.y;
    key.zoom = zoom;
    // A frame as the map view draws it, over the style's background; the
    // tile takes the frame's building colour as it is made.
    const Color background = style->backgroundPaint.color;
    FrameView frameView;
    frameView.state = framework->GetViewState();
    frameView.mapToPixel = framework->ProjectionTransform();
    gl.BindFramebuffer();
    helper.BeginFrame(frameView, {}, background, Color(0xFFDDD6CE), background);
    const TVectorTileContent content = BuildTileContent(framework->MapDataBaseArray(), 0, key, style);
    std::unique_ptr<CTileDrawData> drawData = helper.CreateTileDrawData(content);
    ASSERT_TRUE(drawData->Upload());
    const double unit = w / 32768;
    drawData->tileMatrix = Transform3D(AffineTransform(unit, 0, 0, unit, cx, cy));
    drawData->tileMatrix.Concat(helper.FrameMatrix());
    CTileDrawData* const drawn[] = {drawData.get()};
    helper.DrawTiles(drawn, {}, {}, BuildingDrawing::Shown);
    const TRgbaImage actual = gl.ReadPixels();

    const std::vector<bool> gpuMask = BuildingSilhouetteMask(actual, background);
    const std::vector<bool> bitmapMask = BuildingSilhouetteMask(reference, background);
    EXPECT_GT(std::count(bitmapMask.begin(), bitmapMask.end(), true), 2000);
    // Edges agree to within one pixel, but for the scan converter's faintest
    // fringe at a few sharp corners; a picture two pixels off leaves a stray
    // pixel along every steep edge.
    constexpr int KStrayPixels = 6;
    EXPECT_LE(BuildingSilhouetteStrays(gpuMask, bitmapMask, size, 0), KStrayPixels);
    const int shifted = BuildingSilhouetteStrays(gpuMask, bitmapMask, size, 2);
    EXPECT_GT(shifted, 10 * KStrayPixels) << "the band lets a shift of 2 px pass";
    if (HasFailure()) {
        static_cast<void>(WritePngFile((directory / "gpu.png").string(), actual));
        static_cast<void>(WritePngFile((directory / "bitmap.png").string(), reference));
    }
}
