#include "foundation/core/Result.h"
#include "geometry/shapes/Rect.h"
#include "graphics/bitmap/Bitmap.h"
#include "support/OutlineTestSupport.h"

#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

// A closed axis-aligned rectangle in 1/64 pixel.
Contour Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return MakeContour({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

// Every pixel holds 100 + its index, so a kept byte shows where it came from.
Bitmap Numbered(BitmapType type, int32_t width, int32_t height) {
    Bitmap bitmap(type, width, height);
    for (size_t i = 0; i < bitmap.StorageBytes(); ++i)
        bitmap.Pixels()[i] = uint8_t(100 + i);
    return bitmap;
}

std::vector<uint8_t> MaskBytes(const Bitmap& bitmap) {
    return std::vector<uint8_t>(bitmap.Pixels(), bitmap.Pixels() + bitmap.StorageBytes());
}

TEST(BitmapMaskTest, FillPathMonoMovesTowardTheGreyLevelByCoverage) {
    Bitmap bitmap(BitmapType::Alpha8, 4, 1);
    // Columns 0 and 1 wholly, column 2 half covered.
    bitmap.FillPathMono(Square(0, 0, 160, 64), Color(Color::OpaqueWhite));
    EXPECT_EQ(MaskBytes(bitmap), (std::vector<uint8_t>{255, 255, 128, 0}));
    // Opaque red has the grey level 77 * 255 >> 8 = 76.
    Bitmap red(BitmapType::Alpha8, 2, 1);
    red.FillPathMono(Square(0, 0, 128, 64), Color::FromChannels(255, 0, 0));
    EXPECT_EQ(MaskBytes(red), (std::vector<uint8_t>{76, 76}));
}

TEST(BitmapMaskTest, FillPathMonoRefusesOtherTypes) {
    Bitmap bitmap(BitmapType::Color32, 2, 2);
    EXPECT_EQ(ResultOf([&] { bitmap.FillPathMono(Square(0, 0, 64, 64), Color(Color::OpaqueWhite)); }),
              Result::InvalidArgument);
}

TEST(BitmapMaskTest, FillPathMonoWorksInItsSmallestBlock) {
    // 100 pixels get the smallest block, 10,000 bytes.
    Bitmap bitmap(BitmapType::Alpha8, 10, 10);
    EXPECT_EQ(bitmap.FillPathMono(Square(64, 64, 576, 576), Color(Color::OpaqueWhite)), Result::Success);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(bitmap.Row(y)[x], x >= 1 && x < 9 && y >= 1 && y < 9 ? 255 : 0) << x << ", " << y;
    }
}

// Fixed fault: the scan converter's overflow left the fill as a foreign
// exception that no Result handler catches.
TEST(BitmapMaskTest, FillPathMonoReportsARowBeyondItsBlockAsAResult) {
    // One row of 4000 pixels gets the 10,000-byte block: 625 cells, while a
    // zigzag crossing every pixel of the row needs several thousand.
    Bitmap bitmap(BitmapType::Alpha8, 4000, 1);
    Contour zigzag;
    for (int32_t x = 0; x <= 4000; ++x)
        zigzag.Points().push_back(OutlinePoint(x * 64, x % 2 ? 8 : 56));
    zigzag.Points().push_back(OutlinePoint(4000 * 64, 64));
    zigzag.Points().push_back(OutlinePoint(0, 64));
    zigzag.SetClosed(true);
    uint32_t code = Result::Success;
    try {
        bitmap.FillPathMono(zigzag, Color(Color::OpaqueWhite));
    } catch (const Result& result) {
        code = result.Code();
    } catch (...) {
        ADD_FAILURE() << "an exception other than a Result left the fill";
    }
    EXPECT_EQ(code, Result::General);
}

TEST(BitmapMaskTest, MasksEightBitBitmapsAndCropsOthers) {
    struct Case {
        const char* name;
        BitmapType type;
        Contour path;
        Rect expectedRect;
        std::vector<uint8_t> expected;
    };
    // A 4 x 4 bitmap; pixel (x, y) holds 100 + 4y + x (times the pixel size).
    const Case cases[] = {
        {"whole pixels under a square",
         BitmapType::Alpha8,
         Square(64, 64, 192, 192),
         // The minimum moves out by 63/64 pixel before it is rounded down, so
         // the column and row before a square on pixel edges come along, masked
         // to 0; the maximum is rounded up and adds nothing.
         Rect(0, 0, 3, 3),
         {0, 0, 0, 0, 105, 106, 0, 109, 110}},
        {"half-covered edges are kept, quarter-covered corners are not",
         BitmapType::Alpha8,
         Square(32, 32, 160, 160),
         Rect(0, 0, 3, 3),
         {0, 101, 0, 104, 105, 106, 0, 109, 0}},
        {"a box reaching past the bitmap is limited to it",
         BitmapType::Alpha8,
         Square(-200, -200, 100, 100),
         // Pixels (1, 0) and (0, 1) are 36/64 covered, (1, 1) only a third.
         Rect(0, 0, 2, 2),
         {100, 101, 104, 0}},
        {"a colour bitmap is cropped without a mask",
         BitmapType::Color24,
         Square(160, 160, 200, 200),
         Rect(1, 1, 4, 4),
         // Rows of 12 bytes, columns 1 to 3 of rows 1 to 3.
         {115, 116, 117, 118, 119, 120, 121, 122, 123, 127, 128, 129, 130, 131,
          132, 133, 134, 135, 139, 140, 141, 142, 143, 144, 145, 146, 147}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bitmap = Numbered(c.type, 4, 4);
        Rect rect(-1, -1, -1, -1);
        const Bitmap masked = bitmap.MaskFromPath(c.path, rect);
        EXPECT_EQ(rect, c.expectedRect);
        EXPECT_EQ(masked.Type(), c.type);
        EXPECT_EQ(masked.Width(), c.expectedRect.maxX - c.expectedRect.minX);
        EXPECT_EQ(masked.Height(), c.expectedRect.maxY - c.expectedRect.minY);
        EXPECT_EQ(MaskBytes(masked), c.expected);
    }
}

TEST(BitmapMaskTest, APathBesideTheBitmapLeavesNothing) {
    const Contour beside = Square(64 * 10, 0, 64 * 12, 64);
    Rect rect(-1, -1, -1, -1);
    EXPECT_TRUE(Numbered(BitmapType::Alpha8, 4, 4).MaskFromPath(beside, rect).Empty());
    EXPECT_EQ(rect, Rect());
    EXPECT_TRUE(Numbered(BitmapType::Color32, 4, 4).MaskFromPath(beside, rect).Empty());
    EXPECT_TRUE(rect.IsEmpty());
    EXPECT_TRUE(Bitmap().MaskFromPath(Square(0, 0, 64, 64), rect).Empty());
    EXPECT_EQ(rect, Rect());
}

} // namespace
