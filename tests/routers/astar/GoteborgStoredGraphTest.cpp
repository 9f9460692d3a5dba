// A* car routes on the Goteborg sample map over the road graph its router
// tables store, against the routes over the graph built from its roads at run
// time, and the route paths themselves: where they start and end, how their
// segments join, their length against the route's distance and their GPX as
// an outside validator and an outside reader take it. The tables make every
// arc run from its lower-numbered node, so about a fifth of the stored arcs
// run against the order of their road's points.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "routers/astar/ArcBearings.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutingMapSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// One metre in map units.
constexpr double KUnitsPerMetre = 32;

enum class CarProfile {
    Fastest,
    Shortest,
};

constexpr CarProfile KProfiles[] = {CarProfile::Fastest, CarProfile::Shortest};

const char* NameOf(CarProfile profile) { return profile == CarProfile::Fastest ? "fastest" : "shortest"; }

double Apart(const Point& a, const Point& b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

RoutePoint RoutePointAt(const Point& position) {
    RoutePoint point;
    point.Position = position;
    return point;
}

class GoteborgStoredGraph : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_mapData = new std::shared_ptr<CMapDataBaseArray>(std::make_shared<CMapDataBaseArray>());
        (*s_mapData)
            ->push_back(std::make_shared<CType1MapDataBase>(
                InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
        s_stored = new AStar::CRouter(Testing::MapOverDataBases(*s_mapData), *s_mapData, AStar::StoredGraph::Use,
                                      std::nullopt);
        s_built = new AStar::CRouter(Testing::MapOverDataBases(*s_mapData), *s_mapData, AStar::StoredGraph::Ignore,
                                     std::nullopt);
    }
    static void TearDownTestSuite() {
        delete s_built;
        delete s_stored;
        delete s_mapData;
    }

    static Point MapUnits(double longitude, double latitude) {
        const Point2<double> units = (*s_mapData)->front()->DegreesToMapUnits({longitude, latitude});
        return Point(int32_t(std::lround(units.x)), int32_t(std::lround(units.y)));
    }

    static std::unique_ptr<Route> CarRoute(AStar::CRouter& router, CarProfile profile, const Point& from,
                                           const Point& to) {
        const bool shortest = profile == CarProfile::Shortest;
        if (router.Profile().Shortest != shortest) {
            router.Profile().Shortest = shortest;
            router.CompileProfile();
        }
        router.CreateRoute(RoutePointAt(from), RoutePointAt(to), Router::LegAttachment::NearestPoint, nullptr, nullptr);
        return router.CreateRouteObject();
    }

    static std::shared_ptr<CMapDataBaseArray>* s_mapData;
    static AStar::CRouter* s_stored;
    static AStar::CRouter* s_built;
};

std::shared_ptr<CMapDataBaseArray>* GoteborgStoredGraph::s_mapData = nullptr;
AStar::CRouter* GoteborgStoredGraph::s_stored = nullptr;
AStar::CRouter* GoteborgStoredGraph::s_built = nullptr;

// The graph read from the tables and the graph built from the roads have the
// same nodes and arcs, so they give the same routes: the same points in every
// segment and the same turns.
TEST_F(GoteborgStoredGraph, StoredAndBuiltGraphsGiveTheSameRoutes) {
    const std::vector<const AStar::CNode*> part =
        Testing::LargestStronglyConnectedPart(s_stored->Graph(), s_stored->Compiled());
    ASSERT_GT(part.size(), 10000u);
    std::mt19937 random(78);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    constexpr int KPairs = 50;
    for (int i = 0; i < KPairs; ++i) {
        const Point from = part[pick(random)]->Position;
        const Point to = part[pick(random)]->Position;
        for (CarProfile profile : KProfiles) {
            SCOPED_TRACE(testing::Message() << "pair " << i << ", " << NameOf(profile) << ", from (" << from.x << ", "
                                            << from.y << ") to (" << to.x << ", " << to.y << ")");
            const std::unique_ptr<Route> stored = CarRoute(*s_stored, profile, from, to);
            const std::unique_ptr<Route> built = CarRoute(*s_built, profile, from, to);
            ASSERT_EQ(stored->Segments.size(), built->Segments.size());
            for (size_t s = 0; s < stored->Segments.size(); ++s) {
                SCOPED_TRACE(testing::Message() << "segment " << s);
                const RouteSegment& a = *stored->Segments[s];
                const RouteSegment& b = *built->Segments[s];
                EXPECT_EQ(a.Path.Points(), b.Path.Points());
                EXPECT_EQ(a.Turn.Type, b.Turn.Type);
                EXPECT_EQ(a.Turn.Roundabout, b.Turn.Roundabout);
                EXPECT_EQ(a.Distance, b.Distance);
            }
            EXPECT_EQ(stored->Path.Points(), built->Path.Points());
            EXPECT_EQ(stored->Time, built->Time);
        }
    }
}

struct TStoredRouteCase {
    const char* name;
    // Longitude and latitude of the start and of the end: points of the
    // source network.
    std::pair<double, double> from;
    std::pair<double, double> to;
};

// Kungstorget is one-way: its route once began at its end and ran backwards
// along the stored arc. Basargatan's start is an inner point of the way,
// which the route once gave twice.
const TStoredRouteCase KRouteCases[] = {
    {"one-way Kungstorget", {11.9672736, 57.7030730}, {11.9670377, 57.7035237}},
    {"Basargatan from an inner point of the way", {11.9662995, 57.7025758}, {11.9674464, 57.7025952}},
};

TEST_F(GoteborgStoredGraph, RoutesRunFromTheirStartToTheirEndOnce) {
    for (const TStoredRouteCase& row : KRouteCases) {
        const Point from = MapUnits(row.from.first, row.from.second);
        const Point to = MapUnits(row.to.first, row.to.second);
        for (AStar::CRouter* router : {s_stored, s_built}) {
            SCOPED_TRACE(testing::Message() << row.name << (router == s_stored ? ", stored" : ", built") << " graph");
            const std::unique_ptr<Route> route = CarRoute(*router, CarProfile::Fastest, from, to);
            const std::vector<Point>& points = route->Path.Points();
            ASSERT_GE(points.size(), 2u);
            EXPECT_LE(Apart(points.front(), from), KUnitsPerMetre);
            EXPECT_LE(Apart(points.back(), to), KUnitsPerMetre);
            for (size_t i = 1; i < points.size(); ++i)
                EXPECT_NE(points[i - 1], points[i]) << "point " << i;
            const double length = Router::CRouter::PathLengthInMetres(*(*s_mapData)->front(), &route->Path);
            EXPECT_NEAR(length, route->Distance, 0.01 * route->Distance);
        }
    }
}

// OpenStreetMap ways 118591863 and 118591859, one-way trunk links, meet at a
// node of four such links, the first arriving northwards, the second leaving
// eastwards; paths cross both at their middle points, so the arcs at the
// node end there, and between them the ramp bends by 103 degrees. The graph
// forbids turns of more than a right angle between one-way motorway-class
// arcs at a node of three or more arcs, so the route from one way to the
// other goes round by the other links.
TEST_F(GoteborgStoredGraph, ARampBendOfMoreThanARightAngleIsForbidden) {
    const Point junction = MapUnits(11.9137242, 57.6917401);
    const Point inMiddle = MapUnits(11.9137383, 57.6916956);
    const Point outMiddle = MapUnits(11.9137887, 57.6917383);
    for (AStar::CRouter* router : {s_stored, s_built}) {
        SCOPED_TRACE(router == s_stored ? "stored graph" : "built graph");
        const AStar::CGraph& graph = router->Graph();
        const AStar::CNode* node = nullptr;
        for (const AStar::CNode& each : graph.Nodes)
            if (each.Position == junction)
                node = &each;
        ASSERT_TRUE(node);
        const AStar::TArcSpan arcs = graph.ArcsOf(*node);
        ASSERT_EQ(arcs.Size(), 4u);
        const AStar::CArc* in = nullptr;
        const AStar::CArc* out = nullptr;
        for (size_t i = 0; i < arcs.Size(); ++i) {
            const Point far = Testing::FarNode(*arcs[i], node)->Position;
            if (far == inMiddle)
                in = arcs[i];
            if (far == outMiddle)
                out = arcs[i];
        }
        ASSERT_TRUE(in && out);
        const double arriving = in->End == node ? in->EndBearing : AStar::TurnedBearing(in->StartBearing);
        const double leaving = out->Start == node ? out->StartBearing : AStar::TurnedBearing(out->EndBearing);
        EXPECT_NEAR(std::remainder(leaving - arriving, 2 * std::numbers::pi) * 180 / std::numbers::pi, -103, 1);
        EXPECT_TRUE(Testing::TurnForbidden(graph, *in, *out));
        const std::unique_ptr<Route> route = CarRoute(*router, CarProfile::Fastest, inMiddle, outMiddle);
        EXPECT_GT(route->Distance, in->Length + out->Length + 70);
    }
}

// A place on a road the profile may use, between two nodes of the largest
// strongly connected part and more than 5 m from both, so that a route point
// there is matched to itself.
class TRoadPlaces {
public:
    TRoadPlaces(const AStar::CGraph& graph, const CompiledRouteProfile& profile) {
        const std::vector<const AStar::CNode*> part = Testing::LargestStronglyConnectedPart(graph, profile);
        std::vector<bool> inPart(graph.Nodes.size(), false);
        for (const AStar::CNode* node : part)
            inPart[Testing::NodeIndex(graph, node)] = true;
        for (const AStar::CArc& arc : graph.Arcs) {
            const bool usable = Testing::CostFrom(graph, profile, arc, arc.Start) != KNoPassage ||
                                Testing::CostFrom(graph, profile, arc, arc.End) != KNoPassage;
            if (usable && arc.Length >= 20 && inPart[Testing::NodeIndex(graph, arc.Start)] &&
                inPart[Testing::NodeIndex(graph, arc.End)])
                m_arcs.push_back(&arc);
        }
    }

    // A seeded place on one of the arcs: a point of its geometry or a point
    // between two.
    Point Next(std::mt19937& random) const {
        std::uniform_int_distribution<size_t> pickArc(0, m_arcs.size() - 1);
        std::uniform_real_distribution<double> along(0, 1);
        for (;;) {
            const AStar::CArc& arc = *m_arcs[pickArc(random)];
            const std::vector<OutlinePoint> points = arc.Geometry().Points();
            std::uniform_int_distribution<size_t> pickSegment(1, points.size() - 1);
            const size_t segment = pickSegment(random);
            const OutlinePoint a = points[segment - 1];
            const OutlinePoint b = points[segment];
            // A quarter of the places are points of the road itself.
            const double t = random() % 4 == 0 ? 0 : along(random);
            const Point place(int32_t(std::lround(a.x + t * (double(b.x) - a.x))),
                              int32_t(std::lround(a.y + t * (double(b.y) - a.y))));
            if (Apart(place, arc.Start->Position) > 6 * KUnitsPerMetre &&
                Apart(place, arc.End->Position) > 6 * KUnitsPerMetre)
                return place;
        }
    }

    size_t Size() const noexcept { return m_arcs.size(); }

private:
    std::vector<const AStar::CArc*> m_arcs;
};

std::string GpxFolder() {
    const std::filesystem::path folder = std::filesystem::path(ZC_BINARY_DIR) / "goteborg-route-gpx";
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Routes between seeded places on the roads, in both car profiles: each path
// starts at its start and ends at its end (the places lie on roads, so they
// are their own matches), every segment begins where the one before ended, no
// point follows itself, and the path is as long as the route's distance. Its
// GPX validates against the GPX 1.1 schema (xmllint) and reads back (gpxpy)
// with the path's points.
TEST_F(GoteborgStoredGraph, RoutePathsRunFromStartToEndAndJoin) {
    const TRoadPlaces places(s_stored->Graph(), s_stored->Compiled());
    ASSERT_GT(places.Size(), 10000u);
    std::mt19937 random(7878);
    constexpr int KPairs = 100;
    std::vector<std::pair<std::string, const Route*>> written;
    std::vector<std::unique_ptr<Route>> routes;
    const CMapDataBase& main = *(*s_mapData)->front();
    for (int i = 0; i < KPairs; ++i) {
        const Point from = places.Next(random);
        const Point to = places.Next(random);
        for (CarProfile profile : KProfiles) {
            SCOPED_TRACE(testing::Message() << "pair " << i << ", " << NameOf(profile) << ", from (" << from.x << ", "
                                            << from.y << ") to (" << to.x << ", " << to.y << ")");
            std::unique_ptr<Route> route = CarRoute(*s_stored, profile, from, to);
            const std::vector<Point>& points = route->Path.Points();
            ASSERT_GE(points.size(), 2u);
            EXPECT_LE(Apart(points.front(), from), KUnitsPerMetre);
            EXPECT_LE(Apart(points.back(), to), KUnitsPerMetre);
            ASSERT_FALSE(route->Segments.empty());
            EXPECT_EQ(route->Segments.front()->Path.Points().front(), points.front());
            for (size_t s = 1; s < route->Segments.size(); ++s)
                EXPECT_EQ(route->Segments[s]->Path.Points().front(), route->Segments[s - 1]->Path.Points().back())
                    << "segment " << s;
            EXPECT_EQ(route->Segments.back()->Path.Points().back(), points.back());
            for (size_t p = 1; p < points.size(); ++p)
                EXPECT_NE(points[p - 1], points[p]) << "point " << p;
            const double length = Router::CRouter::PathLengthInMetres(main, &route->Path);
            EXPECT_NEAR(length, route->Distance, 0.01 * route->Distance);

            const std::string path = GpxFolder() + "/" + NameOf(profile) + "-" + std::to_string(i) + ".gpx";
            MemoryOutputStream stream;
            ASSERT_EQ(route->WriteGpx(stream), Result::Success);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(stream.Bytes().data()), std::streamsize(stream.Bytes().size()));
            written.emplace_back(path, route.get());
            routes.push_back(std::move(route));
        }
    }

    // One run of each outside program for all the files.
    std::string files;
    for (const auto& [path, route] : written)
        files += " '" + path + "'";
    const std::string report = GpxFolder() + "/report.txt";
    const std::string schema = std::string(ZC_SOURCE_DIR) + "/tests/mapdata/routes/data/gpx-1.1.xsd";
    const std::string validate = "xmllint --noout --schema '" + schema + "'" + files + " > '" + report + "' 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0) << FileText(report);
    // Debian's interpreter, which sees Debian's python3-gpxpy.
    const std::string read = "/usr/bin/python3 '" + std::string(ZC_SOURCE_DIR) +
                             "/tests/mapdata/routes/gpx_route_points.py'" + files + " > '" + report + "' 2>&1";
    ASSERT_EQ(std::system(read.c_str()), 0) << FileText(report);
    std::istringstream lines(FileText(report));
    std::string word;
    for (const auto& [path, route] : written) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(lines >> word >> word);
        EXPECT_EQ(word, path);
        const std::vector<Point>& points = route->Path.Points();
        for (const Point& point : points) {
            double latitude = 0;
            double longitude = 0;
            ASSERT_TRUE(lines >> latitude >> longitude);
            const Point2<double> exact = route->Projection->MapUnitsToDegrees(Point2<double>(point.x, point.y));
            // Ten significant digits: within half a unit of the tenth digit.
            EXPECT_NEAR(latitude, exact.y, std::abs(exact.y) * 5e-10);
            EXPECT_NEAR(longitude, exact.x, std::abs(exact.x) * 5e-10);
        }
    }
}

} // namespace
} // namespace ZandrivelCore
