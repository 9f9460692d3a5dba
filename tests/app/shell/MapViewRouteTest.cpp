// Routing from the map view: route points set on the view, routes from the
// engine's routing thread taken over on the GUI thread, and a view that goes
// while its route is still being calculated.

#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "api/route/RouteCoordSet.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/NavigationFix.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "shell/ErrorBox.h"
#include "shell/MapFormRoute.h"
#include "support/RouterTestSupport.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>

namespace ShellTesting {
namespace {

using ZandrivelCore::CMapDataBaseArray;
using ZandrivelCore::Result;
using ZandrivelCore::RouteDataSelection;
using ZandrivelCore::Testing::TFakeRouter;
using ZandrivelCore::Testing::TFakeRouterState;

// Street corners in central Göteborg, on roads of the sample map.
constexpr double KCorners[][2] = {
    {11.9707326, 57.6990142}, {11.9738215, 57.7024548}, {11.9777622, 57.7072234},
    {11.9744668, 57.7085935}, {11.9640586, 57.7008126},
};

// Fixture for routing on the sample map. SetUp turns the corner table into map units once, and
// tests then name route points by corner index. Tests that call UseFakeRouter choose leg costs and
// failures themselves; the others route over the roads of the map.
class MapViewRouteTest : public SampleMapWindow {
protected:
    void SetUp() override {
        SampleMapWindow::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so the failure has
        // to be checked here before m_view is used.
        if (HasFatalFailure())
            return;
        const ZandrivelCore::RouteCoordSet degrees = RouteCoordsInDegrees(KCorners);
        uint32_t code = 1;
        const auto mapPoints = m_view->Framework()->RoutePointsToMap(degrees, code);
        ASSERT_EQ(code, Result::Success);
        for (const auto& point : mapPoints) {
            // Appended in the order of mapPoints, because tests address the corners by index.
            RoutePointEntry entry;
            entry.x = point.Position.x;
            entry.y = point.Position.y;
            m_corners.push_back(entry);
        }
    }

    // Routes of the view's framework come from a fake router from now on.
    std::shared_ptr<TFakeRouterState> UseFakeRouter() {
        // The test, the router maker and the routers it makes share this one state. A test can
        // therefore set costs or failures before a request and read the recorded legs afterwards,
        // whichever router served it.
        auto state = std::make_shared<TFakeRouterState>();
        state->addsSegments = true;
        // The lambda holds its own reference to the state, so the state outlives the local pointer
        // here. The route selection is ignored, so the profile does not affect which fake router
        // is made.
        m_view->Framework()->SetRouterMaker(
            [state](const RouteDataSelection&, const std::shared_ptr<ZandrivelCore::CMap>& data) {
                return std::make_unique<TFakeRouter>(data, state);
            });
        return state;
    }

    // The route points through the corners of the indices, in their order.
    std::vector<RoutePointEntry> Through(std::initializer_list<size_t> indices) const {
        // Through({0, 2, 1}) starts at corner 0, passes corner 2 and ends at corner 1. Indices are
        // not checked, so they must stay below the number of corners.
        std::vector<RoutePointEntry> points;
        for (size_t index : indices)
            points.push_back(m_corners[index]);
        return points;
    }

    // The fake router's costs and failures are keyed by the x of a leg's start and the x of its
    // end. This works as a key because the corners all have different longitudes.
    int32_t X(size_t corner) const { return int32_t(m_corners[corner].x); }

    QString Status() const { return m_window->statusBar()->currentMessage(); }

    // Waits until the view shows a route and the status bar no longer says it is calculating.
    bool WaitForRoute() {
        // HasRoute alone could be satisfied by an earlier route while a new one is calculated, so
        // the status has to have moved on as well. If an earlier route's text is still showing,
        // this returns at once; a test waiting for a second route must rule that out first.
        return WaitUntil(
            [this] {
                return m_view->HasRoute() && !Status().isEmpty() && Status() != QStringLiteral("calculating route...");
            },
            20000);
    }

    // The status text the view shows for the route.
    QString StatusOf(const ZandrivelCore::Route& route) const {
        // Distance and time are formatted by the view's own framework, so the expected text
        // follows whatever units and wording it uses. The form is the distance, a space, then the
        // time in brackets.
        ZandrivelCore::String text;
        m_view->Framework()->AppendDistance(text, route.Distance, ZandrivelCore::Wording::Full);
        text.Append(" (");
        m_view->Framework()->AppendTime(text, route.Time);
        text.Append(")");
        return FromEngineText(text);
    }

    // Corner positions in map units, filled by SetUp; an entry's index is the corner number the
    // tests use.
    std::vector<RoutePointEntry> m_corners;
};

TEST_F(MapViewRouteTest, OnlyAStartRequestsNoRouteAndAnEndThenGivesTheDistanceAndTime) {
    // Both entries begin blank and only the front one is filled in, so the view has a start while
    // the end is still unset.
    std::vector<RoutePointEntry> points(2);
    points.front() = m_corners[0];
    m_view->SetRoutePoints(points);
    m_view->CalculateAndDisplayRoute();
    Settle();
    // The navigator is still null because no request has reached the engine, which is stronger
    // evidence than an empty status bar.
    EXPECT_EQ(m_view->Framework()->Navigator(), nullptr) << "no routing call was made";
    EXPECT_TRUE(Status().isEmpty());
    EXPECT_FALSE(Action(*m_window, "actionReverse_Route")->isEnabled());

    points.back() = m_corners[1];
    m_view->SetRoutePoints(points);
    m_view->CalculateAndDisplayRoute();
    // The result is taken over by an event on the GUI thread, and no events have run since the
    // request. The calculating text must therefore still be there, however quickly the routing
    // thread finished.
    EXPECT_EQ(Status(), QStringLiteral("calculating route..."));
    ASSERT_TRUE(WaitForRoute());
    const auto route = m_view->Framework()->GetRoute();
    ASSERT_NE(route, nullptr);
    EXPECT_GT(route->Distance, 0);
    EXPECT_EQ(Status(), StatusOf(*route));
    EXPECT_TRUE(Status().endsWith(QStringLiteral(")")));
    for (const char* command :
         {"actionReverse_Route", "actionDelete_Route", "actionSave_Route", "actionSave_Route_as_GPX",
          "actionView_Route_Instructions", "actionSave_Route_Instructions"})
        EXPECT_TRUE(Action(*m_window, command)->isEnabled()) << command << " once a route exists";
}

TEST_F(MapViewRouteTest, AFailureShowsRoutingErrorWithItsCodeAndClearsTheStatus) {
    const auto state = UseFakeRouter();
    // The key is directed: the leg from corner 0 to corner 1 fails, and the request consists of
    // just that leg.
    state->failures[{X(0), X(1)}] = Result::NotConnected;
    ModalRecord error;
    // Installed before the request, because the error box is modal and would otherwise wait for an
    // answer that nobody gives.
    ModalScript script({ReadAndPress(error)});
    m_view->SetRoutePoints(Through({0, 1}));
    m_view->CalculateAndDisplayRoute();
    EXPECT_EQ(Status(), QStringLiteral("calculating route..."));
    // Waiting runs the event loop, which is where the failure arrives and the box opens. The
    // Settle after it lets the code behind the box finish before the status is checked.
    ASSERT_TRUE(WaitUntil([&] { return script.Finished(); }, 20000));
    Settle();
    EXPECT_EQ(error.text, FromUtf8Text(ErrorBoxMessage("Routing error", Result::NotConnected)));
    EXPECT_TRUE(Status().isEmpty());
    EXPECT_FALSE(m_view->HasRoute());
    EXPECT_TRUE(script.Unexpected().empty());
}

TEST(BestOrderIterationsTest, TheSquareOfThePointCountBetween16And256) {
    // Four points meet the lower bound exactly with 4 * 4 = 16, and five give 25. Sixteen reach
    // the cap with 256, while seventeen would give 289 and are held to it. The square of 100000 is
    // 10,000,000,000, more than 32 bits hold, and must still come out as 256.
    const struct {
        const char* name;
        size_t points;
        int32_t iterations;
    } cases[] = {
        {"four points", 4, 16},
        {"five points", 5, 25},
        {"sixteen points", 16, 256},
        {"seventeen points", 17, 256},
        {"very many points", 100000, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BestOrderIterations(c.points), c.iterations);
    }
}

// Four points with best order visit the waypoints in the cheapest order; three
// have no waypoints to reorder and go in the order given.
TEST_F(MapViewRouteTest, BestOrderReordersTheWaypointsOfFourPointsButNotThree) {
    const auto state = UseFakeRouter();
    // Going 0, 2, 1, 3 costs 3, the given order 3000.
    state->costs[{X(0), X(2)}] = 1;
    // Costs apply in one direction: 2 to 1 is cheap, while 1 to 2 keeps the default, as do 0 to 1
    // and 2 to 3. Those three default legs are what make the given order cost 3000.
    state->costs[{X(2), X(1)}] = 1;
    state->costs[{X(1), X(3)}] = 1;
    m_view->SetBestOrder(true);
    m_view->SetRoutePoints(Through({0, 1, 2, 3}));
    m_view->CalculateAndDisplayRoute();
    ASSERT_TRUE(WaitForRoute());
    EXPECT_EQ(m_view->Framework()->GetRoute()->Distance, 3) << "the cheapest order";

    {
        // The routing thread records the legs, hence the lock. Clearing them leaves only the legs
        // of the next request to be counted below.
        std::lock_guard lock(state->mutex);
        state->legs.clear();
    }
    m_view->SetRoutePoints(Through({0, 2, 1}));
    m_view->CalculateAndDisplayRoute();
    // The first route, with distance 3, may still be in place, so the new one is recognised by its
    // own total: 0 to 2 and 2 to 1 cost 1 each, which makes 2.
    ASSERT_TRUE(WaitUntil([&] { return m_view->Framework()->GetRoute()->Distance == 2; }, 20000));
    std::lock_guard lock(state->mutex);
    // With best order still on, trying out orders would have added legs beyond the two that the
    // finished route needs.
    ASSERT_EQ(state->legs.size(), 2u) << "each leg routed once, no order search";
    EXPECT_EQ(state->legs[0].first.Position.x, X(0));
    EXPECT_EQ(state->legs[1].first.Position.x, X(2));
    EXPECT_EQ(state->legs[1].second.Position.x, X(1));
}

// Both results come before the GUI thread runs: the later one is shown, and
// the event that finds nothing waiting changes nothing.
TEST_F(MapViewRouteTest, OfTwoResultsBeforeTheGuiThreadRunsTheLaterIsShown) {
    const auto state = UseFakeRouter();
    state->costs[{X(0), X(1)}] = 100;
    state->costs[{X(0), X(2)}] = 200;
    // Holds the router inside its calculation. Waiting until it has been entered once makes sure
    // the first request is really under way before the second is made, so that both produce a
    // result.
    state->blocked = true;
    m_view->SetRoutePoints(Through({0, 1}));
    m_view->CalculateAndDisplayRoute();
    state->WaitUntilEntered(1);
    m_view->SetRoutePoints(Through({0, 2}));
    m_view->CalculateAndDisplayRoute();
    state->Release();
    state->WaitUntilEntered(2);
    // No events run here: the routing thread stores both results in turn.
    for (int wait = 0; wait < 100; ++wait) {
        {
            std::lock_guard lock(state->mutex);
            if (state->makeRoutes == 2)
                break;
        }
        // A plain sleep rather than Settle, which would run events and let the view take over the
        // first result on its own. The loop gives up after about 100 * 20 ms, or two seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The count is kept by the fake router, so it can reach 2 before the routing thread has handed
    // the second result on. The pause covers that gap, again without running events.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Delivers only the posted route-ready events of this view, so nothing else can alter the
    // route or the status in between.
    QCoreApplication::sendPostedEvents(m_view, KRouteReadyEvent);
    const auto route = m_view->Framework()->GetRoute();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->Distance, 200) << "the later result";
    EXPECT_EQ(Status(), StatusOf(*route));

    // A marker text: if handling the stale event rewrote or cleared the status, the marker would
    // be lost.
    m_window->statusBar()->showMessage(QStringLiteral("untouched"));
    QEvent stale(KRouteReadyEvent);
    EXPECT_TRUE(QCoreApplication::sendEvent(m_view, &stale));
    EXPECT_EQ(Status(), QStringLiteral("untouched"));
    // Compares pointers, so even an equal route put in place of the shown one would fail.
    EXPECT_EQ(m_view->Framework()->GetRoute(), route);
}

TEST_F(MapViewRouteTest, ReverseRouteRoutesFromTheEndThroughTheWaypointsBackwards) {
    const auto state = UseFakeRouter();
    m_view->SetRoutePoints(Through({0, 1, 2, 3}));
    m_view->CalculateAndDisplayRoute();
    ASSERT_TRUE(WaitForRoute());
    QAction* reverse = Action(*m_window, "actionReverse_Route");
    ASSERT_TRUE(reverse->isEnabled());
    {
        std::lock_guard lock(state->mutex);
        state->legs.clear();
    }
    // The first route and its text would satisfy WaitForRoute immediately. With the message
    // cleared, the wait can end only on text written after this point.
    m_window->statusBar()->clearMessage();
    reverse->trigger();
    ASSERT_TRUE(WaitForRoute());
    const std::vector<RoutePointEntry>& points = m_view->RoutePoints();
    ASSERT_EQ(points.size(), 4u);
    const size_t expected[] = {3, 2, 1, 0};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].x, m_corners[expected[i]].x);
    }
    std::lock_guard lock(state->mutex);
    // Other legs may have been recorded before the view's own, so only the last three are
    // examined. With five recorded, last is 2 and legs 2, 3 and 4 are compared. The check must
    // come first, since the unsigned subtraction below would wrap around with fewer than three.
    ASSERT_GE(state->legs.size(), 3u);
    // The view's own request comes last: end, second waypoint, first waypoint, start.
    const size_t last = state->legs.size() - 3;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(state->legs[last + i].first.Position.x, X(expected[i]));
        EXPECT_EQ(state->legs[last + i].second.Position.x, X(expected[i + 1]));
    }
}

TEST_F(MapViewRouteTest, ReversingWithoutARouteDoesNothing) {
    m_view->SetRoutePoints(Through({0, 1, 2}));
    // Called on the view directly, because the menu command is disabled while there is no route.
    // The points are set but no calculation was requested, so there is nothing to reverse.
    m_view->ReverseRoute();
    Settle();
    ASSERT_EQ(m_view->RoutePoints().size(), 3u);
    EXPECT_EQ(m_view->RoutePoints().front().x, m_corners[0].x);
    EXPECT_TRUE(Status().isEmpty()) << "no route was asked for";
    EXPECT_FALSE(m_view->HasRoute());
}

// Issue 34's second fault: the framework's navigator goes on routing after
// the view's framework is destroyed, and its callback used to reach the view.
// The framework waits for its navigator's thread, so the route is let go once
// the framework's destruction has begun, while the view is going.
TEST_F(MapViewRouteTest, AViewDestroyedWhileARouteIsCalculatedIsReachedByNothing) {
    const auto state = UseFakeRouter();
    state->blocked = true;
    class TReleaseOnDestruction final : public ZandrivelCore::MFrameworkObserver {
    public:
        explicit TReleaseOnDestruction(std::shared_ptr<TFakeRouterState> state) : m_state(std::move(state)) {}
        void OnFrameworkDestruction() override { m_state->Release(); }

    private:
        std::shared_ptr<TFakeRouterState> m_state;
    };
    // The test keeps its own reference, so the observer stays alive through the whole destruction
    // of the framework.
    const auto releaser = std::make_shared<TReleaseOnDestruction>(state);
    m_view->Framework()->AddObserver(releaser);
    m_view->SetRoutePoints(Through({0, 1}));
    m_view->CalculateAndDisplayRoute();
    // Without this wait the window could be deleted before the routing thread had entered the
    // router, and the case under test would not occur.
    state->WaitUntilEntered(1);
    QMdiSubWindow* window = MapWindows(*m_window).front();
    // Deleting the subwindow destroys the view and its framework. The framework's destruction
    // notifies the observer, which releases the router, and only then can the wait for the
    // navigator's thread end. Releasing after this statement would be too late, as the statement
    // would not return.
    delete window;
    // The view went with its window, so the fixture's pointer would otherwise dangle.
    m_view = nullptr;
    // Events keep running during the wait and the Settle after it, so a late delivery to the
    // destroyed view would have its chance to show up here.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(state->mutex);
            return state->makeRoutes == 1;
        },
        20000));
    Settle();
    EXPECT_TRUE(MapWindows(*m_window).isEmpty());
}

// The route-profile entries of the Route menu, between the separator after
// "Delete Pushpins" and the one before "View Route Instructions...".
std::vector<QAction*> ProfileEntries(const MainWindow& window) {
    // The entries are found by their place in the menu, not by name, so the same helper serves the
    // standard profiles and those a map brings along.
    const QList<QAction*> actions = window.findChild<QMenu*>("menuRoute")->actions();
    // Adding 2 steps over the command itself and its separator, and taking 1 off the other index
    // stops at the separator there. With Delete Pushpins at 10 and six entries, first is 12, end
    // is 18 and the instructions command is at 19.
    const qsizetype first = actions.indexOf(Action(window, "actionDelete_Pushpins")) + 2;
    const qsizetype end = actions.indexOf(Action(window, "actionView_Route_Instructions")) - 1;
    // With no entries and a single separator between the commands, first would lie behind end. The
    // comparison gives an empty list then, instead of a reversed iterator range.
    return first < end ? std::vector<QAction*>(actions.begin() + first, actions.begin() + end)
                       : std::vector<QAction*>();
}

QStringList TextsOf(const std::vector<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions)
        texts << action->text();
    return texts;
}

// The entry checked, or -1 when none or several are.
int CheckedEntry(const std::vector<QAction*>& entries) {
    int checked = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->isChecked())
            checked = checked < 0 ? int(i) : -2;
    }
    return std::max(checked, -1);
}

// Adds a fake router and a start and end to the route fixture, but requests no route. Tests count
// the routes made through the shared state and recognise a new route by the profile it carries.
class MapViewProfileTest : public MapViewRouteTest {
protected:
    void SetUp() override {
        MapViewRouteTest::SetUp();
        if (HasFatalFailure())
            return;
        // Installed before any route is requested, so that the count in m_state covers every route
        // these tests cause.
        m_state = UseFakeRouter();
        m_view->SetRoutePoints(Through({0, 1}));
    }

    int RoutesMade() const {
        // The routing thread updates the count, so it is read under the same mutex.
        std::lock_guard lock(m_state->mutex);
        return m_state->makeRoutes;
    }

    // Waits until the route shown was made with a profile of the name.
    bool WaitForRouteWith(const std::string& profileName) {
        // The name tells the new route from the one shown before. If the earlier route's profile
        // has the same name, this returns at once, so tests give their profiles distinct names or
        // compare whole profiles.
        return WaitUntil(
            [&] {
                const auto route = m_view->Framework()->GetRoute();
                return route && route->Profile.Name == profileName;
            },
            20000);
    }

    // State of the fake router, set in SetUp; RoutesMade relies on it being there.
    std::shared_ptr<TFakeRouterState> m_state;
};

TEST_F(MapViewProfileTest, EachEntryRoutesWithItsProfileAndChoosingItTwiceRoutesOnce) {
    const std::vector<QAction*> entries = ProfileEntries(*m_window);
    EXPECT_EQ(TextsOf(entries), (QStringList{"Drive", "Cycle", "Walk", "Hike", "Ski", "Custom Route Profile"}));
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(CheckedEntry(entries), 0);
    using Type = ZandrivelCore::RouteProfileType;
    // Drive is in force at the start, so it comes last. That way each first choice is a real
    // change of profile and must cause exactly one route.
    const struct {
        size_t entry;
        Type type;
    } cases[] = {{1, Type::Cycle}, {2, Type::Walk}, {3, Type::Hike}, {4, Type::Ski}, {0, Type::Car}};
    for (const auto& c : cases) {
        SCOPED_TRACE(entries[c.entry]->text().toStdString());
        const ZandrivelCore::RouteProfile profile(c.type);
        const int before = RoutesMade();
        entries[c.entry]->trigger();
        ASSERT_TRUE(WaitForRouteWith(profile.Name));
        EXPECT_EQ(m_view->Framework()->GetRoute()->Profile, profile);
        EXPECT_EQ(CheckedEntry(entries), int(c.entry));
        entries[c.entry]->trigger();
        // Gives an unwanted second route time to be made; without the pause the count could be
        // read too early to notice it.
        Settle(300);
        EXPECT_EQ(RoutesMade(), before + 1) << "chosen twice, routed once";
        // Triggering a checkable action in Qt flips its check mark unless an exclusive group
        // prevents it, so a second choice could leave the entry unchecked.
        EXPECT_EQ(CheckedEntry(entries), int(c.entry)) << "and still checked";
    }
}

// Loading a custom profile used to route with it while the menu kept Drive checked.
TEST_F(MapViewProfileTest, CustomRoutesWithTheMainWindowsProfileAndLoadingOneChecksCustom) {
    const std::vector<QAction*> entries = ProfileEntries(*m_window);
    ASSERT_EQ(entries.size(), 6u);
    // A built-in hiking profile with a name of its own, so a route made with it can be told from
    // one made with the Hike entry.
    ZandrivelCore::RouteProfile custom(ZandrivelCore::RouteProfileType::Hike);
    custom.Name = "kept";
    // Assigns through the returned reference, which changes the main window's profile without
    // asking for a route. Choosing the entry below does that.
    m_window->CustomRouteProfile() = custom;
    entries[5]->trigger();
    ASSERT_TRUE(WaitForRouteWith("kept"));
    EXPECT_EQ(m_view->Framework()->GetRoute()->Profile, custom);
    // Goes back to Drive so that loading a profile has to move the check mark by itself.
    entries[0]->trigger();
    ASSERT_TRUE(WaitForRouteWith(ZandrivelCore::RouteProfile(ZandrivelCore::RouteProfileType::Car).Name));

    QTemporaryDir folder;
    ZandrivelCore::RouteProfile loaded(ZandrivelCore::RouteProfileType::Walk);
    loaded.Name = "loaded";
    ZandrivelCore::MemoryOutputStream bytes;
    ASSERT_EQ(ZandrivelCore::WriteRouteProfileXml(loaded, bytes), Result::Success);
    const QString path = folder.filePath("loaded.zrprofile");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.Bytes().data()), qint64(bytes.Bytes().size()));
    // Closing flushes the buffered bytes; the window reads the file by its path, so they must be
    // on disk before the command runs.
    file.close();
    // The file dialog is modal and holds up the trigger until it is answered, so the script must
    // exist beforehand. That is also why it can be checked straight after the trigger.
    ModalScript script({ChooseFile(path)});
    Action(*m_window, "actionLoad_Custom_Route_Profile")->trigger();
    EXPECT_TRUE(script.Finished());
    ASSERT_TRUE(WaitForRouteWith("loaded"));
    EXPECT_EQ(m_view->RouteProfileIndex(), 5u);
    EXPECT_EQ(CheckedEntry(entries), 5) << "the menu shows the profile the route is made with";
}

std::string ProfileBytesAsWritten(const ZandrivelCore::RouteProfile& profile) {
    ZandrivelCore::MemoryOutputStream stream;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_EQ(ZandrivelCore::WriteRouteProfileXml(profile, stream), Result::Success);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// In the route-profile editor: selects primary roads, moves their speed slider
// to the speed with arrow keys as a user would, then presses the button.
ModalScript::Handler MovePrimaryRoadSpeedInEditor(int speed, QDialogButtonBox::StandardButton answer) {
    // The values are captured by copy, since the handler runs only when the dialog is open, long
    // after this function has returned.
    return [speed, answer](QWidget& modal) {
        auto* roadTypes = modal.findChild<QListWidget*>("roadTypeList");
        auto* slider = modal.findChild<QSlider*>("speedSlider");
        auto* buttons = modal.findChild<QDialogButtonBox*>("buttonBox");
        // If some other modal window appears, the failure is recorded and the window is closed, so
        // that the test ends instead of hanging in the modal loop.
        if (!roadTypes || !slider || !buttons) {
            ADD_FAILURE() << "not the route-profile editor: " << modal.metaObject()->className();
            QMetaObject::invokeMethod(&modal, "close", Qt::QueuedConnection);
            return;
        }
        // Selected before the slider is touched, because the slider edits the speed of the
        // selected road type. Row 4 corresponds to Speed[4], which the tests compare afterwards.
        roadTypes->setCurrentRow(4);
        // The value is read again after each key, so the direction follows it. In single steps,
        // going from 12 to 9 takes three presses of the left key. The limit of 400 ends the loop
        // if the slider cannot reach the speed, and the later comparison then fails.
        for (int step = 0; step < 400 && slider->value() != speed; ++step) {
            QKeyEvent press(QEvent::KeyPress, slider->value() < speed ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
            QApplication::sendEvent(slider, &press);
        }
        // Queued so that this handler returns before the click closes the dialog it is working on.
        QMetaObject::invokeMethod(buttons->button(answer), "click", Qt::QueuedConnection);
    };
}

TEST_F(MapViewProfileTest, AnAcceptedEditIsStoredAndRoutedWithWhileTheCustomEntryIsInForce) {
    const std::vector<QAction*> entries = ProfileEntries(*m_window);
    ASSERT_EQ(entries.size(), 6u);
    ZandrivelCore::RouteProfile custom(ZandrivelCore::RouteProfileType::Hike);
    custom.Name = "edited";
    m_window->CustomRouteProfile() = custom;
    entries[5]->trigger();
    ASSERT_TRUE(WaitForRouteWith("edited"));
    const int before = RoutesMade();

    ModalScript script({MovePrimaryRoadSpeedInEditor(9, QDialogButtonBox::Ok)});
    QAction* command = Action(*m_window, "actionEdit_Custom_Route_Profile");
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty());
    // The same change is made to the expected profile, so comparing whole profiles also shows that
    // the edit left everything else alone.
    custom.Speed[4] = 9;
    EXPECT_EQ(m_window->CustomRouteProfile(), custom);
    EXPECT_EQ(QSettings().value("customRouteProfile").toString().toStdString(), ProfileBytesAsWritten(custom));
    // The edit keeps the name, so WaitForRouteWith would accept the route made before it.
    // Comparing the whole profile waits for the one with the new speed.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto route = m_view->Framework()->GetRoute();
            return route && route->Profile == custom;
        },
        20000));
    EXPECT_EQ(RoutesMade(), before + 1);
    EXPECT_EQ(CheckedEntry(entries), 5);
}

TEST_F(MapViewProfileTest, CancelChangesNothingAndAnEditWhileDrivingLeavesTheViewAlone) {
    // Requested explicitly, as no profile entry is chosen here and setting the points does not
    // make a route.
    m_view->CalculateAndDisplayRoute();
    const std::string car = ZandrivelCore::RouteProfile(ZandrivelCore::RouteProfileType::Car).Name;
    ASSERT_TRUE(WaitForRouteWith(car));
    const int before = RoutesMade();
    // A copy, not a reference; otherwise the comparison after the cancelled edit would compare the
    // profile with itself.
    const ZandrivelCore::RouteProfile custom = m_window->CustomRouteProfile();

    {
        // The block ends this script's life before the next one is installed, so the two cannot
        // answer each other's dialog.
        ModalScript cancelled({MovePrimaryRoadSpeedInEditor(33, QDialogButtonBox::Cancel)});
        Action(*m_window, "actionEdit_Custom_Route_Profile")->trigger();
        EXPECT_TRUE(cancelled.Finished());
    }
    EXPECT_EQ(m_window->CustomRouteProfile(), custom);
    // Not even the unchanged profile may be written on cancel, so the key has to be absent
    // altogether.
    EXPECT_FALSE(QSettings().contains("customRouteProfile"));

    ModalScript accepted({MovePrimaryRoadSpeedInEditor(33, QDialogButtonBox::Ok)});
    Action(*m_window, "actionEdit_Custom_Route_Profile")->trigger();
    EXPECT_TRUE(accepted.Finished());
    EXPECT_TRUE(accepted.Unexpected().empty());
    EXPECT_EQ(m_window->CustomRouteProfile().Speed[4], 33);
    EXPECT_EQ(QSettings().value("customRouteProfile").toString().toStdString(),
              ProfileBytesAsWritten(m_window->CustomRouteProfile()));
    // Leaves time for a route that the edit should not cause, before the count is compared.
    Settle(300);
    EXPECT_EQ(RoutesMade(), before) << "Drive stays in force";
    EXPECT_EQ(m_view->Framework()->GetRouteProfile(),
              ZandrivelCore::RouteProfile(ZandrivelCore::RouteProfileType::Car));
    EXPECT_EQ(m_view->RouteProfileIndex(), 0u);
}

TEST(MapViewBuiltInProfiles, AMapWithThreeProfilesShowsThemAndEachSelectsItsOwn) {
    // Names and types run in parallel, and the blocks are written in the same order, so index i
    // means the same profile in the map, the menu and the view.
    const char* const names[] = {"car", "walk", "cycle"};
    const ZandrivelCore::RouteProfileType types[] = {ZandrivelCore::RouteProfileType::Car,
                                                     ZandrivelCore::RouteProfileType::Walk,
                                                     ZandrivelCore::RouteProfileType::Cycle};
    std::vector<ZandrivelCore::Testing::Zrm1HierarchyBlock> blocks;
    for (size_t i = 0; i < 3; ++i) {
        ZandrivelCore::RouteProfile profile(types[i]);
        profile.Name = names[i];
        ZandrivelCore::MemoryOutputStream xml;
        ASSERT_EQ(ZandrivelCore::WriteRouteProfileXml(profile, xml), Result::Success);
        // Each block carries the XML of one profile; the names in it are what the menu texts and
        // the framework's profile are compared with.
        blocks.push_back({2, std::string(xml.Bytes().begin(), xml.Bytes().end()), ZandrivelCore::Testing::Bytes(9, 1)});
    }
    QTemporaryDir folder;
    const QString path = WriteRoadMap(folder, "profiles.zrm1", "Profiles", DegreeExtent(5, 57, 7, 58.5), {},
                                      {{uint16_t(11), ZandrivelCore::Testing::Zrm1HierarchyTable(blocks, 4)}});
    MainWindow window(QStringList{KProgram, path}, nullptr);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.ActiveMapView() != nullptr; }));
    MapForm& view = *window.ActiveMapView();
    const std::vector<QAction*> entries = ProfileEntries(window);
    EXPECT_EQ(TextsOf(entries), (QStringList{"Car (built-in)", "Walk (built-in)", "Cycle (built-in)"}));
    ASSERT_EQ(entries.size(), 3u);
    // Taken backwards, so each trigger moves to a different entry and the loop ends on the first.
    for (size_t i : {size_t(2), size_t(1), size_t(0)}) {
        SCOPED_TRACE(names[i]);
        entries[i]->trigger();
        EXPECT_EQ(view.RouteProfileIndex(), i);
        EXPECT_EQ(view.Framework()->GetRouteProfile().Name, names[i]);
        EXPECT_EQ(CheckedEntry(entries), int(i));
    }
    // The map refuses every other profile: the custom one changes nothing.
    entries[1]->trigger();
    // Tried from entry 1 rather than 0, so that falling back to the first profile would be noticed
    // as well as switching to the custom one.
    view.UseCustomRouteProfile();
    EXPECT_EQ(view.RouteProfileIndex(), 1u);
    EXPECT_EQ(view.Framework()->GetRouteProfile().Name, "walk");
    EXPECT_EQ(CheckedEntry(entries), 1);
}

TEST_F(MapViewRouteTest, DeleteRouteForgetsThePointsRemovesTheRouteAndDisablesTheRouteCommands) {
    UseFakeRouter();
    m_view->SetRoutePoints(Through({0, 2, 1}));
    m_view->CalculateAndDisplayRoute();
    ASSERT_TRUE(WaitForRoute());
    QAction* command = Action(*m_window, "actionDelete_Route");
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_FALSE(m_view->HasRoute());
    // Three points were set, so the waypoint has gone and only blank start and end entries remain.
    ASSERT_EQ(m_view->RoutePoints().size(), 2u);
    for (const RoutePointEntry& point : m_view->RoutePoints())
        EXPECT_TRUE(point.x == 0 && point.y == 0);
    for (const char* name : {"actionDelete_Route", "actionReverse_Route", "actionSave_Route", "actionSave_Route_as_GPX",
                             "actionView_Route_Instructions", "actionSave_Route_Instructions"})
        EXPECT_FALSE(Action(*m_window, name)->isEnabled()) << name;
}

// The reachable range: nothing without a start, the two polygons with one,
// shown in the range colour around the start on the screen, replaced when
// another profile is chosen, gone with the range off, and kept when a later
// range fails.
TEST_F(MapViewRouteTest, RangeShowsTwoAreasAroundTheStartAndKeepsThemWhenARangeFails) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    // An id of 0 means no object and gives an empty pointer. The result of the load is dropped,
    // because callers only ask whether the pointer was filled; that is how the end of the test
    // sees that the areas are gone.
    const auto rangeObject = [&](uint64_t id) {
        ZandrivelCore::MapObjectPointer object;
        if (id != 0)
            ZandrivelCore::ResultOf([&] {
                object = framework.MapDataSet()->LoadObject(ZandrivelCore::FrameworkMapDataSet::KWritableMapAlias, id);
            });
        return object;
    };
    const auto isRange = [&](uint64_t id) {
        const ZandrivelCore::MapObjectPointer object = rangeObject(id);
        return object && object->LayerName() && object->LayerName()->ToUtf8() == "range" &&
               object->GetFeatureInfo().Word() == 2048;
    };
    // Centring the start before the first picture lets both pictures show the same place, with the
    // areas expected in the middle.
    ASSERT_EQ(
        framework.SetViewCentre({double(m_corners[0].x), double(m_corners[0].y)}, ZandrivelCore::CoordType::MapUnits),
        Result::Success);
    Settle();
    const QImage before = CaptureFromScreen(*m_view);

    Action(*m_window, "actionRange")->trigger();
    Settle();
    EXPECT_TRUE(m_view->DrawRange());
    EXPECT_EQ(m_view->RangeIds()[0], 0u) << "nothing without a start";
    EXPECT_EQ(m_view->RangeIds()[1], 0u);

    // Setting the point is enough to produce the areas: the ids are checked right away, with no
    // events run and no route requested.
    m_view->SetRoutePoints(Through({0}));
    ASSERT_TRUE(isRange(m_view->RangeIds()[0]));
    ASSERT_TRUE(isRange(m_view->RangeIds()[1]));
    EXPECT_NE(m_view->RangeIds()[0], m_view->RangeIds()[1]);
    ZandrivelCore::Rect inner = rangeObject(m_view->RangeIds()[0])->BoundingBox();
    Settle(500);
    // Around the start (the middle of the view) the map turned greener.
    const QImage after = CaptureFromScreen(*m_view);
    ASSERT_EQ(after.size(), before.size());
    int greener = 0;
    int pixels = 0;
    // Looks at the middle half in each direction. In a view of 800 by 600 that is x from 200 to
    // 599 and y from 150 to 449, or 120,000 pixels, of which more than 60,000 must have turned
    // greener.
    for (int y = after.height() / 4; y < after.height() * 3 / 4; ++y)
        for (int x = after.width() / 4; x < after.width() * 3 / 4; ++x) {
            const QColor was = before.pixelColor(x, y);
            const QColor now = after.pixelColor(x, y);
            ++pixels;
            // Green is measured against red, so a tint that darkens the map still counts. Red 200
            // and green 210 give 10 before; red 150 and green 200 give 50 after, although green
            // itself fell.
            greener += now.green() - now.red() > was.green() - was.red() ? 1 : 0;
        }
    EXPECT_GT(greener, pixels / 2);

    // Walking: the areas of the new profile replace the car's, and ten
    // minutes on foot cover far less than by car.
    const std::vector<QAction*> entries = ProfileEntries(*m_window);
    ASSERT_EQ(entries.size(), 6u);
    entries[2]->trigger();
    ASSERT_EQ(m_view->RouteProfileIndex(), 2u);
    ASSERT_TRUE(isRange(m_view->RangeIds()[0]));
    ASSERT_TRUE(isRange(m_view->RangeIds()[1]));
    const ZandrivelCore::Rect byCar = inner;
    inner = rangeObject(m_view->RangeIds()[0])->BoundingBox();
    // The first operand is widened, so the subtraction is done in 64 bits and cannot overflow for
    // extents far apart.
    EXPECT_LT(int64_t(inner.maxX) - inner.minX, int64_t(byCar.maxX) - byCar.minX);
    EXPECT_LT(int64_t(inner.maxY) - inner.minY, int64_t(byCar.maxY) - byCar.minY);

    // A start with no road near it: the range fails and the areas stay.
    const uint64_t first = m_view->RangeIds()[0];
    const uint64_t second = m_view->RangeIds()[1];
    std::vector<RoutePointEntry> atSea = Through({0});
    // Moves the start 3,200,000 map units along y and keeps its x.
    atSea.front().y -= 32 * 100000;
    m_view->SetRoutePoints(atSea);
    // Unchanged ids show that the old objects were kept, not removed and created again.
    EXPECT_EQ(m_view->RangeIds()[0], first);
    EXPECT_EQ(m_view->RangeIds()[1], second);
    EXPECT_TRUE(isRange(first));
    EXPECT_EQ(rangeObject(first)->BoundingBox(), inner);

    Action(*m_window, "actionRange")->trigger();
    Settle();
    EXPECT_FALSE(m_view->DrawRange());
    // Turning the range off must delete the objects from the map, not merely stop drawing them, so
    // they are looked up by their former ids.
    EXPECT_FALSE(rangeObject(first));
    EXPECT_FALSE(rangeObject(second));
}

} // namespace
} // namespace ShellTesting

namespace ShellTesting {
namespace {

void SimulationMouse(QWidget& widget, QEvent::Type type, QPointF position, Qt::KeyboardModifiers modifiers) {
    // Qt's buttons value describes what is held after the event: the left button on a press or
    // move, and none once it is released.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, widget.mapToGlobal(position), Qt::LeftButton, buttons, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}

// Only a shift-click on a view with a route and Simulate Routing on gives the navigator a fix.
TEST_F(MapViewRouteTest, ShiftClicksDriveASimulatedRoute) {
    // Equal positions make a click and different ones a drag. Each event is delivered before the
    // next is sent, so the view sees a complete press and release.
    const auto click = [&](QPointF from, QPointF to, Qt::KeyboardModifiers modifiers) {
        SimulationMouse(*m_view, QEvent::MouseButtonPress, from, modifiers);
        SimulationMouse(*m_view, QEvent::MouseButtonRelease, to, modifiers);
        Settle(50);
    };
    // A successful call is not enough; the fix must also have a nonzero Validity to count.
    const auto hasFix = [&] {
        ZandrivelCore::NavigationFix fix;
        double heading = 0;
        return m_view->Framework()->LastNavigationFix(fix, heading) == Result::Success && fix.Validity != 0;
    };
    QAction* simulate = Action(*m_window, "actionSimulate_Routing");
    ASSERT_TRUE(simulate->isEnabled());
    simulate->trigger();
    ASSERT_TRUE(m_view->SimulateRouting());
    const QPointF middle(m_view->width() / 2.0, m_view->height() / 2.0);
    click(middle, middle, Qt::ShiftModifier);
    EXPECT_EQ(m_view->Framework()->Navigator(), nullptr) << "no route, no fix";
    EXPECT_TRUE(Status().isEmpty());

    m_view->SetRoutePoints(Through({0, 1}));
    m_view->CalculateAndDisplayRoute();
    ASSERT_TRUE(WaitForRoute());
    const auto route = m_view->Framework()->GetRoute();
    ASSERT_NE(route, nullptr);
    // The middle vertex of the path, such as index 4 of 9, so the click lands on the route itself
    // and away from its two ends.
    const ZandrivelCore::Point onRoute = route->Path.Point(route->Path.PointCount() / 2);
    // Close enough that a pixel is well within the off-route distance.
    ASSERT_EQ(
        m_view->Framework()->SetViewCentre({double(onRoute.x), double(onRoute.y)}, ZandrivelCore::CoordType::MapUnits),
        Result::Success);
    ASSERT_EQ(m_view->Framework()->SetScaleDenominator(4000), Result::Success);
    m_view->update();
    Settle();
    uint32_t code = 1;
    // Converted only after the centre and scale are set, since the pixel position of a map point
    // depends on both.
    const ZandrivelCore::Point2<double> device =
        m_view->Framework()->ConvertPoint({double(onRoute.x), double(onRoute.y)}, ZandrivelCore::CoordType::MapUnits,
                                          ZandrivelCore::CoordType::DisplayPixels, code);
    ASSERT_EQ(code, Result::Success);
    const double ratio = m_view->devicePixelRatioF();
    // The framework works in device pixels and mouse events in widget coordinates. With a ratio of
    // 2, device x 800 is widget x 400.
    const QPointF at(device.x / ratio, device.y / ratio);
    ASSERT_TRUE(m_view->rect().contains(at.toPoint()));
    // The gestures that must not count come first: once a fix has been given, hasFix could no
    // longer show that they gave none.
    click(at, at + QPointF(12, 0), Qt::ShiftModifier);
    click(at, at, Qt::NoModifier);
    EXPECT_FALSE(hasFix()) << "a drag or a plain click gives no fix";

    click(at, at, Qt::ShiftModifier);
    EXPECT_TRUE(hasFix());
    EXPECT_EQ(Status(), QStringLiteral("navigation state: Departure (navigation on a route has started)"));

    // The followed position is at the centre, with the marker drawn over the route.
    ASSERT_TRUE(WaitUntil([&] { return m_view->Framework()->MapImageValid(); }, 5000));
    Settle();
    const QImage marked = CaptureFromScreen(*m_view);
    uint64_t count = 0;
    // The id range covers everything and the expression narrows it to the two marker layers. With
    // just the marker removed, the pictures before and after differ where it was drawn.
    ASSERT_EQ(m_view->Framework()->DeleteMapObjects(
                  ZandrivelCore::FrameworkMapDataSet::KWritableMapAlias, 0, ~uint64_t(0), count,
                  ZandrivelCore::String("@layer='route/position'||@layer='route/vector'")),
              Result::Success);
    ASSERT_EQ(count, 2u);
    m_view->update();
    Settle(500);
    const QImage unmarked = CaptureFromScreen(*m_view);
    ASSERT_EQ(marked.size(), unmarked.size());
    const QPoint centre(marked.width() / 2, marked.height() / 2);
    int differing = 0;
    // A square of 41 by 41 pixels around the centre, 1,681 in all, of which more than 20 must
    // differ. Keeping it small ties the difference to the followed position rather than to the map
    // as a whole.
    for (int y = centre.y() - 20; y <= centre.y() + 20; ++y)
        for (int x = centre.x() - 20; x <= centre.x() + 20; ++x)
            differing += marked.pixel(x, y) != unmarked.pixel(x, y);
    EXPECT_GT(differing, 20) << "the marker shows at the followed position";
}

} // namespace
} // namespace ShellTesting
