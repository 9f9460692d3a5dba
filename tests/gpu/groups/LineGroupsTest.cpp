/*
 * Tests the line and dashed line draw groups by the vertex arrays their constructors fill and by
 * the pixels they draw. A case builds map objects, wraps them in an object group that points at
 * the list, and constructs a draw group on a fresh tile, which appends its vertices to that tile's
 * arrays. The first test compares those arrays and uploads nothing. The second hands the group to
 * the tile, uploads it, sets the tile's matrix and scale, draws both passes and reads the picture
 * back. Points are in tile units, 64 to a pixel; widths are in pixels.
 */
#include "geometry/shapes/Contour.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/Transform3D.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/groups/DashedLineDrawGroup.h"
#include "gpu/groups/LineDrawGroup.h"
#include "graphics/paint/DashArray.h"
#include "mapdata/objects/BasicMapObject.h"
#include "rendering/draw/MapStore.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QOpenGLFunctions>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// A map object in tile units with one contour per point list.
MapObjectPointer LineTestObject(const std::vector<std::vector<Point>>& contours,
                                MapObjectType type = MapObjectType::Line, bool closed = false,
                                StoreMark mark = StoreMark::Ordinary) {
    // The store mark goes in as the last constructor argument. Objects built with different marks
    // can be alike in everything else, which lets a case show that the mark alone keeps a polygon
    // from being stroked.
    auto object =
        std::make_unique<CBasicMapObject>(std::make_shared<const String>("road"), type, nullptr, 0, int64_t(mark));
    for (const std::vector<Point>& points : contours) {
        Contour& contour = object->AppendContour();
        for (const Point& point : points)
            contour.AppendPoint(OutlinePoint(point));
        // A closed contour gets its last segment, from the last point back to the first, by this
        // flag alone, so callers list each corner once: four points make four segments.
        contour.SetClosed(closed);
    }
    return object;
}

// A line object group over all of the objects: width and border in pixels.
TVectorObjectGroup LineTestGroup(const MapObjectList& objects, float width, float borderWidth,
                                 VectorObjectGroupKind kind = VectorObjectGroupKind::Line) {
    TVectorObjectGroup group;
    group.color = Color(Color::OpaqueWhite);
    group.borderColor = Color(0xFF0000FF);
    group.width = width;
    group.borderWidth = borderWidth;
    // The group stores the address, not a copy, so the list must outlive the group and whatever
    // reads the objects through it. Pass a named list, not a temporary.
    group.objects = &objects;
    group.end = uint32_t(objects.size());
    group.kind = kind;
    return group;
}

// Empty content means the arrays hold only what the case's own draw group appends. That is why the
// cases can compare whole arrays from index 0, and why each takes a new tile.
std::unique_ptr<COpenGLESVectorTileDrawData> LineTestTile(const COpenGLESVectorTileHelper& helper) {
    return std::make_unique<COpenGLESVectorTileDrawData>(TVectorTileContent(), helper);
}

// The tip vertices (code 66 not on a quad) are what caps and joins add: one
// triangle each, after the six vertices of a quad or another triangle.
size_t LineTestTriangles(const std::vector<int8_t>& codes, int8_t firstCode) {
    // Quads add six codes and tips three, so steps of three stay aligned with the triangles. A
    // quad's triples are 66, 2, 2 and 66, 2, 66, a tip's is 32, 36, 66; with a first code of 32
    // only tips count.
    size_t count = 0;
    for (size_t i = 0; i + 2 < codes.size(); i += 3)
        if (codes[i] == firstCode && codes[i + 1] != codes[i])
            count++;
    return count;
}

// Tile units to clip space for a 64-pixel framebuffer at a relative scale:
// a tile pixel is 1 / scale framebuffer pixels.
Transform3D LineTestMatrix(double relativeScale) {
    // Half the framebuffer is 32 pixels of 64 units, so at scale 1 a point at 2048 units lands on
    // the clip edge at 1. At scale 2 it lands at 0.5, 16 pixels from the middle.
    const double k = 1.0 / (2048.0 * relativeScale);
    return Transform3D(AffineTransform(k, 0, 0, k, 0, 0));
}

} // namespace

TEST(GpuLineGroups, GeometryJoinsCapsAndDashesOnTheVertexArrays) {
    TGlTestContext gl(GlApi::Es2, 64, 64);
    ASSERT_TRUE(gl.Ready());
    const COpenGLESVectorTileHelper helper(gl.Context());
    using Contours = std::vector<std::vector<Point>>;
    struct TCase {
        const char* name;
        std::vector<Contours> objects;
        size_t vertices;
        // Triangles of caps (first base code 32 at a contour's start) and
        // joins and end caps together.
        size_t capsAndJoins;
    };
    // Width 4 at a style resolution of 0.5: rounded caps. An open polyline of
    // n segments: 6n quad vertices, a start cap, n - 1 joins and an end cap.
    const TCase cases[] = {
        {"B ends where A starts", {{{{0, 0}, {640, 0}}}, {{{640, 0}, {1280, 0}}}}, 21, 3},
        {"both end at one point", {{{{0, 0}, {640, 0}}}, {{{1280, 0}, {640, 0}}}}, 21, 3},
        {"A ends where B starts", {{{{640, 0}, {1280, 0}}}, {{{0, 0}, {640, 0}}}}, 21, 3},
        {"both start at one point", {{{{640, 0}, {1280, 0}}}, {{{640, 0}, {0, 0}}}}, 21, 3},
        {"a third line at a junction keeps its own end",
         {{{{0, 0}, {640, 0}}}, {{{640, 0}, {1280, 0}}}, {{{640, 0}, {640, 640}}}},
         21 + 12,
         3 + 2},
        {"a line closing a gap is joined at both ends",
         {{{{0, 0}, {640, 0}}}, {{{1280, 0}, {1920, 0}}}, {{{640, 0}, {1280, 0}}}},
         30,
         4},
        {"lines apart stay apart", {{{{0, 0}, {640, 0}}}, {{{0, 640}, {640, 640}}}}, 24, 4},
        {"a point-only contour draws nothing", {{{{5, 5}}}}, 0, 0},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        MapObjectList objects;
        // Each point list set becomes an object of its own, so the joins counted below have to be
        // found across objects, not just inside one contour.
        for (const Contours& contours : testCase.objects)
            objects.push_back(LineTestObject(contours));
        const TVectorObjectGroup group = LineTestGroup(objects, 4, 0);
        auto tile = LineTestTile(helper);
        const CLineDrawGroup line(*tile, helper.LineShader(), group, 64, 0.5);
        EXPECT_TRUE(line.RoundedCaps());
        // Two segments that meet give 2 × 6 quad vertices plus a start cap, a join and an end cap
        // of three each: 21. Apart they have two caps each, so 24. A line filling the gap between
        // two others gives 18 plus four triangles: 30. The first four cases vary object order and
        // direction, which must not change the count.
        EXPECT_EQ(line.vertexCount, testCase.vertices);
        const std::vector<int8_t>& codes = tile->VertexArrays()->lineCornerCodes;
        EXPECT_EQ(LineTestTriangles(codes, 32), testCase.capsAndJoins);
        EXPECT_EQ(tile->VertexArrays()->linePositions.size(), 2 * codes.size());
    }

    {
        SCOPED_TRACE("codes where they belong: quad sides, then the cap and join triangles");
        MapObjectList objects;
        objects.push_back(LineTestObject({{{0, 0}, {640, 0}}}));
        const TVectorObjectGroup group = LineTestGroup(objects, 4, 0);
        auto tile = LineTestTile(helper);
        const CLineDrawGroup line(*tile, helper.LineShader(), group, 64, 0.5);
        // Two quad triangles come first, then the start cap and the end cap. Each tip triangle has
        // its two base corners before its outer point, which shares code 66 with one side of the
        // quad.
        const std::vector<int8_t> expectedCodes = {66, 2, 2, 66, 2, 66, 32, 36, 66, 32, 36, 66};
        EXPECT_EQ(tile->VertexArrays()->lineCornerCodes, expectedCodes);
        // W = 4 pixels of 64 units: the quad's sides and the cap tips.
        const std::vector<int16_t> expectedPositions = {0, 256,  0, -256, 640,  -256, 0,   256, 640, -256, 640, 256,
                                                        0, -256, 0, 256,  -256, 0,    640, 256, 640, -256, 896, 0};
        // The quad reaches the full 256 units to each side of the line, not half of that. The tips
        // go as far out along the line: from 0 to -256 and from 640 to 896.
        EXPECT_EQ(tile->VertexArrays()->linePositions, expectedPositions);
    }
    {
        SCOPED_TRACE("a closed border: a join at every vertex, the closing one too, and no caps");
        MapObjectList objects;
        objects.push_back(LineTestObject({{{0, 0}, {640, 0}, {640, 640}, {0, 640}}}, MapObjectType::Polygon, true));
        // Split-off polygons and the store's border polygons are not stroked.
        objects.push_back(
            LineTestObject({{{0, 0}, {640, 0}}}, MapObjectType::Polygon, false, StoreMark::BorderSplitOff));
        objects.push_back(LineTestObject({{{0, 0}, {640, 0}}}, MapObjectType::Polygon, false, StoreMark::FromBorder));
        const TVectorObjectGroup group = LineTestGroup(objects, 0, 3, VectorObjectGroupKind::Polygon);
        auto tile = LineTestTile(helper);
        const CLineDrawGroup line(*tile, helper.LineShader(), group, 64, 0.5);
        // Only the first object adds vertices: four segments of six and four joins of three make
        // 36.
        EXPECT_EQ(line.vertexCount, 4u * 9u);
        EXPECT_EQ(LineTestTriangles(tile->VertexArrays()->lineCornerCodes, 32), 4u);
        // The border is drawn alone, in the second pass.
        EXPECT_EQ(line.width, 3);
        EXPECT_EQ(line.color, Color(0xFF0000FF));
        EXPECT_EQ(line.borderWidth, 0);
    }
    {
        SCOPED_TRACE("no caps one point wide or above level 0; a casing sizes the quads");
        struct TCapCase {
            const char* name;
            float width;
            float borderWidth;
            int32_t roundedCap;
            double resolution;
            bool caps;
            double halfExtent;
        };
        // Caps need the wider of width and border, times the resolution, to be strictly above 1: 2
        // × 0.5 = 1 gives none, 2 × 0.51 = 1.02 does, and the bordered road passes through its 6 ×
        // 0.5 = 3 although its centre is only 2 wide. The half extent is that wider value times
        // 64, so 6 gives 384, with a floor of one unit for width 0.
        const TCapCase capCases[] = {
            {"two pixels at half a point each", 2, 0, 1, 0.5, false, 128},
            {"just above one point", 2, 0, 1, 0.51, true, 128},
            {"raised level", 4, 0, 0, 0.5, false, 256},
            {"a 6-pixel road with a 2-pixel border", 2, 6, 1, 0.5, true, 384},
            {"width 0 keeps a unit", 0, 0, 1, 0.5, false, 1},
        };
        for (const TCapCase& capCase : capCases) {
            SCOPED_TRACE(capCase.name);
            MapObjectList objects;
            objects.push_back(LineTestObject({{{0, 0}, {640, 0}}}));
            TVectorObjectGroup group = LineTestGroup(objects, capCase.width, capCase.borderWidth);
            group.roundedCap = capCase.roundedCap;
            auto tile = LineTestTile(helper);
            const CLineDrawGroup line(*tile, helper.LineShader(), group, 64, capCase.resolution);
            EXPECT_EQ(line.RoundedCaps(), capCase.caps);
            EXPECT_EQ(line.vertexCount, capCase.caps ? 12u : 6u);
            EXPECT_EQ(line.HalfExtent(), capCase.halfExtent);
        }
    }
    {
        SCOPED_TRACE("a line wider than a zoom-21 tile keeps every vertex on its side");
        MapObjectList objects;
        objects.push_back(LineTestObject({{{16000, -100}, {16000, 100}}}));
        const TVectorObjectGroup group = LineTestGroup(objects, 1000, 0);
        auto tile = LineTestTile(helper);
        const CLineDrawGroup line(*tile, helper.LineShader(), group, 64, 0.5);
        const std::vector<int16_t>& positions = tile->VertexArrays()->linePositions;
        const std::vector<int8_t>& codes = tile->VertexArrays()->lineCornerCodes;
        // The quad's +N side lies 64000 units to the left, its -N side to the right.
        for (size_t i = 0; i < 6; i++)
            EXPECT_EQ(positions[2 * i], codes[i] == 66 ? -32767 : 32767) << "vertex " << i;
    }
    {
        SCOPED_TRACE("dashes: the distance restarts at every contour and grows by L / W");
        const DashArray dashes{4, 2};
        MapObjectList objects;
        objects.push_back(LineTestObject({{{0, 0}, {640, 0}, {640, 1280}}, {{0, 640}, {640, 640}}}));
        TVectorObjectGroup group = LineTestGroup(objects, 4, 0);
        group.dashArray = &dashes;
        auto tile = LineTestTile(helper);
        const CDashedLineDrawGroup dashed(*tile, helper.DashedLineShader(), group, 64, 6);
        // W is 4 pixels or 256 units, so 640 units add 2.5 and 1280 add 5: 6, 8.5, 13.5. The
        // second contour starts at 6 again, the length of the pattern 4 + 2. The sign tells the
        // two sides of the line apart, which a start at 0 could not do.
        const std::vector<float> expected = {6,   -6,    -8.5, 6, -8.5, 8.5,  8.5, -8.5, -13.5,
                                             8.5, -13.5, 13.5, 6, -6,   -8.5, 6,   -8.5, 8.5};
        EXPECT_EQ(tile->VertexArrays()->dashedLineDistances, expected);
        EXPECT_EQ(dashed.vertexCount, 18u);
    }
    {
        SCOPED_TRACE("a dashed polygon border draws in the border colour and width, second pass only");
        const DashArray dashes{4, 2};
        MapObjectList objects;
        objects.push_back(LineTestObject({{{0, 0}, {640, 0}, {640, 640}}}, MapObjectType::Polygon, true));
        TVectorObjectGroup group = LineTestGroup(objects, 0, 3, VectorObjectGroupKind::Polygon);
        group.dashArray = &dashes;
        auto tile = LineTestTile(helper);
        const CDashedLineDrawGroup dashed(*tile, helper.DashedLineShader(), group, 64, 6);
        EXPECT_EQ(dashed.width, 3);
        EXPECT_EQ(dashed.color, Color(0xFF0000FF));
        EXPECT_EQ(dashed.borderWidth, 0);
        // Three segments, the closing one included.
        EXPECT_EQ(dashed.vertexCount, 18u);
    }
}

TEST(GpuLineGroups, PixelsFollowTheProfileAcrossAHorizontalLine) {
    TGlTestContext gl(GlApi::Es2, 64, 64);
    ASSERT_TRUE(gl.Ready());
    QOpenGLFunctions& f = gl.Gl();
    const COpenGLESVectorTileHelper helper(gl.Context());
    f.glEnable(GL_BLEND);
    // This is blending for premultiplied colours; the expected values further down assume it.
    f.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    struct TCase {
        const char* name;
        float width;
        float borderWidth;
        float relativeScale;
    };
    // Red casing, white centre; widths in pixels of the tile.
    const TCase cases[] = {
        {"centre alone, no border pass", 4, 0, 1},
        {"odd width", 5, 0, 1},
        {"magnified substitute", 4, 0, 0.5f},
        {"reduced substitute, cut by its quads", 4, 0, 2},
        {"a 6-pixel road with a 2-pixel border shows a 6-pixel casing", 2, 6, 1},
        {"width 0 draws the border alone", 0, 4, 1},
    };
    // The centre line lies a little above the framebuffer's middle, so that
    // the pixel centres sample the ramps off their midpoints.
    constexpr int32_t lineY = 19;
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        MapObjectList objects;
        objects.push_back(LineTestObject({{{-5000, lineY}, {5000, lineY}}}));
        const TVectorObjectGroup group = LineTestGroup(objects, testCase.width, testCase.borderWidth);
        auto tile = LineTestTile(helper);
        auto line = std::make_unique<CLineDrawGroup>(*tile, helper.LineShader(), group, 64, 0.5);
        // The reference is taken before ownership moves to the tile. Moving the pointer does not
        // move the draw group, so it stays valid as long as the tile lives.
        CLineDrawGroup& drawn = *line;
        tile->AddDrawGroup(std::move(line));
        ASSERT_TRUE(tile->Upload());
        // Matrix and relative scale describe the same zoom and must be set together: one places
        // the quads, the other keeps the line's width in screen pixels.
        tile->tileMatrix = LineTestMatrix(testCase.relativeScale);
        tile->relativeScale = testCase.relativeScale;
        f.glClearColor(0, 0, 0, 1);
        f.glClear(GL_COLOR_BUFFER_BIT);
        drawn.Draw();
        // The second pass has to follow the first, since the centre is expected on top of the
        // casing.
        drawn.DrawSecondPass();
        const TRgbaImage image = gl.ReadPixels();

        const double fullWidth = std::max(testCase.width, testCase.borderWidth);
        // Screen pixels the quads reach from the centre line.
        const double quadReach = fullWidth / testCase.relativeScale;
        // Full coverage falls to none over one pixel around the edge, but nothing shows beyond the
        // quads. At scale 2 a width of 4 reaches only 2 screen pixels: row 29, at distance 2.35,
        // would get 0.15 from the ramp and gets 0. Width 0 needs its own exit, as the ramp would
        // still give 0.5 on the line itself.
        const auto coverage = [quadReach](double width, double distance) {
            if (width <= 0 || distance > quadReach)
                return 0.0;
            return std::clamp(width / 2 + 0.5 - distance, 0.0, 1.0);
        };
        for (int32_t row = 0; row < 64; row++) {
            // Row 0 is the top and the line lies above the middle, hence the subtraction. At scale
            // 1 it is 19 / 64 = 0.297 pixels up, so row 29 is 2.203 away and a width of 4 covers
            // 0.297 of it.
            const double distance = std::abs(31.5 - row - lineY / (64.0 * testCase.relativeScale));
            const double border = coverage(testCase.borderWidth, distance);
            const double centre = coverage(testCase.width, distance);
            const TGlPixel pixel = GlPixelAt(image, 32, row);
            EXPECT_NEAR(pixel.red, 255 * (centre + border * (1 - centre)), 3) << "row " << row;
            EXPECT_NEAR(pixel.green, 255 * centre, 3) << "row " << row;
            EXPECT_NEAR(pixel.blue, 255 * centre, 3) << "row " << row;
        }
    }
}
