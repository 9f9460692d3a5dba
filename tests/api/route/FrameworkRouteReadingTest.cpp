// Routes read through a framework over the Göteborg sample map: GPX files
// that GPSBabel wrote from A* routes of the map, each point moved 5 to 15 m
// off its road with GeodSolve (tools/make_route_gpx_fixtures.py), followed on
// the map's roads; routes written as route XML and GPX read back; texts that
// are no route; a route beyond the map refused.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/route/RouteCoordSet.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "support/FileTestSupport.h"
#include "support/SampleMapParam.h"

#include <boost/geometry/algorithms/discrete_hausdorff_distance.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/strategies/cartesian/distance_pythagoras.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Reads routes through a framework and compares them with known paths as lines of map units. Each
// test gets a fresh framework from the fixture. Read replaces the framework's current route on
// success, and the tests fetch that route with GetRoute. Routes for comparison come either from
// the stored path file or from CalculatedRoute, which waits for the routing thread. Stored data is
// read from the source tree, while files that a test writes go through PathOf.
const std::string KRouteData = std::string(ZC_SOURCE_DIR) + "/tests/api/route/data/";

using TReadingLine = boost::geometry::model::linestring<boost::geometry::model::d2::point_xy<double>>;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string and no error, so a
// missing path file shows up later as a missing path.
std::string ReadingFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Map units are 1/32 m of UTM 32N, whose scale differs from 1 by less than
// a thousandth here.
double ReadingHausdorffMetres(const TReadingLine& a, const TReadingLine& b) {
    // The measure runs one way and over vertices only: for each point of a the nearest point of b
    // is found, and the largest of these distances is returned. The order of arguments therefore
    // matters. With a single point as a, the result is how near b comes to it; swapped, it would
    // be the farthest point of the route. A result of 320 units is 10 m.
    return boost::geometry::discrete_hausdorff_distance(a, b) / 32;
}

TReadingLine ReadingLineOf(const OnCurveContour& path) {
    TReadingLine line;
    for (size_t i = 0; i < path.PointCount(); ++i)
        line.emplace_back(path.Point(i).x, path.Point(i).y);
    return line;
}

// Street corners of the sample map: Vasaplatsen, Viktoriagatan and Nya Allén.
constexpr double KReadingCorners[][2] = {{11.9707326, 57.6990142}, {11.9640586, 57.7008126}, {11.9777622, 57.7072234}};
// The waypoint of the detour route: Viktoriagatan.
constexpr double KDetourWaypoint[2] = {11.9640586, 57.7008126};

// Holds the framework shared by the helpers and adds the conversions and waiting that the tests
// have in common.
class FrameworkRouteReadingTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        uint32_t code = 1;
        framework = Framework::New(Testing::SampleMapParam(400, 300), code);
        // A fatal failure here keeps the test body from running, so the tests use the framework
        // without checking it again.
        ASSERT_EQ(code, Result::Success);
    }

    Point2<double> MapUnits(double longitude, double latitude) const {
        uint32_t code = 1;
        // Degrees are passed as longitude, then latitude, the same order as in the corner table
        // and the path file.
        const Point2<double> point =
            framework->ConvertPoint({longitude, latitude}, CoordType::Degrees, CoordType::MapUnits, code);
        EXPECT_EQ(code, Result::Success);
        return point;
    }

    // The paths the A* router made, as the tool wrote them, by name.
    TReadingLine OriginalPath(const std::string& name) const {
        // Each line of the file is a name, a tab, and then points separated by commas, each point
        // being a longitude and a latitude with a space between.
        std::istringstream lines(ReadingFileText(KRouteData + "goteborg-route-paths.txt"));
        std::string line;
        while (std::getline(lines, line)) {
            // The whole name before the tab is compared, so a name that merely begins the same
            // does not match.
            if (line.substr(0, line.find('\t')) != name)
                continue;
            TReadingLine path;
            std::istringstream points(line.substr(line.find('\t') + 1));
            std::string point;
            while (std::getline(points, point, ',')) {
                std::istringstream values(point);
                double longitude = 0, latitude = 0;
                values >> longitude >> latitude;
                const Point2<double> units = MapUnits(longitude, latitude);
                path.emplace_back(units.x, units.y);
            }
            return path;
        }
        // Also reached when the file could not be read, since its text is then empty.
        ADD_FAILURE() << "no path " << name;
        return {};
    }

    // A route through the corners, from the routing thread.
    std::shared_ptr<const Route> CalculatedRoute(std::initializer_list<size_t> corners) {
        RouteCoordSet points;
        points.coordType = CoordType::Degrees;
        // The corners are visited in the order given: {0, 1, 2} goes by way of Viktoriagatan, {0,
        // 2} leaves the way between the ends to the router.
        for (size_t index : corners) {
            RouteCoord coord;
            coord.x = KReadingCorners[index][0];
            coord.y = KReadingCorners[index][1];
            points.coords.push_back(coord);
        }
        return CalculatedRoute(points);
    }

    // Starts a calculation and blocks until its callback has run, for two minutes at most. The
    // callback's result code is not passed on; a timeout gives a null route, so callers assert on
    // the pointer.
    std::shared_ptr<const Route> CalculatedRoute(const RouteCoordSet& points) {
        struct TArrival {
            std::mutex mutex;
            std::condition_variable signal;
            bool arrived = false;
            std::shared_ptr<const Route> route;
        };
        // Shared with the callback, which holds its own reference: after a timeout this function
        // returns, and a late callback still finds a live mutex and route to write to.
        auto arrival = std::make_shared<TArrival>();
        EXPECT_EQ(framework->StartRoute(
                      [arrival](Result, std::unique_ptr<Route> route) {
                          const std::lock_guard lock(arrival->mutex);
                          arrival->route = std::move(route);
                          arrival->arrived = true;
                          arrival->signal.notify_all();
                      },
                      RouteProfile(RouteProfileType::Car), points, PendingJobs::Keep),
                  Result::Success);
        std::unique_lock lock(arrival->mutex);
        // The predicate covers a callback that ran before the wait began, whose signal would
        // otherwise be missed, as well as wakeups without a signal. The lock is held again on
        // return, so the route is read under it.
        arrival->signal.wait_for(lock, std::chrono::minutes(2), [&] { return arrival->arrived; });
        return arrival->route;
    }

    // Takes a path or the text of a document alike; ReadRoute tells them apart.
    uint32_t Read(const std::string& textOrPath) { return framework->ReadRoute(String(textOrPath)); }

    // Carries the current route from one Read to the next within a test, but never into another
    // test.
    std::unique_ptr<Framework> framework;
};

TEST_F(FrameworkRouteReadingTest, TheGpsbabelFilesAreValidGpx11) {
    const std::string schema = std::string(ZC_SOURCE_DIR) + "/tests/mapdata/routes/data/gpx-1.1.xsd";
    for (const char* file : {"goteborg-direct-track.gpx", "goteborg-direct-route.gpx", "goteborg-detour-track.gpx",
                             "goteborg-detour-route.gpx"}) {
        SCOPED_TRACE(file);
        // xmllint (scripts/packages.d/routes.txt installs it).
        const std::string command = "xmllint --noout --schema '" + schema + "' '" + KRouteData + file + "' 2>&1";
        // xmllint ends with zero only when the file parses and fits the schema. A missing program
        // also gives a nonzero status, so the test fails rather than passing unchecked.
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

// Points lying beside the road must be matched back to it, and a detour in the file must survive
// the matching instead of being replaced by the shortest way.
TEST_F(FrameworkRouteReadingTest, RecordedTracksAndRoutesAreFollowedOnTheRoadsWithTheirDetour) {
    const struct {
        const char* file;
        const char* path;
    } cases[] = {
        {"goteborg-direct-track.gpx", "direct"},
        {"goteborg-direct-route.gpx", "direct"},
        {"goteborg-detour-track.gpx", "detour"},
        {"goteborg-detour-route.gpx", "detour"},
    };
    const Point2<double> waypoint = MapUnits(KDetourWaypoint[0], KDetourWaypoint[1]);
    // A line of one point, so that the distance helper gives how near a route comes to the
    // waypoint.
    const TReadingLine atWaypoint{{waypoint.x, waypoint.y}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(Read(KRouteData + c.file), Result::Success);
        const std::shared_ptr<const Route> route = framework->GetRoute();
        ASSERT_TRUE(route);
        // Only start and end remain as waypoints, even for the detour: the points of the file
        // shape the way but do not divide it.
        EXPECT_EQ(route->Waypoints().size(), 2u) << "one leg";
        const TReadingLine original = OriginalPath(c.path);
        const TReadingLine read = ReadingLineOf(route->Path);
        // Measured from the original, so each of its points needs a point of the route read within
        // 40 m. That leaves room for the 5 to 15 m shift and for the spacing of vertices.
        EXPECT_LT(ReadingHausdorffMetres(original, read), 40);
        if (std::string(c.path) == "detour") {
            EXPECT_LT(ReadingHausdorffMetres(atWaypoint, read), 40) << "the detour is kept";
        }
    }

    // The calculated way between the detour's ends does not pass the
    // waypoint: following the file is what kept it.
    const TReadingLine detour = OriginalPath("detour");
    RouteCoordSet ends;
    // The stored path was already converted by OriginalPath, so its ends are passed on as map
    // units and not as degrees.
    ends.coordType = CoordType::MapUnits;
    for (const auto& point : {detour.front(), detour.back()}) {
        RouteCoord coord;
        coord.x = point.x();
        coord.y = point.y();
        ends.coords.push_back(coord);
    }
    const std::shared_ptr<const Route> direct = CalculatedRoute(ends);
    ASSERT_TRUE(direct);
    // The same measure that stayed below 40 m for the files must exceed 150 m here, a gap wide
    // enough that the two ways cannot be confused.
    EXPECT_GT(ReadingHausdorffMetres(atWaypoint, ReadingLineOf(direct->Path)), 150);
}

// Route XML keeps the route as it is, with its segments, sections and waypoints. GPX keeps only
// points, so the route is found again on the roads and may differ slightly.
TEST_F(FrameworkRouteReadingTest, RoutesWrittenAsRouteXmlAndGpxReadBack) {
    // Through Viktoriagatan: two legs, and not the shortest way from end to end.
    const std::shared_ptr<const Route> route = CalculatedRoute({0, 1, 2});
    ASSERT_TRUE(route);
    ASSERT_EQ(route->Waypoints().size(), 3u);

    const std::string xmlPath = PathOf("written.zrroute");
    ASSERT_EQ(framework->WriteRoute(*route, String(xmlPath), RouteFileType::RouteXml), Result::Success);
    ASSERT_EQ(Read(xmlPath), Result::Success);
    std::shared_ptr<const Route> read = framework->GetRoute();
    ASSERT_TRUE(read);
    // The sizes must match before the loop uses one index for both lists.
    ASSERT_EQ(read->Segments.size(), route->Segments.size());
    for (size_t i = 0; i < read->Segments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read->Segments[i]->Section, route->Segments[i]->Section);
        // Distances pass through text, so a tiny rounding difference is allowed.
        EXPECT_NEAR(read->Segments[i]->Distance, route->Segments[i]->Distance, 1e-9);
        EXPECT_EQ(read->Segments[i]->Path.PointCount(), route->Segments[i]->Path.PointCount());
    }
    EXPECT_NEAR(read->Distance, route->Distance, 1e-9);
    EXPECT_EQ(read->Waypoints().size(), 3u) << "the sections as stored";

    const std::string gpxPath = PathOf("written.gpx");
    ASSERT_EQ(framework->WriteRoute(*route, String(gpxPath), RouteFileType::Gpx), Result::Success);
    ASSERT_EQ(Read(gpxPath), Result::Success);
    read = framework->GetRoute();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Waypoints().size(), 2u) << "a GPX route becomes one leg";
    // Closer than the 40 m allowed for recorded files, because these points were written from the
    // road itself.
    EXPECT_LT(ReadingHausdorffMetres(ReadingLineOf(route->Path), ReadingLineOf(read->Path)), 10) << "the same roads";
    // The length is allowed to differ by 2 percent: a route of 2000 may come back between 1960 and
    // 2040.
    EXPECT_NEAR(read->Distance, route->Distance, route->Distance * 0.02);
}

// A failed read must leave both the current route and its line on the map untouched, so one route
// is put in place first and checked after each failure.
TEST_F(FrameworkRouteReadingTest, TextsThatAreNoRouteAndRoutesBeyondTheMapChangeNothing) {
    const std::shared_ptr<const Route> route = CalculatedRoute({0, 2});
    ASSERT_TRUE(route);
    ASSERT_EQ(framework->UseRoute(route), Result::Success);
    const uint64_t shownLine = framework->RouteObjects().remainingLine;
    // Zero would mean that no line is shown, and the later comparisons would then prove nothing.
    ASSERT_NE(shownLine, 0u);

    // A route reaching beyond the map's extent, stored as route XML.
    Route beyond(*route);
    // Appended to a copy of the route, so the current route used for comparison keeps its own list
    // of segments.
    auto outside = std::make_shared<RouteSegment>();
    const RectFP extent = framework->MapDataSet()->Extent();
    const Point last = route->Path.Point(route->Path.PointCount() - 1);
    // Begins where the route ends, so the segments stay connected and leaving the map is the only
    // thing wrong with the route.
    outside->Path.AppendPoint(last);
    // Map units are 1/32 m, so this point lies 500 m beyond the map's right edge, at the height of
    // the last point.
    outside->Path.AppendPoint(Point(int32_t(extent.maxX) + 32 * 500, last.y));
    outside->Distance = 500;
    beyond.Segments.push_back(outside);
    const std::string beyondPath = PathOf("beyond.zrroute");
    {
        // The inner block finishes and closes the file before it is read back.
        FileOutputStream stream(beyondPath);
        ASSERT_EQ(beyond.WriteXml(stream), Result::Success);
        stream.Finish();
    }
    const std::string gpx = ReadingFileText(KRouteData + "goteborg-direct-route.gpx");
    const struct {
        const char* name;
        std::string text;
        // None: any failure.
        std::optional<uint32_t> expected;
    } cases[] = {
        {"beyond the map", beyondPath, Result::RouteOutsideMap},
        {"a descriptor", ":3", Result::InvalidArgument},
        {"empty", "", Result::InvalidArgument},
        // Read as route XML, whose reader passes over other elements: no segments.
        {"another document", "<html><body>no route</body></html>", Result::InvalidArgument},
        {"broken XML", "<gpx><rte><rtept lat='57.7'", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t code = Read(c.text);
        if (c.expected) {
            EXPECT_EQ(code, *c.expected);
        } else {
            EXPECT_NE(code, Result::Success);
        }
        // Compares pointers: the very same route object must remain, not an equal one read anew.
        EXPECT_EQ(framework->GetRoute(), route) << "the current route stays";
        // The same object number also shows that the line was not removed and drawn again.
        EXPECT_EQ(framework->RouteObjects().remainingLine, shownLine) << "and is shown";
    }

    // A pasted GPX text after a byte-order mark is a document.
    ASSERT_EQ(Read("\xEF\xBB\xBF\n" + gpx), Result::Success);
    // This read succeeds, so now the current route has to be a different object.
    EXPECT_NE(framework->GetRoute(), route);
}

} // namespace
