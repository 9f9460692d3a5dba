/*
 * Checks how map objects are cut to a rectangle or a region. ClipToRect and ClipToRegion answer in
 * two parts: false means that the caller goes on with the source object, true that clipped takes
 * its place, and a null clipped then means that nothing is left. Points are only tested, lines and
 * polygons are cut along the border, and arrays are cropped to whole cells. Shape and HeightArray
 * build the sources, and ExpectSameFeature compares a piece with its source in everything but
 * geometry.
 */
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

// One layer name shared by the test objects through its shared pointer.
const std::shared_ptr<const String> KLayer = std::make_shared<const String>("clip/test");

// Copies the points out of the view, so that a whole contour can be compared with == and the
// result does not depend on the view or the object behind it.
std::vector<OutlinePoint> ContourPoints(const MapObject& object, size_t index = 0) {
    const ContourView view = object.Contour(index);
    std::vector<OutlinePoint> points;
    for (size_t i = 0; i < view.PointCount(); ++i)
        points.push_back(view.At(i));
    return points;
}

std::unique_ptr<CBasicMapObject> Shape(MapObjectType type, std::initializer_list<OutlinePoint> points,
                                       bool closed = false) {
    // Identifier, indices and feature info get distinct values, so that ExpectSameFeature notices
    // a piece that has lost one of them.
    auto object = NewBasicMapObject(KLayer, type, nullptr, 31, MapObject::PackIndices(4, 5));
    object->SetFeatureInfo(FeatureInfo(10));
    // The length is given because of the zero unit in the middle: 14 units of name, 1 zero and 6
    // units of "ref=C1" make 21. Any change to the text has to change this number too.
    object->SetStringAttributes(String(u"Clipped Street\0ref=C1", 21));
    object->AppendContour(MakeContour(points, closed));
    return object;
}

// What every piece of a clipped object keeps of the source.
void ExpectSameFeature(const MapObject& piece, const MapObject& source) {
    EXPECT_EQ(piece.LayerName(), source.LayerName());
    EXPECT_EQ(piece.ObjectType(), source.ObjectType());
    EXPECT_EQ(piece.Identifier(), source.Identifier());
    EXPECT_EQ(piece.Indices(), source.Indices());
    EXPECT_EQ(piece.GetFeatureInfo(), source.GetFeatureInfo());
    EXPECT_EQ(piece.StringAttributes().View(), source.StringAttributes().View());
}

// A triangle region whose rectangle is (0, 0, 100, 100).
ClipRegion Triangle() { return ClipRegion(MakeContour({{0, 0}, {100, 0}, {0, 100}}, true)); }

// Minimum (0, 0) and maximum (100, 100); the tests below take their expected cut points from these
// sides.
const Rect KSquare(0, 0, 100, 100);

// The minimum sides belong to the rectangle and the maximum sides do not, so a point on the border
// shared by two neighbouring rectangles falls into just one of them.
TEST(MapObjectClippingTest, PointsStayInsideTheHalfOpenRectangle) {
    struct Case {
        const char* name;
        Point point;
        bool clipped;
    };
    const Case cases[] = {
        {"on the minimum x", {0, 50}, false},   {"inside", {50, 50}, false},
        {"on the maximum x", {100, 50}, true},  {"on the maximum y", {50, 100}, true},
        {"before the minimum", {-1, 50}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CBasicMapObject point(c.point, KLayer, nullptr, 0, 1);
        // Starts out non-null, so that the null check below proves that the call resets it even
        // when the point is kept.
        MapObjectPointer clipped = std::make_unique<CBasicMapObject>(Point(), KLayer, nullptr, 0, 2);
        EXPECT_EQ(point.ClipToRect(KSquare, clipped, nullptr, SplitLines::OneObject), c.clipped);
        EXPECT_EQ(clipped, nullptr);
        // A region made of a rectangle has to treat its border as the rectangle itself does.
        EXPECT_EQ(point.ClipToRegion(ClipRegion(KSquare), clipped, nullptr, SplitLines::OneObject), c.clipped);
    }
}

// Covers the three outcomes for a polygon: false with null when it lies inside, true with a piece
// when it crosses the border, true with null when it lies outside.
TEST(MapObjectClippingTest, PolygonsInsideStayWholeAndOthersAreCut) {
    MapObjectPointer clipped;
    const auto inside = Shape(MapObjectType::Polygon, {{10, 10}, {90, 10}, {90, 90}}, true);
    EXPECT_FALSE(inside->ClipToRect(KSquare, clipped, nullptr, SplitLines::OneObject));
    EXPECT_EQ(clipped, nullptr);

    const auto across = Shape(MapObjectType::Polygon, {{50, 50}, {150, 50}, {150, 150}, {50, 150}}, true);
    EXPECT_TRUE(across->ClipToRect(KSquare, clipped, nullptr, SplitLines::OneObject));
    ASSERT_NE(clipped, nullptr);
    ExpectSameFeature(*clipped, *across);
    // The sign of the area depends on the direction of the contour, which is not what is tested
    // here, so only the size counts: 50 to 100 on both axes, 2500.
    EXPECT_DOUBLE_EQ(std::abs(clipped->SignedArea()), 50 * 50);
    EXPECT_EQ(clipped->BoundingBox(), Rect(50, 50, 100, 100));

    const auto outside = Shape(MapObjectType::Polygon, {{200, 200}, {300, 200}, {300, 300}}, true);
    EXPECT_TRUE(outside->ClipToRect(KSquare, clipped, nullptr, SplitLines::OneObject));
    // The piece of the previous call was still in clipped, so null here also shows that the call
    // dropped it.
    EXPECT_EQ(clipped, nullptr);
}

TEST(MapObjectClippingTest, ALineLeavingAndComingBack) {
    // In at the bottom, out on the right, back in on the right, out at the top.
    const auto line = Shape(MapObjectType::Line, {{50, -20}, {50, 50}, {150, 50}, {150, 60}, {60, 60}, {60, 150}});
    // The line enters through y = 0 at x = 50 and leaves through x = 100 at y = 50.
    const std::vector<OutlinePoint> first = {{50, 0}, {50, 50}, {100, 50}};
    // It comes back through x = 100 at y = 60 and leaves through y = 100 at x = 60.
    const std::vector<OutlinePoint> second = {{100, 60}, {60, 60}, {60, 100}};

    MapObjectPointer clipped;
    MapObjectList pieces;
    // A null entry put in first shows that the call appends and does not clear the vector.
    pieces.push_back(nullptr);
    // With KeepWhole and a vector, each piece becomes an object: the first goes to clipped, the
    // next one to the vector.
    EXPECT_TRUE(line->ClipToRect(KSquare, clipped, &pieces, SplitLines::KeepWhole));
    ASSERT_NE(clipped, nullptr);
    ExpectSameFeature(*clipped, *line);
    EXPECT_EQ(clipped->ContourCount(), 1u);
    EXPECT_EQ(ContourPoints(*clipped), first);
    // Pieces are appended after what the vector held.
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_NE(pieces[1], nullptr);
    ExpectSameFeature(*pieces[1], *line);
    EXPECT_EQ(ContourPoints(*pieces[1]), second);

    // With OneObject the same two pieces become two contours of a single object, and no vector is
    // needed.
    EXPECT_TRUE(line->ClipToRect(KSquare, clipped, nullptr, SplitLines::OneObject));
    ASSERT_NE(clipped, nullptr);
    ASSERT_EQ(clipped->ContourCount(), 2u);
    EXPECT_EQ(ContourPoints(*clipped, 0), first);
    EXPECT_EQ(ContourPoints(*clipped, 1), second);

    // KeepWhole without a vector leaves a line that would fall into two pieces uncut: false, and
    // clipped is reset.
    EXPECT_FALSE(line->ClipToRect(KSquare, clipped, nullptr, SplitLines::KeepWhole));
    EXPECT_EQ(clipped, nullptr);

    // A line of several contours is never split into objects.
    auto twoContours = Shape(MapObjectType::Line, {{50, -20}, {50, 50}, {150, 50}, {150, 60}, {60, 60}, {60, 150}});
    twoContours->AppendContour(MakeContour({{10, 10}, {20, 20}}));
    pieces.clear();
    EXPECT_TRUE(twoContours->ClipToRect(KSquare, clipped, &pieces, SplitLines::KeepWhole));
    ASSERT_NE(clipped, nullptr);
    // Two pieces of the first contour and the short second one, which lies inside, make three
    // contours.
    EXPECT_EQ(clipped->ContourCount(), 3u);
    EXPECT_TRUE(pieces.empty());
}

TEST(MapObjectClippingTest, LinesAreCutOnlyToTheRegionsRectangle) {
    MapObjectPointer clipped;
    // Outside the triangle but inside its rectangle: kept whole.
    const auto above = Shape(MapObjectType::Line, {{10, 90}, {90, 90}});
    EXPECT_FALSE(above->ClipToRegion(Triangle(), clipped, nullptr, SplitLines::OneObject));
    EXPECT_EQ(clipped, nullptr);
    // Cut where it leaves the rectangle, not where it leaves the triangle.
    const auto across = Shape(MapObjectType::Line, {{40, 40}, {150, 40}});
    EXPECT_TRUE(across->ClipToRegion(Triangle(), clipped, nullptr, SplitLines::OneObject));
    ASSERT_NE(clipped, nullptr);
    // At y = 40 the triangle ends at x = 60 and its rectangle at x = 100; the cut is at 100.
    EXPECT_EQ(ContourPoints(*clipped), (std::vector<OutlinePoint>{{40, 40}, {100, 40}}));
}

// Unlike lines, points and polygons are measured against the outline itself and not just against
// its rectangle.
TEST(MapObjectClippingTest, PointsAndPolygonsAreCutToTheRegionsOutline) {
    MapObjectPointer clipped;
    struct PointCase {
        const char* name;
        Point point;
        bool clipped;
    };
    const PointCase points[] = {
        {"inside the triangle", {10, 10}, false},
        {"inside the rectangle, outside the triangle", {80, 80}, true},
    };
    for (const PointCase& c : points) {
        SCOPED_TRACE(c.name);
        const CBasicMapObject point(c.point, KLayer, nullptr, 0, 1);
        // The point (80, 80) has x + y = 160, beyond the slanted side x + y = 100, and so is
        // clipped although the rectangle holds it.
        EXPECT_EQ(point.ClipToRegion(Triangle(), clipped, nullptr, SplitLines::OneObject), c.clipped);
        EXPECT_EQ(clipped, nullptr);
    }

    // The square (20, 20)-(80, 80) less the corner beyond x + y = 100, a
    // triangle of 60 by 60: 3600 - 1800.
    const auto square = Shape(MapObjectType::Polygon, {{20, 20}, {80, 20}, {80, 80}, {20, 80}}, true);
    EXPECT_TRUE(square->ClipToRegion(Triangle(), clipped, nullptr, SplitLines::OneObject));
    ASSERT_NE(clipped, nullptr);
    ExpectSameFeature(*clipped, *square);
    EXPECT_DOUBLE_EQ(std::abs(clipped->SignedArea()), 1800);

    // A box that only touches the region's rectangle: the caller keeps it.
    const auto touching = Shape(MapObjectType::Polygon, {{100, 0}, {200, 0}, {200, 100}, {100, 100}}, true);
    // Null alone does not tell what happened: here it comes with false and the polygon is kept,
    // while the corner polygon below gives null with true and is gone. A caller has to look at the
    // return value first.
    EXPECT_FALSE(touching->ClipToRegion(Triangle(), clipped, nullptr, SplitLines::OneObject));
    EXPECT_EQ(clipped, nullptr);

    // Outside the triangle within its rectangle: nothing left.
    const auto corner = Shape(MapObjectType::Polygon, {{70, 70}, {95, 70}, {95, 95}}, true);
    EXPECT_TRUE(corner->ClipToRegion(Triangle(), clipped, nullptr, SplitLines::OneObject));
    EXPECT_EQ(clipped, nullptr);

    // A rectangular region clips as the rectangle does.
    EXPECT_TRUE(square->ClipToRegion(ClipRegion(Rect(0, 0, 50, 50)), clipped, nullptr, SplitLines::OneObject));
    ASSERT_NE(clipped, nullptr);
    // The square from 20 to 80 and the region from 0 to 50 share 20 to 50 on both axes.
    EXPECT_DOUBLE_EQ(std::abs(clipped->SignedArea()), 30 * 30);
}

// A 10 x 10 grid of 16-bit samples 100 row + column, cells of 100 map units
// from the origin, with its outline.
std::unique_ptr<CBasicArrayMapObject> HeightArray() {
    auto array = NewArrayMapObject(KLayer, nullptr, 77, MapObject::PackIndices(1, 2));
    array->SetFeatureInfo(FeatureInfo::FromWord(uint32_t(1057) << 6));
    array->SetStringAttributes(String("Heights"));
    Bitmap samples(BitmapType::Alpha16, 10, 10);
    for (int32_t row = 0; row < 10; ++row)
        for (int32_t column = 0; column < 10; ++column) {
            // Each sample differs from the others, so a shifted row or column is noticed. Values
            // reach 909 and need two bytes, the high one first: row 3, column 4 is 304, stored as
            // 1 and 48.
            const int32_t value = 100 * row + column;
            samples.Row(row)[2 * column] = uint8_t(value >> 8);
            samples.Row(row)[2 * column + 1] = uint8_t(value);
        }
    array->SetArrayData(std::move(samples));
    // Maps cells to map units: ten cells of 100 span 0 to 1000, which has to agree with the
    // contour set next.
    array->SetArrayTransform(AffineTransform(100, 0, 0, 100, 0, 0));
    array->AppendContour(MakeContour({{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}}, true));
    return array;
}

TEST(MapObjectClippingTest, ArraysAreCroppedCellByCell) {
    const auto array = HeightArray();
    MapObjectPointer clipped;
    EXPECT_TRUE(array->ClipToRect(Rect(250, 250, 600, 520), clipped, nullptr, SplitLines::OneObject));
    ASSERT_NE(clipped, nullptr);
    ExpectSameFeature(*clipped, *array);
    // The region in 1/64 cells is (160, 160)-(384, 333); its minimum moves out
    // by 63/64 cell before rounding down, so cells 1 to 5 are kept.
    const Bitmap* cells = clipped->ArrayData();
    ASSERT_NE(cells, nullptr);
    // On the x axis 160 - 63 = 97 lies in cell 1, and the end 384 is exactly 6 cells, so cell 6 is
    // out. On the y axis 333 is a little over 5 cells, so cell 5 is still needed. Both give cells
    // 1 to 5.
    EXPECT_EQ(cells->Width(), 5);
    EXPECT_EQ(cells->Height(), 5);
    // The offset moves by the one dropped column and row, 100 units each; the scale stays.
    EXPECT_EQ(*clipped->ArrayTransform(), AffineTransform(100, 0, 0, 100, 100, 100));
    // The outline follows the kept cells, 100 to 600, and not the clip rectangle, so it can reach
    // beyond that rectangle.
    EXPECT_EQ(ContourPoints(*clipped), (std::vector<OutlinePoint>{{100, 100}, {100, 600}, {600, 600}, {600, 100}}));
    EXPECT_TRUE(clipped->Contour(0).IsClosed());
    // The same heights at the same places inside the kept cells.
    for (const Point2<double> at : {Point2<double>(300, 400), Point2<double>(100, 100), Point2<double>(250, 350)}) {
        double before = 0, after = 0;
        // Positions are in map units, so equal heights need the samples and the transform's offset
        // to have moved together. With the old offset the cropped array would be read one row and
        // one column off.
        EXPECT_TRUE(array->TerrainHeight(at, TerrainSamples::Signed16Bit, nullptr, before));
        EXPECT_TRUE(clipped->TerrainHeight(at, TerrainSamples::Signed16Bit, nullptr, after));
        EXPECT_EQ(after, before);
    }
    // Arrays are always copied, also when the whole grid is inside.
    EXPECT_TRUE(array->ClipToRect(Rect(-100, -100, 2000, 2000), clipped, nullptr, SplitLines::OneObject));
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->ArrayData()->Width(), 10);
    // Nothing was cut off, so the copy keeps all ten columns and the transform is unchanged.
    EXPECT_EQ(*clipped->ArrayTransform(), *array->ArrayTransform());
}

TEST(MapObjectClippingTest, EightBitArraysAreMaskedByTheRegion) {
    auto array = NewArrayMapObject(KLayer, nullptr, 5, -1);
    Bitmap codes(BitmapType::Alpha8, 4, 4);
    // Fills the whole storage with one nonzero code, so that a cell cleared by the mask stands out
    // as 0.
    std::fill(codes.Pixels(), codes.Pixels() + codes.StorageBytes(), uint8_t(10));
    array->SetArrayData(std::move(codes));
    array->SetArrayTransform(AffineTransform(100, 0, 0, 100, 0, 0));
    array->AppendContour(MakeContour({{0, 0}, {0, 400}, {400, 400}, {400, 0}}, true));

    MapObjectPointer clipped;
    // The triangle's rectangle covers the whole grid, so the size stays 4 by 4 and only the mask
    // changes anything.
    const ClipRegion triangle(MakeContour({{0, 0}, {400, 0}, {0, 400}}, true));
    EXPECT_TRUE(array->ClipToRegion(triangle, clipped, nullptr, SplitLines::OneObject));
    ASSERT_NE(clipped, nullptr);
    const Bitmap* cells = clipped->ArrayData();
    ASSERT_EQ(cells->Width(), 4);
    ASSERT_EQ(cells->Height(), 4);
    // Cells at least half inside the triangle keep their code.
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column) {
            SCOPED_TRACE(testing::Message() << column << ", " << row);
            // The slanted side is x + y = 400. It halves the cells with column + row = 3, such as
            // (3, 0) from (300, 100) to (400, 0), and exactly half is enough to stay. From a sum
            // of 4 on, a cell lies outside.
            EXPECT_EQ(cells->Row(row)[column], column + row <= 3 ? 10 : 0);
        }
}

TEST(MapObjectClippingTest, ArraysThatGiveNothingOrCannotBeCropped) {
    MapObjectPointer clipped;
    const auto array = HeightArray();
    // Only touching the region's rectangle.
    EXPECT_TRUE(array->ClipToRect(Rect(1000, 0, 2000, 500), clipped, nullptr, SplitLines::OneObject));
    EXPECT_EQ(clipped, nullptr);
    // This region meets the grid only in the corner (0, 0). For arrays touching gives true with
    // null, where the touching polygon above was kept.
    EXPECT_TRUE(array->ClipToRegion(ClipRegion(Rect(-500, -500, 0, 0)), clipped, nullptr, SplitLines::OneObject));
    EXPECT_EQ(clipped, nullptr);

    // An array object without samples needs no cropping.
    auto bare = NewBasicMapObject(KLayer, MapObjectType::Array, nullptr, 1, -1);
    bare->AppendContour(MakeContour({{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}}, true));
    // The contour crosses the rectangle, but there are no cells to crop, so the caller keeps the
    // object as it is.
    EXPECT_FALSE(bare->ClipToRect(Rect(100, 100, 200, 200), clipped, nullptr, SplitLines::OneObject));
    EXPECT_EQ(clipped, nullptr);

    auto singular = HeightArray();
    // The determinant is 1 * 4 - 2 * 2 = 0. Finding the cells under a rectangle needs the inverse
    // of this transform, and there is none.
    singular->SetArrayTransform(AffineTransform(1, 2, 2, 4, 0, 0));
    // Set beforehand to show that clipped is cleared even when the call fails, so a caller cannot
    // take an old object for the result.
    clipped = std::make_unique<CBasicMapObject>(Point(), KLayer, nullptr, 0, 2);
    EXPECT_EQ(
        ResultOf([&] { singular->ClipToRect(Rect(100, 100, 200, 200), clipped, nullptr, SplitLines::OneObject); }),
        Result::NoInverse);
    EXPECT_EQ(clipped, nullptr);
}

} // namespace
