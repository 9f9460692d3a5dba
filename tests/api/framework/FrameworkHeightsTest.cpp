// Terrain heights through the framework: the sample map with the terrain map
// the build resamples from SRTM beside it, against GDAL's reading of the
// SRTM tile, and routes on the sample map with their height profiles.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/legend/Legend.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "support/RoutingMapSupport.h"
#include "support/SrtmTestSupport.h"
#include "support/TerrainTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Testing::KNoTerrainHeight;
using Testing::TSrtmReference;

namespace {

// The terrain map's nodes are 30 m apart, each the blend of the SRTM nodes
// around it rounded to a whole metre, and the view blends the terrain nodes
// again: where the ground's slope breaks between SRTM nodes (cliffs, road
// cuttings) the two blends part. Measured against the blend of the tile's own
// samples at 200,000 random points over the sample map west of 12 degrees:
// 0.19 m apart on average, 0.4 % of them more than 1 m, at most 2.97 m; over
// the table's points at most 0.77 m. The tolerance is that widest gap with
// the half metre a node's rounding may add on top.
constexpr double KResamplingTolerance = 3.5;

class FrameworkHeightsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_reference = new std::vector<TSrtmReference>(Testing::SrtmGdalHeights(ZC_SOURCE_DIR));
    }
    static void TearDownTestSuite() { delete s_reference; }

    void SetUp() override {
        FrameworkParam param;
        param.mapFileName = String(ZC_SAMPLE_MAP);
        uint32_t code = 1;
        framework = Framework::New(param, code);
        ASSERT_EQ(code, Result::Success);
        ASSERT_EQ(framework->LoadMap(String(ZC_TERRAIN_MAP), nullptr, InputStreamKind::BufferedSharedCache),
                  Result::Success);
    }

    std::vector<double> HeightsInDegrees(const std::vector<Point2<double>>& points, uint32_t& code) {
        return framework->Heights(&points.data()->x, &points.data()->y, sizeof(Point2<double>), points.size(),
                                  CoordType::Degrees, code);
    }

    static const TSrtmReference& Reference(const char* kind) {
        return *std::find_if(s_reference->begin(), s_reference->end(),
                             [kind](const TSrtmReference& row) { return row.kind == kind; });
    }

    std::unique_ptr<Framework> framework;
    static std::vector<TSrtmReference>* s_reference;
};

std::vector<TSrtmReference>* FrameworkHeightsTest::s_reference = nullptr;

TEST_F(FrameworkHeightsTest, DegreesAgreeWithGdalWithinTheResamplingTolerance) {
    std::vector<Point2<double>> points;
    for (const TSrtmReference& row : *s_reference)
        if (row.kind != "tile")
            points.push_back({row.longitude, row.latitude});
    ASSERT_GE(points.size(), 50u);
    uint32_t code = 1;
    const std::vector<double> heights = HeightsInDegrees(points, code);
    EXPECT_EQ(code, Result::Success);
    ASSERT_EQ(heights.size(), points.size());
    double widest = 0;
    double sum = 0;
    size_t i = 0;
    for (const TSrtmReference& row : *s_reference) {
        if (row.kind == "tile")
            continue;
        SCOPED_TRACE(row.kind + " at " + std::to_string(row.longitude) + " " + std::to_string(row.latitude));
        const double difference = std::fabs(heights[i++] - row.Blend());
        EXPECT_LE(difference, KResamplingTolerance);
        widest = std::max(widest, difference);
        sum += difference;
    }
    std::printf("terrain map against GDAL: widest %.3f m, mean %.3f m over %zu points\n", widest,
                sum / double(points.size()), points.size());
}

TEST_F(FrameworkHeightsTest, WellEastOfTheTileThereIsNoHeight) {
    // The sample map reaches past 12 degrees east, where the tile ends.
    const std::vector<Point2<double>> mixed = {{12.05, 57.70}, Point2<double>(11.95, 57.70), {12.08, 57.72}};
    uint32_t code = 1;
    const std::vector<double> heights = HeightsInDegrees(mixed, code);
    EXPECT_EQ(code, Result::Success);
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_EQ(heights[0], KNoTerrainHeight);
    EXPECT_NE(heights[1], KNoTerrainHeight);
    EXPECT_EQ(heights[2], KNoTerrainHeight);

    const std::vector<Point2<double>> east = {{12.05, 57.70}, {12.08, 57.72}, {13.5, 57.7}};
    code = 0;
    EXPECT_EQ(HeightsInDegrees(east, code), std::vector<double>(3, KNoTerrainHeight));
    EXPECT_EQ(code, Result::NotFound);
}

TEST_F(FrameworkHeightsTest, MapUnitsGoStraightToTheMap) {
    const TSrtmReference& start = Reference("route-start");
    uint32_t code = 1;
    const std::vector<double> inDegrees = HeightsInDegrees({{start.longitude, start.latitude}}, code);
    ASSERT_EQ(code, Result::Success);
    const Point2<double> mapUnits = framework->Map()->DegreesToMapPoint({start.longitude, start.latitude});
    // x and y apart in arrays of their own, one point per stride of two doubles.
    const double xs[] = {mapUnits.x, 0};
    const double ys[] = {mapUnits.y, 0};
    code = 1;
    const std::vector<double> heights = framework->Heights(xs, ys, sizeof(double) * 2, 1, CoordType::MapUnits, code);
    EXPECT_EQ(code, Result::Success);
    EXPECT_EQ(heights, inDegrees);
}

TEST_F(FrameworkHeightsTest, AFailedConversionGivesItsCodeAndNoHeights) {
    const std::vector<Point2<double>> points = {{11.95, 57.70}, {11.95, 91}};
    uint32_t code = 0;
    const std::vector<double> heights = HeightsInDegrees(points, code);
    EXPECT_NE(code, Result::Success);
    EXPECT_NE(code, Result::NotFound);
    EXPECT_EQ(heights, std::vector<double>(2, KNoTerrainHeight));
}

// The route manager over the sample map alone, as the viewer routes on it.
std::unique_ptr<Route> GoteborgRoute(Point2<double> from, Point2<double> to, const Framework& framework) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
    CRouteManager manager(Testing::MapOverDataBases(mapData), RouterType::Default, MakeRouter);
    RouteJob job;
    for (const Point2<double>& degrees : {from, to}) {
        const Point2<double> units = framework.Map()->DegreesToMapPoint(degrees);
        RoutePoint point;
        point.Position = {int32_t(std::lround(units.x)), int32_t(std::lround(units.y))};
        job.Points.push_back(point);
    }
    return manager.CreateRoute(job, nullptr);
}

TEST_F(FrameworkHeightsTest, ARouteWestOfTwelveDegreesHasItsProfile) {
    const TSrtmReference& start = Reference("route-start");
    const TSrtmReference& end = Reference("route-end");
    const std::unique_ptr<Route> route =
        GoteborgRoute({start.longitude, start.latitude}, {end.longitude, end.latitude}, *framework);
    ASSERT_TRUE(route);
    ASSERT_GT(route->Distance, 1000);
    const std::vector<THeightProfilePoint> profile = framework->Map()->RouteHeightProfile(*route, 0);
    ASSERT_EQ(profile.size(), size_t(std::ceil(route->Distance / 100)) + 1);
    std::vector<Point2<double>> degrees;
    for (size_t i = 0; i < profile.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(profile[i].distance, i + 1 < profile.size() ? 100.0 * double(i) : route->Distance);
        EXPECT_LT(profile[i].longitude, 12);
        degrees.push_back({profile[i].longitude, profile[i].latitude});
    }
    EXPECT_DOUBLE_EQ(profile.back().time, route->Time);
    uint32_t code = 1;
    const std::vector<double> heights = HeightsInDegrees(degrees, code);
    ASSERT_EQ(code, Result::Success);
    for (size_t i = 0; i < profile.size(); ++i) {
        SCOPED_TRACE(i);
        // Through degrees and back the point moves by far less than a millimetre.
        EXPECT_NEAR(profile[i].height, heights[i], 1e-3);
    }
    // The route starts and ends on the road points the table was read at.
    EXPECT_NEAR(profile.front().longitude, start.longitude, 1e-6);
    EXPECT_NEAR(profile.front().latitude, start.latitude, 1e-6);
    EXPECT_NEAR(profile.back().longitude, end.longitude, 1e-6);
    EXPECT_NEAR(profile.back().latitude, end.latitude, 1e-6);
    EXPECT_NEAR(profile.front().height, start.Blend(), KResamplingTolerance);
    EXPECT_NEAR(profile.back().height, end.Blend(), KResamplingTolerance);
}

// Two road points of the sample map more than 2 km east of the tile.
TEST_F(FrameworkHeightsTest, ARouteWellEastOfTwelveDegreesHasNoProfile) {
    std::unique_ptr<Route> route;
    ASSERT_EQ(ResultOf([&] {
                  route = GoteborgRoute({12.0393322, 57.7146791}, {12.0480031, 57.7205096}, *framework);
              }),
              Result::Success);
    ASSERT_TRUE(route);
    EXPECT_EQ(ResultOf([&] { framework->Map()->RouteHeightProfile(*route, 0); }), Result::NotFound);
}

// A legend's height-profile line shows a route with heights and takes no space
// for a route reaching where the terrain map has none.
TEST_F(FrameworkHeightsTest, LegendProfileLineNeedsHeightsAlongTheWholeRoute) {
    uint32_t code = 1;
    const std::unique_ptr<Legend> legend =
        Legend::Create(*framework, Legend::KTurnInstructionFlag | Legend::KHeightProfileFlag, code);
    ASSERT_EQ(code, Result::Success);
    ASSERT_TRUE(legend);
    Result result = Result::General;
    EXPECT_TRUE(legend->CreateBitmap(100, "mm", Point(0, 0), 0, result).Empty()) << "no route yet";
    EXPECT_EQ(result.Code(), Result::Success);

    const TSrtmReference& start = Reference("route-start");
    const TSrtmReference& end = Reference("route-end");
    std::shared_ptr<const Route> west =
        GoteborgRoute({start.longitude, start.latitude}, {end.longitude, end.latitude}, *framework);
    ASSERT_TRUE(west);
    legend->OnRoute(west);
    const Bitmap shown = legend->CreateBitmap(100, "mm", Point(0, 0), 0, result);
    EXPECT_EQ(result.Code(), Result::Success);
    EXPECT_FALSE(shown.Empty());

    std::shared_ptr<const Route> east = GoteborgRoute({12.0393322, 57.7146791}, {12.0480031, 57.7205096}, *framework);
    ASSERT_TRUE(east);
    legend->OnRoute(east);
    EXPECT_TRUE(legend->CreateBitmap(100, "mm", Point(0, 0), 0, result).Empty());
    EXPECT_EQ(result.Code(), Result::Success);
}

// A map whose terrain array's transform has no inverse.
TEST(FrameworkHeights, ATransformWithoutInverseGivesItsCodeAndNoHeights) {
    const Rect box(0, 0, 1000, 1000);
    auto terrain = std::make_unique<Testing::TObjectDataBase>(
        std::vector<Testing::TObjectDataBase::TLayer>{
            {"terrain-height-metres", {[&box]() -> MapObjectPointer {
                 auto tile = Testing::HeightTile("terrain-height-metres", box, 2, 2,
                                                 [](int32_t, int32_t) { return int16_t(10); });
                 tile->SetArrayTransform(AffineTransform(500, 0, 1000, 0, 0, 0));
                 return tile;
             }}}},
        box);
    terrain->SetProjection(MakeUtmProjection({32, true, 0}));
    auto engine = std::make_shared<FrameworkEngine>();
    auto dataSet = std::make_shared<FrameworkMapDataSet>(engine, std::move(terrain));
    Framework framework;
    uint32_t code = 1;
    FrameworkParam param;
    param.mapFileName = String("terrain");
    framework.Init(code, param, engine, dataSet);
    ASSERT_EQ(code, Result::Success);
    const double xs[] = {100, 200};
    const double ys[] = {100, 900};
    code = 0;
    EXPECT_EQ(framework.Heights(xs, ys, sizeof(double), 2, CoordType::MapUnits, code),
              std::vector<double>(2, KNoTerrainHeight));
    EXPECT_EQ(code, Result::NoInverse);
}

} // namespace
