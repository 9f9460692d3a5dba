/*
 * Checks the GPX text that a route writes, first against exact strings and then with outside
 * tools. GpxCases supplies the routes for two round trips: each is written to memory, saved under
 * the build folder and handed either to xmllint with the GPX schema or to a Python reader whose
 * points are compared with the route's own. The tools leave their output in a text file beside the
 * GPX file, which becomes the failure message. The last test makes the writing itself fail and
 * checks the returned code.
 */
#include "foundation/core/Result.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteTestSupport.h"
#include "support/FileTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The text before the first route point. Tests append points and closing tags to it, so a change
// in the written header needs a change only here.
const char* const KGpxStart =
    "<gpx creator='Zandrivel' version='1.1' xmlns='http://www.topografix.com/GPX/1/1' "
    "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
    "xsi:schemaLocation='http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd'>\n"
    "<rte>\n";

std::string WrittenGpx(const Route& route) {
    MemoryOutputStream stream;
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failure the bytes written so far are still returned and show up in the caller's
    // comparison.
    EXPECT_EQ(route.WriteGpx(stream), Result::Success);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

Route RouteThrough(std::shared_ptr<const Projection> projection, const std::vector<Point>& points) {
    Route route(RouteProfile(RouteProfileType::Car), std::move(projection));
    AddSegment(route, points);
    return route;
}

// Routes of every kind the checks below run on: none, few and many points,
// both hemispheres, the whole web map (x within 641 million map units, the
// 180th meridian), and points within metres of the equator and the prime
// meridian, whose degrees are below 1e-4.
struct TGpxCase {
    const char* name;
    Route route;
};

std::vector<TGpxCase> GpxCases() {
    std::vector<TGpxCase> cases;
    cases.push_back({"empty", RouteThrough(MercatorProjection(), {})});
    cases.push_back({"degrees", RouteThrough(DegreeProjection(), {Degrees(10, 51.5), Degrees(-179.96875, -89.5)})});
    // One map unit is about 2.8e-7 degrees here, so x 355 is about 9.97e-5, just under the 1e-4
    // where the exponent form would begin.
    cases.push_back({"near-zero", RouteThrough(MercatorProjection(), {Point(1, 2), Point(-300, -3), Point(0, 0),
                                                                      Point(355, 9), Point(-1234567, 7654321)})});
    std::vector<Point> many;
    // The y product needs 64 bits: 199 * 17777777 is 3537777623, more than int32_t holds, while
    // the difference, down to -1637777623, fits again. The x product ends at 1273599801 and fits
    // as it is.
    for (int32_t i = 0; i < 200; ++i)
        many.push_back(Point(-640000000 + i * 6399999, int32_t(1900000000 - int64_t(i) * 17777777)));
    cases.push_back({"across-the-map", RouteThrough(MercatorProjection(), many)});
    return cases;
}

std::string Folder() {
    const std::filesystem::path folder = std::filesystem::path(ZC_BINARY_DIR) / "route-gpx";
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string Save(const std::string& name, const std::string& text) {
    const std::string path = Folder() + "/" + name + ".gpx";
    // Binary mode keeps the bytes as the route wrote them. The temporary stream is closed at the
    // end of this statement, so the file is complete before a tool opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// xmllint, an outside validator (scripts/packages.d/routes.txt installs it).
int Validate(const std::string& path) {
    const std::string schema = std::string(ZC_SOURCE_DIR) + "/tests/mapdata/routes/data/gpx-1.1.xsd";
    const std::string command =
        "xmllint --noout --schema '" + schema + "' '" + path + "' > '" + path + ".xmllint.txt' 2>&1";
    // The status is 0 only if xmllint ran and found the file valid; a missing program gives
    // another value too.
    return std::system(command.c_str());
}

} // namespace

TEST(RouteGpx, EmptyRouteExportsTheRouteElementAlone) {
    EXPECT_EQ(WrittenGpx(RouteThrough(MercatorProjection(), {})), std::string(KGpxStart) + "</rte>\n</gpx>\n");
}

TEST(RouteGpx, PathPointsAreWrittenInDegreesLatitudeFirst) {
    // The first point is given twice and comes out once. Degrees takes the longitude first, while
    // the text puts lat first. The fractions are multiples of 1/32, which a double holds exactly,
    // so the expected texts are short.
    EXPECT_EQ(WrittenGpx(RouteThrough(DegreeProjection(),
                                      {Degrees(10, 51.5), Degrees(10, 51.5), Degrees(-0.03125, -89.96875)})),
              std::string(KGpxStart) +
                  "<rtept lat='51.5' lon='10'/>\n<rtept lat='-89.96875' lon='-0.03125'/>\n</rte>\n</gpx>\n");
}

// GPX types coordinates as xsd:decimal, which has no exponent; "{:.10g}" gave
// one below 1e-4 degrees, and the file no longer validated. Expected texts
// from Python: the spherical Mercator inverse with radius 6378137.
TEST(RouteGpx, DegreesNearZeroAreWrittenWithoutExponent) {
    const std::string gpx = WrittenGpx(RouteThrough(MercatorProjection(), {Point(1, 2), Point(-300, 0)}));
    // Ten significant digits are kept after the leading zeros, and a zero coordinate is a plain 0.
    // The search covers only the point lines, so the header doesn't matter here.
    EXPECT_NE(gpx.find("<rtept lat='0.0000005614470589' lon='0.0000002807235263'/>\n"
                       "<rtept lat='0' lon='-0.00008421705789'/>\n"),
              std::string::npos)
        << gpx;
}

TEST(RouteGpx, ExportValidatesAgainstTheGpxSchema) {
    for (const TGpxCase& c : GpxCases()) {
        SCOPED_TRACE(c.name);
        // The prefixes "valid-" and "read-" keep this test and the reader test from writing the
        // same files, even if they run at the same time.
        const std::string path = Save(std::string("valid-") + c.name, WrittenGpx(c.route));
        EXPECT_EQ(Validate(path), 0) << FileText(path + ".xmllint.txt");
    }
    // The validator does look at the numbers: the form that used to be written fails.
    const std::string exponent =
        Save("exponent", std::string(KGpxStart) + "<rtept lat='5.614470589e-07' lon='0'/>\n</rte>\n</gpx>\n");
    // This would also pass without xmllint installed, so it tells something only together with the
    // zero statuses expected in the loop.
    EXPECT_NE(Validate(exponent), 0);
}

TEST(RouteGpx, AnOutsideReaderFindsTheSamePoints) {
    for (const TGpxCase& c : GpxCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = Save(std::string("read-") + c.name, WrittenGpx(c.route));
        // Debian's interpreter, which sees Debian's python3-gpxpy.
        const std::string command = "/usr/bin/python3 '" + std::string(ZC_SOURCE_DIR) +
                                    "/tests/mapdata/routes/gpx_route_points.py' '" + path + "' > '" + path +
                                    ".points.txt' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << FileText(path + ".points.txt");
        std::istringstream lines(FileText(path + ".points.txt"));
        const std::vector<Point>& points = c.route.Path.Points();
        size_t count = 0;
        double latitude = 0;
        double longitude = 0;
        // The loop ends at the first text that is not a number, such as an error message in the
        // same file; the count check after it then reports the missing points.
        while (lines >> latitude >> longitude) {
            // Stops the test before points[count] would read past the end when the reader returns
            // more points than the route has.
            ASSERT_LT(count, points.size());
            const Point2<double> exact =
                c.route.Projection->MapUnitsToDegrees(Point2<double>(points[count].x, points[count].y));
            // Ten significant digits: within half a unit of the tenth digit.
            EXPECT_NEAR(latitude, exact.y, std::abs(exact.y) * 5e-10 + 1e-300) << "point " << count;
            EXPECT_NEAR(longitude, exact.x, std::abs(exact.x) * 5e-10 + 1e-300) << "point " << count;
            ++count;
        }
        EXPECT_EQ(count, points.size());
    }
}

TEST(RouteGpx, WriterReturnsTheCodeOfAFailure) {
    const Route route = RouteThrough(DegreeProjection(), {Point(1, 1)});
    // The exception thrown by the stream must not leave WriteGpx: a Result comes back with its own
    // code, and another exception, as below, as General.
    FailingOutputStream ioError(0, [] { throw Result(Result::IoError); });
    EXPECT_EQ(route.WriteGpx(ioError), Result::IoError);
    FailingOutputStream other(0, [] { throw std::runtime_error("x"); });
    EXPECT_EQ(route.WriteGpx(other), Result::General);
    MemoryOutputStream stream;
    // The stream works here, so the code can come only from the null projection, without which map
    // units have no degrees.
    EXPECT_EQ(RouteThrough(nullptr, {Point(1, 1)}).WriteGpx(stream), Result::NoProjection);
}
