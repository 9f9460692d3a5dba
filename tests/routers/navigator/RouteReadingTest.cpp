// Routes read from GPX and route XML by the navigator over the synthetic town
// (with its road graph stored as a map file's router tables): a recorded line
// followed on the roads, counted through a router that wraps the A* router,
// route XML taken as it is, and texts that are documents, names or neither.

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/BufferedFileInputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouterFactory.h"
#include "routers/navigator/Navigator.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

namespace Town = Testing::Town;

// What the wrapped router was asked: each leg and whether it routed by distance.
struct TReadingRouterCalls {
    std::mutex mutex;
    std::vector<std::pair<Point, Point>> legs;
    std::vector<bool> shortest;

    size_t Count() {
        const std::lock_guard lock(mutex);
        return legs.size();
    }
};

// The A* router of the town's stored graph, counting its searches.
class TReadingCountingRouter final : public Router::CRouter {
public:
    TReadingCountingRouter(std::shared_ptr<CMap> map, std::unique_ptr<Router::CRouter> inner,
                           std::shared_ptr<TReadingRouterCalls> calls)
        : CRouter(map, map->MapDataBaseArray()), m_inner(std::move(inner)), m_calls(std::move(calls)) {}

    RouterType Type() const override { return m_inner->Type(); }
    void CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment, uint64_t* cost,
                     RouteStatistics* statistics) override {
        {
            const std::lock_guard lock(m_calls->mutex);
            m_calls->legs.emplace_back(start.Position, end.Position);
            m_calls->shortest.push_back(Profile().Shortest);
        }
        // The route manager gives the profile to this router; the inner one searches with it.
        if (!(m_inner->Profile() == Profile())) {
            m_inner->Profile() = Profile();
            m_inner->CompileProfile();
        }
        m_inner->CreateRoute(start, end, attachment, cost, statistics);
    }
    void MakeRoute(Route& route) override { m_inner->MakeRoute(route); }
    void MatchTrafficRoute(MWritableContour& contour, std::vector<Router::TArcKey>* arcs,
                           const Router::TrafficRouteCheck* check) override {
        m_inner->MatchTrafficRoute(contour, arcs, check);
    }
    void ResetSearch() override { m_inner->ResetSearch(); }
    bool AcceptsAnyProfile() const override { return true; }
    bool HasArcRegionTest() const override { return m_inner->HasArcRegionTest(); }
    bool UsesCrossTrafficTurnTime() const override { return m_inner->UsesCrossTrafficTurnTime(); }

private:
    std::unique_ptr<Router::CRouter> m_inner;
    std::shared_ptr<TReadingRouterCalls> m_calls;
};

const Testing::Bytes& ReadingTownMap() {
    static const Testing::Bytes bytes = Testing::WriteZrm1WithRoadGraph(Testing::Zrm1TownSpec()).bytes;
    return bytes;
}

// A navigator over the town map, routing with the counting router.
struct TReadingTown {
    // The main map loses its projection once the navigator is made, when asked
    // (a map view cannot be made without one).
    explicit TReadingTown(bool withProjection = true) {
        const uint32_t code = ResultOf([&] { Open(); });
        EXPECT_EQ(code, Result::Success) << "the town opens";
        if (code == Result::Success && !withProjection)
            map->MainDataBase()->SetProjection(nullptr);
    }

    void Open() {
        uint32_t code = 1;
        std::shared_ptr<FrameworkEngine> engine = FrameworkEngine::New(String(), code);
        if (code != Result::Success)
            throw Result(code);
        auto dataSet = std::make_shared<FrameworkMapDataSet>(engine, Testing::OpenZrm1(ReadingTownMap()));
        map = std::make_shared<CMap>(dataSet, 256, 256);
        routingMap = std::make_shared<CMap>(dataSet->Copy(CloneMode::Share), 256, 256);
        navigator = std::make_unique<CNavigator>(
            map, routingMap, RouterType::Default,
            [calls = calls](const RouteDataSelection& selection, const std::shared_ptr<ZandrivelCore::CMap>& data) {
                return std::make_unique<TReadingCountingRouter>(data, MakeRouter(selection, data), calls);
            });
    }

    // Town metres as "lat='…' lon='…'".
    std::string LatLon(int32_t xMetres, int32_t yMetres) const {
        const Point2<double> degrees =
            map->MainDataBase()->GetProjection()->MapUnitsToDegrees(Point2<double>(Town::At(xMetres, yMetres)));
        char text[80];
        std::snprintf(text, sizeof text, "lat='%.10f' lon='%.10f'", degrees.y, degrees.x);
        return text;
    }

    // A GPX document of one route ("rte") or track ("trk") through the points in town metres.
    std::string Gpx(const char* kind, const std::vector<std::pair<int32_t, int32_t>>& metres) const {
        const bool track = std::string(kind) == "trk";
        std::string text = "<gpx version='1.1' creator='test' xmlns='http://www.topografix.com/GPX/1/1'><";
        text += kind;
        text += track ? "><trkseg>" : ">";
        for (const auto& [x, y] : metres)
            text += std::string(track ? "<trkpt " : "<rtept ") + LatLon(x, y) + "/>";
        text += track ? "</trkseg></trk></gpx>" : "</rte></gpx>";
        return text;
    }

    uint32_t ReadCode(const std::u16string& text, std::unique_ptr<Route>* route = nullptr) const {
        return ResultOf([&] {
            std::unique_ptr<Route> read =
                navigator->ReadRoute(RouteProfile(RouteProfileType::Car), String(text.data(), text.size()));
            if (route)
                *route = std::move(read);
        });
    }

    std::shared_ptr<TReadingRouterCalls> calls = std::make_shared<TReadingRouterCalls>();
    std::shared_ptr<CMap> map;
    std::shared_ptr<CMap> routingMap;
    std::unique_ptr<CNavigator> navigator;
};

std::u16string ReadingUtf16(const std::string& text) { return std::u16string(String(text).View()); }

double ReadingMetresBetween(const Point& a, const Point& b) {
    const double dx = double(a.x) - b.x;
    const double dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy) / 32;
}

TEST(RouteReading, AGpxRouteNearItsCalculatedRouteTakesOnePassAndBecomesOneLeg) {
    TReadingTown town;
    // Main Street from its west end past the crossroads and the T-junction,
    // each point within 10 m of the road.
    const std::string gpx = town.Gpx("rte", {{0, 0}, {150, 8}, {300, -6}, {450, 9}, {650, 0}});
    std::unique_ptr<Route> route;
    ASSERT_EQ(town.ReadCode(ReadingUtf16(gpx), &route), Result::Success);
    ASSERT_TRUE(route);
    const std::lock_guard lock(town.calls->mutex);
    ASSERT_EQ(town.calls->legs.size(), 2u) << "one pass of one range, then the final route";
    for (const auto& leg : town.calls->legs) {
        EXPECT_EQ(leg.first, Town::At(0, 0));
        EXPECT_EQ(leg.second, Town::At(650, 0));
    }
    EXPECT_EQ(town.calls->shortest, (std::vector<bool>{false, false})) << "a GPX route keeps the profile as given";
    const std::vector<Point> waypoints = route->Waypoints();
    ASSERT_EQ(waypoints.size(), 2u) << "one leg";
    EXPECT_LT(ReadingMetresBetween(waypoints.front(), Town::At(0, 0)), 1);
    EXPECT_LT(ReadingMetresBetween(waypoints.back(), Town::At(650, 0)), 1);
    EXPECT_NEAR(route->Distance, 650, 5);
}

TEST(RouteReading, ATrackIsSplitAtTheMiddleOfWhereItStraysAndTheHalvesRoutedByDistance) {
    struct TCase {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> track;
        // The cut of the second pass, town metres; none when the track is not split.
        std::optional<std::pair<int32_t, int32_t>> cut;
    };
    const TCase cases[] = {
        // Three points 60 m south of Main Street, with no other road within
        // 100 m: the middle one moves onto Main Street.
        {"60 m off", {{0, 0}, {100, 0}, {300, -60}, {350, -60}, {400, -60}, {600, 0}, {700, 0}}, {{350, 0}}},
        // 150 m from every road: no road to cut at, so the range is done.
        {"no road within 100 m", {{0, 0}, {100, 0}, {350, -150}, {600, 0}, {700, 0}}, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TReadingTown town;
        std::unique_ptr<Route> route;
        ASSERT_EQ(town.ReadCode(ReadingUtf16(town.Gpx("trk", c.track)), &route), Result::Success);
        ASSERT_TRUE(route);
        const std::lock_guard lock(town.calls->mutex);
        const std::vector<std::pair<Point, Point>>& legs = town.calls->legs;
        for (const bool shortest : town.calls->shortest)
            EXPECT_TRUE(shortest) << "a track routes by distance";
        ASSERT_GE(legs.size(), 2u);
        EXPECT_EQ(legs[0], std::make_pair(Town::At(0, 0), Town::At(700, 0)));
        if (!c.cut) {
            ASSERT_EQ(legs.size(), 2u) << "one pass, then the final route";
            EXPECT_EQ(legs[1], legs[0]);
        } else {
            ASSERT_GE(legs.size(), 4u);
            const Point cut = Town::At(c.cut->first, c.cut->second);
            EXPECT_EQ(legs[1], std::make_pair(Town::At(0, 0), cut)) << "the second pass routes both halves";
            EXPECT_EQ(legs[2], std::make_pair(cut, Town::At(700, 0)));
        }
        EXPECT_EQ(route->Waypoints().size(), 2u) << "one leg";
        EXPECT_NEAR(route->Distance, 700, 5);
    }
}

TEST(RouteReading, RouteXmlIsReadAsItIsWithItsSections) {
    TReadingTown town;
    // A route of two legs, made by reading a GPX route through the town and
    // giving its second half a section of its own.
    std::unique_ptr<Route> made;
    ASSERT_EQ(town.ReadCode(ReadingUtf16(town.Gpx("rte", {{0, 0}, {300, 0}, {500, 150}})), &made), Result::Success);
    ASSERT_GE(made->Segments.size(), 2u);
    for (size_t i = made->Segments.size() / 2; i < made->Segments.size(); ++i)
        made->Segments[i]->Section = 1;
    MemoryOutputStream written;
    ASSERT_EQ(made->WriteXml(written), Result::Success);
    const std::string xml(written.Bytes().begin(), written.Bytes().end());
    const size_t searches = town.calls->Count();

    std::unique_ptr<Route> read;
    ASSERT_EQ(town.ReadCode(ReadingUtf16(xml), &read), Result::Success);
    EXPECT_EQ(town.calls->Count(), searches) << "nothing is routed";
    MemoryInputStream stream(xml.data(), xml.size());
    const std::unique_ptr<Route> direct = Route::ReadXml(stream, town.map->MainDataBase()->GetProjection());
    ASSERT_EQ(read->Segments.size(), direct->Segments.size());
    for (size_t i = 0; i < read->Segments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read->Segments[i]->Section, made->Segments[i]->Section);
        EXPECT_EQ(read->Segments[i]->Distance, direct->Segments[i]->Distance);
        EXPECT_EQ(read->Segments[i]->Path.PointCount(), direct->Segments[i]->Path.PointCount());
    }
    EXPECT_EQ(read->Waypoints().size(), 3u) << "the sections as stored";
    EXPECT_EQ(read->Distance, direct->Distance);
}

// Whether a text is a document or a file name used to be decided by its first
// unit alone: a GPX text after a byte-order mark or blanks, as a paste or a
// drop brings it, was opened as a path. And ":3", the engine's name of an
// inherited descriptor, must never be read from a text that came from outside.
TEST(RouteReading, TextsAreDocumentsNamesOrRefused) {
    TReadingTown town;
    const std::string gpx = town.Gpx("rte", {{0, 0}, {150, 0}, {300, 0}});
    MemoryOutputStream written;
    {
        std::unique_ptr<Route> made;
        ASSERT_EQ(town.ReadCode(ReadingUtf16(gpx), &made), Result::Success);
        ASSERT_EQ(made->WriteXml(written), Result::Success);
    }
    const std::string xml(written.Bytes().begin(), written.Bytes().end());
    const std::string missing = ::testing::TempDir() + "no-such-route.gpx";
    const uint32_t missingCode =
        ResultOf([&] { BufferedFileInputStream::New(nullptr, String(missing), nullptr, FileNameForms::PathsOnly); });
    ASSERT_NE(missingCode, Result::Success);

    struct TCase {
        const char* name;
        std::u16string text;
        uint32_t expected;
    };
    const TCase cases[] = {
        {"GPX after a byte-order mark", u"\uFEFF" + ReadingUtf16(gpx), Result::Success},
        {"route XML after blanks", u"  \n" + ReadingUtf16(xml), Result::Success},
        {"GPX after a mark and a tab", u"\uFEFF\t\r\n" + ReadingUtf16("<?xml version='1.0'?>" + gpx), Result::Success},
        {"empty", u"", Result::InvalidArgument},
        {"blanks alone", u"\uFEFF \n", Result::InvalidArgument},
        {"a descriptor", u":3", Result::InvalidArgument},
        {"a descriptor with a section", u":0,0,10", Result::InvalidArgument},
        {"a file that does not exist", ReadingUtf16(missing), missingCode},
        {"GPX without a route or track", ReadingUtf16("<gpx><wpt lat='0' lon='6'/></gpx>"), Result::NotFound},
        {"a route of one point", ReadingUtf16(town.Gpx("rte", {{0, 0}})), Result::NotFound},
        {"a track of one point", ReadingUtf16(town.Gpx("trk", {{0, 0}})), Result::NotFound},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(town.ReadCode(c.text), c.expected);
    }

    // Neither GPX nor route XML: a failure of its own, or (for a document of
    // another root, whose elements the route reader passes over) a route
    // without segments, which no one takes as current.
    for (const char* text : {"<html><body>no route</body></html>", "<gpx><trk>", "<ZandrivelRoute><segment>"}) {
        SCOPED_TRACE(text);
        std::unique_ptr<Route> route;
        const uint32_t code = town.ReadCode(ReadingUtf16(text), &route);
        EXPECT_NE(code, Result::General);
        EXPECT_TRUE(code != Result::Success || route->Segments.empty());
    }
}

TEST(RouteReading, WithoutAMapProjectionNoRouteIsRead) {
    TReadingTown town(false);
    for (const char* text : {"<gpx><rte><rtept lat='0' lon='6'/><rtept lat='0' lon='6.1'/></rte></gpx>",
                             "<ZandrivelRoute></ZandrivelRoute>"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(town.ReadCode(ReadingUtf16(text)), Result::NoProjection);
    }
}

} // namespace
