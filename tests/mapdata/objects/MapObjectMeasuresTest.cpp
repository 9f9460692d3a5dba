#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

std::shared_ptr<const String> MeasuredLayer() { return std::make_shared<const String>("user/measured"); }

// Reference values made by GeographicLib's Planimeter from the UTM
// coordinates (tools/make_map_object_measures.py). Both sides convert UTM to
// degrees with series good to a few nanometres and share the geodesic
// algorithm, so lengths must agree to a micrometre and areas of up to 500 km²
// to a thousandth of a square metre (the table keeps four decimals).
constexpr double KMetres = 1e-6;
constexpr double KSquareMetres = 1e-3;

struct TMeasuredObject {
    std::string name;
    std::unique_ptr<COnCurveMapObject> object;
    double length = 0;
    double area = 0;
};

std::vector<TMeasuredObject> ReferenceObjects() {
    std::ifstream file(std::string(ZC_SOURCE_DIR) + "/tests/mapdata/data/utm-measures.txt");
    EXPECT_TRUE(file.good());
    std::vector<TMeasuredObject> objects;
    for (std::string line; std::getline(file, line);) {
        std::istringstream row(line);
        std::string kind;
        row >> kind;
        if (kind == "object") {
            TMeasuredObject measured;
            int32_t zone = 0;
            std::string hemisphere, type;
            row >> measured.name >> zone >> hemisphere >> type >> measured.length >> measured.area;
            const std::shared_ptr<const Projection> projection =
                MakeUtmProjection(UtmProjectionParam{zone, hemisphere == "north", 0});
            measured.object = std::make_unique<COnCurveMapObject>(
                MeasuredLayer(), type == "line" ? MapObjectType::Line : MapObjectType::Polygon, projection, 1, -1);
            objects.push_back(std::move(measured));
        } else if (kind == "open" || kind == "closed") {
            OnCurveContour& contour = objects.back().object->AppendContour();
            contour.SetClosed(kind == "closed");
            for (Point point; row >> point.x >> point.y;)
                contour.Points().push_back(point);
        }
    }
    return objects;
}

TEST(MapObjectMeasuresTest, LengthAndAreaAgreeWithGeographicLib) {
    const std::vector<TMeasuredObject> objects = ReferenceObjects();
    ASSERT_EQ(objects.size(), 5u);
    for (const TMeasuredObject& measured : objects) {
        SCOPED_TRACE(measured.name);
        uint32_t error = 99;
        EXPECT_NEAR(measured.object->LengthInMetres(error), measured.length, KMetres);
        EXPECT_EQ(error, Result::Success);
        error = 99;
        // The area keeps its sign: a clockwise polygon measures negative.
        EXPECT_NEAR(measured.object->AreaInSquareMetres(error), measured.area, KSquareMetres);
        EXPECT_EQ(error, Result::Success);
    }
}

// A circle of 50 m radius on the central meridian of a UTM zone, where the
// map's scale is the zone's factor 0.9996 in every direction: on the Earth its
// area is pi 50² / 0.9996² and its perimeter 2 pi 50 / 0.9996. The circle's
// curves and their straight pieces keep within 2 map units (6.25 cm) of it
// (see FlattenedCopy), so the area is right to 2 pi 50 m x 6.25 cm and the
// perimeter to 2 pi x 6.25 cm. Measured through its control points the circle
// had 8,990 m².
TEST(MapObjectMeasuresTest, CurvesAreMeasuredAlongTheirCourse) {
    const double k = 0.9996;
    const double radius = 50;
    const double offset = 2.0 / 32;
    const std::shared_ptr<const Projection> projection = MakeUtmProjection(UtmProjectionParam{32, true, 0});
    const CBasicMapObject circle(Point(500000 * 32, 6400000 * 32), MeasuredLayer(), projection, int32_t(radius * 32),
                                 1);
    ASSERT_TRUE(circle.HasCurves());
    uint32_t error = 99;
    EXPECT_NEAR(std::fabs(circle.AreaInSquareMetres(error)), M_PI * radius * radius / (k * k),
                2 * M_PI * radius * offset);
    EXPECT_EQ(error, Result::Success);
    error = 99;
    EXPECT_NEAR(circle.LengthInMetres(error), 2 * M_PI * radius / k, 2 * M_PI * offset);
    EXPECT_EQ(error, Result::Success);
}

TEST(MapObjectMeasuresTest, AnObjectWithoutProjectionReportsNoProjection) {
    auto object = NewBasicMapObject(MeasuredLayer(), MapObjectType::Polygon, nullptr, 1, -1);
    object->AppendContour(MakeContour({{0, 0}, {3200, 0}, {3200, 3200}}, true));
    uint32_t error = 0;
    EXPECT_EQ(object->LengthInMetres(error), 0);
    EXPECT_EQ(error, Result::NoProjection);
    error = 0;
    EXPECT_EQ(object->AreaInSquareMetres(error), 0);
    EXPECT_EQ(error, Result::NoProjection);
}

TEST(MapObjectMeasuresTest, ProjectionFailuresBecomeTheErrorCode) {
    // 67,000 km east of the central meridian: PROJ cannot invert it.
    const std::shared_ptr<const Projection> projection = MakeUtmProjection(UtmProjectionParam{32, true, 0});
    auto object = NewBasicMapObject(MeasuredLayer(), MapObjectType::Polygon, projection, 1, -1);
    object->AppendContour(MakeContour({{0, 0}, {2147483647, 0}, {2147483647, 2147483647}}, true));
    uint32_t error = Result::Success;
    EXPECT_EQ(object->LengthInMetres(error), 0);
    EXPECT_NE(error, Result::Success);
    error = Result::Success;
    EXPECT_EQ(object->AreaInSquareMetres(error), 0);
    EXPECT_NE(error, Result::Success);
}

TEST(MapObjectMeasuresTest, CentreByObjectType) {
    const auto layer = MeasuredLayer();
    struct Case {
        const char* name;
        MapObjectType type;
        Contour contour;
        Point2<double> expected;
    };
    const Case cases[] = {
        {"a point: its first point", MapObjectType::Point, MakeContour({{7, -3}, {100, 100}}), {7, -3}},
        {"a line: halfway along", MapObjectType::Line, MakeContour({{0, 0}, {100, 0}, {100, 100}}), {100, 0}},
        {"a line: within a segment", MapObjectType::Line, MakeContour({{0, 0}, {30, 0}, {30, 10}}), {20, 0}},
        {"a polygon: its centroid",
         MapObjectType::Polygon,
         MakeContour({{0, 0}, {10, 0}, {10, 20}, {0, 20}}, true),
         {5, 10}},
        {"an array: the centroid of its outline",
         MapObjectType::Array,
         MakeContour({{100, 100}, {100, 300}, {500, 300}, {500, 100}}, true),
         {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = NewBasicMapObject(layer, c.type, nullptr, 1, -1);
        object->AppendContour(Contour(c.contour));
        const Point2<double> centre = object->Center();
        EXPECT_NEAR(centre.x, c.expected.x, 1e-9);
        EXPECT_NEAR(centre.y, c.expected.y, 1e-9);
    }
    EXPECT_EQ(NewBasicMapObject(layer, MapObjectType::Point, nullptr, 1, -1)->Center(), Point2<double>(0, 0));
}

TEST(MapObjectMeasuresTest, FlattenedCopy) {
    const auto layer = MeasuredLayer();
    CBasicMapObject circle(Point(1000, 2000), layer, nullptr, 500, 42);
    circle.SetIndices(MapObject::PackIndices(3, 4));
    circle.SetFeatureInfo(FeatureInfo(1059));
    circle.SetStringAttribute(String(), String("Round"));
    circle.SetStringAttribute(String("ref"), String("R1"));
    const MapObjectPointer flat = circle.FlattenedCopy(1);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->ObjectType(), MapObjectType::Polygon);
    EXPECT_FALSE(flat->HasCurves());
    EXPECT_GT(flat->Contour(0).PointCount(), 13u);
    EXPECT_EQ(flat->LayerName(), layer);
    EXPECT_EQ(flat->Identifier(), 42u);
    EXPECT_EQ(flat->Indices(), circle.Indices());
    EXPECT_EQ(flat->GetFeatureInfo(), FeatureInfo(1059));
    EXPECT_EQ(flat->StringAttributes().View(), circle.StringAttributes().View());
    // Within the tolerance of the true circle.
    const ContourView view = flat->Contour(0);
    for (size_t i = 0; i < view.PointCount(); ++i) {
        const OutlinePoint p = view.At(i);
        EXPECT_NEAR(std::hypot(p.x - 1000.0, p.y - 2000.0), 500, 2);
    }

    auto straight = NewBasicMapObject(layer, MapObjectType::Line, nullptr, 1, -1);
    straight->AppendContour(MakeContour({{0, 0}, {10, 10}}));
    EXPECT_EQ(straight->FlattenedCopy(1), nullptr);
    EXPECT_EQ(NewBasicMapObject(layer, MapObjectType::Polygon, nullptr, 1, -1)->FlattenedCopy(1), nullptr);
    auto curvedPoint = NewBasicMapObject(layer, MapObjectType::Point, nullptr, 1, -1);
    curvedPoint->AppendContour(MakeContour({{0, 0}, {5, 5, OutlinePoint::QuadraticControl}, {10, 0}}));
    EXPECT_EQ(curvedPoint->FlattenedCopy(1), nullptr);
}

TEST(MapObjectMeasuresTest, FeatureTypeNameOfTheObject) {
    auto object = NewBasicMapObject(MeasuredLayer(), MapObjectType::Line, nullptr, 1, -1);
    object->SetFeatureInfo(FeatureInfo(0));
    EXPECT_EQ(object->FeatureTypeName().ToUtf8(), "motorway");
    object->SetFeatureInfo(FeatureInfo::FromWord(uint32_t(27482) << 6 | 5u << 21));
    EXPECT_EQ(object->FeatureTypeName().ToUtf8(), "zzz");
}

} // namespace
