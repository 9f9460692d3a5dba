#include "foundation/core/Angles.h"
#include "geometry/shapes/Contour.h"
#include "geometry/transform/Transform3D.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/groups/PolyhedronDrawGroup.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "mapdata/objects/BasicMapObject.h"

#include <cmath>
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
// and turned 45 degrees shows them: the tile's y (down the screen) becomes
// clip y up, heights rise on the screen, and the depth grows away from the
// viewer, who looks north and down.
Transform3D BuildingGroupTiltedMatrix() {
    const double k = 1.0 / 5000, depth = 1.0 / 20000;
    const double c = std::cos(KPi / 4), s = std::sin(KPi / 4);
    const double ct = std::cos(KPi / 3), st = std::sin(KPi / 3);
    Transform3D matrix;
    const double rows[16] = {k * c,
                             -k * s,
                             0,
                             0, //
                             -k * s * ct,
                             -k * c * ct,
                             k * st,
                             0, //
                             -depth * s * st,
                             -depth * c * st,
                             -depth * ct,
                             0, //
                             0,
                             0,
                             0,
                             1};
    std::copy(rows, rows + 16, matrix.m);
    return matrix;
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
