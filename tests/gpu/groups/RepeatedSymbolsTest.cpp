/*
 * Tests which roads get repeated symbols, which way the symbols point, and how a symbol that draws
 * a bitmap is refused. A case builds a road, runs the draw group's constructor on an empty tile
 * and measures the fill vertices it appended. Nothing is uploaded or drawn, so the size of the
 * framebuffer does not matter. An error in the constructor leaves the capture function as a thrown
 * Result, which the last case catches.
 */
#include "geometry/shapes/Contour.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/groups/RepeatedPolygonDrawGroup.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/icons/PathIcon.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// A symbol that draws a bitmap, as a bitmap icon does.
class CSymbolTestBitmapIcon final : public CIcon {
public:
    void Draw(GraphicsContext& context, const Point& point, Color) override {
        context.DrawBitmap(Bitmap(BitmapType::Color32, 2, 2), point);
    }
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return Rect(-64, -64, 64, 64); }
    uint32_t DrawPlaced(const TIconDrawParam& param, const AffineTransform&, const Point2<double>&,
                        const Point2<double>&, uint32_t) override {
        // The bitmap goes to the context the draw group supplies, and the call's result is passed
        // on unchanged, so that a refusal by that context is not swallowed here.
        return param.context->DrawBitmap(Bitmap(BitmapType::Color32, 2, 2), Point(0, 0));
    }
    double StartOffset() override { return 0; }
};

// A road from a to b in tile units with a feature word.
MapObjectPointer SymbolTestRoad(Point a, Point b, uint32_t featureWord) {
    auto object =
        std::make_unique<CBasicMapObject>(std::make_shared<const String>("road"), MapObjectType::Line, nullptr, 0, 0);
    Contour& contour = object->AppendContour();
    // The order of the two points is the road's direction: one-way arrows point from a to b unless
    // the feature word says backward.
    contour.AppendPoint(OutlinePoint(a));
    contour.AppendPoint(OutlinePoint(b));
    object->SetFeatureInfo(FeatureInfo::FromWord(featureWord));
    return object;
}

struct TSymbolTestResult {
    size_t vertices = 0;
    // How far the middle of the symbols' x extent lies right of the mean x of
    // their vertices: positive for an arrow pointing +x (its tip is one vertex
    // against two at its back), negative for one pointing -x.
    double tipAhead = 0;
};

TSymbolTestResult SymbolTestCapture(const COpenGLESVectorTileHelper& helper, CIcon& icon, const MapObjectList& objects,
                                    uint8_t flags, double spacingPixels) {
    TVectorObjectGroup group;
    group.kind = VectorObjectGroupKind::Line;
    group.color = Color(Color::OpaqueWhite);
    group.repeatedSymbol = &icon;
    group.symbolSpacing = float(spacingPixels);
    group.symbolColor = Color(Color::OpaqueBlack);
    group.flags = flags;
    group.objects = &objects;
    group.end = uint32_t(objects.size());
    group.key = 0x100;
    COpenGLESVectorTileDrawData tile(TVectorTileContent(), helper);
    CRepeatedPolygonDrawGroup symbols(tile, helper.PolygonShader(), group);
    // The draw group takes the object group's key plus one, here 0x100 + 1.
    EXPECT_EQ(symbols.key, 0x101u);
    const std::vector<int16_t>& fill = tile.VertexArrays()->fillPositions;
    // Positions are x, y pairs, so half the array's size is its vertex count. The group's range
    // must end exactly there, with no vertices left outside it.
    EXPECT_EQ(symbols.firstVertex + symbols.vertexCount, fill.size() / 2);
    TSymbolTestResult result;
    result.vertices = size_t(symbols.vertexCount);
    double meanX = 0, minX = 1e9, maxX = -1e9;
    for (size_t i = 0; i < fill.size(); i += 2) {
        meanX += fill[i];
        minX = std::min(minX, double(fill[i]));
        maxX = std::max(maxX, double(fill[i]));
    }
    // With no symbols the sum is 0 and the divisor is held at 1, which avoids 0 / 0. The two
    // extreme start values then cancel as well, and the result is 0, neither forward nor reversed.
    meanX /= double(std::max<size_t>(1, fill.size() / 2));
    // For the arrow with x values -6, 6, -6 the mean is -2 and the middle of the extent 0, which
    // gives +2; turned round it gives -2. Shifting the arrow along the road moves both terms
    // alike, so its position drops out.
    result.tipAhead = (minX + maxX) / 2 - meanX;
    return result;
}

} // namespace

TEST(GpuRepeatedSymbols, ArrowsOnOneWayRoadsOnlyReversedOnBackwardOnesAndInEveryCornerOfTheTile) {
    TGlTestContext gl(GlApi::Es2, 8, 8);
    ASSERT_TRUE(gl.Ready());
    const COpenGLESVectorTileHelper helper(gl.Context());
    // An arrow pointing along +x, 12 × 6 pixels.
    CPathIcon arrow(String("M-6,-3 L6,0 L-6,3 Z"), 1, Paint{Color(Color::OpaqueBlack), nullptr},
                    Paint{Color(0), nullptr}, 0, false);
    // The one-way bits count only together with this route status, so the cases set them with and
    // without it.
    const uint32_t route = uint32_t(RouteStatus::Route);
    const struct {
        const char* name;
        uint32_t word;
        bool arrows;
        bool reversed;
    } cases[] = {
        {"not one-way", route, false, false},
        {"one-way bit without route status", FeatureInfo::KOneWay, false, false},
        {"one-way", route | FeatureInfo::KOneWay, true, false},
        {"one-way backward", route | FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapObjectList objects;
        // 80 pixels long: at a spacing of 60 pixels one arrow, 30 pixels in.
        objects.push_back(SymbolTestRoad(Point(-2560, 0), Point(2560, 0), c.word));
        const TSymbolTestResult captured =
            SymbolTestCapture(helper, arrow, objects, KObjectGroupSymbolOnOneWayOnly, 60);
        EXPECT_EQ(captured.vertices > 0, c.arrows);
        // Direction is checked only where arrows are expected; without vertices the measure is 0
        // and says nothing.
        if (c.arrows) {
            EXPECT_EQ(captured.tipAhead > 0, !c.reversed) << captured.tipAhead;
        }
    }
    {
        SCOPED_TRACE("without the one-way flag every line gets symbols");
        MapObjectList objects;
        objects.push_back(SymbolTestRoad(Point(-2560, 0), Point(2560, 0), route));
        EXPECT_GT(SymbolTestCapture(helper, arrow, objects, 0, 60).vertices, 0u);
    }
    {
        SCOPED_TRACE("symbols near all four corners of the tile are captured");
        // This leaves 1600 units to the tile's edge at 16384. The roads reach 1280 units further
        // out, to 16064, so they still end inside the tile, and the arrow's few pixels stay inside
        // too.
        const int32_t near = 16384 - 1600;
        for (const Point corner : {Point(-near, -near), Point(near, -near), Point(-near, near), Point(near, near)}) {
            SCOPED_TRACE(testing::Message() << corner.x << ", " << corner.y);
            MapObjectList objects;
            objects.push_back(
                SymbolTestRoad(Point(corner.x - 1280, corner.y), Point(corner.x + 1280, corner.y), route));
            // 40 pixels long: one arrow 15 pixels in.
            EXPECT_GT(SymbolTestCapture(helper, arrow, objects, 0, 30).vertices, 0u);
        }
    }
    {
        SCOPED_TRACE("a bitmap symbol fails the tile with Result::Unimplemented");
        CSymbolTestBitmapIcon bitmapIcon;
        MapObjectList objects;
        objects.push_back(SymbolTestRoad(Point(-2560, 0), Point(2560, 0), route));
        try {
            SymbolTestCapture(helper, bitmapIcon, objects, 0, 60);
            // Reaching this line means nothing was thrown, so the case has to fail here
            // explicitly.
            ADD_FAILURE() << "built";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), uint32_t(Result::Unimplemented));
        }
    }
}
