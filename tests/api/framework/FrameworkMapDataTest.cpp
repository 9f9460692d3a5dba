/*
 * Checks the map data calls of Framework from end to end: adding maps, inserting and deleting
 * objects, loading fonts, and saving and reading map files. The fixture builds a framework on a
 * small map file written for the run, which leaves two maps: the read-only main map and an empty
 * writable one at handle 0. Most tests change the writable map through the framework, then load
 * the stored object again through the map data set and compare it with what went in. An observer
 * added in SetUp records notifications, so tests clear its list just before the step they measure.
 * Refused calls are checked as closely as accepted ones: by their code and often by a data
 * version, notification list or file that must stay as it was.
 */
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/db/MapDataAccessor.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/BuiltInFont.h"
#include "rendering/view/Map.h"
#include "support/ExchangeTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::string_literals;

namespace {

// Records the notifications in the order they arrive, as short names that a test can compare with
// a list. It calls back into the framework only from OnMapDataChange; the other callbacks do
// nothing but append their name.
class TMapDataObserver final : public MFrameworkObserver {
public:
    explicit TMapDataObserver(Framework& framework) : m_framework(framework) {}

    void OnViewChange() override { heard.push_back("view"); }
    void OnMapDataChange() override {
        heard.push_back("maps");
        // Read during the callback and not afterwards, so a test can tell whether the version had
        // already been raised when observers were told.
        versionSeen = m_framework.MapDataVersion();
    }
    void OnStyleChange() override { heard.push_back("style"); }
    void OnLayerChange() override { heard.push_back("layer"); }
    void OnNoticeChange() override { heard.push_back("notice"); }
    void OnFrameworkDestruction() override { heard.push_back("destruction"); }

    std::vector<std::string> heard;
    // Stays -1 until the first map data notification arrives.
    int32_t versionSeen = -1;

private:
    // A plain reference that owns nothing, so the framework has to outlive any map data
    // notification sent here.
    Framework& m_framework;
};

// A contour of on-curve points in map units.
Contour MapUnitContour(std::initializer_list<Point> points, bool closed) {
    Contour contour;
    for (const Point& point : points)
        contour.AppendPoint(OutlinePoint(point.x, point.y));
    // Closing is a flag on the contour and adds no point: a closed triangle is passed as three
    // points, without repeating the first.
    contour.SetClosed(closed);
    return contour;
}

// Each test gets its own framework, map file and observer, so nothing inserted or loaded in one
// test shows up in the next. Handle 0, the default of InsertPoint, is the writable map.
class FrameworkMapDataTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // The file has to exist before Framework::New, which is given its path as the main map.
        mainPath = Put("main.zrm1", WriteZrm1(SmallZrm1Spec()).bytes);
        FrameworkParam param;
        param.mapFileName = String(mainPath.c_str());
        param.viewWidth = 300;
        param.viewHeight = 200;
        uint32_t code = 1;
        framework = Framework::New(param, code);
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs on a framework that was not made.
        ASSERT_EQ(code, Result::Success);
        // Added once the framework exists, so nothing sent while it was being built is in the
        // list.
        observer = std::make_shared<TMapDataObserver>(*framework);
        framework->AddObserver(observer);
    }
    MapObjectPointer Load(int32_t handle, uint64_t id) const { return framework->MapDataSet()->LoadObject(handle, id); }
    // The map's layer names, and every object of it by identifier.
    std::pair<std::vector<std::string>, std::vector<MapObjectPointer>> Contents(int32_t handle) const {
        std::vector<std::string> layers;
        std::vector<MapObjectPointer> objects;
        framework->MapDataSet()->UseMap(handle, [&](CMapDataBase& dataBase) {
            // The layer list is refreshed before it is read, so that layers added by earlier
            // inserts or by reading a file are counted.
            dataBase.RefreshLayers();
            for (const auto& layer : dataBase.Layers())
                layers.push_back(layer->ToUtf8());
            dataBase.LoadObjectsInAllLayers(
                ClipRegion(Rect()),
                [&](MapObjectPointer object) {
                    objects.push_back(std::move(object));
                    return true;
                },
                nullptr);
        });
        // Sorting by identifier gives two maps a common order, so callers can compare them index
        // by index without relying on the order in which objects are loaded.
        std::sort(objects.begin(), objects.end(), [](const MapObjectPointer& a, const MapObjectPointer& b) {
            return a->Identifier() < b->Identifier();
        });
        return {layers, std::move(objects)};
    }
    // A missing object may come back as null or as a thrown Result::NotFound.
    bool Exists(int32_t handle, uint64_t id) const {
        // Stays false when Load throws, because the assignment is then never reached; ResultOf
        // catches the failure and its code is dropped.
        bool found = false;
        ResultOf([&] { found = Load(handle, id) != nullptr; });
        return found;
    }
    // Puts a point without attributes in the layer "pins". The id is passed by reference and holds
    // the stored object's identifier after a successful insert, ready for Load or Exists.
    uint32_t InsertPoint(double x, double y, CoordType type, uint64_t& id, int32_t handle = 0) {
        return framework->InsertPointMapObject(handle, String("pins"), x, y, type, String(), FeatureInfo(), id,
                                               ExistingObject::Replace);
    }

    std::string mainPath;
    std::unique_ptr<Framework> framework;
    // Declared after the framework and therefore destroyed first, so the fixture lets go of its
    // observer while the framework it refers to still exists.
    std::shared_ptr<TMapDataObserver> observer;
};

} // namespace

TEST_F(FrameworkMapDataTest, MapQueries) {
    EXPECT_EQ(framework->MainDataSetName(), String("Zandrivel test map"));
    // The main map and the writable map, which is there without any call to create it.
    EXPECT_EQ(framework->MapCount(), 2u);
    EXPECT_EQ(framework->LastMapHandle(), FrameworkMapDataSet::KWritableMapHandle);
    EXPECT_TRUE(framework->MapIsEmpty(0));
    // MapMetaData takes an index and not a handle. With two maps the valid indexes are 0 and 1, so
    // the count itself is the first one past the end and gives no value.
    EXPECT_FALSE(framework->MapMetaData(framework->MapCount()).has_value()) << "past the end";
    EXPECT_EQ(framework->MapDataBaseArray()->size(), 2u);
}

TEST_F(FrameworkMapDataTest, AWritableMapInMemoryTakesTheLastHandle) {
    ASSERT_EQ(framework->CreateWritableMap(MapDataType::Memory, String("mine")), Result::Success);
    EXPECT_EQ(framework->MapCount(), 3u);
    const int32_t handle = framework->LastMapHandle();
    // The built-in maps have handles of their own; the first map added later starts the range at
    // KFirstAddedHandle.
    EXPECT_EQ(handle, FrameworkMapDataSet::KFirstAddedHandle);
    uint64_t id = 0;
    ASSERT_EQ(InsertPoint(5, 6, CoordType::MapUnits, id, handle), Result::Success);
    EXPECT_FALSE(framework->MapIsEmpty(handle));
    // The insert named the new map's handle, so the writable map at 0 must still be empty.
    EXPECT_TRUE(framework->MapIsEmpty(0));
}

TEST_F(FrameworkMapDataTest, LayerNamesAreSortedAndUniqueAcrossMaps) {
    // The second file is written from the same spec as the main map, so each of its layers occurs
    // twice in the set and would be listed twice if names were not merged.
    ASSERT_EQ(framework->LoadMap(String(Put("second.zrm1", WriteZrm1(SmallZrm1Spec()).bytes).c_str()), nullptr,
                                 InputStreamKind::BufferedSharedCache),
              Result::Success);
    uint64_t id = 0;
    ASSERT_EQ(InsertPoint(0, 0, CoordType::MapUnits, id), Result::Success);
    const std::vector<String> names = framework->LayerNames();
    // "pins" comes from the insert into the writable map and the other three from the map files.
    // Its place between "empty" and "road" shows that the names are sorted as a whole and not
    // listed map by map.
    const std::vector<String> expected = {String("empty"), String("pins"), String("road"), String("water")};
    EXPECT_EQ(names, expected);
}

TEST_F(FrameworkMapDataTest, LoadMapCodes) {
    const std::string second = Put("second.zrm1", WriteZrm1(SmallZrm1Spec()).bytes);
    // The rows depend on their order: the second is refused only because the first has loaded the
    // same path. The file is written from the main map's spec and still loads, so equal content
    // under another path does not count as the same map.
    const struct {
        const char* name;
        std::string path;
        uint32_t code;
    } cases[] = {
        {"a new map", second, Result::Success},
        {"the same map again", second, Result::MapAlreadyLoaded},
        {"a missing file", PathOf("missing.zrm1"), Result::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(framework->LoadMap(String(c.path.c_str()), nullptr, InputStreamKind::BufferedSharedCache), c.code);
    }
    // Main, writable and the second map once; neither the repeated load nor the missing file added
    // one.
    EXPECT_EQ(framework->MapCount(), 3u);
}

TEST_F(FrameworkMapDataTest, LoadingAFont) {
    const std::span<const uint8_t> font = BuiltInFontData();
    const std::string fontPath = Put("font.ttf", Bytes(font.begin(), font.end()));
    const struct {
        const char* name;
        std::string path;
        uint32_t code;
        bool styleDropped;
        std::vector<std::string> heard;
    } cases[] = {
        {"a missing file", PathOf("missing.ttf"), Result::NotFound, false, {}},
        {"a file that is no font", mainPath, Result::UnknownDataFormat, false, {}},
        {"a font", fontPath, Result::Success, true, {"style"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compiled anew for each row, since a successful load drops the style. It comes before the
        // list is cleared, so that a notification caused by compiling is not taken for one caused
        // by LoadFont.
        framework->Map()->EnsureStyle(nullptr, StyleValidation::None);
        ASSERT_TRUE(framework->Map()->CompiledStyle());
        observer->heard.clear();
        const uint32_t code = framework->LoadFont(String(c.path.c_str()));
        if (c.code == Result::Success)
            EXPECT_EQ(code, c.code);
        else
            EXPECT_NE(code, Result::Success);
        // The compiled style is dropped exactly when the font was accepted; a refused file leaves
        // it in place and sends nothing.
        EXPECT_EQ(framework->Map()->CompiledStyle() == nullptr, c.styleDropped);
        EXPECT_EQ(observer->heard, c.heard);
    }
}

TEST_F(FrameworkMapDataTest, LinesAndPolygonsFromGeometry) {
    // A closed contour needs at least three points. Coordinates are checked too: one too far out,
    // or one that is not a number, is refused as an overflow even when the other point of the line
    // is good.
    const struct {
        const char* name;
        MapGeometry::VertexList points;
        CoordType type;
        bool closed;
        uint32_t code;
    } cases[] = {
        {"a line in map units", {{0.5, 0.5}, {100.4, 100.6}}, CoordType::MapUnits, false, Result::Success},
        {"a polygon in map metres", {{0, 0}, {10, 0}, {10, 10}}, CoordType::MapMetres, true, Result::Success},
        {"a polygon of two points", {{0, 0}, {10, 0}}, CoordType::MapUnits, true, Result::InvalidArgument},
        {"a point 1e10 map units out", {{0, 0}, {1e10, 0}}, CoordType::MapUnits, false, Result::FixedPointOverflow},
        {"a point that is not a number",
         {{0, 0}, {std::nan(""), 0}},
         CoordType::MapUnits,
         false,
         Result::FixedPointOverflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapGeometry geometry;
        geometry.contours.push_back(c.points);
        geometry.coordType = c.type;
        geometry.closed = c.closed;
        uint64_t id = 0;
        EXPECT_EQ(framework->InsertLineOrPolygon(0, String("shapes"), geometry, String(), FeatureInfo(), id,
                                                 ExistingObject::Replace),
                  c.code);
    }
    // Both accepted rows name the layer "shapes", so they share one layer, and the refused rows
    // have added no other.
    EXPECT_EQ(framework->MapDataSet()->WritableMap()->LayerCount(), 1u);
}

// An inserted polygon is the outline ToMapOutline makes: a closed contour
// given in display pixels keeps its winding on the map.
TEST_F(FrameworkMapDataTest, APolygonInDisplayPixelsIsStoredAsToMapOutlineMakesIt) {
    const MapGeometry square(RectFP(10, 10, 50, 50), CoordType::DisplayPixels);
    uint64_t id = 0;
    ASSERT_EQ(framework->InsertLineOrPolygon(0, String("shapes"), square, String(), FeatureInfo(), id,
                                             ExistingObject::Replace),
              Result::Success);
    const auto object = Load(0, id);
    ASSERT_TRUE(object);
    // Converted after the insert but with the view unchanged, so both conversions from display
    // pixels go through the same view.
    const Outline expected = framework->ToMapOutline(square);
    ASSERT_EQ(object->ContourCount(), 1u);
    const ContourView stored = object->Contour(0);
    // Asserted before the loop, so that the index is in range on both sides.
    ASSERT_EQ(stored.PointCount(), expected.Contours()[0].Points().size());
    // Points are compared position by position, so a ring stored in the opposite direction, or
    // starting at another corner, would fail even though it covers the same area.
    for (size_t i = 0; i < stored.PointCount(); ++i)
        EXPECT_EQ(Point(stored.Point(i)), Point(expected.Contours()[0].Points()[i])) << i;
}

TEST_F(FrameworkMapDataTest, PointsAreRoundedHalfAwayFromZero) {
    // There are 32 map units to a map metre, so 10.5 / 32 = 0.328125 metres is exactly 10.5 units
    // and rounds to 11. Rounding before converting would give 0. The negative values show that a
    // half goes away from zero, to -11, and not up to -10.
    const struct {
        const char* name;
        double x, y;
        CoordType type;
        Point expected;
    } cases[] = {
        {"map units", 10.5, -10.5, CoordType::MapUnits, Point(11, -11)},
        {"map metres, converted then rounded", 10.5 / 32, -10.5 / 32, CoordType::MapMetres, Point(11, -11)},
        {"map units below a half", 10.49, -10.49, CoordType::MapUnits, Point(10, -10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t id = 0;
        ASSERT_EQ(InsertPoint(c.x, c.y, c.type, id), Result::Success);
        const auto object = Load(0, id);
        ASSERT_TRUE(object);
        EXPECT_EQ(Point(object->Contour(0).Point(0)), c.expected);
    }
}

TEST_F(FrameworkMapDataTest, PointsOutsideTheMapRangeAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double x, y;
    } cases[] = {
        {"1e10 map units out", 1e10, 0},
        {"1e10 map units out below", 0, -1e10},
        {"not a number", nan, 0},
        {"infinite", 0, infinity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew in each row, so a refused insert that still raised the version is pinned to
        // its row.
        const int32_t version = framework->MapDataVersion();
        uint64_t id = 0;
        EXPECT_EQ(InsertPoint(c.x, c.y, CoordType::MapUnits, id), Result::FixedPointOverflow);
        uint64_t ellipseId = 0;
        // The radius of 10 is valid, so the refusal can come only from the centre. A centre that
        // is not a number gives an overflow, while a radius that is not a number gives
        // InvalidArgument in CirclesAndEllipses.
        EXPECT_EQ(framework->InsertCircle(0, String("circles"), c.x, c.y, CoordType::MapUnits, 10, CoordType::MapUnits,
                                          String(), FeatureInfo(), ellipseId, ExistingObject::Replace),
                  Result::FixedPointOverflow);
        EXPECT_EQ(framework->MapDataVersion(), version);
    }
    // None of the refused points or circles left an object behind.
    EXPECT_TRUE(framework->MapIsEmpty(0));
}

TEST_F(FrameworkMapDataTest, ObjectTypesOfPaths) {
    // The stored type follows from the contours: a single point makes a point, open contours a
    // line, closed ones a polygon. One object cannot mix open and closed contours, in either
    // order, nor hold a one-point contour beside others. In the refused rows the type is only a
    // filler and is not read.
    const struct {
        const char* name;
        std::vector<Contour> contours;
        uint32_t code;
        MapObjectType type;
    } cases[] = {
        {"one point", {MapUnitContour({{1, 1}}, false)}, Result::Success, MapObjectType::Point},
        {"an open contour", {MapUnitContour({{0, 0}, {10, 0}}, false)}, Result::Success, MapObjectType::Line},
        {"two open contours",
         {MapUnitContour({{0, 0}, {10, 0}}, false), MapUnitContour({{0, 5}, {10, 5}}, false)},
         Result::Success,
         MapObjectType::Line},
        {"a closed contour",
         {MapUnitContour({{0, 0}, {10, 0}, {10, 10}}, true)},
         Result::Success,
         MapObjectType::Polygon},
        {"no contours", {}, Result::InvalidArgument, MapObjectType::Point},
        {"a polygon of two points",
         {MapUnitContour({{0, 0}, {10, 0}}, true)},
         Result::InvalidArgument,
         MapObjectType::Point},
        {"closed then open",
         {MapUnitContour({{0, 0}, {10, 0}, {10, 10}}, true), MapUnitContour({{0, 5}, {10, 5}}, false)},
         Result::InvalidArgument,
         MapObjectType::Point},
        {"open then closed",
         {MapUnitContour({{0, 5}, {10, 5}}, false), MapUnitContour({{0, 0}, {10, 0}, {10, 10}}, true)},
         Result::InvalidArgument,
         MapObjectType::Point},
        {"a one-point contour among others",
         {MapUnitContour({{0, 5}, {10, 5}}, false), MapUnitContour({{1, 1}}, false)},
         Result::InvalidArgument,
         MapObjectType::Point},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared as a line in every row, so a row that is stored as a point or a polygon shows
        // that the declared type is not what decides.
        CBasicMapObject object(std::make_shared<const String>("source"), MapObjectType::Line, nullptr, 0, 0);
        for (const Contour& contour : c.contours)
            object.AppendContour(Contour(contour));
        const int32_t version = framework->MapDataVersion();
        uint64_t id = 0;
        // The 0 after the object is the radius: with none, the contours are stored as they are and
        // not turned into an area around them.
        ASSERT_EQ(framework->InsertMapObject(0, String("shapes"), object, 0, CoordType::MapUnits, id,
                                             ExistingObject::Replace),
                  c.code);
        if (c.code != Result::Success) {
            EXPECT_EQ(framework->MapDataVersion(), version);
            // Nothing was stored, so there is no object to load by this id.
            continue;
        }
        const auto stored = Load(0, id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->ObjectType(), c.type);
    }
}

TEST_F(FrameworkMapDataTest, ARadiusMakesAnAreaAroundTheObject) {
    // A point with attributes of its own, passed on with a radius, must come back as a polygon
    // that still carries them. InsertMapObject takes no attribute argument, so they can come only
    // from this object.
    CBasicMapObject object(std::make_shared<const String>("source"), MapObjectType::Point, nullptr, 0, 0);
    object.AppendContour(MapUnitContour({{1000, 1000}}, false));
    object.SetStringAttributes(String("name=pin"));
    uint64_t id = 0;
    ASSERT_EQ(
        framework->InsertMapObject(0, String("areas"), object, 10, CoordType::MapMetres, id, ExistingObject::Replace),
        Result::Success);
    const auto stored = Load(0, id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ObjectType(), MapObjectType::Polygon);
    // A circle of 10 map metres, 320 map units, about the point.
    const Rect box = stored->BoundingBox();
    // With 32 map units to the metre the box should run from 680 to 1320 on the x axis; the
    // tolerance of 2 leaves room for an outline rounded to whole units.
    EXPECT_NEAR(box.maxX - 1000, 320, 2);
    EXPECT_NEAR(1000 - box.minX, 320, 2);
    EXPECT_EQ(String(stored->StringAttributes()), String("name=pin")) << "the object's own attributes";

    // Without a contour there is nothing to draw an area around, so the call is refused even
    // though the radius is valid.
    CBasicMapObject empty(std::make_shared<const String>("source"), MapObjectType::Point, nullptr, 0, 0);
    EXPECT_EQ(
        framework->InsertMapObject(0, String("areas"), empty, 10, CoordType::MapMetres, id, ExistingObject::Replace),
        Result::InvalidArgument);
}

TEST_F(FrameworkMapDataTest, CirclesAndEllipses) {
    // The radius has a coordinate type of its own, apart from the centre's, which is in map units
    // in every row. A radius of 100 metres is 100 * 32 = 3200 map units, while 100 map units stay
    // 100. Zero, negative and not-a-number radii are refused.
    const struct {
        const char* name;
        double radius;
        CoordType radiusType;
        uint32_t code;
        double radiusInMapUnits;
    } cases[] = {
        {"100 map metres", 100, CoordType::MapMetres, Result::Success, 3200},
        {"100 map units", 100, CoordType::MapUnits, Result::Success, 100},
        {"a radius of 0", 0, CoordType::MapMetres, Result::InvalidArgument, 0},
        {"a negative radius", -5, CoordType::MapMetres, Result::InvalidArgument, 0},
        {"a radius that is not a number", std::nan(""), CoordType::MapMetres, Result::InvalidArgument, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t id = 0;
        ASSERT_EQ(framework->InsertCircle(0, String("circles"), 5000, 7000, CoordType::MapUnits, c.radius, c.radiusType,
                                          String(), FeatureInfo(), id, ExistingObject::Replace),
                  c.code);
        if (c.code != Result::Success)
            continue;
        const auto stored = Load(0, id);
        ASSERT_TRUE(stored);
        const Rect box = stored->BoundingBox();
        // Half the width of the box is the radius. Width and height are checked separately, so an
        // ellipse in place of a circle would fail.
        EXPECT_NEAR((box.maxX - box.minX) / 2.0, c.radiusInMapUnits, 1.5);
        EXPECT_NEAR((box.maxY - box.minY) / 2.0, c.radiusInMapUnits, 1.5);
    }
}

TEST_F(FrameworkMapDataTest, Deletion) {
    // Starts at a value no deletion here would give, so the 0 below shows that a refused call
    // still writes the count.
    uint64_t count = 99;
    EXPECT_EQ(framework->DeleteMapObjects(FrameworkMapDataSet::KMainMapHandle, 0, 100, count, String()),
              Result::ReadOnlyMap);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(framework->DeleteMapObjects(12345, 0, 100, count, String()), Result::InvalidArgument)
        << "a handle no map has";

    uint64_t ids[3] = {0, 0, 0};
    ASSERT_EQ(InsertPoint(0, 0, CoordType::MapUnits, ids[0]), Result::Success);
    ASSERT_EQ(InsertPoint(50, 50, CoordType::MapUnits, ids[1]), Result::Success);
    CBasicMapObject line(std::make_shared<const String>("source"), MapObjectType::Line, nullptr, 0, 0);
    line.AppendContour(MapUnitContour({{600, 600}, {700, 700}}, false));
    ASSERT_EQ(
        framework->InsertMapObject(0, String("tracks"), line, 0, CoordType::MapUnits, ids[2], ExistingObject::Replace),
        Result::Success);
    // The identifier range takes in everything, so the filter alone decides. "@type = 0" matches
    // the two points and not the line, hence a count of 2.
    ASSERT_EQ(framework->DeleteMapObjects(0, 0, std::numeric_limits<uint64_t>::max(), count, String("@type = 0")),
              Result::Success);
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(Exists(0, ids[0]));
    EXPECT_FALSE(Exists(0, ids[1]));
    EXPECT_TRUE(Exists(0, ids[2])) << "the line is not selected";
}

TEST_F(FrameworkMapDataTest, AnInsertIsReportedOnce) {
    const auto writable = framework->MapDataSet()->WritableMap();
    // Two counters are followed: the framework's version, which covers the whole set, and the
    // writable map's own change counter. One insert must raise each by exactly one.
    const int32_t version = framework->MapDataVersion();
    const int32_t mapVersion = writable->ChangeCounter();
    observer->heard.clear();
    uint64_t id = 0;
    ASSERT_EQ(InsertPoint(1, 2, CoordType::MapUnits, id), Result::Success);
    EXPECT_EQ(observer->heard, std::vector<std::string>{"maps"});
    EXPECT_EQ(framework->MapDataVersion(), version + 1);
    EXPECT_EQ(writable->ChangeCounter(), mapVersion + 1);
    // Equal to the raised version, so the framework counts the change before it tells its
    // observers; an observer that reads the version in its callback sees the new one.
    EXPECT_EQ(observer->versionSeen, version + 1) << "read from inside the notification";
    EXPECT_FALSE(framework->MapImageValid());

    observer->heard.clear();
    // Three inserts that fail for different reasons: a coordinate out of range, a handle no map
    // has, and a map that is read-only. None may notify or move either counter, which therefore
    // stay at one above the starting values.
    uint64_t failedId = 0;
    EXPECT_EQ(InsertPoint(1e10, 2, CoordType::MapUnits, failedId), Result::FixedPointOverflow);
    EXPECT_EQ(InsertPoint(1, 2, CoordType::MapUnits, failedId, 12345), Result::InvalidArgument);
    EXPECT_EQ(InsertPoint(1, 2, CoordType::MapUnits, failedId, FrameworkMapDataSet::KMainMapHandle),
              Result::ReadOnlyMap);
    EXPECT_TRUE(observer->heard.empty());
    EXPECT_EQ(framework->MapDataVersion(), version + 1);
    EXPECT_EQ(writable->ChangeCounter(), mapVersion + 1);
}

// File types without a reader or writer: the calls pass on the data base's
// answer, and the tests that build them change these rows.
TEST_F(FrameworkMapDataTest, FileCallsPassOnUnimplemented) {
    const std::string file = Put("objects.bin", Bytes{1, 2, 3});
    const String name(file.c_str());
    // The calls run while the table is being filled, and the loop only compares the codes they
    // returned. In the rows, name is the String above, not the field that holds the description.
    const struct {
        const char* name;
        uint32_t code;
        uint32_t expected;
    } cases[] = {
        {"serialized objects as a compiled map", framework->ReadSerializedMap(0, name, MapFileType::Zrm1),
         Result::Unimplemented},
        {"saving as a compiled map", framework->SaveMap(0, String(PathOf("out.zrm1").c_str()), MapFileType::Zrm1),
         Result::Unimplemented},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, c.expected);
    }
}

TEST_F(FrameworkMapDataTest, PushpinsSavedAsZrmsReadIntoANewMapAreTheSame) {
    // The length is given because the attributes can contain a null character: "Work", the null
    // and "note=desk 4" make 4 + 1 + 11 = 16, where a count up to the first null would stop at 4.
    // The last pin has no attributes at all.
    const struct {
        const char* layer;
        double x, y;
        const char16_t* attributes;
        size_t length;
        uint32_t word;
    } pins[] = {
        {"pins", 11.97, 57.70, u"Home", 4, 2048},
        {"pins", 12.5, 57.9, u"Work\0note=desk 4", 16, 0x12345},
        {"pins/old", -3.2, 40.1, u"", 0, 2048},
    };
    for (const auto& pin : pins) {
        uint64_t id = 0;
        ASSERT_EQ(framework->InsertPointMapObject(0, String(pin.layer), pin.x, pin.y, CoordType::Degrees,
                                                  String(pin.attributes, pin.length), FeatureInfo::FromWord(pin.word),
                                                  id, ExistingObject::Replace),
                  Result::Success);
    }
    const String file(PathOf("pins.zrms").c_str());
    ASSERT_EQ(framework->SaveMap(0, file, MapFileType::Zrms), Result::Success);
    ASSERT_EQ(framework->CreateWritableMap(MapDataType::Memory, String("imported")), Result::Success);
    // The new map is the last one added, so its handle has to be fetched before any other map
    // joins the set.
    const int32_t handle = framework->LastMapHandle();
    ASSERT_EQ(framework->ReadSerializedMap(handle, file, MapFileType::Zrms), Result::Success);

    // Both maps come sorted by identifier, and this format keeps identifiers, so equal indexes
    // mean the same pin.
    const auto [savedLayers, saved] = Contents(0);
    const auto [readLayers, read] = Contents(handle);
    EXPECT_EQ(readLayers, savedLayers);
    ASSERT_EQ(read.size(), std::size(pins));
    ASSERT_EQ(saved.size(), std::size(pins));
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i]->Identifier(), saved[i]->Identifier());
        EXPECT_TRUE(read[i]->LayerName()->Equals(*saved[i]->LayerName()));
        EXPECT_TRUE(read[i]->StringAttributes().Equals(saved[i]->StringAttributes()));
        EXPECT_EQ(read[i]->GetFeatureInfo(), saved[i]->GetFeatureInfo());
        ASSERT_EQ(read[i]->PointCount(), 1u);
        // One map unit of difference is allowed on each axis, as the position goes through the
        // file and back.
        EXPECT_LE(std::abs(read[i]->Contour(0).At(0).x - saved[i]->Contour(0).At(0).x), 1);
        EXPECT_LE(std::abs(read[i]->Contour(0).At(0).y - saved[i]->Contour(0).At(0).y), 1);
    }
}

TEST_F(FrameworkMapDataTest, ASaveThatFailsHalfwayKeepsTheOldFile) {
    auto point = NewBasicMapObject(std::make_shared<const String>("pins"), MapObjectType::Point, nullptr, 1, 0);
    point->AppendContour().AppendPoint(OutlinePoint(0, 0));
    std::vector<MapObjectPointer> objects;
    objects.push_back(std::move(point));
    auto owned = std::make_unique<TListDataBase>(std::move(objects), nullptr);
    // Ownership goes to the map data set below; this pointer is kept to switch the failure on
    // later and is valid while the map stays in the set.
    TListDataBase* failing = owned.get();
    // A map joins the set only on the projection of the others.
    framework->MapDataSet()->UseMap(0, [&](CMapDataBase& main) {
        failing->SetProjection(main.GetProjection());
        failing->SetPointFormat(main.GetPointFormat());
    });
    // The failure is switched on only after this call, so the map joins the set as a working one
    // and it is the save that fails.
    ASSERT_EQ(ResultOf([&] { framework->MapDataSet()->AddMap(std::move(owned)); }), Result::Success);
    // The header (the styles of a KML document, or the new store) is written,
    // then reading the objects fails.
    failing->failure = Result::General;
    // The content the file has before the save; it must come back byte for byte.
    const Bytes old = {'Z', 'R', 'm', 'S', 4, 0, 0, 0, 0, 0};
    for (const MapFileType type : {MapFileType::Zrms, MapFileType::Kml, MapFileType::Sqlite}) {
        SCOPED_TRACE(int(type));
        // Written again for each type, so every format starts from the same old file under the
        // same path.
        const std::string path = Put("kept", old);
        EXPECT_EQ(framework->SaveMap(framework->LastMapHandle(), String(path.c_str()), type), Result::General);
        std::ifstream in(path, std::ios::binary);
        // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the comma between the iterators would otherwise split the macro argument.
        EXPECT_EQ((Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}), old);
        // Counts every entry in the directory, so anything a failed save left beside the old file
        // would raise the number above 2.
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator(m_directory), std::filesystem::directory_iterator()), 2)
            << "the map and the old file, no temporary file";
    }
}

// KML carries no feature type, so the objects are of the unknown non-route
// type (2048) with sub-types; a ring comes back closed by its first point
// repeated, and identifiers are new.
TEST_F(FrameworkMapDataTest, PushpinsLinesAndAnAreaSavedAsKmlReadIntoANewMapAreTheSame) {
    // Builds a geometry of one contour, with longitude as x and latitude as y. The coordinate type
    // is not set here and keeps the default of MapGeometry.
    const auto degrees = [](std::initializer_list<std::pair<double, double>> points, bool closed) {
        MapGeometry geometry;
        geometry.contours.emplace_back();
        for (const auto& [longitude, latitude] : points)
            geometry.contours.back().push_back({longitude, latitude, 0});
        geometry.closed = closed;
        return geometry;
    };
    // The u"..."s literal keeps its embedded nulls because the string carries its own length, and
    // the characters &, <, > and the quotes have to survive being written as XML. In the words the
    // sub-type is shifted up by 21 bits over the type, so 3 << 21 | 2048 is 6293504.
    const struct {
        const char* layer;
        MapGeometry geometry;
        std::u16string attributes;
        uint32_t word;
    } objects[] = {
        {"pins", degrees({{11.97, 57.70}}, false), u"Home", 2048},
        {"pins", degrees({{12.5, 57.9}}, false), u"Work & <play>\0desc=desk \"4\"\0floor=2"s, 3 << 21 | 2048},
        {"tracks", degrees({{11.9, 57.6}, {11.95, 57.65}, {12.0, 57.61}}, false), u"Walk", 2048},
        {"areas", degrees({{11.0, 57.0}, {11.2, 57.0}, {11.2, 57.2}, {11.0, 57.2}}, true), u"Park", 9 << 21 | 2048},
    };
    for (const auto& object : objects) {
        uint64_t id = 0;
        // Pushpins, the line and the area all go through this one call; a pushpin is an open
        // contour of a single point.
        ASSERT_EQ(framework->InsertLineOrPolygon(0, String(object.layer), object.geometry, String(object.attributes),
                                                 FeatureInfo::FromWord(object.word), id, ExistingObject::Replace),
                  Result::Success);
    }
    const String file(PathOf("added.kml").c_str());
    ASSERT_EQ(framework->SaveMap(0, file, MapFileType::Kml), Result::Success);
    ASSERT_EQ(framework->CreateWritableMap(MapDataType::Memory, String("imported")), Result::Success);
    const int32_t handle = framework->LastMapHandle();
    ASSERT_EQ(framework->ReadSerializedMap(handle, file, MapFileType::Kml), Result::Success);

    const auto [savedLayers, saved] = Contents(0);
    const auto [readLayers, read] = Contents(handle);
    EXPECT_EQ(readLayers, savedLayers);
    ASSERT_EQ(saved.size(), std::size(objects));
    ASSERT_EQ(read.size(), std::size(objects));
    // Identifiers are new in the map that was read, so the pairing by index rests on their being
    // given out in the same order as the saved ones.
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        // A copy of the saved object, so that the ring can be adjusted for the comparison without
        // touching the saved one.
        auto expected = std::make_unique<CBasicMapObject>(*saved[i], 0, 0);
        if (saved[i]->ObjectType() == MapObjectType::Polygon) {
            Contour& ring = expected->Contours()[0];
            // The four corners of the area become five points, as they come back from the file.
            ring.Points().push_back(ring.Points().front());
        }
        ExpectObjectNear(*read[i], *expected, 1);
    }
}

TEST_F(FrameworkMapDataTest, AWritableMapInAStoreKeepsItsChanges) {
    const String store(PathOf("mine.sqlite").c_str());
    ASSERT_EQ(framework->CreateWritableMap(MapDataType::Sqlite, store), Result::Success);
    const int32_t handle = framework->LastMapHandle();
    uint64_t ids[3] = {0, 0, 0};
    for (uint64_t& id : ids)
        ASSERT_EQ(InsertPoint(double(&id - ids) * 10, 5, CoordType::MapUnits, id, handle), Result::Success);
    // A new store numbers its objects from 1, which is why the deletion below can name the second
    // one as 2.
    EXPECT_EQ(ids[2], 3u);
    uint64_t count = 0;
    // Both ends of the range are included: from 2 to 2 removes exactly one object.
    ASSERT_EQ(framework->DeleteMapObjects(handle, 2, 2, count, String()), Result::Success);
    EXPECT_EQ(count, 1u);

    const int32_t mapsBefore = int32_t(framework->MapCount());
    // The store is still open as a map of this framework, so its path is refused. Loading a copy
    // under another path gets round that and reads only what has reached the file.
    ASSERT_EQ(framework->LoadMap(store, nullptr, InputStreamKind::BufferedSharedCache), Result::MapAlreadyLoaded);
    const std::string copy = PathOf("copy.sqlite");
    // Made while the first map is still open, so the inserts and the deletion must already be in
    // the file by now and not wait for the map to be closed.
    std::filesystem::copy_file(PathOf("mine.sqlite"), copy);
    ASSERT_EQ(framework->LoadMap(String(copy.c_str()), nullptr, InputStreamKind::BufferedSharedCache), Result::Success);
    // Counts the copy alone; the refused load of the store itself added no map.
    EXPECT_EQ(int32_t(framework->MapCount()), mapsBefore + 1);
    const int32_t reopened = framework->LastMapHandle();
    EXPECT_TRUE(Exists(reopened, ids[0]));
    EXPECT_FALSE(Exists(reopened, ids[1]));
    EXPECT_TRUE(Exists(reopened, ids[2]));
    // The third point was inserted at x = 2 * 10.
    EXPECT_EQ(Load(reopened, ids[2])->Contour(0).At(0).x, 20);
}

TEST_F(FrameworkMapDataTest, AMapFileIsOpenedByItsOwnAccessorBeforeTheStore) {
    // The lambda is called on the spot, so the list can be const. It holds the data type of each
    // accessor as a number, in the order in which the engine keeps them.
    const std::vector<std::string> kinds = [&] {
        std::vector<std::string> names;
        for (const auto& accessor : framework->Engine()->MapDataAccessors())
            names.push_back(std::to_string(int(accessor->DataType())));
        return names;
    }();
    EXPECT_EQ(kinds, (std::vector<std::string>{"-1", "-1", "1", "-1"}))
        << "the map-file accessor, the online maps' one, the store's, then the vector tiles' one";
    const std::string second = Put("second.zrm1", WriteZrm1(SmallZrm1Spec()).bytes);
    ASSERT_EQ(framework->LoadMap(String(second.c_str()), nullptr, InputStreamKind::BufferedSharedCache),
              Result::Success);
    framework->MapDataSet()->UseMap(framework->LastMapHandle(), [](CMapDataBase& dataBase) {
        EXPECT_EQ(dataBase.FormatKind(), MapFileType::Zrm1);
    });
    // Bytes that belong to no known format: the file exists and can be read, but no accessor takes
    // it, so the code is UnknownDataFormat and not NotFound.
    EXPECT_EQ(framework->LoadMap(String(Put("foreign", RandomBytes(64, 3)).c_str()), nullptr,
                                 InputStreamKind::BufferedSharedCache),
              Result::UnknownDataFormat);
}

TEST_F(FrameworkMapDataTest, ReadingGpxLoadsIntoTheWritableMap) {
    const auto file = [&](const char* name, const std::string& text) {
        return String(Put(name, Bytes(text.begin(), text.end())).c_str());
    };
    const String waypoint = file("one.gpx", "<gpx><wpt lat='57.7' lon='11.97'><name>pin</name></wpt></gpx>");
    const String empty = file("empty.gpx", "");
    // A good waypoint followed by one with an unquoted attribute, which is not well-formed XML.
    // The good start must not lead to a notification.
    const String malformed = file("bad.gpx", "<gpx><wpt lat='57.7' lon='11.97'/><wpt lat=1/></gpx>");
    observer->heard.clear();
    // The map is checked before the content: the empty file gives ReadOnlyMap on the main map and
    // InvalidArgument only on the writable one.
    EXPECT_EQ(framework->ReadGpx(FrameworkMapDataSet::KMainMapHandle, empty), Result::ReadOnlyMap);
    EXPECT_EQ(framework->ReadGpx(FrameworkMapDataSet::KMainMapHandle, waypoint), Result::ReadOnlyMap);
    EXPECT_EQ(framework->ReadGpx(0, empty), Result::InvalidArgument);
    EXPECT_EQ(framework->ReadGpx(0, malformed), Result::Corrupt);
    EXPECT_TRUE(observer->heard.empty());

    EXPECT_EQ(framework->ReadGpx(0, waypoint), Result::Success);
    // One notification for the whole read.
    EXPECT_EQ(observer->heard, std::vector<std::string>{"maps"});
    const std::vector<String> layers = framework->LayerNames();
    // Waypoints go to a layer of their own, and no track layer is made for a file without tracks.
    EXPECT_NE(std::find(layers.begin(), layers.end(), String("gpx/wpt")), layers.end());
    EXPECT_EQ(std::find(layers.begin(), layers.end(), String("gpx/trk")), layers.end());
}
