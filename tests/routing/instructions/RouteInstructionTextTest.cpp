/*
 * Checks the written directions for a whole route against expected strings, mostly complete ones.
 * Small helpers build each route by hand, segment by segment, with chosen distances and times, so
 * that every total, time stamp and speed in the expected text can be worked out from the numbers
 * in the test. The text is asked for in two ways: with a describer that names route points from a
 * table, and with a map view over empty ground that names none.
 */
#include "routing/instructions/RouteInstructionText.h"

#include "foundation/core/String.h"
#include "mapdata/instructions/TurnInstruction.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteTestSupport.h"
#include "support/MapUnitTestSupport.h"
#include "support/MapViewTestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::AddSegment;
using Testing::KMetre;

// The whole feature word is returned, so a test can add a flag such as KRoundabout with |= and
// keep the road type beside it.
uint32_t ResidentialRoad() { return FeatureInfo(FeatureType::ResidentialRoad).Word(); }

// A segment of a residential road with its own distance and time, counted
// into the route's totals; a segment after the first starts with a real turn
// of the type, not a continuation.
RouteSegment& AddRoad(Route& route, const std::vector<Point>& points, const char* name, double metres, double seconds,
                      TurnType type = TurnType::None, int32_t section = 0) {
    // Distance and time come from the arguments and are not measured from the points, so a segment
    // can have a length and no points at all. The caller has to keep the two in step where the
    // geometry matters.
    RouteSegment& segment = AddSegment(route, points);
    segment.FeatureInfo = ResidentialRoad();
    segment.Name = String(name);
    segment.Distance = metres;
    segment.Time = seconds;
    // The section is the number of the leg. Segments of one leg share it, and a change from 0 to 1
    // starts the second leg in the text.
    segment.Section = section;
    segment.Turn.Type = type;
    segment.Turn.IsContinue = false;
    // The totals grow with each call, so a test must not set them itself as well. Roads of 350 m
    // and 2050 m give 2400 m, the "2.4 kilometres" of the first line.
    route.Distance += metres;
    route.Time += seconds;
    return segment;
}

// North along Station Road for 350 m in 70 s, then right along High Street
// for 2050 m in 240 s.
Route StationRoadRoute() {
    // The totals are 2400 m and 310 s, written as 5 minutes. The second line is stamped 00:01:10,
    // the 70 s of the first road. Speeds follow from each road alone: 350 m in 70 s is 5 m/s or 18
    // km/h, and 2050 m in 240 s is 30.75 km/h, written as 31.
    Route route(RouteProfile(), nullptr);
    AddRoad(route, {{0, 0}, {0, 350 * KMetre}}, "Station Road", 350, 70);
    AddRoad(route, {{0, 350 * KMetre}, {2050 * KMetre, 350 * KMetre}}, "High Street", 2050, 240, TurnType::Right);
    return route;
}

// The dictionary for abbreviations is left as a new TurnTextOptions has it, so an abbreviated text
// relies on the one the map's engine lends.
TurnTextOptions Options(const char* language, UnitSystem units = UnitSystem::Metric, Wording wording = Wording::Full) {
    TurnTextOptions options;
    options.Language = language;
    options.Units = units;
    options.Wording = wording;
    return options;
}

// Names the points of the table, and no other.
RoutePointDescriber NamedPoints(std::map<std::pair<int32_t, int32_t>, std::string> names) {
    // The closure owns the table, so the describer stays usable after the argument is gone. Points
    // match by their exact coordinates in map units, and an empty String means that the point has
    // no name.
    return [names = std::move(names)](Point point) {
        const auto found = names.find({point.x, point.y});
        return found == names.end() ? String() : String(found->second);
    };
}

// A map view over empty ground: no pushpin, waypoint or address names a route point.
std::unique_ptr<CMap> EmptyMap() { return Testing::MakeTestMap(Testing::UnitScaleProjection(), 1 << 20, 64, 64); }

TEST(RouteInstructionTextTest, ExampleRouteWithNamedEnds) {
    const Route route = StationRoadRoute();
    const String text =
        RouteInstructionText(route, Options("en"),
                             NamedPoints({{{0, 0}, "Station Road"}, {{2050 * KMetre, 350 * KMetre}, "Market Square"}}));
    EXPECT_EQ(text.ToUtf8(), "Station Road => Market Square\n"
                             "2.4 kilometres (5 minutes)\n"
                             "\n"
                             "[00:00:00] Drive north on Station Road. (350 metres; 1 minute 10 seconds; 18 km/h)\n"
                             "[00:01:10] Turn right on to High Street. (2.1 kilometres; 4 minutes; 31 km/h)");
}

TEST(RouteInstructionTextTest, HeaderOnlyWhenBothEndsAreNamed) {
    const Route route = StationRoadRoute();
    // Only the beginning of the text is compared. With a header, the text would start with a name
    // instead of the total, so the prefix is enough to show that one named end does not bring a
    // header.
    const std::string expected = "2.4 kilometres (5 minutes)\n\n[00:00:00] Drive north on Station Road.";
    struct TCase {
        const char* Name;
        std::map<std::pair<int32_t, int32_t>, std::string> Names;
    };
    const TCase cases[] = {
        {"neither end named", {}},
        {"only the start named", {{{0, 0}, "Station Road"}}},
        {"only the end named", {{{2050 * KMetre, 350 * KMetre}, "Market Square"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string text = RouteInstructionText(route, Options("en"), NamedPoints(c.Names)).ToUtf8();
        EXPECT_EQ(text.substr(0, expected.size()), expected);
    }
}

TEST(RouteInstructionTextTest, LanguagesAndUnitsThroughAMap) {
    struct TCase {
        const char* Name;
        TurnTextOptions Options;
        const char* Expected;
    };
    // The imperial figures come from the same route: 350 m is 382.8 yards, 2050 m is 1.27 miles
    // and 2400 m is 1.49 miles, each rounded as written. Road names stay untranslated in every
    // language, and a language without a table gets the English text.
    const TCase cases[] = {
        {"English, metric", Options("en"),
         "2.4 kilometres (5 minutes)\n\n"
         "[00:00:00] Drive north on Station Road. (350 metres; 1 minute 10 seconds; 18 km/h)\n"
         "[00:01:10] Turn right on to High Street. (2.1 kilometres; 4 minutes; 31 km/h)"},
        {"English, imperial", Options("en", UnitSystem::Imperial),
         "1.5 miles (5 minutes)\n\n"
         "[00:00:00] Drive north on Station Road. (383 yards; 1 minute 10 seconds; 11 mph)\n"
         "[00:01:10] Turn right on to High Street. (1.3 miles; 4 minutes; 19 mph)"},
        {"German", Options("de"),
         "2,4 km (5 Minuten)\n\n"
         "[00:00:00] Fahren Sie nach Norden auf Station Road. (350 m; 1 Minute 10 Sekunden; 18 km/h)\n"
         "[00:01:10] Biegen Sie rechts ab auf High Street. (2,1 km; 4 Minuten; 31 km/h)"},
        {"Swedish with a region", Options("sv-SE"),
         "2,4 km (5 minuter)\n\n"
         "[00:00:00] Kör norrut på Station Road. (350 meter; 1 minut 10 sekunder; 18 km/h)\n"
         "[00:01:10] Sväng höger in på High Street. (2,1 km; 4 minuter; 31 km/h)"},
        {"French, imperial", Options("fr", UnitSystem::Imperial),
         "1,5 miles (5 minutes)\n\n"
         "[00:00:00] Allez vers le nord sur Station Road. (383 yards; 1 minute 10 secondes; 11 mph)\n"
         "[00:01:10] Tournez à droite sur High Street. (1,3 miles; 4 minutes; 19 mph)"},
        {"Spanish", Options("es"),
         "2,4 km (5 minutos)\n\n"
         "[00:00:00] Ve hacia el norte por Station Road. (350 m; 1 minuto 10 segundos; 18 km/h)\n"
         "[00:01:10] Gira a la derecha hacia High Street. (2,1 km; 4 minutos; 31 km/h)"},
        {"Portuguese", Options("pt"),
         "2,4 km (5 minutos)\n\n"
         "[00:00:00] Dirija para norte em Station Road. (350 m; 1 minuto 10 segundos; 18 km/h)\n"
         "[00:01:10] Vire à direita para High Street. (2,1 km; 4 minutos; 31 km/h)"},
        {"Italian has no table", Options("it"),
         "2.4 kilometres (5 minutes)\n\n"
         "[00:00:00] Drive north on Station Road. (350 metres; 1 minute 10 seconds; 18 km/h)\n"
         "[00:01:10] Turn right on to High Street. (2.1 kilometres; 4 minutes; 31 km/h)"},
        // The map's engine lends its dictionary when the options give none.
        {"abbreviated with the map engine's dictionary", Options("en", UnitSystem::Metric, Wording::Abbreviated),
         "2.4 km (5 minutes)\n\n"
         "[00:00:00] Drive north on Station Rd. (350 m; 1 minute 10 seconds; 18 km/h)\n"
         "[00:01:10] Turn right on to High St. (2.1 km; 4 minutes; 31 km/h)"},
    };
    const Route route = StationRoadRoute();
    const std::unique_ptr<CMap> map = EmptyMap();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RouteInstructionText(route, *map, c.Options).ToUtf8(), c.Expected);
    }
}

TEST(RouteInstructionTextTest, EmptyRouteGivesNoText) {
    // A route with no segments has zero totals too, and the result is an empty string, not a line
    // saying zero metres.
    const Route route(RouteProfile(), nullptr);
    EXPECT_EQ(RouteInstructionText(route, *EmptyMap(), Options("en")).Length(), 0u);
}

// Route points without coordinates are not described, so neither the header
// nor the second leg's waypoint line is written.
TEST(RouteInstructionTextTest, SegmentsWithoutPointsAreNotNamed) {
    Route route(RouteProfile(), nullptr);
    AddRoad(route, {}, "", 100, 10);
    AddRoad(route, {}, "", 100, 10, TurnType::Left, 1);
    // This describer would name whatever point it is given, so a missing header and waypoint line
    // can only come from the segments having no points.
    const RoutePointDescriber anyPoint = [](Point) { return String("Somewhere"); };
    EXPECT_EQ(RouteInstructionText(route, Options("en"), anyPoint).ToUtf8(),
              "200 metres (20 seconds)\n\n"
              "[00:00:00] Drive north. (100 metres; 10 seconds; 36 km/h)\n"
              "[00:00:10] Turn left. (100 metres; 10 seconds; 36 km/h)");
}

// Along Long Road, joined over a junction on the same road, then through a
// roundabout by its second exit on to Mill Lane.
TEST(RouteInstructionTextTest, StepsAndRoundaboutsMakeOneLineEach) {
    Route route(RouteProfile(), nullptr);
    AddRoad(route, {{0, 0}, {0, 300 * KMetre}}, "Long Road", 300, 30);
    // Going ahead on a road of the same name does not earn a line of its own: its 200 m and 20 s
    // join the first 300 m and 30 s, giving 500 metres in 50 seconds.
    AddRoad(route, {{0, 300 * KMetre}, {0, 500 * KMetre}}, "Long Road", 200, 20, TurnType::Ahead);
    // The reference is used up before the next AddRoad, so the test does not rely on segments
    // staying in place while the route grows.
    RouteSegment& entry = AddRoad(route, {{0, 500 * KMetre}, {50 * KMetre, 500 * KMetre}}, "", 50, 10, TurnType::Right);
    entry.Turn.Roundabout = RoundaboutState::Enter;
    entry.Turn.ExitNumber = 2;
    entry.FeatureInfo |= FeatureInfo::KRoundabout;
    RouteSegment& exit =
        AddRoad(route, {{50 * KMetre, 500 * KMetre}, {50 * KMetre, 550 * KMetre}}, "", 50, 10, TurnType::Left);
    exit.Turn.Roundabout = RoundaboutState::Exit;
    exit.FeatureInfo |= FeatureInfo::KRoundabout;
    // The roundabout's line covers the entry, the exit and this road: 50 + 50 + 400 m in 10 + 10 +
    // 40 s, which is 500 metres in 1 minute at 30 km/h. The name after the exit is this road's,
    // since the two roundabout segments have none.
    AddRoad(route, {{50 * KMetre, 550 * KMetre}, {450 * KMetre, 550 * KMetre}}, "Mill Lane", 400, 40, TurnType::Right);
    EXPECT_EQ(RouteInstructionText(route, *EmptyMap(), Options("en")).ToUtf8(),
              "1 kilometre (1 minute 50 seconds)\n\n"
              "[00:00:00] Drive north on Long Road. (500 metres; 50 seconds; 36 km/h)\n"
              "[00:00:50] Enter the roundabout and take the second exit on to Mill Lane. "
              "(500 metres; 1 minute; 30 km/h)");
}

// Two legs: along the quay to a waypoint, where a directions service's own
// text covers a long stretch, then a turn into Mill Lane past the first hour.
TEST(RouteInstructionTextTest, LegsStartWithTheirWaypointAndServiceTextsKeepTheirTime) {
    Route route(RouteProfile(), nullptr);
    // The direction of the first line is set here: 90 goes with "Drive east".
    AddRoad(route, {{0, 0}, {100 * KMetre, 0}}, "Quay", 100, 20).Turn.OutDirection = 90;
    // Section 1 starts the second leg at this segment, so the waypoint line takes the name of its
    // first point, 100 m along the quay. The next segment is in the same leg and gets no waypoint
    // line.
    RouteSegment& service = AddRoad(route, {{100 * KMetre, 0}, {600 * KMetre, 0}}, "", 500, 3700, TurnType::Left, 1);
    // The service's text is written with a capital and a full stop, and without distance, time or
    // speed. Its 3700 s still count: the next line is stamped 20 + 3700 = 3720 s, or 01:02:00. The
    // total of 3760 s is rounded to 1 hour 3 minutes.
    service.Instructions = String("keep left at the fork");
    AddRoad(route, {{600 * KMetre, 0}, {600 * KMetre, 200 * KMetre}}, "Mill Lane", 200, 40, TurnType::Left, 1);
    const RoutePointDescriber names =
        NamedPoints({{{0, 0}, "Harbour"}, {{100 * KMetre, 0}, "Fish Market"}, {{600 * KMetre, 200 * KMetre}, "Mill"}});
    EXPECT_EQ(RouteInstructionText(route, Options("en"), names).ToUtf8(),
              "Harbour => Mill\n"
              "800 metres (1 hour 3 minutes)\n"
              "\n[00:00:00] Drive east on Quay. (100 metres; 20 seconds; 18 km/h)"
              "\n\nFish Market\n"
              "\n[00:00:20] Keep left at the fork."
              "\n[01:02:00] Turn left on to Mill Lane. (200 metres; 40 seconds; 18 km/h)");
}

} // namespace
} // namespace ZandrivelCore
