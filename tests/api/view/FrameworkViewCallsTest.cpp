// The view and drawing calls of a framework over a small road map.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/view/FrameworkView.h"
#include "api/view/ViewStateXml.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/shapes/Outline.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "support/FileTestSupport.h"
#include "support/FrameworkTestSupport.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1Writer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Visits the whole bitmap through the bitmap's own reader, and IsRoadRed decides what counts as
// red. The tests compare the count with a lower bound, so they do not depend on the exact number
// of pixels a road of this width covers.
size_t RedPixels(const Bitmap& bitmap) {
    size_t count = 0;
    for (int32_t row = 0; row < bitmap.Height(); ++row) {
        for (int32_t column = 0; column < bitmap.Width(); ++column)
            count += IsRoadRed(bitmap.PixelReader()(bitmap, uint32_t(column), uint32_t(row)).Word());
    }
    return count;
}

class FrameworkViewCallsTest : public FileTest {
protected:
    // The map file is written once per test. Reset only opens it again, so a test that walks a
    // table can call Reset per row and start from the same view without writing the roads anew.
    void SetUp() override {
        FileTest::SetUp();
        roadsPath = Put("roads.zrm1", OneRoadMap(KRoadMapExtent, KRoadMapDegrees));
        Reset();
    }
    // A new framework over the road map, centred on the road at 1:5000, with a new counter.
    void Reset() {
        // Assigning the new framework destroys the old one together with its view, limits and
        // perspective settings, so nothing carries over between table rows. A failed ASSERT leaves
        // only Reset itself. When that happens under SetUp, googletest skips the test body.
        framework = MakeFramework(roadsPath, 300, 200);
        ASSERT_NE(framework, nullptr);
        ASSERT_EQ(framework->SetViewCentre(KRoadMiddle, CoordType::MapUnits), Result::Success);
        ASSERT_EQ(framework->SetScaleDenominator(5000), Result::Success);
        // The observer is added after the centre and the scale are set, so those two changes are
        // not counted and a test starts with a count of zero.
        counter = std::make_shared<TCountingObserver>();
        framework->AddObserver(counter);
    }
    // Hands back whatever Framework::New returned, a null pointer included: the code is checked
    // with EXPECT, which does not leave the function. Callers therefore have to check the pointer
    // before they use it.
    static std::unique_ptr<Framework> MakeFramework(const std::string& path, int32_t width, int32_t height) {
        FrameworkParam param;
        param.mapFileName = String(path.c_str());
        // The road layer is drawn as a plain red line. That colour is what IsRoadRed and RedPixels
        // look for, so changing the fill here breaks the drawing tests.
        param.styleSheetText = "<ZandrivelStyleSheet><layer name='road/major'><line width='6' fill='red'/></layer>"
                               "</ZandrivelStyleSheet>";
        param.viewWidth = width;
        param.viewHeight = height;
        uint32_t code = 1;
        std::unique_ptr<Framework> made = Framework::New(param, code);
        EXPECT_EQ(code, Result::Success);
        return made;
    }
    // A road map file whose stored extent is the box (map units), empty for none.
    std::string RoadMapFile(const std::string& name, const Rect& extent) {
        return Put(name, OneRoadMap({extent.minX, extent.minY, extent.maxX, extent.maxY}));
    }
    // The view limits' box on the display.
    RectFP LimitsOnDisplay() {
        // The extent's corners are converted one geometry at a time and then boxed again. The
        // result is the extent itself while the view is flat and unrotated; with a rotation it
        // would be the larger box around the turned square. EXPECT is used because ASSERT cannot
        // stand in a function that returns a value.
        MapGeometry limits(framework->MapDataSet()->Extent(), CoordType::MapUnits);
        EXPECT_EQ(framework->ConvertMapGeometry(limits, CoordType::DisplayPixels), Result::Success);
        return limits.Bounds();
    }
    // Takes half the size as a real number, so a display 301 pixels wide has its centre at 150.5
    // here, not at 150 as PanFromCentre counts it. The value follows the current size, so it can
    // be compared before and after a Resize.
    Point2<double> CentreInMapUnits() {
        return framework->ConvertPointNoError(
            Point2<double>(framework->View().Width() * 0.5, framework->View().Height() * 0.5), CoordType::DisplayPixels,
            CoordType::MapUnits);
    }

    std::string roadsPath;
    std::unique_ptr<Framework> framework;
    std::shared_ptr<TCountingObserver> counter;
};

} // namespace

TEST_F(FrameworkViewCallsTest, ConversionsRoundTripAndEqualTypesLeaveThePoint) {
    const CoordType types[] = {CoordType::Degrees, CoordType::DisplayPixels, CoordType::MapUnits, CoordType::MapMetres};
    // Starts from a display pixel because it surely lies in the view and so has a value in the
    // four types.
    const Point2<double> start(40, 70);
    for (CoordType from : types) {
        for (CoordType to : types) {
            SCOPED_TRACE(std::to_string(int(from)) + " to " + std::to_string(int(to)));
            uint32_t code = 1;
            // Three conversions per pair: the pixel into the first type, from there into the
            // second, and back to pixels. With four types that makes 16 pairs, including the equal
            // ones, where the middle step has to leave the point alone. The code is checked after
            // each step, so a failure names the step.
            const Point2<double> inFrom = framework->ConvertPoint(start, CoordType::DisplayPixels, from, code);
            ASSERT_EQ(code, Result::Success);
            const Point2<double> there = framework->ConvertPoint(inFrom, from, to, code);
            ASSERT_EQ(code, Result::Success);
            const Point2<double> back = framework->ConvertPoint(there, to, CoordType::DisplayPixels, code);
            ASSERT_EQ(code, Result::Success);
            EXPECT_NEAR(back.x, start.x, 1e-6);
            EXPECT_NEAR(back.y, start.y, 1e-6);
        }
    }
    const Point2<double> mapUnits =
        framework->ConvertPointNoError(start, CoordType::DisplayPixels, CoordType::MapUnits);
    const Point2<double> metres = framework->ConvertPointNoError(start, CoordType::DisplayPixels, CoordType::MapMetres);
    // There are 32 map units to a metre: a point at 3200 map units is at 100 map metres.
    EXPECT_NEAR(metres.x, mapUnits.x / 32, 1e-6);
    EXPECT_NEAR(metres.y, mapUnits.y / 32, 1e-6);

    // Far off the map and not even a position on earth: equal types do not look at it.
    uint32_t code = 1;
    const Point2<double> offMap(1e300, -1e300);
    const Point2<double> same = framework->ConvertPoint(offMap, CoordType::Degrees, CoordType::Degrees, code);
    EXPECT_EQ(code, Result::Success);
    EXPECT_EQ(same.x, offMap.x);
    EXPECT_EQ(same.y, offMap.y);
    // Converting points is a question to the view, not a change of it, so after all the
    // conversions above the observers have heard nothing.
    EXPECT_EQ(counter->views, 0);
}

TEST_F(FrameworkViewCallsTest, ToMapOutline) {
    // The largest 32-bit integer is 2147483647, so a corner at 3e9 has no place in an outline.
    // Unlike the conversion calls, which report a code, this one throws a Result.
    MapGeometry huge(RectFP(0, 0, 3e9, 10), CoordType::MapUnits);
    try {
        framework->ToMapOutline(huge);
        // Reached only when the call returns normally. Without it the test would pass if the
        // overflow went unnoticed.
        ADD_FAILURE() << "no throw";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::FixedPointOverflow);
    }
    // A clockwise square on the screen (y down) stays clockwise as seen on the screen.
    MapGeometry pixels(RectFP(10, 10, 50, 50), CoordType::DisplayPixels);
    const Outline outline = framework->ToMapOutline(pixels);
    ASSERT_EQ(outline.ContourCount(), 1u);
    const ContourView contour = outline.Contour(0);
    ASSERT_EQ(contour.PointCount(), 4u);
    EXPECT_TRUE(contour.IsClosed());
    // Reversed: the last corner given, (max x, min y), comes first.
    const Point2<double> first = framework->ConvertPointNoError(Point2<double>(contour.At(0).x, contour.At(0).y),
                                                                CoordType::MapUnits, CoordType::DisplayPixels);
    EXPECT_NEAR(first.x, 50, 1);
    EXPECT_NEAR(first.y, 10, 1);
}

TEST_F(FrameworkViewCallsTest, ResizeKeepsTheCentreAndToTheSameSizeSendsNothing) {
    const Point2<double> centre = CentreInMapUnits();
    // The first call repeats the size the framework was made with, and must not count as a change.
    // The second one differs in both directions and sends one notice, not one for the width and
    // one for the height.
    EXPECT_EQ(framework->Resize(300, 200), Result::Success);
    EXPECT_EQ(counter->views, 0);
    EXPECT_EQ(framework->Resize(400, 120), Result::Success);
    EXPECT_EQ(counter->views, 1);
    EXPECT_EQ(framework->Map()->DisplayWidth(), 400);
    EXPECT_EQ(framework->View().Height(), 120);
    const Point2<double> after = CentreInMapUnits();
    // 64 map units are 2 metres, the room given for the centre after the display has changed its
    // shape.
    EXPECT_NEAR(after.x, centre.x, 64);
    EXPECT_NEAR(after.y, centre.y, 64);
}

TEST_F(FrameworkViewCallsTest, PanZoomAndRotateTellTheObservers) {
    const Point2<double> before = CentreInMapUnits();
    // The point under pixel 150 is dragged to pixel 160. The map moves right with it, so the place
    // at the display centre afterwards lies further west, at a smaller x.
    EXPECT_EQ(framework->Pan({150, 100}, CoordType::DisplayPixels, {160, 100}, CoordType::DisplayPixels),
              Result::Success);
    EXPECT_LT(CentreInMapUnits().x, before.x);
    EXPECT_EQ(framework->Zoom(2), Result::Success);
    // Zooming by 2 doubles the size of things on the display and so halves the denominator: 5000 /
    // 2 = 2500.
    EXPECT_NEAR(framework->ScaleDenominator(), 2500, 100);
    EXPECT_EQ(framework->SetRotation(90), Result::Success);
    EXPECT_NEAR(framework->Rotation(), 90, 1e-9);
    // One notice each for the pan, the zoom and the rotation.
    EXPECT_EQ(counter->views, 3);
    EXPECT_FALSE(framework->MapImageValid());
}

TEST_F(FrameworkViewCallsTest, PerspectiveSwitchAndItsSettings) {
    // Perspective is off in a new framework, so switching it off changes nothing and sends
    // nothing. Switching it on sends one notice and makes the perspective context available.
    EXPECT_EQ(framework->SetPerspective(false), Result::Success);
    EXPECT_EQ(counter->views, 0);
    EXPECT_EQ(framework->SetPerspective(true), Result::Success);
    EXPECT_EQ(counter->views, 1);
    EXPECT_NE(framework->PerspectiveContext(), nullptr);

    // A fixed position moves the centre there and reads back as automatic.
    const Point2<double> target(KRoadMiddle.x + 32 * 50, KRoadMiddle.y);
    const Point2<double> degrees = framework->ConvertPointNoError(target, CoordType::MapUnits, CoordType::Degrees);
    EXPECT_EQ(framework->SetPerspective(false), Result::Success);
    PerspectiveParam param;
    param.autoPosition = false;
    param.longitude = degrees.x;
    param.latitude = degrees.y;
    // The position is applied although perspective has just been switched off: it works as a
    // one-time move of the centre. Reading the settings back gives autoPosition true, so a caller
    // that writes them back does not move the view a second time.
    EXPECT_EQ(framework->SetPerspectiveParam(param), Result::Success);
    EXPECT_TRUE(framework->GetPerspectiveParam().autoPosition);
    EXPECT_NEAR(CentreInMapUnits().x, target.x, 1);
    EXPECT_NEAR(CentreInMapUnits().y, target.y, 1);
}

TEST_F(FrameworkViewCallsTest, ViewLimits) {
    EXPECT_EQ(framework->SetViewLimits(100, 0), Result::Success);
    // Zooming out until the map is far smaller than the display ends with it
    // filling the display in one direction.
    EXPECT_EQ(framework->Zoom(0.0001), Result::Success);
    MapGeometry limits(framework->MapDataSet()->Extent(), CoordType::MapUnits);
    ASSERT_EQ(framework->ConvertMapGeometry(limits, CoordType::DisplayPixels), Result::Success);
    const RectFP box = limits.Bounds();
    // Which side touches depends on the shapes: 300 pixels across or 200 pixels down, within a
    // pixel. For the square extent of this map on a 300 x 200 display it is the height.
    EXPECT_TRUE(std::abs(box.maxX - box.minX - 300) < 1 || std::abs(box.maxY - box.minY - 200) < 1)
        << box.maxX - box.minX << " x " << box.maxY - box.minY;
}

TEST_F(FrameworkViewCallsTest, GetMapBitmapDrawsTheRoadOnceUntilTheViewChanges) {
    uint32_t code = 1;
    bool redrawn = false;
    // The bitmap is handed out as a plain pointer and stays with the framework. The second call
    // below gives the same pointer with redrawn false, which shows that a drawing is kept as long
    // as the view stays the same.
    const Bitmap* bitmap = framework->GetMapBitmap(code, &redrawn);
    ASSERT_EQ(code, Result::Success);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(bitmap->Width(), 300);
    EXPECT_EQ(bitmap->Height(), 200);
    EXPECT_GT(RedPixels(*bitmap), 100u);
    // Pixel (150, 100) is the display centre, and Reset centres the view on the middle of the
    // road. Row 20 is 80 pixels further up, well clear of the line.
    EXPECT_TRUE(IsRoadRed(bitmap->PixelReader()(*bitmap, 150, 100).Word()));
    EXPECT_FALSE(IsRoadRed(bitmap->PixelReader()(*bitmap, 150, 20).Word()));

    EXPECT_EQ(framework->GetMapBitmap(code, &redrawn), bitmap);
    EXPECT_FALSE(redrawn);

    // Resizing makes the kept drawing stale, so the next call draws at the new size. The centre is
    // kept, which is why the road is now found at (60, 45), the middle of 120 x 90.
    ASSERT_EQ(framework->Resize(120, 90), Result::Success);
    const Bitmap* resized = framework->GetMapBitmap(code, &redrawn);
    ASSERT_NE(resized, nullptr);
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(resized->Width(), 120);
    EXPECT_EQ(resized->Height(), 90);
    EXPECT_TRUE(IsRoadRed(resized->PixelReader()(*resized, 60, 45).Word()));
}

TEST_F(FrameworkViewCallsTest, WithPerspectiveTheFlatBitmapComesBack) {
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    uint32_t code = 1;
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_EQ(code, Result::Success);
    // Switching perspective on does not change which picture this call returns: it is still the
    // bitmap of the flat map's own context.
    EXPECT_EQ(bitmap, framework->MapBitmapContext().GetBitmap());
    EXPECT_GT(RedPixels(*bitmap), 0u);
}

namespace {

// A position with what PROJ gives for it on the road map's projection.
struct TProjCase {
    // The fields stand in the order of the columns in the case file, and ProjCases reads them in
    // that order. Easting and northing are in metres; the two scales are factors.
    double longitude = 0;
    double latitude = 0;
    double easting = 0;
    double northing = 0;
    double meridianScale = 0;
    double parallelScale = 0;
    double convergenceDegrees = 0;
};

std::vector<TProjCase> ProjCases() {
    std::ifstream file(ZC_SOURCE_DIR "/tests/api/view/data/view-conversion-cases.txt");
    // A missing file is reported here but does not stop the function. The list then stays empty,
    // and the check for nine cases in the test ends it, so the loop there cannot pass by having
    // nothing to do.
    EXPECT_TRUE(file);
    std::vector<TProjCase> cases;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        TProjCase c;
        fields >> c.longitude >> c.latitude >> c.easting >> c.northing >> c.meridianScale >> c.parallelScale >>
            c.convergenceDegrees;
        // A line with too few numbers, or with something that is not a number, puts the stream in
        // a failed state and is reported with its text.
        EXPECT_FALSE(fields.fail()) << line;
        cases.push_back(c);
    }
    return cases;
}

// Twice the signed area, in the axes as given.
double SignedArea(const std::vector<Point2<double>>& points) {
    // Sums the cross products of neighbouring points, the remainder wrapping the last point round
    // to the first. For (10,10), (10,50), (50,50), (50,10) the terms are 400, -2000, -2000 and
    // 400, together -3200, twice the 40 x 40 square. The same points in the opposite order give
    // +3200, so the sign tells the winding.
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point2<double>& a = points[i];
        const Point2<double>& b = points[(i + 1) % points.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

MapGeometry Polygon(const std::vector<Point2<double>>& points, CoordType type, bool closed) {
    MapGeometry geometry;
    geometry.coordType = type;
    geometry.closed = closed;
    // Builds a single contour with the points in the order given, so a test controls the winding
    // and can leave the line open, which it cannot do when it builds the geometry from a box.
    geometry.contours.emplace_back();
    for (const Point2<double>& point : points)
        geometry.contours.back().push_back({point.x, point.y, 0});
    return geometry;
}

// Far above the horizon of the default perspective over a 300 x 200 display
// (looking 30 degrees down with 22.5 degrees across 100 millimetres, the
// horizon lies some 800 pixels above the centre).
const Point2<double> KAboveHorizon(150, -5000);

} // namespace

TEST_F(FrameworkViewCallsTest, DegreesAgreeWithProj) {
    const std::vector<TProjCase> cases = ProjCases();
    // Stops the test when the case file could not be read or has lost lines; an empty list would
    // otherwise pass without a single comparison.
    ASSERT_EQ(cases.size(), 9u);
    for (const TProjCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.longitude) + " " + std::to_string(c.latitude));
        const Point2<double> degrees(c.longitude, c.latitude);
        // cs2cs prints micrometres; a millimetre leaves room for the two implementations' series.
        const Point2<double> mapUnits =
            framework->ConvertPointNoError(degrees, CoordType::Degrees, CoordType::MapUnits);
        // The tolerance is one millimetre, written in map units: 32 * 0.001 = 0.032.
        EXPECT_NEAR(mapUnits.x, 32 * c.easting, 32 * 1e-3);
        EXPECT_NEAR(mapUnits.y, 32 * c.northing, 32 * 1e-3);
        const Point2<double> metres = framework->ConvertPointNoError(degrees, CoordType::Degrees, CoordType::MapMetres);
        EXPECT_NEAR(metres.x, c.easting, 1e-3);
        EXPECT_NEAR(metres.y, c.northing, 1e-3);
        // 1e-9 degree is a tenth of a millimetre.
        const Point2<double> back = framework->ConvertPointNoError(Point2<double>(32 * c.easting, 32 * c.northing),
                                                                   CoordType::MapUnits, CoordType::Degrees);
        EXPECT_NEAR(back.x, c.longitude, 1e-9);
        EXPECT_NEAR(back.y, c.latitude, 1e-9);
        // Map metres are map units / 32 exactly.
        const Point2<double> fromMetres = framework->ConvertPointNoError(Point2<double>(c.easting, c.northing),
                                                                         CoordType::MapMetres, CoordType::MapUnits);
        // An exact comparison is right here: 32 is a power of two, so multiplying by it changes
        // only the exponent of a double and loses no digits.
        EXPECT_EQ(fromMetres.x, 32 * c.easting);
        EXPECT_EQ(fromMetres.y, 32 * c.northing);
        // The scale is the change of x along the parallel (of y along the
        // meridian), which the grid's convergence turns away from the x (y)
        // axis. proj -V prints 8 decimals; measuring over 0.01 degree adds a few 1e-7.
        const double turned = std::cos(c.convergenceDegrees * std::numbers::pi / 180);
        const Point2<double> scale = framework->ProjectionScaleAt(degrees, CoordType::Degrees);
        EXPECT_NEAR(scale.x, c.parallelScale * turned, 2e-6);
        EXPECT_NEAR(scale.y, c.meridianScale * turned, 2e-6);
        // The same place given in map units instead of degrees must have the same scale, so the
        // answer does not depend on the type the caller uses.
        const Point2<double> scaleOfMapPoint = framework->ProjectionScaleAt(mapUnits, CoordType::MapUnits);
        EXPECT_NEAR(scaleOfMapPoint.x, scale.x, 1e-9);
        EXPECT_NEAR(scaleOfMapPoint.y, scale.y, 1e-9);
    }
}

TEST_F(FrameworkViewCallsTest, EqualTypesLeaveEvenPointsOffTheMap) {
    // Perspective is on so that a pixel above the horizon really has no place on the map.
    // Converting it would fail if the call looked at the point before noticing that the two types
    // are equal.
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    const struct {
        const char* name;
        CoordType type;
        Point2<double> point;
    } cases[] = {
        {"degrees beyond the poles", CoordType::Degrees, {1e300, -1e300}},
        {"display pixels above the horizon", CoordType::DisplayPixels, KAboveHorizon},
        {"map units outside 32 bits", CoordType::MapUnits, {1e12, -1e12}},
        {"map metres not a number", CoordType::MapMetres, {std::nan(""), 5}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        uint32_t code = 1;
        const Point2<double> same = framework->ConvertPoint(row.point, row.type, row.type, code);
        EXPECT_EQ(code, Result::Success);
        // The bytes are compared, not the values, because a value that is not a number is unequal
        // even to itself and EXPECT_EQ would fail for the last row.
        EXPECT_EQ(std::memcmp(&same, &row.point, sizeof same), 0);
        // The calls that convert in place must keep the same rule. Both work on one copy, one
        // after the other, and its bytes are compared with the original at the end.
        Point2<double> inPlace = row.point;
        EXPECT_EQ(framework->ConvertCoords(&inPlace.x, &inPlace.y, sizeof inPlace, 1, row.type, row.type),
                  Result::Success);
        EXPECT_EQ(framework->ConvertCoordArray(&inPlace.x, 2, row.type, row.type), Result::Success);
        EXPECT_EQ(std::memcmp(&inPlace, &row.point, sizeof inPlace), 0);
    }
}

TEST_F(FrameworkViewCallsTest, FailingConversionsGiveZeroAndTheCode) {
    // Flat display pixels behind the eye of the perspective view, as map units.
    const Point2<double> behindEye = framework->Map()->ConvertPoint(Point2<double>(150, 5000), CoordType::DisplayPixels,
                                                                    CoordType::MapUnits, nullptr);
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    // The row at -1000 lies 1100 pixels above the centre at row 100, just past the horizon some
    // 800 pixels up. The others lie far beyond it, and the last row tests the opposite direction,
    // from the map to the display.
    const struct {
        const char* name;
        Point2<double> point;
        CoordType from;
        CoordType to;
    } cases[] = {
        {"a display point above the horizon to map units", KAboveHorizon, CoordType::DisplayPixels,
         CoordType::MapUnits},
        {"a display point above the horizon to degrees", KAboveHorizon, CoordType::DisplayPixels, CoordType::Degrees},
        {"a display point just above the horizon", {150, -1000}, CoordType::DisplayPixels, CoordType::MapMetres},
        {"a display point far above the horizon", {0, -1e9}, CoordType::DisplayPixels, CoordType::MapUnits},
        {"a map point behind the eye to the display", behindEye, CoordType::MapUnits, CoordType::DisplayPixels},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Starts as Success here, so the check below also notices a call that fails without
        // writing its code.
        uint32_t code = Result::Success;
        const Point2<double> converted = framework->ConvertPoint(row.point, row.from, row.to, code);
        EXPECT_EQ(code, Result::ProjectionOverflow);
        // A failed conversion gives (0, 0), which is also a valid pixel. A caller can tell the two
        // apart by the code alone.
        EXPECT_EQ(converted.x, 0);
        EXPECT_EQ(converted.y, 0);
        if (row.from == CoordType::DisplayPixels) {
            // The projection scale has no code to return. Where the pixel has no place on the map
            // it gives (1, 1), which leaves a value multiplied by it unchanged.
            EXPECT_EQ(framework->ProjectionScaleAt(row.point, row.from), Point2<double>(1, 1));
        }
    }
    // Below the horizon the perspective view converts both ways.
    uint32_t code = 1;
    const Point2<double> top(150, 0);
    const Point2<double> mapUnits = framework->ConvertPoint(top, CoordType::DisplayPixels, CoordType::MapUnits, code);
    ASSERT_EQ(code, Result::Success);
    const Point2<double> back = framework->ConvertPoint(mapUnits, CoordType::MapUnits, CoordType::DisplayPixels, code);
    ASSERT_EQ(code, Result::Success);
    EXPECT_NEAR(back.x, top.x, 1e-6);
    EXPECT_NEAR(back.y, top.y, 1e-6);
    // The one notice comes from switching perspective on. Neither the failed nor the successful
    // conversions add to it.
    EXPECT_EQ(counter->views, 1);
}

TEST_F(FrameworkViewCallsTest, ToMapOutlineCases) {
    // The order matters: read as plain numbers, this square has the signed area -3200. Converting
    // it to the map turns y over and with it the sign, so the points have to be reversed to get a
    // negative area again.
    const std::vector<Point2<double>> screenSquare = {{10, 10}, {10, 50}, {50, 50}, {50, 10}};
    const Point2<double> mapCorner = KRoadMiddle;
    // The same winding in map units, 640 units or 20 metres on a side. There is no turn of y
    // between map units and an outline, so this contour has to keep its order.
    const std::vector<Point2<double>> mapSquare = {mapCorner,
                                                   {mapCorner.x, mapCorner.y + 640},
                                                   {mapCorner.x + 640, mapCorner.y + 640},
                                                   {mapCorner.x + 640, mapCorner.y}};
    // Two rows sit on either side of the 32-bit range: 3e9 is above 2147483647, and -2147483648.5
    // is half a unit below the smallest value. In the last row the pixels themselves are ordinary
    // numbers and only their map units leave the range.
    const struct {
        const char* name;
        MapGeometry geometry;
        uint32_t code;
    } cases[] = {
        {"a closed square in display pixels", Polygon(screenSquare, CoordType::DisplayPixels, true), Result::Success},
        {"an open line in display pixels", Polygon(screenSquare, CoordType::DisplayPixels, false), Result::Success},
        {"a closed square in map units", Polygon(mapSquare, CoordType::MapUnits, true), Result::Success},
        {"map units beyond 32 bits", MapGeometry(RectFP(0, 0, 3e9, 10), CoordType::MapUnits),
         Result::FixedPointOverflow},
        {"map units below the 32-bit range", MapGeometry(RectFP(-2147483648.5, 0, 0, 10), CoordType::MapUnits),
         Result::FixedPointOverflow},
        {"display pixels whose map units leave 32 bits", Polygon({{0, 0}, {1e9, 1e9}}, CoordType::DisplayPixels, true),
         Result::FixedPointOverflow},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Outline outline;
        // ToMapOutline throws its failures. ResultOf turns them into a code, so failing and
        // successful rows can be compared in one way.
        const uint32_t code = ResultOf([&] { outline = framework->ToMapOutline(row.geometry); });
        EXPECT_EQ(code, row.code);
        // An outline is looked at only when the row expects one and got one; a mismatch has been
        // reported by the line above.
        if (code != Result::Success || row.code != Result::Success)
            continue;
        ASSERT_EQ(outline.Contours().size(), 1u);
        const Contour& contour = outline.Contours()[0];
        EXPECT_EQ(contour.IsClosed(), row.geometry.closed);
        // The winding as numbers stays: a display contour is reversed because
        // y runs down on the display and up on the map.
        std::vector<Point2<double>> given, mapUnits;
        // Collects the points as given and as converted into two plain lists, so their windings
        // can be compared by the same function.
        for (const MapGeometry::Vertex& vertex : row.geometry.contours[0])
            given.emplace_back(vertex.x, vertex.y);
        for (const OutlinePoint& point : contour.Points())
            mapUnits.emplace_back(point.x, point.y);
        ASSERT_EQ(mapUnits.size(), given.size());
        if (row.geometry.closed) {
            // The product is positive when both areas have the same sign, whichever it is, and
            // that is what an unchanged winding means. Sizes do not matter, so pixels can be
            // compared with map units.
            EXPECT_GT(SignedArea(given) * SignedArea(mapUnits), 0);
        } else {
            // An open line encloses nothing and has no winding to keep, so its points stay in
            // order, and its first point has to be the first one given even when it comes from the
            // display.
            const Point2<double> first =
                framework->ConvertPointNoError(mapUnits.front(), CoordType::MapUnits, row.geometry.coordType);
            EXPECT_NEAR(first.x, given.front().x, 1);
            EXPECT_NEAR(first.y, given.front().y, 1);
        }
    }
}

namespace {

// Fits the map extent to the width in pixels about the display centre, with
// no view limits in force, and sets the limits to the extent afterwards.
void ShowLimitsAt(Framework& framework, double widthPixels) {
    // Measures how wide the extent is at the present scale, so the zoom factor is a plain ratio:
    // an extent 400 pixels wide that should take 600 is zoomed by 1.5. This needs a view without
    // rotation, where the box is as wide as the extent.
    MapGeometry limits(framework.MapDataSet()->Extent(), CoordType::MapUnits);
    ASSERT_EQ(framework.ConvertMapGeometry(limits, CoordType::DisplayPixels), Result::Success);
    const RectFP box = limits.Bounds();
    ASSERT_EQ(framework.Zoom(widthPixels / (box.maxX - box.minX)), Result::Success);
    const RectFP extent = framework.MapDataSet()->Extent();
    ASSERT_EQ(framework.SetViewCentre(Point2<double>((extent.minX + extent.maxX) / 2, (extent.minY + extent.maxY) / 2),
                                      CoordType::MapUnits),
              Result::Success);
    // The limits come last. Set earlier, they could refit the view during the zoom or the
    // centring, and a width such as 150 pixels, smaller than the display, could not be reached.
    ASSERT_EQ(framework.SetViewLimits(100, 0), Result::Success);
}

} // namespace

TEST_F(FrameworkViewCallsTest, PansInsideTheViewLimits) {
    // Each row starts with the extent as a square of limitsPixels about the display centre (150,
    // 100). A width of 250, for example, spans 25 to 275 across and -25 to 225 down before the
    // pan.
    const struct {
        const char* name;
        double limitsPixels;
        int32_t dx, dy;
        // The limits' box on the display afterwards; NaN where it is not checked.
        RectFP expected;
    } cases[] = {
        // The 2 km square fits the 200-pixel height, centred.
        {"smaller than the display both ways: fitted after any pan", 150, 60, 30, {50, 0, 250, 200}},
        {"narrower, pushed past the right edge: pulled back by the overhang only", 250, 75, 0, {50, -25, 300, 225}},
        {"larger, a gap on the left: closed", 600, 190, 0, {0, -200, 600, 400}},
        {"larger, a gap at the bottom: closed", 600, 0, -250, {-150, -400, 450, 200}},
        {"larger, the display inside: left where the pan put it", 600, 100, 0, {-50, -200, 550, 400}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Reset();
        ShowLimitsAt(*framework, row.limitsPixels);
        // Preparing the view sends notices of its own, so the count starts here, right before the
        // pan.
        counter->views = 0;
        // In the second row the pan of 75 moves the square to 100..350, which hangs 50 pixels over
        // the right edge, and it is pulled back to 50..300. In the first row the 150-pixel square
        // is smaller than the display both ways, so it is enlarged to the height of 200 and
        // centred, whatever the pan was.
        ASSERT_EQ(framework->PanDisplay(Point(150, 100), Point(150 + row.dx, 100 + row.dy)), Result::Success);
        const RectFP box = LimitsOnDisplay();
        // With 600 pixels the square spans -150..450 across. A pan of 190 leaves it at 40..640,
        // and the gap of 40 on the left is closed to 0..600. Panning up by 250 puts its lower edge
        // at 150, and the gap of 50 at the bottom is closed to 200. A pan of 100 opens no gap, so
        // it stays at -50..550.
        EXPECT_NEAR(box.minX, row.expected.minX, 1);
        EXPECT_NEAR(box.minY, row.expected.minY, 1);
        EXPECT_NEAR(box.maxX, row.expected.maxX, 1);
        EXPECT_NEAR(box.maxY, row.expected.maxY, 1);
        // The pull back is part of the pan's one change.
        EXPECT_EQ(counter->views, 1);
    }
}

TEST_F(FrameworkViewCallsTest, LimitsFollowTheExtentOfLoadedMaps) {
    // The middle of the first map and one kilometre, in map units. The first map reaches one
    // kilometre from the middle on each side. The largest product, 204800000, still fits 32 bits.
    const int32_t x = 32 * 320000, y = 32 * 6400000, km = 32 * 1000;
    // At 2000 pixels the 2 km map shows one pixel per metre, so its west edge, 1000 metres from
    // the middle, is at 150 - 1000 = -850 and stays there. In the second row the map is fitted to
    // 200 pixels, 50..250. The joined extent reaches much further east but not further west, so
    // the gap of 50 on the left is closed and the edge moves to 0.
    const struct {
        const char* name;
        double limitsPixels;
        Rect secondExtent;
        int views;
        // Where the first map's west edge is on the display afterwards.
        double oldWestPixels;
    } cases[] = {
        {"the view inside the old and the new limits: no view change",
         2000,
         {x - 5 * km, y - 5 * km, x + 5 * km, y + 5 * km},
         0,
         -850},
        {"limits fitted to the display: pulled to the new west edge, one view change",
         100,
         {x - km, y - 9 * km, x + 9 * km, y + km},
         1,
         0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Reset();
        ShowLimitsAt(*framework, row.limitsPixels);
        // A pan makes the limits act: a small set is fitted to the display.
        ASSERT_EQ(framework->PanDisplay(Point(150, 100), Point(150, 100)), Result::Success);
        const RectFP oldExtent = framework->MapDataSet()->Extent();
        counter->views = 0;
        // Loads the second map beside the first. The position of the row in the table goes into
        // the file name, which works because row is a reference into the array, so the rows write
        // separate files.
        ASSERT_EQ(framework->LoadMap(
                      String(RoadMapFile("second-" + std::to_string(&row - cases) + ".zrm1", row.secondExtent).c_str()),
                      nullptr, InputStreamKind::BufferedSharedCache),
                  Result::Success);
        EXPECT_EQ(counter->views, row.views);
        // Follows the corner of the first map, not of the joined extent, since the second map may
        // reach further west and its edge would say nothing about whether the view moved.
        const Point2<double> west = framework->ConvertPointNoError(Point2<double>(oldExtent.minX, oldExtent.minY),
                                                                   CoordType::MapUnits, CoordType::DisplayPixels);
        EXPECT_NEAR(west.x, row.oldWestPixels, 1);
    }
    // The limits grew: a pan past the first map's edge, inside the second's, stays.
    const Point2<double> beyondOldEdge(x + 3 * km, y);
    ASSERT_EQ(framework->SetViewCentre(beyondOldEdge, CoordType::MapUnits), Result::Success);
    EXPECT_NEAR(CentreInMapUnits().x, beyondOldEdge.x, 1);
}

// An edit reports its change of extent while it holds the set's mutex, which
// moving the view needs: the view follows at the next update instead of the
// edit waiting for itself.
TEST_F(FrameworkViewCallsTest, AnEditThatGrowsTheLimitsMovesTheViewAtTheNextUpdate) {
    ShowLimitsAt(*framework, 100);
    // A pan of no distance, made so that the limits act on the 100-pixel map: it ends fitted to
    // the height, 200 pixels for 2 km.
    ASSERT_EQ(framework->PanDisplay(Point(150, 100), Point(150, 100)), Result::Success);
    counter->views = 0;
    const int32_t x = 32 * 320000, y = 32 * 6400000, km = 32 * 1000;
    uint64_t id = 0;
    // The point lies 9 km east and 9 km south of the middle, so the extent grows from 2 km to at
    // least 10 km in both directions.
    ASSERT_EQ(framework->InsertPointMapObject(0, String("pins"), x + 9 * km, y - 9 * km, CoordType::MapUnits, String(),
                                              FeatureInfo(), id, ExistingObject::Replace),
              Result::Success);
    // The extent itself has grown as soon as the edit returns; only the view waits.
    EXPECT_GE(framework->MapDataSet()->Extent().maxX, x + 9 * km);
    uint32_t code = 1;
    // Asking for the bitmap is the update at which the view catches up with the new limits.
    framework->GetMapBitmap(code);
    EXPECT_EQ(code, Result::Success);
    EXPECT_EQ(counter->views, 1);
    // The grown limits are larger than the display now: the gap that was
    // left of the fitted square is closed.
    const RectFP box = LimitsOnDisplay();
    EXPECT_NEAR(box.minX, 0, 1);
    // The fitted view shows a tenth of a pixel per metre, so 10 km take about 1000 pixels. This
    // also shows that the scale was kept and the view was only moved.
    EXPECT_GT(box.maxY - box.minY, 900);
}

TEST_F(FrameworkViewCallsTest, ZoomOutRefitsTheLimitsWithOneViewChange) {
    ShowLimitsAt(*framework, 600);
    counter->views = 0;
    // Zooming by 0.1 would leave the 600-pixel square at 60 pixels, smaller than the display both
    // ways, so it is fitted again. The zoom and the fitting reach the observers as a single
    // change.
    EXPECT_EQ(framework->Zoom(0.1), Result::Success);
    const RectFP box = LimitsOnDisplay();
    // The square fills the height, the smaller side of the display.
    EXPECT_NEAR(box.maxY - box.minY, 200, 1);
    EXPECT_EQ(counter->views, 1);
}

TEST_F(FrameworkViewCallsTest, ZoomAndRotateUndoesACentreThatIsNotANumber) {
    // A rotation other than the starting one, so the check at the end can tell a restored angle
    // from one that was reset.
    ASSERT_EQ(framework->SetRotation(30), Result::Success);
    const double nan = std::nan("");
    const struct {
        const char* name;
        double angle;
        double factor;
    } cases[] = {
        {"a factor that is not a number", 0, nan},
        {"an angle that is not a number", nan, 1},
        {"an infinite angle", std::numeric_limits<double>::infinity(), 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Point2<double> centre = CentreInMapUnits();
        const double scale = framework->Map()->Scale();
        counter->views = 0;
        // The turn is about pixel (100, 50), away from the centre, so the centre has to be worked
        // out from the angle and the factor and comes out as no number. In the last row the factor
        // 2 is valid by itself, yet the scale must not keep it either.
        EXPECT_EQ(framework->ZoomAndRotate(row.angle, row.factor, Point2<double>(100, 50), CoordType::DisplayPixels),
                  Result::ProjectionOverflow);
        EXPECT_NEAR(CentreInMapUnits().x, centre.x, 1e-3);
        EXPECT_NEAR(CentreInMapUnits().y, centre.y, 1e-3);
        // The scale is compared exactly, while the centre is given a small tolerance because
        // CentreInMapUnits computes it through a conversion.
        EXPECT_EQ(framework->Map()->Scale(), scale);
        EXPECT_NEAR(framework->Rotation(), 30, 1e-9);
        EXPECT_EQ(counter->views, 0);
    }
}

TEST_F(FrameworkViewCallsTest, ViewChangesSentByEachCall) {
    // A row may have a step that brings the framework into the state it needs; nullptr stands for
    // none. The functions take the framework as an argument because Reset makes a new one for each
    // row.
    const struct {
        const char* name;
        std::function<void(Framework&)> before;
        std::function<uint32_t(Framework&)> call;
        int views;
    } cases[] = {
        {"Resize to the current size", nullptr, [](Framework& f) { return f.Resize(300, 200); }, 0},
        {"Resize to another size", nullptr, [](Framework& f) { return f.Resize(301, 200); }, 1},
        {"SetPerspective off while off", nullptr, [](Framework& f) { return f.SetPerspective(false); }, 0},
        {"SetPerspective on while on", [](Framework& f) { f.SetPerspective(true); },
         [](Framework& f) { return f.SetPerspective(true); }, 0},
        {"SetPerspectiveParam while perspective is off", nullptr,
         [](Framework& f) {
             // The same change of the field of view is made in two rows. With perspective off it
             // is stored without touching the flat picture, so nothing is sent; with perspective
             // on it changes what is seen.
             PerspectiveParam param;
             param.fieldOfView = 40;
             return f.SetPerspectiveParam(param);
         },
         0},
        {"SetPerspectiveParam while perspective is on", [](Framework& f) { f.SetPerspective(true); },
         [](Framework& f) {
             PerspectiveParam param;
             param.fieldOfView = 40;
             return f.SetPerspectiveParam(param);
         },
         1},
        {"SetViewLimits", nullptr, [](Framework& f) { return f.SetViewLimits(1000, 100000); }, 0},
        {"extents and view state", nullptr,
         [](Framework& f) {
             double box[4];
             Point2<double> corners[4];
             f.GetViewState();
             // Joining the codes with a bitwise or gives Success only if the three calls
             // succeeded, which relies on Success being zero.
             return f.GetMapExtentRect(CoordType::Degrees, box) | f.GetViewExtentRect(CoordType::MapUnits, box) |
                    f.GetViewCorners(CoordType::Degrees, corners);
         },
         0},
        {"PanDisplay", nullptr, [](Framework& f) { return f.PanDisplay(Point(1, 2), Point(3, 4)); }, 1},
        {"PanFromCentre", nullptr, [](Framework& f) { return f.PanFromCentre(10, -10); }, 1},
        {"SetTrueScaleDenominator", nullptr, [](Framework& f) { return f.SetTrueScaleDenominator(20000); }, 1},
        {"SetViewState", nullptr, [](Framework& f) { return f.SetViewState(f.GetViewState()); }, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Reset();
        if (row.before)
            row.before(*framework);
        // Notices sent by the preparing step do not count. The rows that restore or set something
        // show that a call may send one change even when, as with SetViewState of the current
        // state, the view ends where it was.
        counter->views = 0;
        EXPECT_EQ(row.call(*framework), Result::Success);
        EXPECT_EQ(counter->views, row.views);
    }
}

TEST_F(FrameworkViewCallsTest, PerspectiveSettingsAreHeldToTheirRanges) {
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    // Applies the two settings to otherwise default ones and returns the matrix that results. The
    // range a setting is held to can be seen in the matrix only, since the stored settings keep
    // the value as given.
    const auto matrixWith = [&](double fieldOfView, double declination) {
        PerspectiveParam param;
        param.fieldOfView = fieldOfView;
        param.declination = declination;
        EXPECT_EQ(framework->SetPerspectiveParam(param), Result::Success);
        return framework->PerspectiveTransform();
    };
    const struct {
        const char* name;
        double fieldOfView, declination;
        double usedFieldOfView, usedDeclination;
    } cases[] = {
        {"field of view 0 as 1", 0, 30, 1, 30},
        {"field of view 200 as 179", 200, 30, 179, 30},
        {"declination 10 as 25", 22.5, 10, 22.5, 25},
        {"declination 100 as 90", 22.5, 100, 22.5, 90},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Transform3D used = matrixWith(row.usedFieldOfView, row.usedDeclination);
        EXPECT_TRUE(matrixWith(row.fieldOfView, row.declination) == used);
        // The default settings have to give another matrix. Otherwise the equality above would
        // hold even if the matrix did not depend on the settings at all.
        EXPECT_FALSE(matrixWith(22.5, 30) == used);
        // The settings themselves are kept as given.
        matrixWith(row.fieldOfView, row.declination);
        EXPECT_EQ(framework->GetPerspectiveParam().fieldOfView, row.fieldOfView);
        EXPECT_EQ(framework->GetPerspectiveParam().declination, row.declination);
    }
    // The matrix handed out by the framework is the view's own projection matrix, so what was
    // compared above is what the view uses.
    EXPECT_TRUE(framework->PerspectiveTransform() == framework->View().Matrices().projection);
}

TEST_F(FrameworkViewCallsTest, AFixedAzimuthTurnsTheViewOnceAndReadsAutomatic) {
    PerspectiveParam param;
    // A fixed azimuth is a one-time turn of the view, and it works with perspective off too.
    // Afterwards the settings read as automatic, so the rotation has a single owner.
    param.autoAzimuth = false;
    param.azimuth = 45;
    EXPECT_EQ(framework->SetPerspectiveParam(param), Result::Success);
    EXPECT_NEAR(framework->Rotation(), 45, 1e-9);
    EXPECT_TRUE(framework->GetPerspectiveParam().autoAzimuth);
    ASSERT_EQ(framework->SetRotation(10), Result::Success);
    // Switching perspective on must not apply the old 45 degrees again; the later rotation of 10
    // stands.
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    EXPECT_NEAR(framework->Rotation(), 10, 1e-9);
}

TEST_F(FrameworkViewCallsTest, MapExtentInEachType) {
    const int32_t x = 32 * 320000, y = 32 * 6400000, km = 32 * 1000;
    const RectFP mapUnits(x - km, y - km, x + km, y + km);
    // The expected box on the display is worked out by converting the extent as a geometry,
    // independently of the call under test.
    MapGeometry onDisplay(mapUnits, CoordType::MapUnits);
    ASSERT_EQ(framework->ConvertMapGeometry(onDisplay, CoordType::DisplayPixels), Result::Success);
    const struct {
        const char* name;
        CoordType type;
        RectFP expected;
        double tolerance;
    } cases[] = {
        // The stored degree extent, in 2^-21 degree: exact.
        {"degrees", CoordType::Degrees, {5, 57, 7, 58.5}, 0},
        {"map units", CoordType::MapUnits, mapUnits, 0},
        {"map metres", CoordType::MapMetres, {320000 - 1000, 6400000 - 1000, 320000 + 1000, 6400000 + 1000}, 0},
        {"display pixels", CoordType::DisplayPixels, onDisplay.Bounds(), 1e-9},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The four numbers come as smallest x, smallest y, largest x, largest y. They start at -1
        // so that a value left unwritten shows.
        double box[4] = {-1, -1, -1, -1};
        ASSERT_EQ(framework->GetMapExtentRect(row.type, box), Result::Success);
        EXPECT_NEAR(box[0], row.expected.minX, row.tolerance);
        EXPECT_NEAR(box[1], row.expected.minY, row.tolerance);
        EXPECT_NEAR(box[2], row.expected.maxX, row.tolerance);
        EXPECT_NEAR(box[3], row.expected.maxY, row.tolerance);
    }
    // Close in with perspective on, the map's south corners lie behind the eye.
    ASSERT_EQ(framework->SetScaleDenominator(1000), Result::Success);
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    double minX = -1, minY = -1, maxX = -1, maxY = -1;
    // When one corner cannot be converted, the call fails as a whole and leaves the caller's
    // variables alone, so they still hold the -1 from above.
    EXPECT_EQ(framework->GetMapExtent(CoordType::DisplayPixels, minX, minY, maxX, maxY), Result::ProjectionOverflow);
    EXPECT_EQ(minX, -1);
    EXPECT_EQ(maxY, -1);
}

TEST_F(FrameworkViewCallsTest, ViewCornersAndExtent) {
    Point2<double> corners[4];
    ASSERT_EQ(framework->GetViewCorners(CoordType::MapUnits, corners), Result::Success);
    // The order of the corners on the display: top left, top right, bottom right, bottom left.
    const Point2<double> pixels[4] = {{0, 0}, {300, 0}, {300, 200}, {0, 200}};
    RectFP expected;
    for (size_t i = 0; i < 4; ++i) {
        const Point2<double> corner =
            framework->ConvertPointNoError(pixels[i], CoordType::DisplayPixels, CoordType::MapUnits);
        EXPECT_EQ(corners[i], corner);
        // The box starts from the first corner, not from an empty one at the origin, because the
        // origin would otherwise be counted as part of the view.
        expected = i == 0 ? RectFP(corner.x, corner.y, corner.x, corner.y)
                          : RectFP(std::min(expected.minX, corner.x), std::min(expected.minY, corner.y),
                                   std::max(expected.maxX, corner.x), std::max(expected.maxY, corner.y));
    }
    double box[4];
    ASSERT_EQ(framework->GetViewExtentRect(CoordType::MapUnits, box), Result::Success);
    EXPECT_EQ(RectFP(box[0], box[1], box[2], box[3]), expected);
    ASSERT_EQ(framework->GetViewExtentRect(CoordType::DisplayPixels, box), Result::Success);
    EXPECT_EQ(RectFP(box[0], box[1], box[2], box[3]), RectFP(0, 0, 300, 200));

    // A tall display in perspective shows the sky at its top: the first corner
    // fails, and it and those after it stay in pixels.
    ASSERT_EQ(framework->Resize(300, 3000), Result::Success);
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    EXPECT_EQ(framework->GetViewCorners(CoordType::Degrees, corners), Result::ProjectionOverflow);
    EXPECT_EQ(corners[0], Point2<double>(0, 0));
    EXPECT_EQ(corners[1], Point2<double>(300, 0));
    EXPECT_EQ(corners[2], Point2<double>(300, 3000));
    EXPECT_EQ(corners[3], Point2<double>(0, 3000));
    double minX = -1, minY = -1, maxX = -1, maxY = -1;
    // The extent is made of the same corners and fails with them, but here the caller's variables
    // are left untouched, whereas the corners above were overwritten with pixels.
    EXPECT_EQ(framework->GetViewExtent(CoordType::MapUnits, minX, minY, maxX, maxY), Result::ProjectionOverflow);
    EXPECT_EQ(minX, -1);
    EXPECT_EQ(minY, -1);
    EXPECT_EQ(maxX, -1);
    EXPECT_EQ(maxY, -1);
}

TEST_F(FrameworkViewCallsTest, PanFromCentreAndPanDisplay) {
    // An odd size: the centre is the pixel at the integer halves.
    ASSERT_EQ(framework->Resize(301, 201), Result::Success);
    // 301 / 2 and 201 / 2 are 150 and 100 in integers. The place now at (190, 75) is the one that
    // has to end up at the centre.
    const Point2<double> target = framework->ConvertPointNoError(Point2<double>(150 + 40, 100 - 25),
                                                                 CoordType::DisplayPixels, CoordType::MapUnits);
    // The arguments say where the view goes, not where the map is dragged: (40, -25) brings the
    // place 40 pixels right of and 25 above the centre to the centre.
    ASSERT_EQ(framework->PanFromCentre(40, -25), Result::Success);
    const Point2<double> shown = framework->ConvertPointNoError(target, CoordType::MapUnits, CoordType::DisplayPixels);
    EXPECT_NEAR(shown.x, 150, 1e-6);
    EXPECT_NEAR(shown.y, 100, 1e-6);

    const Point2<double> atFrom =
        framework->ConvertPointNoError(Point2<double>(10, 20), CoordType::DisplayPixels, CoordType::MapUnits);
    // Here the two points describe a drag: what lay under the first one lies under the second one
    // afterwards.
    ASSERT_EQ(framework->PanDisplay(Point(10, 20), Point(250, 180)), Result::Success);
    const Point2<double> moved = framework->ConvertPointNoError(atFrom, CoordType::MapUnits, CoordType::DisplayPixels);
    EXPECT_NEAR(moved.x, 250, 1e-6);
    EXPECT_NEAR(moved.y, 180, 1e-6);
}

TEST_F(FrameworkViewCallsTest, TrueScaleIsCorrectedByTheProjectionScale) {
    ASSERT_EQ(framework->SetScaleDenominator(10000), Result::Success);
    // The plain setting goes to the map unchanged. The next call sets a true scale instead, which
    // reads back as 10000 while the map itself gets a corrected one.
    EXPECT_EQ(framework->Map()->Scale(), 10000);
    ASSERT_EQ(framework->SetTrueScaleDenominator(10000), Result::Success);
    EXPECT_EQ(framework->ScaleDenominator(), 10000);
    const Point2<double> factors = framework->ProjectionScaleAt(Point2<double>(150, 100), CoordType::DisplayPixels);
    // The correction is the mean of the two projection factors at the display centre. With a mean
    // of 0.999, for example, the map's own denominator would be 9990.
    EXPECT_NEAR(framework->Map()->Scale(), 10000 * (factors.x + factors.y) / 2, 1);
    EXPECT_LT(framework->Map()->Scale(), 9995);
}

TEST_F(FrameworkViewCallsTest, TransformsMatchTheConversions) {
    // The flat transform is the map's own matrix, not a second calculation that could drift from
    // it.
    EXPECT_TRUE(framework->MapTransform().Forward() == framework->Map()->View().Forward());
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "perspective" : "flat");
        ASSERT_EQ(framework->SetPerspective(perspective), Result::Success);
        const Transform3D transform = framework->ProjectionTransform();
        for (const Point2<double>& pixel :
             {Point2<double>(150, 100), Point2<double>(20, 30), Point2<double>(280, 190)}) {
            const Point2<double> mapUnits =
                framework->ConvertPointNoError(pixel, CoordType::DisplayPixels, CoordType::MapUnits);
            // The point lies on the ground, at height 0, and TransformPoint changes it in place.
            // It has to land on the pixel it came from, with the same call serving the flat and
            // the perspective view.
            Point3 point{mapUnits.x, mapUnits.y, 0};
            transform.TransformPoint(point);
            EXPECT_NEAR(point.x, pixel.x, 1e-6);
            EXPECT_NEAR(point.y, pixel.y, 1e-6);
        }
    }
}

TEST_F(FrameworkViewCallsTest, ViewStateCarriesTheViewToAnotherFramework) {
    // The steps move away from the starting view in centre, scale, rotation and perspective, so a
    // part that is not carried over shows up in the comparison.
    ASSERT_EQ(framework->PanDisplay(Point(150, 100), Point(120, 130)), Result::Success);
    ASSERT_EQ(framework->SetScaleDenominator(7300), Result::Success);
    ASSERT_EQ(framework->SetRotation(33), Result::Success);
    PerspectiveParam param;
    param.declination = 50;
    param.fieldOfView = 35;
    param.height = 400;
    ASSERT_EQ(framework->SetPerspectiveParam(param), Result::Success);
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    const ViewState state = framework->GetViewState();
    EXPECT_EQ(state.widthPixels, 300);
    EXPECT_EQ(state.scaleDenominator, 7300);
    EXPECT_NEAR(state.rotationDegrees, 33, 1e-9);
    EXPECT_TRUE(state.perspective);
    EXPECT_TRUE(state.perspectiveParam == param);

    // The other framework has another display size and has never been centred on the road, so
    // agreement can only come from the state it is given.
    std::unique_ptr<Framework> other =
        MakeFramework(RoadMapFile("other.zrm1", Rect(32 * 319000, 32 * 6399000, 32 * 321000, 32 * 6401000)), 640, 480);
    ASSERT_NE(other, nullptr);
    auto otherCounter = std::make_shared<TCountingObserver>();
    other->AddObserver(otherCounter);
    // Size, centre, scale, rotation and perspective are applied in one call, and its observers
    // hear of one change.
    ASSERT_EQ(other->SetViewState(state), Result::Success);
    EXPECT_EQ(otherCounter->views, 1);
    const ViewState copied = other->GetViewState();
    EXPECT_EQ(copied.widthPixels, 300);
    EXPECT_EQ(copied.heightPixels, 200);
    EXPECT_NEAR(copied.centreLongitude, state.centreLongitude, 1e-9);
    EXPECT_NEAR(copied.centreLatitude, state.centreLatitude, 1e-9);
    EXPECT_EQ(copied.scaleDenominator, state.scaleDenominator);
    EXPECT_NEAR(copied.rotationDegrees, state.rotationDegrees, 1e-9);
    EXPECT_EQ(copied.perspective, state.perspective);
    EXPECT_TRUE(copied.perspectiveParam == state.perspectiveParam);

    // Through the settings text and back.
    ViewState read;
    // The text has to hold the numbers in full, since the state read back is compared for equality
    // and not within a tolerance.
    ASSERT_EQ(other->ReadViewState(read, WriteViewStateXml(copied).c_str()), Result::Success);
    EXPECT_TRUE(read == copied);
    const ViewState untouched = read;
    // A text refused as corrupt leaves the caller's state as it was, without the parts that were
    // read before the fault was found.
    EXPECT_EQ(other->ReadViewState(read, "<ZandrivelViewState view_center_degrees='1'/>"), Result::Corrupt);
    EXPECT_TRUE(read == untouched);
}

// A map that stores no extent has an empty one at the origin; holding the
// view to it moved every resized or restored view there.
TEST_F(FrameworkViewCallsTest, AMapWithoutExtentKeepsTheViewWhereItIs) {
    std::unique_ptr<Framework> bare = MakeFramework(RoadMapFile("bare.zrm1", Rect()), 300, 200);
    ASSERT_NE(bare, nullptr);
    ASSERT_TRUE(bare->MapDataSet()->Extent().IsEmpty());
    double box[4] = {-1, -1, -1, -1};
    // The call succeeds for a map without extent and writes four zeros over the -1 values.
    ASSERT_EQ(bare->GetMapExtentRect(CoordType::Degrees, box), Result::Success);
    EXPECT_EQ(RectFP(box[0], box[1], box[2], box[3]), RectFP(0, 0, 0, 0));

    ASSERT_EQ(bare->SetViewCentre(KRoadMiddle, CoordType::MapUnits), Result::Success);
    // The new centre pixel is (200, 125). After the state is restored with a width of 320 it is
    // (160, 125), and both times the road has to lie there.
    ASSERT_EQ(bare->Resize(400, 250), Result::Success);
    const Point2<double> centre =
        bare->ConvertPointNoError(Point2<double>(200, 125), CoordType::DisplayPixels, CoordType::MapUnits);
    EXPECT_NEAR(centre.x, KRoadMiddle.x, 1);
    EXPECT_NEAR(centre.y, KRoadMiddle.y, 1);

    ViewState state = bare->GetViewState();
    state.widthPixels = 320;
    ASSERT_EQ(bare->SetViewState(state), Result::Success);
    const Point2<double> restored =
        bare->ConvertPointNoError(Point2<double>(160, 125), CoordType::DisplayPixels, CoordType::MapUnits);
    EXPECT_NEAR(restored.x, KRoadMiddle.x, 1);
    EXPECT_NEAR(restored.y, KRoadMiddle.y, 1);
}

// A value that is not a finite number stayed in the view for good, a size no
// bitmap can have left every later draw and resize failing, and one of many
// pixels made the next draw take gigabytes: each is refused before anything
// changes, and the view goes on working.
TEST_F(FrameworkViewCallsTest, ValuesThatWouldSpoilTheViewAreRefusedWithNothingChanged) {
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    using TCall = std::function<uint32_t(Framework&)>;
    // Makes a call that reads the current settings, changes one thing and writes them back, so the
    // refusal can only be due to the changed value. The inner function keeps its own copy of the
    // change, because it runs long after this one has returned.
    const auto withParam = [](std::function<void(PerspectiveParam&)> change) -> TCall {
        return [change](Framework& f) {
            PerspectiveParam param = f.GetPerspectiveParam();
            change(param);
            return f.SetPerspectiveParam(param);
        };
    };
    // The same for a view state: everything but the changed field is the framework's present
    // state.
    const auto withState = [](std::function<void(ViewState&)> change) -> TCall {
        return [change](Framework& f) {
            ViewState state = f.GetViewState();
            change(state);
            return f.SetViewState(state);
        };
    };
    std::ifstream oddFile(ZC_SOURCE_DIR "/tests/api/view/data/view-state-odd.xml");
    const std::string odd((std::istreambuf_iterator<char>(oddFile)), std::istreambuf_iterator<char>());
    const struct {
        // The perspective flag is the state the framework is in before the call, so some refusals
        // are tested with the perspective view in use.
        const char* name;
        bool perspective;
        TCall call;
    } cases[] = {
        {"a rotation that is not a number", false, [&](Framework& f) { return f.SetRotation(nan); }},
        {"an infinite rotation", false, [&](Framework& f) { return f.SetRotation(-infinity); }},
        {"a scale that is not a number", false, [&](Framework& f) { return f.SetScaleDenominator(nan); }},
        {"a true scale that is not a number", true, [&](Framework& f) { return f.SetTrueScaleDenominator(nan); }},
        {"a centre that is not a number", false,
         [&](Framework& f) { return f.SetViewCentre(Point2<double>(nan, 5), CoordType::MapUnits); }},
        {"a fixed azimuth that is not a number", false, withParam([&](PerspectiveParam& p) {
             p.autoAzimuth = false;
             p.azimuth = nan;
         })},
        {"a fixed position that is not a number", true, withParam([&](PerspectiveParam& p) {
             p.autoPosition = false;
             p.latitude = nan;
         })},
        {"an infinite perspective rotation", true, withParam([&](PerspectiveParam& p) { p.rotation = infinity; })},
        {"a field of view that is not a number", true, withParam([&](PerspectiveParam& p) { p.fieldOfView = nan; })},
        {"a width beyond the widest bitmap with perspective on", true,
         [](Framework& f) { return f.Resize(40000, 10); }},
        {"more pixels than a view draws", false, [](Framework& f) { return f.Resize(20000, 20000); }},
        {"a view state with a rotation that is not a number", false,
         withState([&](ViewState& s) { s.rotationDegrees = nan; })},
        {"a view state with an infinite scale", false, withState([&](ViewState& s) { s.scaleDenominator = infinity; })},
        {"a view state with a centre that is not a number", true,
         withState([&](ViewState& s) { s.centreLatitude = nan; })},
        {"a view state with a fixed azimuth that is not a number", false, withState([&](ViewState& s) {
             s.perspectiveParam.autoAzimuth = false;
             s.perspectiveParam.azimuth = nan;
         })},
        {"a view state wider than the widest bitmap with perspective on", false, withState([](ViewState& s) {
             // 40000 x 200 is 8 million pixels, far fewer than the 400 million of the 20000 x
             // 20000 row, so it is the width and not the number of pixels that is refused.
             s.widthPixels = 40000;
             s.perspective = true;
         })},
        {"a view state of more pixels than a view draws", false, withState([](ViewState& s) {
             // Here the sides are shorter than 40000, but together they make more than a thousand
             // million pixels.
             s.widthPixels = 32767;
             s.heightPixels = 32767;
         })},
        {"the committed odd view state", false,
         [&](Framework& f) {
             ViewState state;
             // The reader accepts this text; the refusal has to come from SetViewState, which
             // checks the values before it applies any of them.
             EXPECT_EQ(f.ReadViewState(state, odd.c_str()), Result::Success);
             return f.SetViewState(state);
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Reset();
        ASSERT_EQ(framework->SetPerspective(row.perspective), Result::Success);
        // The written form holds the whole state in one string, so a single comparison after the
        // call covers its fields.
        const std::string before = WriteViewStateXml(framework->GetViewState());
        counter->views = 0;
        EXPECT_EQ(row.call(*framework), Result::InvalidArgument);
        EXPECT_EQ(WriteViewStateXml(framework->GetViewState()), before);
        EXPECT_EQ(counter->views, 0);

        uint32_t code = 1;
        // A refused call must also leave a view that works: it is drawn, resized and turned, and
        // its centre is still a finite number.
        EXPECT_NE(framework->GetMapBitmap(code), nullptr);
        EXPECT_EQ(code, Result::Success);
        EXPECT_EQ(framework->Resize(301, 200), Result::Success);
        EXPECT_EQ(framework->View().Width(), 301);
        EXPECT_EQ(framework->SetRotation(10), Result::Success);
        EXPECT_TRUE(std::isfinite(framework->GetViewState().centreLongitude));
    }

    // Nor is a framework made at such a size.
    FrameworkParam param;
    param.mapFileName = String(roadsPath.c_str());
    // Few pixels again, 400000, but too wide. The call gives no framework and says why through the
    // code.
    param.viewWidth = 40000;
    param.viewHeight = 10;
    uint32_t code = 0;
    EXPECT_EQ(Framework::New(param, code), nullptr);
    EXPECT_EQ(code, Result::InvalidArgument);
}

// An eye 10^300 metres up made the matrices lose the ground (and converted
// no number to an integer), one a millimetre up sat in front of the near
// plane: either way the display centre could not be found again, so the
// view could be neither resized nor saved. The eye is held where it can.
TEST_F(FrameworkViewCallsTest, AnEyeTooHighOrTooLowIsHeldWhereTheViewWorks) {
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    const Point2<double> centre = CentreInMapUnits();
    // Both heights are finite, so they are accepted as settings; the view then uses a height it
    // can work with.
    for (const double height : {1e300, 1e-3}) {
        SCOPED_TRACE(height);
        PerspectiveParam param;
        param.height = height;
        ASSERT_EQ(framework->SetPerspectiveParam(param), Result::Success);
        uint32_t code = 1;
        const Point2<double> shown =
            framework->ConvertPoint(Point2<double>(150, 100), CoordType::DisplayPixels, CoordType::MapUnits, code);
        EXPECT_EQ(code, Result::Success);
        // 32 map units are one metre: the place at the centre must hardly move, however the eye's
        // height is held.
        EXPECT_NEAR(shown.x, centre.x, 32);
        EXPECT_NEAR(shown.y, centre.y, 32);
        EXPECT_NE(framework->GetMapBitmap(code), nullptr);
        EXPECT_EQ(code, Result::Success);
        EXPECT_EQ(framework->Resize(301, 200), Result::Success);
        // Goes back to 300 x 200 so that pixel (150, 100) is the display centre again for the
        // second height.
        EXPECT_EQ(framework->Resize(300, 200), Result::Success);
        EXPECT_EQ(framework->SetViewState(framework->GetViewState()), Result::Success);
    }
}

// A step of a view state that fails leaves nothing of itself: a fixed
// position that cannot be converted once left its settings behind, the
// azimuth applied, and every later resize failing on it.
TEST_F(FrameworkViewCallsTest, AFailingViewStateStepKeepsOnlyTheStepsBeforeIt) {
    const PerspectiveParam paramBefore = framework->GetPerspectiveParam();
    ViewState state = framework->GetViewState();
    state.widthPixels = 320;
    state.rotationDegrees = 40;
    state.perspective = true;
    state.perspectiveParam.autoAzimuth = false;
    state.perspectiveParam.azimuth = 75;
    state.perspectiveParam.autoPosition = false;
    // A latitude of 1000 is a finite number, so it passes the check made before anything is
    // applied and fails only when the position is converted. By then size, rotation and
    // perspective have been set.
    state.perspectiveParam.latitude = 1000;
    EXPECT_NE(framework->SetViewState(state), Result::Success);
    EXPECT_EQ(framework->View().Width(), 320);
    // The rotation is the state's own 40, not the azimuth of 75. The azimuth is valid in itself,
    // but it belongs to the same step as the position and falls with it.
    EXPECT_NEAR(framework->Rotation(), 40, 1e-9);
    EXPECT_TRUE(framework->Perspective());
    EXPECT_TRUE(framework->GetPerspectiveParam() == paramBefore);

    // What was applied is drawn anew.
    uint32_t code = 1;
    bool redrawn = false;
    // A call that failed halfway must still mark the drawing as stale, since the width of 320 is
    // in force.
    const Bitmap* bitmap = framework->GetMapBitmap(code, &redrawn);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(bitmap->Width(), 320);
    EXPECT_EQ(framework->Resize(300, 200), Result::Success);
    EXPECT_EQ(framework->View().Width(), 300);
}

// The reader takes any size a settings file holds; the map holds it to one pixel.
TEST_F(FrameworkViewCallsTest, AViewStateOfNoSizeIsAppliedWithoutHarm) {
    ViewState state;
    state.widthPixels = -1;
    state.heightPixels = 0;
    state.perspective = true;
    state.scaleDenominator = 1e20;
    // The sizes -1 and 0 are accepted and become one pixel each, in contrast to the sizes that are
    // too large, which are refused.
    EXPECT_EQ(framework->SetViewState(state), Result::Success);
    EXPECT_EQ(framework->Map()->DisplayWidth(), 1);
    EXPECT_EQ(framework->Map()->DisplayHeight(), 1);
    uint32_t code = 1;
    EXPECT_NE(framework->GetMapBitmap(code), nullptr);
    EXPECT_EQ(code, Result::Success);
    // The one-pixel view can still be drawn and can be given an ordinary size again, even at a
    // denominator of 1e20.
    EXPECT_EQ(framework->Resize(300, 200), Result::Success);
    EXPECT_EQ(framework->View().Width(), 300);
}
