// The view and drawing calls of a framework over a small road map.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkView.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Outline.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "rendering/map/FrameworkMapDataSet.h"
#include "rendering/map/Map.h"
#include "support/FileTestSupport.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1Writer.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Twenty metres at 32 map units to the metre, that is 640 units. The road is ten steps or 200 m
// long, so its middle lies five steps from its start.
constexpr int32_t KStep = 32 * 20;
// The middle of the road, in map units of UTM zone 32.
const Point2<double> KRoadMiddle(32 * 320000 + 5 * KStep, 32 * 6400000);

// Counts the events a test provokes, so that a test can demand exactly one view change for a call,
// or none.
class TCounter final : public MFrameworkObserver {
public:
    void OnViewChange() override { ++views; }
    void OnMapDataChange() override {}
    void OnStyleChange() override {}
    void OnLayerChange() override {}
    void OnNoticeChange() override { ++notices; }
    void OnFrameworkDestruction() override {}
    int views = 0;
    int notices = 0;
};

// Red is in the lowest byte of the word and blue in the third. The limits accept nearly pure red
// only: an edge pixel half blended with white, about (255, 128, 128), does not count.
bool IsRoadRed(uint32_t word) {
    const uint32_t red = word & 0xFF, green = (word >> 8) & 0xFF, blue = (word >> 16) & 0xFF;
    return red > 200 && green < 60 && blue < 60;
}

size_t RedPixels(const Bitmap& bitmap) {
    size_t count = 0;
    for (int32_t row = 0; row < bitmap.Height(); ++row) {
        for (int32_t column = 0; column < bitmap.Width(); ++column)
            count += IsRoadRed(bitmap.PixelReader()(bitmap, uint32_t(column), uint32_t(row)).Word());
    }
    return count;
}

// Gives each test a framework of 300 by 200 pixels centred on the middle of a single red road, at
// 1:5000, with a counter that has seen no event yet.
class FrameworkViewCallsTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        const int32_t x = 32 * 320000, y = 32 * 6400000;
        // Both ends share the same y, so the road runs level across the display as long as the
        // view is not rotated.
        const std::vector<Zrm1RoadWay> ways = {
            {"Storgatan", {{"highway", "primary"}}, {{x, y}, {x + 10 * KStep, y}}},
        };
        // Around the road: longitude 5 to 7, latitude 57 to 58.5, in 2^-21 degree.
        Zrm1RoadMapOptions options;
        // The last value is 58.5 degrees: 58 shifted by 21 bits plus 2^20, which is half a degree
        // in this unit.
        options.degreeExtent = {5 << 21, 57 << 21, 7 << 21, (58 << 21) + (1 << 20)};
        Zrm1RoadMap roadMap = BuildZrm1RoadMap(ways, options);
        // Two kilometres around the road, in map units.
        roadMap.spec.extent = {x - 32 * 1000, y - 32 * 1000, x + 32 * 1000, y + 32 * 1000};
        // The extent has to be in the spec by now, because the bytes of the map file are made from
        // it here.
        const std::string path = Put("roads.zrm1", WriteZrm1(roadMap.spec).bytes);
        FrameworkParam param;
        param.mapFileName = String(path.c_str());
        // The only rule draws road/major in red, so red pixels in a bitmap can be taken for the
        // road.
        param.styleSheetText = "<ZandrivelStyleSheet><layer name='road/major'><line width='6' fill='red'/></layer>"
                               "</ZandrivelStyleSheet>";
        param.viewWidth = 300;
        param.viewHeight = 200;
        uint32_t code = 1;
        framework = Framework::New(param, code);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
        // framework without checking it for null.
        ASSERT_EQ(code, Result::Success);
        ASSERT_EQ(framework->SetViewCentre(KRoadMiddle, CoordType::MapUnits), Result::Success);
        ASSERT_EQ(framework->SetScaleDenominator(5000), Result::Success);
        counter = std::make_shared<TCounter>();
        // Added last, so the view changes made above are not counted and each test starts from
        // zero.
        framework->AddObserver(counter);
    }
    // Converts the middle pixel of the current view, such as (150, 100) at 300 by 200. The size is
    // read at each call, so the result stays right after a Resize.
    Point2<double> CentreInMapUnits() {
        return framework->ConvertPointNoError(
            Point2<double>(framework->View().Width() * 0.5, framework->View().Height() * 0.5), CoordType::DisplayPixels,
            CoordType::MapUnits);
    }

    std::unique_ptr<Framework> framework;
    std::shared_ptr<TCounter> counter;
};

} // namespace

// Runs all 16 pairs of the four types, the equal ones included, from a display point through both
// types and back to the display.
TEST_F(FrameworkViewCallsTest, ConversionsRoundTripAndEqualTypesLeaveThePoint) {
    const CoordType types[] = {CoordType::Degrees, CoordType::DisplayPixels, CoordType::MapUnits, CoordType::MapMetres};
    const Point2<double> start(40, 70);
    for (CoordType from : types) {
        for (CoordType to : types) {
            SCOPED_TRACE(std::to_string(int(from)) + " to " + std::to_string(int(to)));
            uint32_t code = 1;
            // The point is brought into the first type from the display, because 40 and 70 taken
            // directly as map units or degrees would lie far from the map.
            const Point2<double> inFrom = framework->ConvertPoint(start, CoordType::DisplayPixels, from, code);
            ASSERT_EQ(code, Result::Success);
            const Point2<double> there = framework->ConvertPoint(inFrom, from, to, code);
            ASSERT_EQ(code, Result::Success);
            const Point2<double> back = framework->ConvertPoint(there, to, CoordType::DisplayPixels, code);
            ASSERT_EQ(code, Result::Success);
            // Compared in pixels for each pair, so one tolerance fits although the types differ
            // widely in scale.
            EXPECT_NEAR(back.x, start.x, 1e-6);
            EXPECT_NEAR(back.y, start.y, 1e-6);
        }
    }
    const Point2<double> mapUnits =
        framework->ConvertPointNoError(start, CoordType::DisplayPixels, CoordType::MapUnits);
    const Point2<double> metres = framework->ConvertPointNoError(start, CoordType::DisplayPixels, CoordType::MapMetres);
    // Map metres and map units differ only by the factor 32, with no shift of the origin.
    EXPECT_NEAR(metres.x, mapUnits.x / 32, 1e-6);
    EXPECT_NEAR(metres.y, mapUnits.y / 32, 1e-6);

    // Far off the map and not even a position on earth: equal types do not look at it.
    uint32_t code = 1;
    const Point2<double> offMap(1e300, -1e300);
    const Point2<double> same = framework->ConvertPoint(offMap, CoordType::Degrees, CoordType::Degrees, code);
    EXPECT_EQ(code, Result::Success);
    EXPECT_EQ(same.x, offMap.x);
    EXPECT_EQ(same.y, offMap.y);
    // Conversions only read the view and must not tell the observers of a change.
    EXPECT_EQ(counter->views, 0);
}

TEST_F(FrameworkViewCallsTest, ToMapOutline) {
    // An x of 3e9 is beyond the largest 32-bit signed integer, 2147483647, so the outline cannot
    // hold it.
    MapGeometry huge(RectFP(0, 0, 3e9, 10), CoordType::MapUnits);
    try {
        framework->ToMapOutline(huge);
        // Reached only if the call returns normally. An exception of another type than Result is
        // not caught here and fails the test too.
        ADD_FAILURE() << "no throw";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::FixedPointOverflow);
    }
    // A clockwise square on the screen (y down) stays clockwise as seen on the screen.
    MapGeometry pixels(RectFP(10, 10, 50, 50), CoordType::DisplayPixels);
    const Outline outline = framework->ToMapOutline(pixels);
    ASSERT_EQ(outline.ContourCount(), 1u);
    const ContourView contour = outline.Contour(0);
    // Four points, not five: closing is a flag of the contour and the first corner is not repeated
    // at the end.
    ASSERT_EQ(contour.PointCount(), 4u);
    EXPECT_TRUE(contour.IsClosed());
    // Reversed: the last corner given, (max x, min y), comes first.
    const Point2<double> first = framework->ConvertPointNoError(Point2<double>(contour.At(0).x, contour.At(0).y),
                                                                CoordType::MapUnits, CoordType::DisplayPixels);
    // One pixel of tolerance allows for the rounding of the corner to fixed-point map units on the
    // way.
    EXPECT_NEAR(first.x, 50, 1);
    EXPECT_NEAR(first.y, 10, 1);
}

TEST_F(FrameworkViewCallsTest, ResizeKeepsTheCentreAndToTheSameSizeSendsNothing) {
    const Point2<double> centre = CentreInMapUnits();
    // The size SetUp opened the view with, so nothing changes and no observer is told.
    EXPECT_EQ(framework->Resize(300, 200), Result::Success);
    EXPECT_EQ(counter->views, 0);
    EXPECT_EQ(framework->Resize(400, 120), Result::Success);
    // Width and height both changed, yet the observers hear of it once.
    EXPECT_EQ(counter->views, 1);
    EXPECT_EQ(framework->Map()->DisplayWidth(), 400);
    EXPECT_EQ(framework->View().Height(), 120);
    const Point2<double> after = CentreInMapUnits();
    // 64 map units are two metres on the ground.
    EXPECT_NEAR(after.x, centre.x, 64);
    EXPECT_NEAR(after.y, centre.y, 64);
}

TEST_F(FrameworkViewCallsTest, PanZoomAndRotateTellTheObservers) {
    const Point2<double> before = CentreInMapUnits();
    EXPECT_EQ(framework->Pan({150, 100}, CoordType::DisplayPixels, {160, 100}, CoordType::DisplayPixels),
              Result::Success);
    // The ground under pixel 150 moves to pixel 160, so the picture shifts right and the centre of
    // the view lands further west, at a smaller x.
    EXPECT_LT(CentreInMapUnits().x, before.x);
    EXPECT_EQ(framework->Zoom(2), Result::Success);
    // A factor of 2 zooms in and halves the denominator, from 5000 to 2500.
    EXPECT_NEAR(framework->ScaleDenominator(), 2500, 100);
    EXPECT_EQ(framework->SetRotation(90), Result::Success);
    EXPECT_NEAR(framework->Rotation(), 90, 1e-9);
    // One event for each of the three calls: pan, zoom and rotation.
    EXPECT_EQ(counter->views, 3);
    EXPECT_FALSE(framework->MapImageValid());
}

TEST_F(FrameworkViewCallsTest, PerspectiveSwitchAndItsSettings) {
    EXPECT_EQ(framework->SetPerspective(false), Result::Success);
    // Perspective is off from the start, so switching it off again is not a change of the view.
    EXPECT_EQ(counter->views, 0);
    EXPECT_EQ(framework->SetPerspective(true), Result::Success);
    EXPECT_EQ(counter->views, 1);
    EXPECT_NE(framework->PerspectiveContext(), nullptr);

    // A fixed position moves the centre there and reads back as automatic.
    const Point2<double> target(KRoadMiddle.x + 32 * 50, KRoadMiddle.y);
    // Fifty metres east of the road's middle, turned into degrees because the perspective settings
    // take longitude and latitude.
    const Point2<double> degrees = framework->ConvertPointNoError(target, CoordType::MapUnits, CoordType::Degrees);
    EXPECT_EQ(framework->SetPerspective(false), Result::Success);
    PerspectiveParam param;
    param.autoPosition = false;
    param.longitude = degrees.x;
    param.latitude = degrees.y;
    EXPECT_EQ(framework->SetPerspectiveParam(param), Result::Success);
    EXPECT_TRUE(framework->GetPerspectiveParam().autoPosition);
    // Within one map unit, about 3 cm, of the target.
    EXPECT_NEAR(CentreInMapUnits().x, target.x, 1);
    EXPECT_NEAR(CentreInMapUnits().y, target.y, 1);
}

TEST_F(FrameworkViewCallsTest, ViewLimits) {
    EXPECT_EQ(framework->SetViewLimits(100, 0), Result::Success);
    // Zooming out until the map is far smaller than the display ends with it
    // filling the display in one direction.
    EXPECT_EQ(framework->Zoom(0.0001), Result::Success);
    // Converts the map's extent to pixels, so that its size on the display can be compared with
    // the 300 by 200 view.
    MapGeometry limits(framework->MapDataSet()->Extent(), CoordType::MapUnits);
    ASSERT_EQ(framework->ConvertMapGeometry(limits, CoordType::DisplayPixels), Result::Success);
    const RectFP box = limits.Bounds();
    // The map is a square of 64000 map units and the display is not square, so only one of the two
    // directions can match. The test accepts either, to within a pixel.
    EXPECT_TRUE(std::abs(box.maxX - box.minX - 300) < 1 || std::abs(box.maxY - box.minY - 200) < 1)
        << box.maxX - box.minX << " x " << box.maxY - box.minY;
}

TEST_F(FrameworkViewCallsTest, GetMapBitmapDrawsTheRoadOnceUntilTheViewChanges) {
    uint32_t code = 1;
    bool redrawn = false;
    const Bitmap* bitmap = framework->GetMapBitmap(code, &redrawn);
    ASSERT_EQ(code, Result::Success);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(bitmap->Width(), 300);
    EXPECT_EQ(bitmap->Height(), 200);
    EXPECT_GT(RedPixels(*bitmap), 100u);
    // The middle pixel lies on the road because SetUp centred the view there. The next check, 80
    // pixels higher, is well off the line.
    EXPECT_TRUE(IsRoadRed(bitmap->PixelReader()(*bitmap, 150, 100).Word()));
    EXPECT_FALSE(IsRoadRed(bitmap->PixelReader()(*bitmap, 150, 20).Word()));

    // With the view unchanged the same bitmap comes back and redrawn is set to false, not left at
    // its earlier value.
    EXPECT_EQ(framework->GetMapBitmap(code, &redrawn), bitmap);
    EXPECT_FALSE(redrawn);

    ASSERT_EQ(framework->Resize(120, 90), Result::Success);
    const Bitmap* resized = framework->GetMapBitmap(code, &redrawn);
    ASSERT_NE(resized, nullptr);
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(resized->Width(), 120);
    EXPECT_EQ(resized->Height(), 90);
    // Resize keeps the centre, so the road now runs through the middle of the 120 by 90 bitmap, at
    // (60, 45).
    EXPECT_TRUE(IsRoadRed(resized->PixelReader()(*resized, 60, 45).Word()));
}

TEST_F(FrameworkViewCallsTest, WithPerspectiveTheFlatBitmapComesBack) {
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    uint32_t code = 1;
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_EQ(code, Result::Success);
    // Compares pointers: the result must be the very bitmap of the flat map context, not another
    // one made for the perspective view.
    EXPECT_EQ(bitmap, framework->MapBitmapContext().GetBitmap());
    // Asks only that some of the road is drawn, without fixing how many pixels it covers in this
    // view.
    EXPECT_GT(RedPixels(*bitmap), 0u);
}
