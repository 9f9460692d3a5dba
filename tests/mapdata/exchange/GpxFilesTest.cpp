// GPX files written by two outside programs (tools/make_gpx_fixtures.py runs
// GDAL's ogr2ogr and gpsbabel on the ways of the Goteborg fixture), read and
// checked against two outside references: every point against the UTM 32N
// map units that PROJ's cs2cs gave the fixture, and items, counts and names
// against what gpxpy reads from the same file.

#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/exchange/GpxData.h"
#include "mapdata/exchange/ReadGpx.h"
#include "support/FileTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Testing::FileText;

namespace {

// Ends in a slash, so file names are appended directly. It starts from the source folder set at
// compile time, which makes the tests independent of the working directory.
const std::string KDataFolder = std::string(ZC_SOURCE_DIR) + "/tests/mapdata/exchange/data/";

// Degrees in units of 1e-7, as the fixture writes them: exact keys.
using TDegreeKey = std::pair<long long, long long>;

// Rounds instead of truncating, because a parsed decimal times 1e7 can land just below its whole
// number. Both the fixture and gpxpy's output pass through here, so the same degrees meet at the
// same key. Longitude comes first.
TDegreeKey KeyOf(double longitude, double latitude) {
    return {std::llround(longitude * 1e7), std::llround(latitude * 1e7)};
}

// Every point of tests/datasources/data/goteborg-ways.tsv: its map units by its degrees.
const std::map<TDegreeKey, Point>& FixtureMapUnits() {
    // Read once, on the first call, and kept until the program ends, so iterators and references
    // into the map stay valid between calls.
    static const std::map<TDegreeKey, Point> points = [] {
        std::map<TDegreeKey, Point> all;
        std::istringstream lines(FileText(std::string(ZC_SOURCE_DIR) + "/tests/datasources/data/goteborg-ways.tsv"));
        std::string line;
        while (std::getline(lines, line)) {
            // The points are the last column of the line. Without a tab rfind gives npos, and npos
            // + 1 is 0, so the whole line is taken.
            std::istringstream list(line.substr(line.rfind('\t') + 1));
            std::string point;
            while (std::getline(list, point, ',')) {
                std::istringstream values(point);
                double longitude = 0, latitude = 0;
                int32_t x = 0, y = 0;
                // Each point is four numbers separated by blanks: longitude, latitude, x, y.
                values >> longitude >> latitude >> x >> y;
                // A point that occurs again, as where ways meet, overwrites its entry instead of
                // adding a second one.
                all[KeyOf(longitude, latitude)] = Point(x, y);
            }
        }
        return all;
    }();
    return points;
}

// One item as gpxpy reads it (tests/mapdata/exchange/gpx_items.py).
struct TOutsideItem {
    // The element name "wpt", "trk" or "rte", which is compared with the names used for the
    // reader's own items.
    std::string kind;
    std::string name;
    // Longitude and latitude.
    std::vector<std::pair<double, double>> points;
};

// Runs the script on one file, sends its output to a file in the build folder and parses that. An
// item is a line of kind, name and point count separated by tabs, followed by one line per point.
std::vector<TOutsideItem> OutsideItems(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(ZC_BINARY_DIR) / "gpx-files";
    std::filesystem::create_directories(folder);
    const std::string output = (folder / std::filesystem::path(path).filename()).string() + ".items.txt";
    // Debian's interpreter, which sees Debian's python3-gpxpy.
    const std::string command = "/usr/bin/python3 '" + std::string(ZC_SOURCE_DIR) +
                                "/tests/mapdata/exchange/gpx_items.py' '" + path + "' > '" + output + "' 2>&1";
    // The script's error output goes into the same file, so the failure message shows it. ASSERT
    // cannot be used here, because it returns without a value and this function has a result.
    EXPECT_EQ(std::system(command.c_str()), 0) << FileText(output);
    std::vector<TOutsideItem> items;
    std::istringstream lines(FileText(output));
    std::string line;
    while (std::getline(lines, line)) {
        TOutsideItem item;
        const size_t first = line.find('\t');
        const size_t second = line.find('\t', first + 1);
        item.kind = line.substr(0, first);
        item.name = line.substr(first + 1, second - first - 1);
        size_t count = std::stoul(line.substr(second + 1));
        // The count is tested before the line is read, so the loop does not swallow the heading of
        // the next item. It also ends if the output stops early.
        for (; count > 0 && std::getline(lines, line); --count) {
            std::istringstream values(line);
            // The script prints latitude first, while the points are stored with longitude first,
            // the order KeyOf expects.
            double latitude = 0, longitude = 0;
            values >> latitude >> longitude;
            item.points.emplace_back(longitude, latitude);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The reader's items in gpxpy's order: waypoints, tracks, routes.
std::vector<std::pair<std::string, const GpxTrack*>> OurTracks(const GpxData& data) {
    // The pointers refer into data, which must therefore outlive the result and not be changed
    // meanwhile.
    std::vector<std::pair<std::string, const GpxTrack*>> tracks;
    for (const GpxTrack& track : data.tracks)
        tracks.emplace_back("trk", &track);
    for (const GpxTrack& route : data.routes)
        tracks.emplace_back("rte", &route);
    return tracks;
}

// Looks up gpxpy's degrees in the fixture and compares the reader's map point with the units
// stored there, allowing one unit on each axis. The two readers are thus not only compared with
// each other. A failed ASSERT leaves just this helper, and the caller goes on with the next point.
void ExpectFixturePoint(const std::pair<double, double>& degrees, const Point& read) {
    const auto found = FixtureMapUnits().find(KeyOf(degrees.first, degrees.second));
    ASSERT_NE(found, FixtureMapUnits().end()) << degrees.first << " " << degrees.second << " is no fixture point";
    EXPECT_NEAR(read.x, found->second.x, 1);
    EXPECT_NEAR(read.y, found->second.y, 1);
}

// The counts are written out, so that two readers which both missed an item would still fail the
// test.
const struct {
    const char* file;
    // GPX 1.1, which the committed schema describes.
    bool version11;
    size_t waypoints;
    size_t tracks;
    size_t routes;
} KFiles[] = {
    {"ogr-tracks.gpx", true, 0, 6, 0},    {"ogr-routes.gpx", true, 0, 0, 10},    {"ogr-waypoints.gpx", true, 16, 0, 0},
    {"gpsbabel-1.1.gpx", true, 15, 1, 0}, {"gpsbabel-1.0.gpx", false, 15, 1, 0}, {"ogr-tracks-bom.gpx", true, 0, 6, 0},
};

} // namespace

TEST(GpxFiles, TheGpx11FilesAreValid) {
    const std::string schema = std::string(ZC_SOURCE_DIR) + "/tests/mapdata/routes/data/gpx-1.1.xsd";
    for (const auto& f : KFiles) {
        if (!f.version11)
            continue;
        SCOPED_TRACE(f.file);
        // xmllint (scripts/packages.d/routes.txt installs it).
        const std::string command = "xmllint --noout --schema '" + schema + "' '" + KDataFolder + f.file + "' 2>&1";
        // A missing xmllint also gives a status other than 0, so the test fails then instead of
        // passing unchecked.
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

TEST(GpxFiles, PointsReadToTheFixtureMapUnitsAndItemsAsGpxpyReadsThem) {
    // Must be the projection the fixture's map units were made with, or the points would not match
    // them.
    const std::unique_ptr<Projection> utm = MakeUtmProjection({32, true, 0});
    for (const auto& f : KFiles) {
        SCOPED_TRACE(f.file);
        GpxData data;
        XmlErrorLocation location;
        ASSERT_NO_THROW(ReadGpx(data, *utm, FileText(KDataFolder + f.file), location));
        EXPECT_EQ(data.waypoints.size(), f.waypoints);
        EXPECT_EQ(data.tracks.size(), f.tracks);
        EXPECT_EQ(data.routes.size(), f.routes);

        const std::vector<TOutsideItem> outside = OutsideItems(KDataFolder + f.file);
        const std::vector<std::pair<std::string, const GpxTrack*>> ours = OurTracks(data);
        // Checked before the loops, which index the outside items by the reader's own counts.
        ASSERT_EQ(outside.size(), data.waypoints.size() + ours.size());
        for (size_t i = 0; i < data.waypoints.size(); ++i) {
            SCOPED_TRACE("waypoint " + std::to_string(i));
            EXPECT_EQ(outside[i].kind, "wpt");
            EXPECT_EQ(data.waypoints[i].name.ToUtf8(), outside[i].name);
            ASSERT_EQ(outside[i].points.size(), 1u);
            ExpectFixturePoint(outside[i].points[0], data.waypoints[i].position);
        }
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(ours[i].first + " " + std::to_string(i));
            // The outside list starts with the waypoints. With the 15 waypoints and one track of
            // gpsbabel-1.1.gpx, the track is outside[15].
            const TOutsideItem& item = outside[data.waypoints.size() + i];
            const GpxTrack& track = *ours[i].second;
            EXPECT_EQ(item.kind, ours[i].first);
            EXPECT_EQ(track.name.ToUtf8(), item.name);
            // Has to stop the test on a difference, since the loop below uses one index for both
            // lists.
            ASSERT_EQ(track.points.size(), item.points.size());
            for (size_t p = 0; p < track.points.size(); ++p) {
                SCOPED_TRACE(p);
                ExpectFixturePoint(item.points[p], track.points[p]);
            }
        }
    }
}

TEST(GpxFiles, AByteOrderMarkChangesNothing) {
    const std::unique_ptr<Projection> utm = MakeUtmProjection({32, true, 0});
    // The error location is shared by both reads, as nothing here looks at it; an exception from
    // either read would fail the test by itself.
    GpxData plain, marked;
    XmlErrorLocation location;
    ReadGpx(plain, *utm, FileText(KDataFolder + "ogr-tracks.gpx"), location);
    ReadGpx(marked, *utm, FileText(KDataFolder + "ogr-tracks-bom.gpx"), location);
    ASSERT_EQ(plain.tracks.size(), marked.tracks.size());
    for (size_t i = 0; i < plain.tracks.size(); ++i) {
        EXPECT_TRUE(plain.tracks[i].name.Equals(marked.tracks[i].name));
        // Compared exactly and without a tolerance, because equal degrees go through the same
        // projection.
        EXPECT_EQ(plain.tracks[i].points, marked.tracks[i].points);
    }
}
