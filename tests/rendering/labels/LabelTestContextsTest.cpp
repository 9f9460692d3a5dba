/*
 * Checks two contexts that answer whether a label would fit, without painting it. Both look at the
 * pixels of one shared bitmap, in which the fixture draws a rectangle before each test. The label
 * test returns 0 for free, 1 for occupied and 2 for a shape reaching outside the bitmap; the z
 * test accepts shapes that reach outside and can also reserve pixels at a level. Reservations live
 * in the shared state, so the label test sees them too.
 */
#include "rendering/labels/LabelTestContexts.h"

#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/bitmap/Texture.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "support/OutlineTestSupport.h"

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

// A 100 x 80 label bitmap with the pixel rectangle (40, 30)-(60, 50) drawn.
struct LabelTestContextsTest : testing::Test {
    LabelTestContextsTest() : contexts(std::make_shared<CEngine>(), 100, 80) {
        contexts.bitmap->FillRect(Rect(40, 30, 60, 50));
    }

    // A closed pixel square in 1/64 pixel.
    static Contour Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return MakeContour({{x0 * 64, y0 * 64}, {x1 * 64, y0 * 64}, {x1 * 64, y1 * 64}, {x0 * 64, y1 * 64}}, true);
    }

    TLabelTestContexts contexts;
};

// A 4 x 4 colour bitmap with every pixel drawn.
Bitmap DrawnBitmap() {
    Bitmap bitmap(BitmapType::Color32, 4, 4);
    for (int32_t row = 0; row < 4; ++row) {
        // At 4 bytes a pixel, a row of 4 pixels has 16 bytes. Setting them all to 0xFF makes the
        // alpha full as well.
        for (uint32_t i = 0; i < 16; ++i)
            bitmap.Row(row)[i] = 0xFF;
    }
    return bitmap;
}

} // namespace

TEST_F(LabelTestContextsTest, BitmapOfTheDisplaySizeDrawsInOpaqueWhite) {
    EXPECT_EQ(contexts.bitmap->Bounds(), Rect(0, 0, 100, 80));
    EXPECT_EQ(contexts.bitmap->GetPaint().color.Word(), 0xFFFFFFFFu);
    EXPECT_EQ(contexts.labelTest->Bounds(), Rect(0, 0, 100, 80));
    // Testing at level 0 is the starting state, so reserving space takes a switch to Mark first.
    EXPECT_EQ(contexts.zTest->Mode(), ZTestMode::Test);
    EXPECT_EQ(contexts.zTest->Level(), 0u);
    EXPECT_EQ(contexts.labelTest->Engine(), contexts.bitmap->Engine());
}

TEST_F(LabelTestContextsTest, LabelTestRectanglesMustLieInside) {
    struct Case {
        const char* name;
        Rect rect;
        // Reaching outside gives 2 even where the part inside is free, as in the third case. The
        // second case shares just the corner (55, 45)-(60, 50) with the drawn rectangle.
        uint32_t expected;
    } cases[] = {
        {"free", Rect(0, 0, 20, 20), 0},
        {"over the drawn pixels", Rect(55, 45, 70, 70), 1},
        {"partly outside", Rect(90, 70, 110, 90), 2},
        {"wholly outside", Rect(-30, 0, -10, 10), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contexts.labelTest->FillRect(c.rect), c.expected);
    }
}

TEST_F(LabelTestContextsTest, LabelTestPathsAndStrokes) {
    EXPECT_EQ(contexts.labelTest->FillPath(Square(10, 10, 20, 20)), 0u);
    EXPECT_EQ(contexts.labelTest->FillPath(Square(35, 25, 45, 35)), 1u);
    // A stroke is outlined and then tested like a fill.
    StrokeParam stroke;
    stroke.width = 4;
    contexts.labelTest->SetStrokeParam(stroke);
    // The line at y = 40 runs through the rectangle, which spans y 30 to 50; the one at y = 10
    // passes well above it. Both contours are open.
    const Contour across = MakeContour({{10 * 64, 40 * 64}, {90 * 64, 40 * 64}});
    const Contour above = MakeContour({{10 * 64, 10 * 64}, {90 * 64, 10 * 64}});
    EXPECT_EQ(contexts.labelTest->StrokePath(across, nullptr, true), 1u);
    EXPECT_EQ(contexts.labelTest->StrokePath(above, nullptr, true), 0u);
}

TEST_F(LabelTestContextsTest, LabelTestBitmapsMustLieInside) {
    const Bitmap icon = DrawnBitmap();
    EXPECT_EQ(contexts.labelTest->DrawBitmap(icon, Point(0, 0)), 0u);
    // The 4 x 4 icon covers (38, 28)-(42, 32) here and so meets the rectangle's corner at (40,
    // 30). At x = 98 it would reach 102, beyond the width of 100.
    EXPECT_EQ(contexts.labelTest->DrawBitmap(icon, Point(38, 28)), 1u);
    EXPECT_EQ(contexts.labelTest->DrawBitmap(icon, Point(98, 0)), 2u);
}

TEST_F(LabelTestContextsTest, TestingDrawsNothing) {
    contexts.labelTest->FillRect(Rect(0, 0, 20, 20));
    contexts.labelTest->FillPath(Square(0, 0, 20, 20));
    // Clearing a test context must leave the shared bitmap alone: the drawn rectangle still counts
    // as occupied below, and the area just tested is still free.
    contexts.labelTest->Clear();
    contexts.zTest->Clear();
    EXPECT_EQ(contexts.labelTest->FillRect(Rect(0, 0, 20, 20)), 0u);
    EXPECT_EQ(contexts.labelTest->FillRect(Rect(40, 30, 60, 50)), 1u);
}

TEST_F(LabelTestContextsTest, ZTestMarksAndTestsAtItsLevel) {
    TTestZGraphicsContext& z = *contexts.zTest;
    // Mode and level stay set between calls. Both marking calls below therefore reserve at level
    // 5, and the mode has to go back to Test before the table runs.
    z.SetMode(ZTestMode::Mark);
    z.SetLevel(5);
    EXPECT_EQ(z.FillPath(Square(0, 0, 10, 10)), 0u);
    EXPECT_EQ(z.FillRect(Rect(80, 60, 90, 70)), 0u);
    z.SetMode(ZTestMode::Test);
    struct Case {
        const char* name;
        // A reserved pixel blocks a test whose level is at or below the level it was marked with:
        // a mark at 5 blocks levels 5 and 3 but not 6. Drawn pixels block even at 200.
        uint32_t level;
        Rect rect;
        uint32_t expected;
    } cases[] = {
        {"marked path at its level", 5, Rect(2, 2, 6, 6), 1},
        {"marked path below the level", 6, Rect(2, 2, 6, 6), 0},
        {"marked rectangle", 3, Rect(85, 65, 95, 75), 1},
        {"drawn pixels at any level", 200, Rect(50, 40, 52, 42), 1},
        {"free", 1, Rect(20, 20, 30, 28), 0},
        {"parts outside are allowed", 1, Rect(95, 75, 120, 90), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        z.SetLevel(c.level);
        EXPECT_EQ(z.FillRect(c.rect), c.expected);
        // The same area is tested as a path. Testing reserves nothing, so the first call can't
        // affect the second.
        EXPECT_EQ(z.FillPath(Square(c.rect.minX, c.rect.minY, c.rect.maxX, c.rect.maxY)), c.expected);
    }
    // The label test sees reserved pixels as occupied.
    EXPECT_EQ(contexts.labelTest->FillRect(Rect(2, 2, 6, 6)), 1u);
}

TEST_F(LabelTestContextsTest, ZTestRefusesBitmapsAndTextures) {
    const auto icon = std::make_shared<const Bitmap>(DrawnBitmap());
    // The return value carries an error code here, not an occupancy, so a caller can't read it as
    // free or occupied.
    EXPECT_EQ(contexts.zTest->DrawBitmap(*icon, Point(0, 0)), uint32_t(Result::Unimplemented));
    const BitmapTexture texture(icon);
    EXPECT_EQ(contexts.zTest->DrawTexture(texture, Point2<double>(0, 0), AffineTransform()),
              uint32_t(Result::Unimplemented));
}

TEST_F(LabelTestContextsTest, LabelTestTexturesMustLieInside) {
    const BitmapTexture texture(std::make_shared<const Bitmap>(DrawnBitmap()));
    EXPECT_EQ(contexts.labelTest->DrawTexture(texture, Point2<double>(5, 5), AffineTransform()), 0u);
    EXPECT_EQ(contexts.labelTest->DrawTexture(texture, Point2<double>(45, 35), AffineTransform()), 1u);
    // Crossing the right edge at 100 gives 2, as it does for bitmaps and rectangles.
    EXPECT_EQ(contexts.labelTest->DrawTexture(texture, Point2<double>(98, 5), AffineTransform()), 2u);
}
