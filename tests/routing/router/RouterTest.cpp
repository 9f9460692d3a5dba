/*
 * Tests what the router base class does by itself, through a fake router whose behaviour is set
 * and observed by way of a state object shared with the test. The first tests cover profile
 * compilation, route creation and the defaults for operations the base does not build. The later
 * ones call the static helpers directly: the location reference class of a feature word, path
 * length and geodesic azimuth, the last two against a table of reference values.
 */
#include "routing/router/Router.h"

#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/RouterTestSupport.h"
#include "support/RoutingMapSupport.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Each call builds a new array with one web Mercator data base that has an A* table. A test that
// later compares against the data base or its projection must keep the array it passed to the
// router.
std::shared_ptr<CMapDataBaseArray> MercatorData() {
    auto dataBase = std::make_shared<TRouteTableDataBase>(std::vector<RouteTableKind>{RouteTableKind::AStar});
    dataBase->SetProjection(std::make_shared<Projection>(String(Projection::WebMercatorText)));
    return std::make_shared<CMapDataBaseArray>(CMapDataBaseArray{dataBase});
}

} // namespace

// Without cross-traffic data, compiling overwrites the profile's own 12 with the turn time 7, and
// the compiled cost follows as 7 * KCostUnitsPerSecond. With such data the 12 stays.
TEST(Router, CompileProfileGivesCrossTrafficTheTurnTimeWithoutDataOfItsOwn) {
    for (const bool uses : {false, true}) {
        SCOPED_TRACE(uses ? "data with cross-traffic times" : "data without them");
        auto state = std::make_shared<TFakeRouterState>();
        state->usesCrossTraffic = uses;
        TFakeRouter router(MapOverDataBases(MercatorData()), state);
        // The three times differ, so taking the wrong one, such as the U-turn time, would show in
        // the result.
        router.Profile().TurnTime = 7;
        router.Profile().UTurnTime = 40;
        router.Profile().CrossTrafficTurnTime = 12;
        router.CompileProfile();
        const int32_t expected = uses ? 12 : 7;
        EXPECT_EQ(router.Profile().CrossTrafficTurnTime, expected);
        EXPECT_EQ(router.Compiled().CrossTrafficTurnCost, expected * KCostUnitsPerSecond);
        EXPECT_NE(router.Compiled().Id, 0);
    }
}

TEST(Router, BaseHasNoBuiltInProfiles) {
    TFakeRouter router(MapOverDataBases(MercatorData()), std::make_shared<TFakeRouterState>());
    EXPECT_EQ(router.BuiltInProfileCount(), 0u);
    EXPECT_EQ(router.BuiltInProfile(0), nullptr);
    EXPECT_EQ(router.BuiltInProfileIndex(), 0);
    try {
        // The qualified name calls CRouter's own version without virtual dispatch, whatever the
        // fake may override.
        router.CRouter::SetBuiltInProfile(0);
        // Reached only if nothing was thrown; without it a silent return would pass the test.
        FAIL() << "no Result::Unimplemented";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::Unimplemented);
    }
}

TEST(Router, CreateRouteObjectFillsARouteOfTheProfileAndProjection) {
    // Kept in a variable because the route's projection is compared below with that of this very
    // data base.
    auto data = MercatorData();
    TFakeRouter router(MapOverDataBases(data), std::make_shared<TFakeRouterState>());
    router.Profile().Name = "lorry";
    router.CreateRoute(PointAt(0), PointAt(640), Router::LegAttachment::NearestPoint, nullptr, nullptr);
    const std::unique_ptr<Route> route = router.CreateRouteObject();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->Profile.Name, "lorry");
    EXPECT_EQ(route->Projection, data->front()->GetProjection());
    EXPECT_EQ(route->Path.PointCount(), 2u);
}

// Under AddressSanitizer's leak check, a route left behind shows as a leak.
TEST(Router, CreateRouteObjectLeavesNothingWhenMakeRouteThrows) {
    auto state = std::make_shared<TFakeRouterState>();
    state->makeRouteFailure = Result::NotConnected;
    TFakeRouter router(MapOverDataBases(MercatorData()), state);
    try {
        (void)router.CreateRouteObject();
        FAIL() << "no Result::NotConnected";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::NotConnected);
    }
    // One call shows that the exception came out of the route-making step itself and that it was
    // not tried again.
    EXPECT_EQ(state->makeRoutes, 1);
}

// Operations with no base implementation fail in two ways: range outline, cost table and
// connection check throw a Result, while the queries return empty values, namely no arcs, a null
// road type list and a zero extent.
TEST(Router, BaseRangeOutlineAndCostTableAreNotBuilt) {
    TFakeRouter router(MapOverDataBases(MercatorData()), std::make_shared<TFakeRouterState>());
    Outline outline;
    EXPECT_THROW(router.CRouter::RangeOutline(outline, Point{0, 0}, 100), Result);
    EXPECT_THROW(router.RouteCostTable({}, {}, LocationMatchParam{}), Result);
    EXPECT_THROW(router.RoutePointsConnected({}, nullptr), Result);
    EXPECT_TRUE(router.NearestArcs(Point{0, 0}).empty());
    EXPECT_EQ(router.RoadTypes(), nullptr);
    const Rect extent = router.GraphExtent();
    EXPECT_EQ(extent.minX, 0);
    EXPECT_EQ(extent.maxY, 0);
}

TEST(Router, LocationReferenceClass) {
    constexpr uint32_t KRoute = 3;
    struct TCase {
        const char* name;
        uint32_t word;
        Router::LocationReference expected;
    };
    // Builds a feature word with the route marker in the low bits and the type from bit 6 up:
    // route(8) is 3 | 8 << 6 = 515. The extra bits are merged in unchanged.
    auto route = [](uint32_t type, uint32_t extra = 0) { return KRoute | type << 6 | extra; };
    // The roundabout bit changes only the second number of a route: type 0 goes from {0, 1} to {0,
    // 4}. In the last row bit 13 adds 1 << 7 = 128 to the type instead, making it 137, which gets
    // the same {7, 3} as type 11.
    const TCase cases[] = {
        {"motorway", route(0), {0, 1}},
        {"motorway link", route(1), {0, 6}},
        {"trunk road", route(2), {1, 2}},
        {"trunk road link", route(3), {1, 6}},
        {"primary road", route(4), {2, 3}},
        {"primary road link", route(5), {2, 6}},
        {"secondary road", route(6), {3, 3}},
        {"secondary road link", route(7), {3, 6}},
        {"type 8", route(8), {4, 3}},
        {"type 9", route(9), {5, 3}},
        {"type 10", route(10), {6, 3}},
        {"type 11", route(11), {7, 3}},
        {"roundabout motorway", route(0, FeatureInfo::KRoundabout), {0, 4}},
        {"roundabout residential", route(11, FeatureInfo::KRoundabout), {7, 4}},
        {"non-route type 9", 9u << 6, {5, 3}},
        // A non-route has no roundabout bit: bit 13 belongs to its 15-bit type.
        {"non-route with bit 13", 9u << 6 | FeatureInfo::KRoundabout, {7, 3}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Router::LocationReferenceClass(row.word), row.expected);
    }
}

// Lines in web Mercator map units against GeographicLib's GeodSolve over
// PROJ's inverse projection (tools/make_router_geodesic_table.py).
TEST(Router, PathLengthAndAzimuthAgreeWithGeodSolve) {
    auto data = MercatorData();
    const CMapDataBase& dataBase = *data->front();
    // The path is built from the source directory macro, so the test does not depend on the
    // working directory.
    std::ifstream file(ZC_SOURCE_DIR "/tests/routing/router/data/router-geodesics.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    int rows = 0;
    while (std::getline(file, line)) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        size_t count = 0;
        // A row holds the point count, that many x y pairs, then the expected length and azimuth.
        // The count has to be read first, as nothing else marks where the points end.
        fields >> count;
        OnCurveContour contour;
        for (size_t i = 0; i < count; ++i) {
            int32_t x = 0;
            int32_t y = 0;
            fields >> x >> y;
            contour.AppendPointUnlessRepeated(Point{x, y});
        }
        double length = 0;
        double azimuth = 0;
        fields >> length >> azimuth;
        // The reference reads degrees rounded to 1e-15 and lengths to 1e-9 m;
        // both methods are accurate to nanometres, so a micrometre per kilometre covers them.
        EXPECT_NEAR(Router::CRouter::PathLengthInMetres(dataBase, &contour), length, 1e-6 + length * 1e-9);
        // The length covers the whole line but the azimuth only its first segment, so a row needs
        // at least two distinct points.
        const Point first = contour.Point(0);
        const Point second = contour.Point(1);
        EXPECT_NEAR(Router::GeodesicAzimuth(*dataBase.GetProjection(), first.x, first.y, second.x, second.y,
                                            CoordType::MapUnits),
                    azimuth, 1e-7);
        ++rows;
    }
    // Guards against an empty or cut-off file, which would otherwise pass with few or no
    // comparisons. A row added to the table needs this number raised too.
    EXPECT_EQ(rows, 6);
}

// A null contour and a single point both have length exactly 0; neither is an error.
TEST(Router, PathLengthOfShortContours) {
    auto data = MercatorData();
    EXPECT_EQ(Router::CRouter::PathLengthInMetres(*data->front(), nullptr), 0);
    OnCurveContour contour;
    contour.AppendPointUnlessRepeated(Point{5, 5});
    EXPECT_EQ(Router::CRouter::PathLengthInMetres(*data->front(), &contour), 0);
}

// One degree east along the equator is azimuth 90, clockwise from north. Display pixels and map
// metres are not converted and give 0, although the same eastward step would otherwise also be 90.
TEST(Router, GeodesicAzimuthByCoordinateType) {
    auto data = MercatorData();
    const Projection& projection = *data->front()->GetProjection();
    EXPECT_NEAR(Router::GeodesicAzimuth(projection, 0, 0, 1, 0, CoordType::Degrees), 90, 1e-12);
    EXPECT_EQ(Router::GeodesicAzimuth(projection, 0, 0, 100, 0, CoordType::DisplayPixels), 0);
    EXPECT_EQ(Router::GeodesicAzimuth(projection, 0, 0, 100, 0, CoordType::MapMetres), 0);
}
