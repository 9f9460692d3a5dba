/*
 * Checks what TerrainHeight answers for a map point, on grids small enough to work out by hand.
 * The point goes through the inverse of the array's transform, or through a transform given with
 * the call, to a column and row, and the samples there yield the height. Signed 16-bit samples are
 * blended between neighbouring cells, while coded 8-bit samples come from the nearest cell.
 * Without a usable sample the call returns false and still writes the no-data height, so the tests
 * preset the height to 0 and check both results.
 */
#include "foundation/core/Result.h"
#include "mapdata/objects/BasicMapObject.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Doubles as the no-data sample of a 16-bit grid and as the height written with a false answer,
// for coded 8-bit grids too.
constexpr double KNoHeight = -32768;

std::shared_ptr<const String> TerrainLayer() { return std::make_shared<const String>("terrain-height-metres/"); }

// A type-16 grid of big-endian signed heights, row by row.
Bitmap HeightGrid(int32_t width, int32_t height, std::initializer_list<int16_t> samples) {
    Bitmap bitmap(BitmapType::Alpha16, width, height);
    size_t i = 0;
    for (const int16_t sample : samples) {
        // The unsigned copy keeps sign bits out of the shift: -32768 becomes 0x8000 and is stored
        // as 0x80, 0x00.
        const uint16_t bits = uint16_t(sample);
        // With width 3, sample 4 lands in row 1, column 1, two bytes into the row. The list may
        // hold at most width * height samples, and none for width 0, which would be a divisor
        // here.
        uint8_t* at = bitmap.Row(int32_t(i) / width) + (i % size_t(width)) * 2;
        at[0] = uint8_t(bits >> 8);
        at[1] = uint8_t(bits);
        ++i;
    }
    return bitmap;
}

// Columns 10 map units apart from x 1000, rows from y 2000.
std::unique_ptr<CBasicArrayMapObject> TerrainHeightArray() {
    auto array = NewArrayMapObject(TerrainLayer(), nullptr, 1, -1);
    array->SetArrayData(HeightGrid(3, 2, {100, 200, -32768, 300, 400, 500}));
    array->SetArrayTransform(AffineTransform(10, 0, 0, 10, 1000, 2000));
    return array;
}

// Applies the same numbers as the transform set in TerrainHeightArray, so the two must change
// together. Column 0.5, row 0 is map point (1005, 2000), which TerrainHeight has to turn back into
// (0.5, 0).
Point2<double> MapPoint(double column, double row) { return {1000 + 10 * column, 2000 + 10 * row}; }

TEST(TerrainHeightTest, SixteenBitSamplesAreInterpolated) {
    struct Case {
        const char* name;
        double column;
        double row;
        bool found;
        double height;
    };
    // Positions outside the grid are clamped to its edge before blending. For (0.25, 0.75) row 0
    // gives 125 and row 1 gives 325, and 125 * 0.25 + 325 * 0.75 = 275. At (2, 0.5) the upper
    // sample is no data, so the lower 500 counts in full instead of being averaged with -32768.
    const Case cases[] = {
        {"a sample", 0, 0, true, 100},
        {"halfway along a row", 0.5, 0, true, 150},
        {"a quarter along a row", 0.25, 0, true, 125},
        {"a no-data neighbour gives way unblended", 1.5, 0, true, 200},
        {"a no-data sample alone", 2, 0, false, KNoHeight},
        {"the last column alone, blended with the next row", 2, 0.5, true, 500},
        {"bilinear", 0.5, 0.5, true, 250},
        {"bilinear off centre", 0.25, 0.75, true, 275},
        {"the last column and row", 2, 1, true, 500},
        {"beyond the first edges the corner sample", -5, -5, true, 100},
        {"beyond the left edge", -3, 1, true, 300},
        {"beyond the bottom edge, the last row alone", 0.5, 7, true, 350},
    };
    const auto array = TerrainHeightArray();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double height = 0;
        EXPECT_EQ(array->TerrainHeight(MapPoint(c.column, c.row), TerrainSamples::Signed16Bit, nullptr, height),
                  c.found);
        EXPECT_DOUBLE_EQ(height, c.height);
    }
}

TEST(TerrainHeightTest, AGivenTransformReplacesTheArrayTransform) {
    const auto array = TerrainHeightArray();
    // Under the identity, point (1, 1) is column 1, row 1, which holds 400. Through the array's
    // own transform it would lie far beyond the first corner and be clamped to 100, so 400 proves
    // that the given transform was used.
    const AffineTransform identity;
    double height = 0;
    EXPECT_TRUE(array->TerrainHeight({1, 1}, TerrainSamples::Signed16Bit, &identity, height));
    EXPECT_EQ(height, 400);
}

TEST(TerrainHeightTest, EightBitSamplesAreCodedFeetAtTheNearestCell) {
    // No array transform is set, so map coordinates act directly as columns and rows: x 3 is the
    // fourth cell.
    auto array = NewArrayMapObject(TerrainLayer(), nullptr, 1, -1);
    Bitmap codes(BitmapType::Alpha8, 5, 1);
    const uint8_t samples[] = {0, 1, 195, 196, 255};
    std::copy(std::begin(samples), std::end(samples), codes.Row(0));
    array->SetArrayData(std::move(codes));
    struct Case {
        const char* name;
        double x;
        double y;
        bool found;
        double height;
    };
    // The codes step by 100 ft up to 195 and by 200 ft above it: code 195 is -1400 + 194 * 100 =
    // 18000 ft, and code 255 is 18000 + 60 * 200 = 30000 ft. A foot is 0.3048 m, which makes the
    // last one 9144 m. Column 1.5 is rounded to cell 2, and (9, -3) is clamped to cell 4 of row 0.
    const Case cases[] = {
        {"code 0 is no data", 0, 0, false, KNoHeight},
        {"code 1 is -1400 ft", 1, 0, true, -426.72},
        {"code 195 is 18000 ft", 2, 0, true, 5486.4},
        {"code 196 is 18200 ft", 3, 0, true, 5547.36},
        {"code 255 is 30000 ft", 4, 0, true, 9144},
        {"a half rounds away from zero", 1.5, 0, true, 5486.4},
        {"below a half rounds down", 1.49, 0.4, true, -426.72},
        {"beyond the edges", 9, -3, true, 9144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double height = 0;
        EXPECT_EQ(array->TerrainHeight({c.x, c.y}, TerrainSamples::Coded8Bit, nullptr, height), c.found);
        EXPECT_NEAR(height, c.height, 1e-9);
    }
}

TEST(TerrainHeightTest, ObjectsWithoutUsableSamplesAnswerFalse) {
    double height = 0;
    const auto line = NewBasicMapObject(TerrainLayer(), MapObjectType::Line, nullptr, 1, -1);
    EXPECT_FALSE(line->TerrainHeight({0, 0}, TerrainSamples::Signed16Bit, nullptr, height));
    EXPECT_EQ(height, KNoHeight);

    const auto sixteen = TerrainHeightArray();
    // Reset before each call, so that the no-data height checked afterwards must come from that
    // call and not from the one before.
    height = 0;
    // The asked sample kind has to fit the bitmap type. The same point answers 100 when asked as
    // Signed16Bit, so only the mismatch makes this false.
    EXPECT_FALSE(sixteen->TerrainHeight(MapPoint(0, 0), TerrainSamples::Coded8Bit, nullptr, height));
    EXPECT_EQ(height, KNoHeight);

    auto eight = NewArrayMapObject(TerrainLayer(), nullptr, 1, -1);
    eight->SetArrayData(Bitmap(BitmapType::Alpha8, 2, 2));
    height = 0;
    EXPECT_FALSE(eight->TerrainHeight({0, 0}, TerrainSamples::Signed16Bit, nullptr, height));
    EXPECT_EQ(height, KNoHeight);
}

TEST(TerrainHeightTest, AnArrayTransformWithoutInverseThrows) {
    auto array = TerrainHeightArray();
    // The determinant is 1 * 4 - 2 * 2 = 0, so no map point can be taken back to a cell. This is
    // an exception, unlike a missing sample, which is a false answer.
    array->SetArrayTransform(AffineTransform(1, 2, 2, 4, 0, 0));
    double height = 0;
    EXPECT_EQ(ResultOf([&] {
                  array->TerrainHeight({0, 0}, TerrainSamples::Signed16Bit, nullptr, height);
              }),
              Result::NoInverse);
}

// Clamping to [0, width - 1] has no room in a grid without cells: such an
// array has no height anywhere instead of reading outside its samples.
TEST(TerrainHeightTest, AnEmptyArrayAnswersFalse) {
    struct Case {
        const char* name;
        Bitmap bitmap;
        TerrainSamples samples;
    };
    // Neither the table nor the loop variable is const, because each bitmap is moved into its
    // array object.
    Case cases[] = {
        {"a new array object's empty bitmap", Bitmap(), TerrainSamples::Coded8Bit},
        {"16-bit without columns", Bitmap(BitmapType::Alpha16, 0, 3), TerrainSamples::Signed16Bit},
        {"16-bit without rows", Bitmap(BitmapType::Alpha16, 3, 0), TerrainSamples::Signed16Bit},
        {"8-bit without rows", Bitmap(BitmapType::Alpha8, 4, 0), TerrainSamples::Coded8Bit},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto array = NewArrayMapObject(TerrainLayer(), nullptr, 1, -1);
        array->SetArrayData(std::move(c.bitmap));
        double height = 0;
        EXPECT_FALSE(array->TerrainHeight({5, 5}, c.samples, nullptr, height));
        EXPECT_EQ(height, KNoHeight);
    }
}

// A grid position that is not finite lies on no cell: clamping NaN to 0 or an
// infinity to the last cell would answer with a sample the point is nowhere near.
TEST(TerrainHeightTest, AGridPositionThatIsNotFiniteAnswersFalse) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        AffineTransform mapToGrid;
        Point2<double> mapPoint;
    };
    const Case cases[] = {
        {"an infinite scale", AffineTransform(inf, 0, 0, 1, 0, 0), {1, 1}},
        {"an infinite scale times zero is NaN", AffineTransform(inf, 0, 0, 1, 0, 0), {0, 1}},
        {"a NaN translation", AffineTransform(1, 0, 0, 1, 0, nan), {1, 1}},
        {"a minus infinite translation", AffineTransform(1, 0, 0, 1, -inf, 0), {1, 1}},
        {"a NaN point", AffineTransform(), {nan, 0}},
        {"an infinite point", AffineTransform(), {0, inf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sample kinds run through each case, since one interpolates and the other rounds to
        // a cell.
        for (const TerrainSamples samples : {TerrainSamples::Signed16Bit, TerrainSamples::Coded8Bit}) {
            auto array = NewArrayMapObject(TerrainLayer(), nullptr, 1, -1);
            if (samples == TerrainSamples::Signed16Bit)
                array->SetArrayData(HeightGrid(3, 2, {100, 200, 250, 300, 400, 500}));
            else {
                Bitmap codes(BitmapType::Alpha8, 3, 2);
                // Code 100 is a real height and the 16-bit grid above has no no-data sample, so a
                // false answer can come only from the position. The fill covers whole rows by
                // their byte width.
                std::fill(codes.Pixels(), codes.Pixels() + size_t(codes.RowBytes()) * 2, uint8_t(100));
                array->SetArrayData(std::move(codes));
            }
            double height = 0;
            EXPECT_FALSE(array->TerrainHeight(c.mapPoint, samples, &c.mapToGrid, height));
            EXPECT_EQ(height, KNoHeight);
        }
    }

    // The array's own transform holding an infinity has an inverse of NaN and zero.
    auto array = TerrainHeightArray();
    // Unlike the transform with determinant 0, this one does not throw; the position it yields is
    // not finite and the answer is false.
    array->SetArrayTransform(AffineTransform(inf, 0, 0, 10, 1000, 2000));
    double height = 0;
    EXPECT_FALSE(array->TerrainHeight(MapPoint(1, 1), TerrainSamples::Signed16Bit, nullptr, height));
    EXPECT_EQ(height, KNoHeight);
}

} // namespace
