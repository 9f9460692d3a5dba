/*
 * Drives the framework's editing calls with display-pixel positions and checks the outcome in two
 * places: the working geometry held by the current edit, and the object read back from the
 * writable map. An edit starts with a new line or polygon, or with a pick; after that, moving,
 * adding and deleting act on its current point. The fixture builds a fresh framework over a small
 * map file for each test, so no edit carries over from one test to another. Expected positions go
 * through the framework's own pixel and map-unit conversions. The last part also covers fitting
 * the view to objects and the notices that this sends.
 */
#include "api/edit/EditableObject.h"
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataAccessor.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "support/FileTestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Records view, map data and style notices by name, in the order they arrive. The other three are
// ignored, so they cannot disturb a comparison with the whole list.
class TViewObserver final : public MFrameworkObserver {
public:
    void OnViewChange() override { heard.push_back("view"); }
    void OnMapDataChange() override { heard.push_back("maps"); }
    void OnStyleChange() override { heard.push_back("style"); }
    void OnLayerChange() override {}
    void OnNoticeChange() override {}
    void OnFrameworkDestruction() override {}

    std::vector<std::string> heard;
};

// Turns ground distances into map-unit offsets: 60000 m becomes 1,920,000 units.
constexpr double KMapUnitsPerMetre = 32;

class FrameworkEditTest : public FileTest {
protected:
    // A failed assertion here keeps the test body from running, so the tests can use the framework
    // without checking it again.
    void SetUp() override {
        FileTest::SetUp();
        const std::string mainPath = Put("main.zrm1", WriteZrm1(SmallZrm1Spec()).bytes);
        FrameworkParam param;
        param.mapFileName = String(mainPath.c_str());
        param.viewWidth = 300;
        param.viewHeight = 200;
        uint32_t code = 1;
        framework = Framework::New(param, code);
        ASSERT_EQ(code, Result::Success);
        // The Editing() helper below dereferences this pointer without a test of its own.
        ASSERT_TRUE(framework->Editing());
    }
    Point2<double> ToMap(const Point2<double>& display) const {
        return framework->Map()->ConvertPoint(display, CoordType::DisplayPixels, CoordType::MapUnits, nullptr);
    }
    Point2<double> ToDisplay(const Point2<double>& mapUnits) const {
        return framework->Map()->ConvertPoint(mapUnits, CoordType::MapUnits, CoordType::DisplayPixels, nullptr);
    }
    // The whole map-unit point that an edit at this display position is expected to hold. Ties
    // round away from zero, which lets tests compare points exactly instead of within a tolerance.
    Point Rounded(const Point2<double>& display) const {
        const Point2<double> map = ToMap(display);
        return Point(RoundHalfAway(map.x), RoundHalfAway(map.y));
    }
    const EditableObject& Editing() const { return *framework->Editing(); }
    // Loads the object being edited from the map with this handle, not from the edit's own state,
    // so it shows what was really written. Tests that choose another writable map must pass its
    // handle.
    std::unique_ptr<MapObject> Stored(int32_t handle = 0) const {
        return framework->MapDataSet()->LoadObject(handle, Editing().ObjectId());
    }
    // Pixels on the display for millimetres, at the framework's resolution.
    double Pixels(double millimetres) const { return millimetres * framework->ResolutionDpi() / 25.4; }

    std::unique_ptr<Framework> framework;
};

// Copies one contour, the first by default, into plain points that can be compared as a whole
// list.
std::vector<Point> PointsOf(const MPath& path, size_t contour = 0) {
    std::vector<Point> points;
    const ContourView view = path.Contour(contour);
    for (size_t index = 0; index < view.PointCount(); ++index)
        points.push_back(view.Point(index));
    return points;
}

} // namespace

// The whole life of an edited line: drawn, written densified, picked again in
// its simple form, a point added by picking, deleted.
TEST_F(FrameworkEditTest, ALineFromStartToDeletion) {
    // The centre of the 300 x 200 view.
    const Point2<double> startDisplay(150, 100);
    const Point2<double> start = ToMap(startDisplay);
    // The end is placed 60 km away in map units, then converted back, because the edit calls take
    // display pixels. Equal map y keeps the two ends level.
    const Point2<double> endDisplay = ToDisplay({start.x + 60000 * KMapUnitsPerMetre, start.y});
    ASSERT_EQ(framework->EditNewLine(startDisplay.x, startDisplay.y), Result::Success);
    // A new line already has two points, both at the start, and the second is current; this move
    // therefore gives the line its length without adding a point.
    ASSERT_EQ(framework->EditMoveCurrentPoint(endDisplay.x, endDisplay.y), Result::Success);
    const Point a = Rounded(startDisplay), b = Rounded(endDisplay);

    const auto stored = Stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored->LayerName(), String("edit"));
    EXPECT_EQ(stored->ObjectType(), MapObjectType::Line);
    EXPECT_EQ(stored->GetFeatureInfo().Word(), 2048u);
    const String attributes(stored->StringAttributes());
    // The stored contour is densified, so the two points as drawn are kept beside it, as XML in
    // this attribute.
    const std::string xml = String(attributes.Attribute(String("_simple_geometry"))).ToUtf8();
    MemoryInputStream xmlStream(xml.data(), xml.size());
    const Outline simple = Outline::ReadXml(xmlStream);
    EXPECT_EQ(PointsOf(simple), (std::vector<Point>{a, b}));

    // The stored shape follows the geodesic: no two points more than 10 km apart.
    const std::vector<Point> shape = PointsOf(*stored);
    // Covering 60 km in steps of at most 10 km takes six steps, hence at least seven points.
    EXPECT_GT(shape.size(), 6u);
    EXPECT_EQ(shape.front(), a);
    EXPECT_EQ(shape.back(), b);
    const auto dataBase = framework->MapDataSet()->WritableMap();
    for (size_t index = 1; index < shape.size(); ++index) {
        SCOPED_TRACE(index);
        // The extra metre leaves room for rounding the points to whole map units.
        EXPECT_LE(dataBase->DistanceInMetres({double(shape[index - 1].x), double(shape[index - 1].y)},
                                             {double(shape[index].x), double(shape[index].y)}),
                  10000 + 1);
    }

    double length = 0, area = 0;
    ASSERT_EQ(framework->EditLengthAndArea(length, area), Result::Success);
    // The length matches the direct distance between the ends, since points added along the
    // geodesic do not lengthen it.
    EXPECT_NEAR(length, dataBase->DistanceInMetres({double(a.x), double(a.y)}, {double(b.x), double(b.y)}), 1);

    EXPECT_EQ(framework->EditDeletePoint(), Result::General) << "a line keeps two points";
    // Kept to show that the later pick returns this very object and that deletion removes it.
    const uint64_t id = Editing().ObjectId();

    // Picking where nothing is changes nothing.
    EXPECT_EQ(framework->EditSelectObject(startDisplay.x, startDisplay.y + 50, 1), Result::NotFound);
    EXPECT_EQ(Editing().ObjectId(), id);

    // Near the middle of the long segment: the simple form comes back, with a point added there.
    const Point2<double> middle((startDisplay.x + endDisplay.x) / 2, (startDisplay.y + endDisplay.y) / 2);
    ASSERT_EQ(framework->EditSelectObject(middle.x, middle.y, 1), Result::Success);
    EXPECT_EQ(Editing().ObjectId(), id);
    EXPECT_EQ(Editing().ObjectType(), MapObjectType::Line);
    const std::vector<Point> picked = PointsOf(Editing().Geometry());
    ASSERT_EQ(picked.size(), 3u) << "the simple form, not the densified shape";
    EXPECT_EQ(picked.front(), a);
    EXPECT_EQ(picked.back(), b);
    // The point added by the pick lies between the two ends, at index 1, and becomes the current
    // one.
    EXPECT_EQ(Editing().CurrentPoint(), 1u);
    const Point2<double> middleMap = ToMap(middle);
    // The tolerance is 2 * 32 * 60000 / 1000 = 3840 map units, or 120 m on a 60 km line.
    EXPECT_NEAR(picked[1].x, middleMap.x, 2 * KMapUnitsPerMetre * 60000 / 1000);
    // Once picked, the simple form is the working geometry, and the attribute that carried it no
    // longer shows among the edit's attributes.
    EXPECT_TRUE(String(Editing().Attributes()).Attribute(String("_simple_geometry")).Empty());

    ASSERT_EQ(framework->EditDeleteObject(), Result::Success);
    bool found = false;
    // The flag is false beforehand, so a load that throws leaves it false just as one that returns
    // null does.
    ResultOf([&] { found = framework->MapDataSet()->LoadObject(0, id) != nullptr; });
    EXPECT_FALSE(found);
    // With its object deleted the edit has nothing to act on, and each call reports that instead
    // of failing in its own way.
    EXPECT_EQ(framework->EditMoveCurrentPoint(middle.x, middle.y), Result::NotFound);
    EXPECT_EQ(framework->EditAddPoint(), Result::NotFound);
    EXPECT_EQ(framework->EditDeletePoint(), Result::NotFound);
    EXPECT_EQ(framework->EditDeleteObject(), Result::NotFound);
    // Starting from 1 shows that the failing call itself sets both values to zero.
    double l = 1, s = 1;
    EXPECT_EQ(framework->EditLengthAndArea(l, s), Result::NotFound);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(s, 0);
}

// The line is level at y 100 and the picks are made at x 100, well inside its ends, so the
// vertical offset is the exact distance to the line. Radii below 0.5 mm are raised to it; larger
// ones are used as given.
TEST_F(FrameworkEditTest, PickingRadii) {
    const Point2<double> start(50, 100), end(250, 100);
    ASSERT_EQ(framework->EditNewLine(start.x, start.y), Result::Success);
    ASSERT_EQ(framework->EditMoveCurrentPoint(end.x, end.y), Result::Success);
    const uint64_t id = Editing().ObjectId();
    const struct {
        const char* name;
        double offsetMillimetres;
        double radiusMillimetres;
        uint32_t code;
    } cases[] = {
        {"0.1 mm searches with 0.5 mm: 0.4 mm off", 0.4, 0.1, Result::Success},
        {"0.1 mm searches with 0.5 mm: 0.6 mm off", 0.6, 0.1, Result::NotFound},
        {"2 mm: 1.5 mm off", 1.5, 2, Result::Success},
        {"2 mm: 2.5 mm off", 2.5, 2, Result::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Offsets are converted with the framework's resolution because the position is in pixels
        // while the radius is in millimetres. At 254 dpi, for example, 0.4 mm would be 4 pixels.
        EXPECT_EQ(framework->EditSelectObject(100, 100 + Pixels(c.offsetMillimetres), c.radiusMillimetres), c.code);
        // Holds after hits and misses alike: a miss must not drop the current edit.
        EXPECT_EQ(Editing().ObjectId(), id);
    }
}

// A new polygon has three points at the start position, the third being current. Each added point
// becomes current in turn, and deletion stops at three points.
TEST_F(FrameworkEditTest, PolygonPoints) {
    const Point2<double> corners[] = {{100, 100}, {200, 100}, {200, 50}, {100, 50}};
    ASSERT_EQ(framework->EditNewPolygon(corners[0].x, corners[0].y), Result::Success);
    EXPECT_EQ(Editing().ObjectType(), MapObjectType::Polygon);
    EXPECT_EQ(Editing().CurrentPoint(), 2u);
    // The first two points stay at the start; the current one moves to each corner.
    ASSERT_EQ(framework->EditMoveCurrentPoint(corners[1].x, corners[1].y), Result::Success);
    // Corner 0 is the start and corner 1 was taken by the move above, so only the last two corners
    // need a point added.
    for (size_t index = 2; index < 4; ++index) {
        ASSERT_EQ(framework->EditAddPoint(), Result::Success);
        ASSERT_EQ(framework->EditMoveCurrentPoint(corners[index].x, corners[index].y), Result::Success);
    }
    // Three initial points and two added ones; the start is counted twice.
    ASSERT_EQ(PointsOf(Editing().Geometry()).size(), 5u);
    ASSERT_EQ(framework->EditDeletePoint(), Result::Success);
    ASSERT_EQ(framework->EditDeletePoint(), Result::Success);
    EXPECT_EQ(PointsOf(Editing().Geometry()).size(), 3u);
    EXPECT_EQ(framework->EditDeletePoint(), Result::General) << "a polygon keeps three points";
    const auto stored = Stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ObjectType(), MapObjectType::Polygon);
}

// Display y grows downwards, map y upwards: a turn that is clockwise on the
// display is anticlockwise on the map, and its area positive.
TEST_F(FrameworkEditTest, AreaSigns) {
    const struct {
        const char* name;
        Point2<double> second, third;
        double sign;
    } cases[] = {
        {"anticlockwise on the map", {250, 150}, {250, 50}, 1},
        {"clockwise on the map", {250, 50}, {250, 150}, -1},
    };
    // Each pass starts another polygon while the previous one is still the current edit, with no
    // call in between to end it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The start twice (the new polygon's first two points), then the second and third corners.
        ASSERT_EQ(framework->EditNewPolygon(150, 150), Result::Success);
        ASSERT_EQ(framework->EditMoveCurrentPoint(c.second.x, c.second.y), Result::Success);
        ASSERT_EQ(framework->EditAddPoint(), Result::Success);
        ASSERT_EQ(framework->EditMoveCurrentPoint(c.third.x, c.third.y), Result::Success);
        double length = 0, area = 0;
        ASSERT_EQ(framework->EditLengthAndArea(length, area), Result::Success);
        // Multiplying by the expected sign lets one check serve both cases, and an area of zero
        // fails in either.
        EXPECT_GT(area * c.sign, 0);
        EXPECT_GT(length, 0);
    }
}

// A refused choice of map leaves the current edit usable, while a successful one ends it, so a new
// object must be started before editing goes on.
TEST_F(FrameworkEditTest, ChoosingTheWritableMap) {
    ASSERT_EQ(framework->EditNewLine(100, 100), Result::Success);
    const uint64_t id = Editing().ObjectId();
    EXPECT_EQ(framework->EditSetWritableMap(FrameworkMapDataSet::KMainMapHandle), Result::ReadOnlyMap);
    EXPECT_EQ(framework->EditSetWritableMap(12345), Result::InvalidArgument);
    EXPECT_EQ(Editing().ObjectId(), id) << "the edit goes on";
    EXPECT_EQ(framework->EditMoveCurrentPoint(120, 100), Result::Success);

    ASSERT_EQ(framework->CreateWritableMap(MapDataType::Memory, String("mine")), Result::Success);
    // Read straight after the creation, while the new map is still the last one.
    const int32_t handle = framework->LastMapHandle();
    ASSERT_EQ(framework->EditSetWritableMap(handle), Result::Success);
    EXPECT_FALSE(Editing().HasObject());
    ASSERT_EQ(framework->EditNewLine(100, 120), Result::Success);
    EXPECT_TRUE(Stored(handle));
    EXPECT_FALSE(framework->MapIsEmpty(handle));
}

// Objects without any points leave the view alone and send no notice; an object with points moves
// the view to the centre of its box and sends exactly one.
TEST_F(FrameworkEditTest, FittingTheViewToObjects) {
    auto observer = std::make_shared<TViewObserver>();
    framework->AddObserver(observer);
    const Point2<double> centreBefore = ToMap({150, 100});

    CBasicMapObject empty(std::make_shared<const String>("a"), MapObjectType::Line, nullptr, 0, 0);
    empty.AppendContour();
    // The list mixes a line whose only contour has no points with a null entry; both must be
    // skipped.
    const MapObject* none[] = {&empty, nullptr};
    EXPECT_EQ(framework->SetViewObjects(none, 2, 10, 0), Result::Success);
    EXPECT_EQ(framework->SetViewObjects(nullptr, 0, 10, 0), Result::Success);
    EXPECT_TRUE(observer->heard.empty());
    EXPECT_EQ(ToMap({150, 100}), centreBefore);

    CBasicMapObject line(std::make_shared<const String>("a"), MapObjectType::Line, nullptr, 0, 0);
    Contour& contour = line.AppendContour();
    // Far from the present centre, 100 km along x and 50 km along y, so a view that failed to move
    // could not pass.
    const Point2<double> far(centreBefore.x + 3200000, centreBefore.y + 1600000);
    contour.AppendPoint(OutlinePoint(int32_t(far.x), int32_t(far.y)));
    contour.AppendPoint(OutlinePoint(int32_t(far.x) + 32000, int32_t(far.y) + 32000));
    ASSERT_EQ(framework->SetViewObject(line, 10, 0), Result::Success);
    EXPECT_EQ(observer->heard, std::vector<std::string>{"view"});
    // The map image drawn for the old view no longer counts as valid.
    EXPECT_FALSE(framework->MapImageValid());
    const Point2<double> centre = ToMap({150, 100});
    // The line spans 32000 units on each axis, so its centre lies 16000 from the first point; 64
    // units are 2 m.
    EXPECT_NEAR(centre.x, far.x + 16000, 64);
    EXPECT_NEAR(centre.y, far.y + 16000, 64);
}

// The nearest point of a closed contour may lie on its closing edge, whose
// position rounds to one past the last point: that names the first point,
// not a point beyond the contour.
TEST_F(FrameworkEditTest, PickingAPolygonOnItsClosingEdge) {
    const Point2<double> a(100, 150), b(200, 150), c(200, 50);
    ASSERT_EQ(framework->EditNewPolygon(a.x, a.y), Result::Success);
    ASSERT_EQ(framework->EditMoveCurrentPoint(b.x, b.y), Result::Success);
    ASSERT_EQ(framework->EditAddPoint(), Result::Success);
    ASSERT_EQ(framework->EditMoveCurrentPoint(c.x, c.y), Result::Success);
    // The start twice, then b and c, at indices 0 to 3.
    ASSERT_EQ(PointsOf(Editing().Geometry()).size(), 4u);
    // The middle of the edge from c back to a, at display (150, 100).
    const Point2<double> closingMiddle((c.x + a.x) / 2, (c.y + a.y) / 2);
    ASSERT_EQ(framework->EditSelectObject(closingMiddle.x, closingMiddle.y, 1), Result::Success);
    const std::vector<Point> points = PointsOf(Editing().Geometry());
    ASSERT_EQ(points.size(), 5u);
    // The new point follows c, the last one, so it is appended at index 4 and the start keeps
    // index 0.
    EXPECT_EQ(Editing().CurrentPoint(), 4u);
    const Point2<double> middleMap = ToMap(closingMiddle);
    EXPECT_NEAR(points[4].x, middleMap.x, 2);
    EXPECT_NEAR(points[4].y, middleMap.y, 2);
}
