// The navigator's settings, route operations and navigation over the Goteborg
// sample map. Fixes come from navigator-fixes.txt, which
// tools/make_navigator_fixes.py makes with GeodSolve.

#include "routers/navigator/Navigator.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Geodesic.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouterFactory.h"
#include "routers/navigator/NavigatorObserver.h"
#include "routers/navigator/StateStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Records every report, in order.
class TRecordingObserver final : public MNavigatorObserver {
public:
    // The pointer is kept as well as the name of the report, so a test can look at a route that
    // the navigator has since dropped.
    void OnRoute(const std::shared_ptr<const Route>& route) override {
        routes.push_back(route);
        heard.push_back("route");
    }
    // Comes on the route manager's worker.
    bool OnRouteReady() override {
        // The count is touched by the worker and by the waiting test, so it is guarded. It is not
        // added to heard, which has no lock and belongs to the thread that calls the navigator.
        const std::lock_guard lock(readyMutex);
        ++readyCount;
        readyChanged.notify_all();
        return false;
    }
    // Waits until a background route was reported ready count times.
    bool WaitForReady(int count) {
        // The count is never reset, so a test that waits for a second route has to ask for 2. The
        // condition is checked before sleeping, so a report that came earlier is not missed. The
        // result is false when two minutes pass without it.
        std::unique_lock lock(readyMutex);
        return readyChanged.wait_for(lock, std::chrono::minutes(2), [&] { return readyCount >= count; });
    }
    void OnTurn(const NavigatorTurn&, const NavigatorTurn*, const NavigatorTurn*, double, double) override {
        heard.push_back("turn");
    }
    // States are logged by their number. The tests below compare these numbers, for instance 3 for
    // OffRoute and 8 for Departure.
    void OnNavigationState(NavigationState state) override { heard.push_back("state " + std::to_string(int(state))); }

    std::vector<std::shared_ptr<const Route>> routes;
    std::vector<std::string> heard;
    std::mutex readyMutex;
    std::condition_variable readyChanged;
    int readyCount = 0;
};

// Fixes by name, degrees.
std::map<std::string, Point2<double>> NavFixTable() {
    std::map<std::string, Point2<double>> table;
    std::ifstream file(ZC_SOURCE_DIR "/tests/routers/navigator/data/navigator-fixes.txt");
    std::string name;
    double longitude = 0;
    double latitude = 0;
    while (file >> name >> longitude >> latitude)
        table[name] = {longitude, latitude};
    return table;
}

// A router maker that holds the worker until opened, then fails: background
// routes stay in calculation as long as a test needs, and end in
// Result::Unimplemented.
struct TNavGate {
    std::mutex mutex;
    std::condition_variable opened;
    // Written under the lock while a worker may be waiting. The tests set it back to false without
    // the lock, which they do after the navigator using the gate is gone.
    bool open = false;

    void Open() {
        const std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    RouterMaker Maker() {
        // The maker keeps a pointer to this gate, so the gate has to outlive every navigator that
        // was given it.
        return [this](const RouteDataSelection&,
                      const std::shared_ptr<ZandrivelCore::CMap>&) -> std::unique_ptr<Router::CRouter> {
            std::unique_lock lock(mutex);
            // The wait gives up the mutex, so Open can take it from the test's thread. A gate that
            // is already open lets the worker through at once.
            opened.wait(lock, [&] { return open; });
            throw Result(Result::Unimplemented);
        };
    }
};

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t code = 1;
        std::shared_ptr<FrameworkEngine> engine = FrameworkEngine::New(String(), code);
        ASSERT_EQ(code, Result::Success);
        dataSet =
            std::make_shared<FrameworkMapDataSet>(engine, InputStreamKind::MemoryMapped, String(ZC_SAMPLE_MAP), "");
        map = std::make_shared<CMap>(dataSet, 256, 256);
        // The second map stands on a sharing copy of the data set, so the navigator gets one map
        // to follow and another to route on, both over the same sample file.
        std::shared_ptr<FrameworkMapDataSet> routingSet = dataSet->Copy(CloneMode::Share);
        routingMap = std::make_shared<CMap>(routingSet, 256, 256);
        navigator = std::make_unique<CNavigator>(map, routingMap, RouterType::Default, MakeRouter);
        // The navigator keeps the address of the observer. The observer is declared before it and
        // so is destroyed after it.
        navigator->SetObserver(&observer);
    }

    RoutePoint At(double longitude, double latitude) const {
        const Point2<double> units = map->DegreesToMapPoint({longitude, latitude});
        RoutePoint point;
        // Rounded to the nearest whole map unit. A plain cast would cut towards zero and could
        // move the point by almost a unit.
        point.Position = Point(int32_t(std::lround(units.x)), int32_t(std::lround(units.y)));
        return point;
    }

    // A route through the points, by default between two street corners,
    // calculated on the navigator's worker.
    std::shared_ptr<const Route> CalculatedRoute(std::vector<Point2<double>> degrees = {{11.9707326, 57.6990142},
                                                                                        {11.9777622, 57.7072234}}) {
        RouteRequest request;
        for (const Point2<double>& point : degrees)
            request.Points.push_back(At(point.x, point.y));
        // The callback runs on the worker while this thread waits, so the two share the result
        // through this mutex.
        std::mutex mutex;
        std::condition_variable done;
        bool arrived = false;
        std::shared_ptr<const Route> route;
        navigator->StartRouting(
            request,
            [&](Result, std::unique_ptr<Route> made) {
                const std::lock_guard lock(mutex);
                // The result code is not looked at: a failed calculation leaves the route null,
                // which is why the callers assert on the returned pointer before they use it.
                route = std::move(made);
                arrived = true;
                done.notify_all();
            },
            PendingJobs::Keep);
        std::unique_lock lock(mutex);
        // The flag is tested as well as the signal, because the callback may have run before this
        // thread begins to wait.
        done.wait_for(lock, std::chrono::minutes(2), [&] { return arrived; });
        return route;
    }

    std::shared_ptr<FrameworkMapDataSet> dataSet;
    std::shared_ptr<CMap> map;
    std::shared_ptr<CMap> routingMap;
    // Declared ahead of the navigator because members are destroyed in reverse order, and the
    // navigator may report until it is gone.
    TRecordingObserver observer;
    std::unique_ptr<CNavigator> navigator;
};

TEST_F(NavigatorTest, StartsWithoutARouteAndWithTheDefaultSettings) {
    EXPECT_EQ(navigator->State(), NavigationState::None);
    EXPECT_EQ(navigator->GetRoute(), nullptr);
    EXPECT_TRUE(navigator->RoutePoints().empty());
    // The cases further down are laid around these three limits: a movement of 4 m, a distance of
    // 20 m from the route and 30 s since the last fix on it.
    EXPECT_EQ(navigator->Settings().MinimumFixMovement, 4);
    EXPECT_EQ(navigator->Settings().OffRouteDistance, 20);
    EXPECT_EQ(navigator->Settings().OffRouteTime, 30);
    EXPECT_TRUE(navigator->Settings().NavigationEnabled);
    EXPECT_TRUE(navigator->MetricUnits());
    EXPECT_EQ(navigator->ProfileIndex(), 0);
    EXPECT_EQ(navigator->GetRouteProfile(), RouteProfile(RouteProfileType::Car));
    EXPECT_EQ(navigator->RemainingDistance(), 0);
    EXPECT_EQ(navigator->RemainingTime(), 0);
    // No route has been calculated yet, so no actual type is known and the requested one is
    // returned.
    EXPECT_EQ(navigator->ActualRouterType(), RouterType::Default);
    EXPECT_TRUE(observer.heard.empty());

    navigator->SetLocale("sv");
    EXPECT_EQ(navigator->Locale(), "sv");
    // A null locale is accepted and read back as the empty string, so it clears the setting made
    // above.
    navigator->SetLocale(nullptr);
    EXPECT_EQ(navigator->Locale(), "");
}

TEST_F(NavigatorTest, RefusedRoutesChangeNothing) {
    EXPECT_THROW(navigator->UseRoute(nullptr), Result);
    // A route without segments is refused just like a null one. It cannot be followed, and taking
    // it would drop the current route.
    const auto empty = std::make_shared<const Route>(RouteProfile(RouteProfileType::Car), nullptr);
    try {
        navigator->UseRoute(empty);
        ADD_FAILURE() << "an empty route was taken";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
    try {
        // No route was used and no points were set, so there is nothing to route through. The code
        // differs from that of the refused route above.
        navigator->RouteThroughPoints();
        ADD_FAILURE() << "a route through no points";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::NoRoute);
    }
    EXPECT_EQ(navigator->State(), NavigationState::None);
    EXPECT_TRUE(observer.heard.empty());
}

TEST_F(NavigatorTest, UseReverseAndDeleteARoute) {
    const std::shared_ptr<const Route> route = CalculatedRoute();
    ASSERT_TRUE(route);
    ASSERT_FALSE(route->Segments.empty());
    // The calculation has settled the type: Default before the first route, StandardAStar after
    // it. That holds although the route has not been made current yet.
    EXPECT_EQ(navigator->ActualRouterType(), RouterType::StandardAStar);

    navigator->UseRoute(route);
    EXPECT_EQ(navigator->GetRoute(), route);
    // The route is told before the state, so an observer already has the new route when it hears
    // of the new state.
    EXPECT_EQ(observer.heard, (std::vector<std::string>{"route", "state 1"}));
    ASSERT_EQ(navigator->RoutePoints().size(), 2u);
    // The route points are taken from the route itself, since this navigator was never given a
    // list of points.
    EXPECT_EQ(navigator->RoutePoints()[0].Position, route->Waypoints().front());
    EXPECT_EQ(navigator->RemainingDistance(), route->Distance);
    EXPECT_EQ(navigator->RemainingTime(), route->Time);
    navigator->SetRoute(route);
    EXPECT_EQ(observer.heard.size(), 2u) << "the same route is not told again";

    // Reversed on this thread and made current quietly.
    observer.heard.clear();
    // The reversed route is current when the call returns, so it can be read without a wait, and
    // the observer is told nothing.
    navigator->ReverseRoutePoints();
    const std::shared_ptr<const Route> reversed = navigator->GetRoute();
    ASSERT_TRUE(reversed);
    EXPECT_NE(reversed, route);
    EXPECT_TRUE(observer.heard.empty());
    // The old end has become the new start.
    EXPECT_EQ(navigator->RoutePoints()[0].Position, route->Waypoints().back());

    navigator->DeleteRoute();
    EXPECT_EQ(navigator->GetRoute(), nullptr);
    EXPECT_TRUE(navigator->RoutePoints().empty());
    // Deleting reports a route as well, then state 0. The observer gets an empty route rather than
    // null, as the checks below show.
    EXPECT_EQ(observer.heard, (std::vector<std::string>{"route", "state 0"}));
    ASSERT_FALSE(observer.routes.empty());
    ASSERT_TRUE(observer.routes.back());
    EXPECT_TRUE(observer.routes.back()->Segments.empty()) << "the empty route is told";
}

TEST_F(NavigatorTest, BuiltInProfilesComeFromTheChosenRouteData) {
    // The sample map brings no stored profiles. The list is empty until one is put on its main
    // map.
    EXPECT_TRUE(CNavigator::BuiltInProfiles(*map, RouterType::Default).empty());
    RouteProfile walk(RouteProfileType::Walk);
    walk.Name = "stored walk";
    // Set through the data set, which the map was made from, so the static function finds the
    // profile without a navigator.
    dataSet->MainMap()->SetRouteProfiles({std::make_shared<const RouteProfile>(walk)});
    const std::vector<RouteProfile> profiles = CNavigator::BuiltInProfiles(*map, RouterType::TECH);
    ASSERT_EQ(profiles.size(), 1u);
    // Compared as values: the list holds profiles of its own and no pointers to the stored ones.
    EXPECT_EQ(profiles[0], walk);
}

// Four route points: the start on Vasaplatsen, two waypoints on Parkgatan and
// the end on Ullevigatan; the straight stretch of the fix table lies in the leg
// from the first waypoint to the second.
const std::vector<Point2<double>> KNavTwoWaypoints = {
    {11.9707326, 57.6990142}, {11.9736647, 57.7023918}, {11.9785505, 57.7065525}, {11.9777622, 57.7072234}};

// One fix of a case: a place of the table (null for none), a time and the
// speed and course when given.
struct TNavStep {
    const char* Place;
    double Time;
    // NaN means that the speed is not given. Fix then leaves the speed bit out, so the default
    // never reaches the navigator as a number. The course below works the same way.
    double Speed = std::numeric_limits<double>::quiet_NaN();
    // Degrees from the stretch's direction.
    double CourseFromRoute = std::numeric_limits<double>::quiet_NaN();
};

class NavigationTest : public NavigatorTest {
protected:
    void SetUp() override {
        // The base part has to run first, since it makes the maps and the plain navigator that
        // these tests share.
        NavigatorTest::SetUp();
        fixes = NavFixTable();
        ASSERT_FALSE(fixes.empty());
        // The direction of the straight stretch. The courses in the tests are given relative to
        // it, so 0 would be along the route and 180 against it.
        stretchAzimuth = Wgs84Azimuth(fixes["along20"].x, fixes["along20"].y, fixes["along180"].x, fixes["along180"].y);
    }
    void TearDown() override {
        // The gated navigator's worker is let go before the navigator waits for it.
        gate.Open();
        gated.reset();
    }

    // A navigator whose background routes wait at the gate, following the route.
    CNavigator& Gated(const std::shared_ptr<const Route>& route) {
        // Replacing a navigator destroys the one before, which waits for its worker. A loop over
        // cases therefore has to open the gate and reset this member before it calls here again.
        gated = std::make_unique<CNavigator>(map, routingMap, RouterType::Default, gate.Maker());
        gated->SetObserver(&observer);
        gated->UseRoute(route);
        // Taking the route has already been reported. The log is emptied so that it holds what the
        // fixes cause.
        observer.heard.clear();
        return *gated;
    }

    // Builds a fix whose validity bits name just the fields that the step gives. The time is
    // marked in every case, and a null place leaves the position out.
    NavigationFix Fix(const TNavStep& step) {
        NavigationFix fix;
        fix.Validity = NavigationFix::KTime;
        fix.Time = step.Time;
        if (step.Place) {
            const auto found = fixes.find(step.Place);
            // A misspelt name is reported as a failure, and the fix goes on without a position
            // instead of reading past the end of the table.
            EXPECT_NE(found, fixes.end()) << step.Place;
            if (found != fixes.end()) {
                fix.Longitude = found->second.x;
                fix.Latitude = found->second.y;
                fix.Validity |= NavigationFix::KPosition;
            }
        }
        if (!std::isnan(step.Speed)) {
            fix.Speed = step.Speed;
            fix.Validity |= NavigationFix::KSpeed;
        }
        if (!std::isnan(step.CourseFromRoute)) {
            // The sum is not brought into the range from 0 to 360, so a step such as -120 can hand
            // the navigator a negative course.
            fix.Course = stretchAzimuth + step.CourseFromRoute;
            fix.Validity |= NavigationFix::KCourse;
        }
        return fix;
    }

    // The way back from map units to degrees, used to put a fix exactly on a waypoint of a route
    // instead of on a place of the table.
    NavigationFix FixAtMapPoint(const Point& point, double time) {
        const Point2<double> degrees = map->MainDataBase()->MapUnitsToDegrees({double(point.x), double(point.y)});
        NavigationFix fix;
        fix.Validity = NavigationFix::KTime | NavigationFix::KPosition;
        fix.Time = time;
        fix.Longitude = degrees.x;
        fix.Latitude = degrees.y;
        return fix;
    }

    std::map<std::string, Point2<double>> fixes;
    double stretchAzimuth = 0;
    // Declared before the gated navigator and so destroyed after it, because the router maker
    // points into the gate.
    TNavGate gate;
    std::unique_ptr<CNavigator> gated;
};

TEST_F(NavigationTest, FixesDecideTheState) {
    const std::shared_ptr<const Route> route = CalculatedRoute();
    ASSERT_TRUE(route);
    struct TCase {
        const char* Name;
        std::vector<TNavStep> Steps;
        NavigationState State;
        // Of the last fix.
        bool Changed;
        bool Predicted;
        bool Turns;
    };
    // The cases stand on both sides of each limit. 3 m is below the least movement of 4 m. 15 m
    // off the route is still on it, 25 m is not. 110 - 100 = 10 s keeps OffRoute, while 131 - 100
    // = 31 s passes the 30 s and starts routing. A course of 150 degrees from the route is a turn
    // round and one of 120 is not. 20 m to go is an arrival and 30 m is not.
    const TCase cases[] = {
        {"the first fix departs", {{"along20", 100}}, NavigationState::Departure, true, false, true},
        {"a fix 3 m away changes nothing",
         {{"along20", 100}, {"along20_off3", 110}},
         NavigationState::Departure,
         false,
         false,
         false},
        {"on the route again", {{"along20", 100}, {"along120", 110}}, NavigationState::Turn, true, false, true},
        {"a fix without position is predicted",
         {{"along20", 100, 36}, {nullptr, 110}},
         NavigationState::Turn,
         true,
         true,
         true},
        {"no prediction without a speed",
         {{"along20", 100}, {nullptr, 110}},
         NavigationState::Departure,
         false,
         false,
         false},
        {"off the route without an on-route fix",
         {{"along20_off25", 100}},
         NavigationState::Routing,
         true,
         false,
         false},
        {"off the route 10 s after an on-route fix",
         {{"along20", 100}, {"along20_off25", 110}},
         NavigationState::OffRoute,
         true,
         false,
         false},
        {"off the route 31 s after an on-route fix",
         {{"along20", 100}, {"along20_off25", 110}, {"along120_off25", 131}},
         NavigationState::Routing,
         true,
         false,
         false},
        {"15 m off is on the route",
         {{"along20", 100}, {"along120_off15", 110}},
         NavigationState::Turn,
         true,
         false,
         true},
        {"no turns while routing",
         {{"along20_off40", 100}, {"along120", 110}},
         NavigationState::Routing,
         true,
         false,
         false},
        {"against the route by 150 degrees",
         {{"along20", 100}, {"along120", 110, 30, 150}},
         NavigationState::TurnRound,
         true,
         false,
         false},
        {"against the route by 120 degrees",
         {{"along20", 100}, {"along120", 110, 30, -120}},
         NavigationState::Turn,
         true,
         false,
         true},
        {"20 m to go", {{"along20", 100}, {"togo20", 200}}, NavigationState::Arrival, true, false, true},
        {"30 m to go", {{"along20", 100}, {"togo30", 200}}, NavigationState::Turn, true, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts with a new navigator, so no fix of an earlier case counts as its last
        // fix on the route. The name hides the navigator of the fixture on purpose of the loop
        // body.
        CNavigator& navigator = Gated(route);
        TFixOutcome outcome;
        for (const TNavStep& step : c.Steps) {
            // Emptied before each step, so the count of turns below belongs to the last fix alone.
            observer.heard.clear();
            outcome = navigator.Update(Fix(step), FixPrediction::AlongRoute);
        }
        EXPECT_EQ(navigator.State(), c.State);
        EXPECT_EQ(outcome.PositionChanged, c.Changed);
        EXPECT_EQ(outcome.PositionPredicted, c.Predicted);
        EXPECT_FALSE(outcome.WarningsChanged);
        EXPECT_EQ(std::count(observer.heard.begin(), observer.heard.end(), "turn"), c.Turns ? 1 : 0);
        // The order matters. The gate opens so that a worker held there can end, the navigator
        // then goes away with its worker, and the gate is closed last for the next case.
        gate.Open();
        gated.reset();
        gate.open = false;
    }
}

TEST_F(NavigationTest, APredictionMovesAlongTheRouteByTheSpeed) {
    CNavigator& navigator = Gated(CalculatedRoute());
    // The speed has to come with this fix, because a prediction multiplies it by the time passed
    // and the next fix brings neither speed nor position.
    navigator.Update(Fix({"along20", 100, 36}), FixPrediction::AlongRoute);
    const TFixOutcome outcome = navigator.Update(Fix({nullptr, 110}), FixPrediction::AlongRoute);
    ASSERT_TRUE(outcome.PositionPredicted);
    const TFixPosition position = navigator.LastPosition();
    EXPECT_EQ(position.Time, 110);
    // 10 s at 36 km/h: the table's point 100 m further along the stretch;
    // half a metre covers rounding the fixes to map units.
    EXPECT_LT(Wgs84Distance(position.Degrees.x, position.Degrees.y, fixes["along120"].x, fixes["along120"].y), 0.5);
    double heading = 0;
    // The predicted place is stored as a fix with a position, and the speed it was reckoned from
    // is carried over, so a further prediction could go on from it.
    EXPECT_TRUE(navigator.LastFix(heading).Has(NavigationFix::KSpeed | NavigationFix::KPosition));
    EXPECT_DOUBLE_EQ(navigator.LastFix(heading).Speed, 36);

    // Not asked to predict: the fix is dropped.
    EXPECT_FALSE(navigator.Update(Fix({nullptr, 120}), FixPrediction::Off).PositionChanged);
}

TEST_F(NavigationTest, TheLastFixAndItsHeading) {
    CNavigator& navigator = Gated(CalculatedRoute());
    // The values start at 1 so that a zero found later was really written by the call.
    double heading = 1;
    double speed = 1;
    Point vector(1, 1);
    // Both calls need a position to answer and throw NotFound without one. LastFix below answers
    // even then, with no validity bits and a heading of 0.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { navigator.LastPosition(); }, [&] { navigator.PositionAndHeading(heading, speed, vector); }}) {
        try {
            call();
            ADD_FAILURE() << "a position without a fix";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), Result::NotFound);
        }
    }
    EXPECT_EQ(navigator.LastFix(heading).Validity, 0u);
    EXPECT_EQ(heading, 0);

    NavigationFix fix = Fix({"along20", 100, 50});
    // No validity bit is set for the height, yet it is stored and given back with the fix.
    fix.Height = 12;
    navigator.Update(fix, FixPrediction::AlongRoute);
    navigator.PositionAndHeading(heading, speed, vector);
    // The first fix has no course and no earlier fix to reckon one from, so the vector is zero.
    // The speed of 50 is the one that was given.
    EXPECT_EQ(vector, Point(0, 0)) << "no course, no heading";
    EXPECT_EQ(speed, 50);
    EXPECT_EQ(navigator.LastFix(heading).Height, 12);

    // Moving north gives the course and the speed of the movement.
    navigator.Update(Fix({"along120", 110}), FixPrediction::AlongRoute);
    const NavigationFix stored = navigator.LastFix(heading);
    ASSERT_TRUE(stored.Has(NavigationFix::KCourse | NavigationFix::KSpeed));
    EXPECT_NEAR(stored.Course, stretchAzimuth, 0.01);
    // The movement is measured on a sphere of the equatorial radius: along
    // this meridian within 0.1 % of the ellipsoid.
    EXPECT_NEAR(stored.Speed, 36, 0.036);
    const Point position = navigator.PositionAndHeading(heading, speed, vector);
    // The heading is also given as a vector in map units with a length of about 1024. Rounding
    // each part to a whole number accounts for the tolerance of 1.
    EXPECT_NEAR(std::hypot(vector.x, vector.y), 1024, 1);
    EXPECT_GT(vector.y, 1000) << "north is up in map units";
    double radians = 0;
    navigator.LastFix(radians);
    // The two calls give the same heading in different forms: PositionAndHeading in degrees,
    // LastFix in radians with the opposite sign. A heading of 30 degrees comes back from LastFix
    // as about -0.524.
    EXPECT_NEAR(radians, -heading * std::numbers::pi / 180, 1e-9);
    const Point2<double> expected = map->MainDataBase()->DegreesToMapUnits(fixes["along120"]);
    EXPECT_EQ(position, Point(int32_t(std::lround(expected.x)), int32_t(std::lround(expected.y))));
}

TEST_F(NavigationTest, FixesThatAreNoNumbersChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct TCase {
        const char* Name;
        // The bits are written as numbers: 1 for the time, 2 for the position, 4 for the speed and
        // 8 for the course. So 7 marks a speed along with time and position, 11 a course, and 5 a
        // speed without a position.
        uint32_t Validity;
        double Time, Longitude, Latitude, Speed, Course;
    };
    const TCase cases[] = {
        {"time", 3, nan, 11.97856, 57.7057, 0, 0},           {"longitude", 3, 110, infinity, 57.7057, 0, 0},
        {"latitude", 3, 110, 11.97856, -infinity, 0, 0},     {"speed", 7, 110, 11.97856, 57.7057, nan, 0},
        {"course", 11, 110, 11.97856, 57.7057, 0, infinity}, {"a fix without a position", 5, 110, 0, 0, infinity, 0},
    };
    CNavigator& navigator = Gated(CalculatedRoute());
    navigator.Update(Fix({"along20", 100}), FixPrediction::AlongRoute);
    double heading = 0;
    // The fix and its match on the route are kept here, to be compared after each refused fix.
    const NavigationFix before = navigator.LastFix(heading);
    const RoutePosition match = navigator.RouteMatch();
    observer.heard.clear();
    // All cases run on the same navigator, so a refused fix that left a trace would show in the
    // checks right after it.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const NavigationFix fix{c.Validity, c.Time, c.Longitude, c.Latitude, c.Speed, c.Course, 0};
        try {
            navigator.Update(fix, FixPrediction::AlongRoute);
            ADD_FAILURE() << "taken";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), Result::InvalidArgument);
        }
        const NavigationFix after = navigator.LastFix(heading);
        EXPECT_EQ(after.Time, before.Time);
        EXPECT_EQ(after.Longitude, before.Longitude);
        EXPECT_EQ(navigator.RouteMatch().Distance, match.Distance);
        EXPECT_EQ(navigator.State(), NavigationState::Departure);
        EXPECT_TRUE(observer.heard.empty());
    }
    // Fields not marked valid are not looked at.
    const NavigationFix unmarked{3, 110, fixes["along120"].x, fixes["along120"].y, nan, infinity, nan};
    // The speed and course are not finite here either, but the validity of 3 leaves them out, so
    // the fix is taken.
    EXPECT_TRUE(navigator.Update(unmarked, FixPrediction::AlongRoute).PositionChanged);
}

TEST_F(NavigationTest, AJumpToTheOtherSideOfTheEarthIsAMovement) {
    // The cosine of the angle between these points rounds to just below -1.
    navigator->Update({3, 100, -103.865, 52.373, 0, 0, 0}, FixPrediction::AlongRoute);
    const TFixOutcome outcome = navigator->Update({3, 200, 76.135, -52.373, 0, 0, 0}, FixPrediction::AlongRoute);
    EXPECT_TRUE(outcome.PositionChanged);
    double heading = 0;
    // Half the circumference of the sphere, 20037508 m, in 100 s is about 721350 km/h.
    EXPECT_NEAR(navigator->LastFix(heading).Speed, 20037508.0 / 100 * 3.6, 1000);
}

TEST_F(NavigationTest, AFixWithoutTimeCountsFromLocalMidnightOf1970) {
    const char* saved = std::getenv("TZ");
    // Copied because the pointer from getenv may no longer hold the old value once setenv has run.
    const std::string kept = saved ? saved : "";
    // In this notation the sign counts westwards, so UTC-3 is three hours ahead of UTC. That is
    // why 3 * 3600 is added to the clock below.
    setenv("TZ", "UTC-3", 1);
    tzset();
    const double before = double(std::time(nullptr)) + 3 * 3600;
    // The validity of 2 marks the position alone. The 0 in the time field is not used, and the
    // navigator takes the time from the clock.
    navigator->Update({2, 0, 11.97856, 57.7057, 0, 0, 0}, FixPrediction::AlongRoute);
    const double after = double(std::time(nullptr)) + 3 * 3600;
    if (saved)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    // Called again after the variable is restored, so that later tests in this process do not keep
    // the zone of this one.
    tzset();
    const TFixPosition position = navigator->LastPosition();
    // The clock was read before and after the update, so the stored time has to lie between the
    // two readings.
    EXPECT_GE(position.Time, before);
    EXPECT_LE(position.Time, after);
}

TEST_F(NavigationTest, RerouteStartsAtThePositionAndDropsPassedPoints) {
    // Five points: legs 0 to 3, the stretch of the table in leg 3.
    const std::vector<Point2<double>> points = {{11.9707326, 57.6990142},
                                                {11.9698760, 57.7008389},
                                                {11.9736647, 57.7023918},
                                                {11.9786004, 57.7046639},
                                                {11.9777622, 57.7072234}};
    const std::shared_ptr<const Route> route = CalculatedRoute(points);
    ASSERT_TRUE(route);
    const std::vector<Point> waypoints = route->Waypoints();
    ASSERT_EQ(waypoints.size(), 5u);
    struct TCase {
        const char* Name;
        // A fix on the route, in degrees, or none.
        std::optional<Point2<double>> Position;
        // The leg of the route on which the fix is matched, counted from 0, or -1 without a match.
        int32_t Section;
        // Of the waypoints, after the position (when one is stored).
        std::vector<size_t> Kept;
    };
    // A fix in leg n has passed the waypoints 0 to n, so those from n + 1 on are kept. In the
    // second leg, n = 1, these are 2, 3 and 4. Without a fix nothing counts as passed and all five
    // stay.
    const TCase cases[] = {
        {"no fix", std::nullopt, -1, {0, 1, 2, 3, 4}},
        {"in the first leg", Point2<double>{11.9700076, 57.6994674}, 0, {1, 2, 3, 4}},
        {"in the second leg", Point2<double>{11.9717641, 57.7016197}, 1, {2, 3, 4}},
        {"in the last leg", fixes["along120"], 3, {4}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CNavigator& navigator = Gated(route);
        if (c.Position) {
            // A course is given because the new start takes its heading from it. The speed and
            // height are not marked as valid.
            NavigationFix fix{NavigationFix::KTime | NavigationFix::KPosition | NavigationFix::KCourse,
                              100,
                              c.Position->x,
                              c.Position->y,
                              0,
                              -30,
                              0};
            navigator.Update(fix, FixPrediction::AlongRoute);
            // The index of the matched segment is negative when there is no match, so it is tested
            // before it is used to look up the leg.
            ASSERT_EQ(navigator.RouteMatch().SegmentIndex >= 0
                          ? route->Segments[size_t(navigator.RouteMatch().SegmentIndex)]->Section
                          : -1,
                      c.Section);
        }
        // The worker is held at the gate, so the navigator stays in Routing and the pending points
        // can be read at leisure.
        navigator.Reroute();
        EXPECT_EQ(navigator.State(), NavigationState::Routing);
        const std::vector<RoutePoint>& pending = navigator.PendingRoutePoints();
        // In the second leg this is 3 kept waypoints and the position, 4 in all.
        ASSERT_EQ(pending.size(), c.Kept.size() + (c.Position ? 1 : 0));
        size_t next = 0;
        if (c.Position) {
            double heading = 0;
            double speed = 0;
            Point vector;
            EXPECT_EQ(pending[0].Position, navigator.PositionAndHeading(heading, speed, vector));
            // The course of -30 is brought into the range from 0 to 360: -30 + 360 = 330.
            EXPECT_EQ(pending[0].Heading, 330);
            EXPECT_EQ(pending[0].HeadingVector, vector);
            next = 1;
        }
        for (const size_t kept : c.Kept)
            EXPECT_EQ(pending[next++].Position, waypoints[kept]);
        // The points of the current route are replaced when a new one is taken. Until then they
        // stay beside the pending ones.
        EXPECT_EQ(navigator.RoutePoints().size(), 5u) << "the current request stays";
        gate.Open();
        gated.reset();
        gate.open = false;
    }
}

TEST_F(NavigationTest, LeavingTheRouteMakesANewOne) {
    const std::shared_ptr<const Route> route = CalculatedRoute(KNavTwoWaypoints);
    ASSERT_TRUE(route);
    const std::vector<Point> waypoints = route->Waypoints();
    ASSERT_EQ(waypoints.size(), 4u);
    // The navigator of the fixture is used, not the gated one, because its maker builds a real
    // router and the new route has to succeed.
    navigator->UseRoute(route);
    const auto update = [&](const TNavStep& step) {
        // An exception from a fix is turned into a failure that names the place, so the test goes
        // on and shows what follows.
        try {
            navigator->Update(Fix(step), FixPrediction::AlongRoute);
        } catch (const Result& result) {
            ADD_FAILURE() << step.Place << " gave " << result.Code();
        }
    };
    update({"along20", 100});
    observer.heard.clear();
    // This is 10 s after the fix on the route, so the navigator waits in OffRoute. The next fix
    // comes 41 s after it, past the limit of 30 s, and starts a new route.
    update({"along120_off40", 110});
    EXPECT_EQ(navigator->State(), NavigationState::OffRoute);
    update({"along20_off40", 141});
    EXPECT_EQ(observer.heard, (std::vector<std::string>{"state 3", "state 4"}));
    // Being ready is all that the worker tells. The route is still the old one until the next
    // update takes the result.
    ASSERT_TRUE(observer.WaitForReady(1));
    observer.heard.clear();

    // The result is taken with the next fix, which lies on the new route.
    try {
        navigator->Update(FixAtMapPoint(waypoints[2], 150), FixPrediction::AlongRoute);
    } catch (const Result& result) {
        ADD_FAILURE() << "the new route failed: " << result.Code();
    }
    // All of this comes inside the one update, on this thread. The new route is in place before
    // the fix is matched, so the turn reported last belongs to it.
    EXPECT_EQ(observer.heard, (std::vector<std::string>{"route", "route", "state 5", "state 8", "turn"}));
    EXPECT_EQ(navigator->State(), NavigationState::Departure);
    const std::shared_ptr<const Route> made = navigator->GetRoute();
    ASSERT_TRUE(made);
    EXPECT_NE(made, route);
    // The position and the last two waypoints. The first waypoint is dropped because the stretch
    // that the fixes lie beside comes after it.
    ASSERT_EQ(navigator->RoutePoints().size(), 3u);
    double heading = 0;
    double speed = 0;
    Point vector;
    const Point2<double> off = map->MainDataBase()->DegreesToMapUnits(fixes["along20_off40"]);
    // The new route starts where the fix at 141 was, the one that set off the routing, and not at
    // the later fix that took the result.
    EXPECT_EQ(navigator->RoutePoints()[0].Position, Point(int32_t(std::lround(off.x)), int32_t(std::lround(off.y))));
    EXPECT_EQ(navigator->RoutePoints()[1].Position, waypoints[2]);
    EXPECT_EQ(navigator->RoutePoints()[2].Position, waypoints[3]);
    // The last position has moved on to the fix at 150, so it differs from the start of the new
    // route.
    EXPECT_EQ(navigator->PositionAndHeading(heading, speed, vector), waypoints[2]);
}

TEST_F(NavigationTest, AFailedRerouteIsReportedOnceAndTriedAgain) {
    CNavigator& navigator = Gated(CalculatedRoute());
    const auto update = [&](const TNavStep& step) { return navigator.Update(Fix(step), FixPrediction::AlongRoute); };
    update({"along20", 100});
    update({"along20_off40", 110});
    update({"along120_off40", 141});
    ASSERT_EQ(navigator.State(), NavigationState::Routing);
    // The route is held at the gate, so this fix can neither take a result nor start a second
    // calculation.
    EXPECT_EQ(update({"along20_off25", 145}).PositionChanged, true) << "still routing: stored";
    // The worker now runs into the exception of the maker. A failed route is reported as ready
    // too, which is what the wait relies on.
    gate.Open();
    ASSERT_TRUE(observer.WaitForReady(1));
    observer.heard.clear();
    try {
        // The failure of the worker comes out of the next update, on the thread of the caller.
        update({"along120_off25", 150});
        ADD_FAILURE() << "the failure was not reported";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::Unimplemented);
    }
    // After the failure the state falls back from Routing to OffRoute, and that change is told
    // once.
    EXPECT_EQ(navigator.State(), NavigationState::OffRoute);
    EXPECT_EQ(observer.heard, (std::vector<std::string>{"state 3"}));
    // Still off the route, long after the last on-route fix: routing again.
    EXPECT_NO_THROW(update({"along120_off40", 160}));
    EXPECT_EQ(navigator.State(), NavigationState::Routing);
    // The count includes the first failure, so 2 stands for the second attempt.
    ASSERT_TRUE(observer.WaitForReady(2));
}

TEST_F(NavigationTest, RefusedRoutesKeepTheNavigation) {
    CNavigator& navigator = Gated(CalculatedRoute());
    navigator.Update(Fix({"along20", 100}), FixPrediction::AlongRoute);
    const std::shared_ptr<const Route> current = navigator.GetRoute();
    observer.heard.clear();
    // A route without segments, refused while another one is being followed. The current route,
    // the state and the last position all have to outlast it.
    const auto empty = std::make_shared<const Route>(RouteProfile(RouteProfileType::Car), nullptr);
    EXPECT_THROW(navigator.UseRoute(empty), Result);
    EXPECT_EQ(navigator.GetRoute(), current);
    EXPECT_EQ(navigator.State(), NavigationState::Departure);
    // The last fix is still there. A position without one would throw NotFound.
    EXPECT_NO_THROW(navigator.LastPosition());
    EXPECT_TRUE(observer.heard.empty());
}

} // namespace
