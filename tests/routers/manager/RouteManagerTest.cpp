/*
 * Runs CRouteManager over fake routers and checks what reaches the router, the callbacks and the
 * caller. FakeMaker hands each fake router the shared TFakeRouterState, through which a test
 * blocks or fails legs beforehand and afterwards reads the legs, profiles and counts that arrived.
 * Queued jobs report through TOutcomes, while CreateRoute and RangeOutline are called directly and
 * judged by their result. Tests about pending jobs first hold one job inside the router, then
 * queue the others behind it, then release it.
 */
#include "routers/manager/RouteManager.h"

#include "geometry/shapes/Outline.h"
#include "mapdata/routes/Route.h"
#include "support/RouterTestSupport.h"
#include "support/RoutingMapSupport.h"

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

std::shared_ptr<CMapDataBaseArray> AStarData() {
    auto dataBase = std::make_shared<TRouteTableDataBase>(std::vector<RouteTableKind>{RouteTableKind::AStar});
    return std::make_shared<CMapDataBaseArray>(CMapDataBaseArray{dataBase});
}

// The lambda holds its own reference to the state, so the state outlives the manager and can still
// be read after the manager is gone.
RouterMaker FakeMaker(std::shared_ptr<TFakeRouterState> state) {
    return [state](const RouteDataSelection&, const std::shared_ptr<ZandrivelCore::CMap>& mapData) {
        return std::make_unique<TFakeRouter>(mapData, state);
    };
}

// An empty list gives a job without points, which the manager treats as a request for the router
// alone.
RouteJob Job(std::vector<int32_t> xs) {
    RouteJob job;
    for (const int32_t x : xs)
        job.Points.push_back(PointAt(x));
    return job;
}

// Collects the outcomes of queued jobs in the order of their callbacks.
struct TOutcomes {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int32_t, uint32_t>> calls;

    // The callback keeps a bare pointer to this object, so the object must live until the last
    // callback has run. The route is discarded and only the result code is kept, 0 standing for
    // success.
    RouteCallback For(int32_t id) {
        return [this, id](Result code, std::unique_ptr<Route>) {
            std::lock_guard lock(mutex);
            calls.emplace_back(id, code.Code());
            changed.notify_all();
        };
    }
    // Checking the count under the mutex also covers callbacks that ran before the wait began.
    // There is no timeout, so a callback that never comes hangs the test.
    void WaitFor(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return calls.size() >= count; });
    }
};

} // namespace

TEST(RouteManager, ReplacePendingDropsOnlyReplaceableJobsInOrder) {
    auto state = std::make_shared<TFakeRouterState>();
    // Keeps job 0 inside the fake router, so that the following jobs pile up as pending.
    state->blocked = true;
    TOutcomes outcomes;
    {
        CRouteManager manager(Testing::MapOverDataBases(AStarData()), RouterType::StandardAStar, FakeMaker(state));
        manager.QueueRouteJob(Job({0, 10}), outcomes.For(0), PendingJobs::Keep, JobReplacement::Replaceable);
        // Without this wait job 0 could still be pending when job 4 arrives and, being
        // replaceable, would be dropped with the others.
        state->WaitUntilEntered(1);
        manager.QueueCreateRouterJob();
        manager.QueueRouteJob(Job({1, 10}), outcomes.For(1), PendingJobs::Keep, JobReplacement::Replaceable);
        manager.QueueRouteJob(Job({2, 10}), outcomes.For(2), PendingJobs::Keep, JobReplacement::Kept);
        manager.QueueRouteJob(Job({3, 10}), outcomes.For(3), PendingJobs::Keep, JobReplacement::Replaceable);
        // Of the pending jobs this drops 1 and 3 and leaves 2, which was queued as Kept. Job 0 is
        // replaceable too, but it is already running.
        manager.QueueRouteJob(Job({4, 10}), outcomes.For(4), PendingJobs::DropReplaceable, JobReplacement::Replaceable);
        state->Release();
        outcomes.WaitFor(3);
    }
    // The block has destroyed the manager by now, so the calls can be read without the lock.
    // Dropped jobs leave no entry at all, not even one with an error code.
    EXPECT_EQ(outcomes.calls, (std::vector<std::pair<int32_t, uint32_t>>{{0, 0}, {2, 0}, {4, 0}}));
}

TEST(RouteManager, JobWithoutPointsMakesTheRouterAndCallsNothing) {
    auto state = std::make_shared<TFakeRouterState>();
    TOutcomes outcomes;
    CRouteManager manager(Testing::MapOverDataBases(AStarData()), RouterType::StandardAStar, FakeMaker(state));
    // The manager makes its router on first need, so before the first job there is no actual type
    // to report.
    EXPECT_EQ(manager.ActualType(), RouterType::Default);
    EXPECT_EQ(manager.CreateRoute(Job({}), nullptr), nullptr);
    EXPECT_EQ(manager.ActualType(), RouterType::StandardAStar);
    manager.QueueRouteJob(Job({}), outcomes.For(0), PendingJobs::Keep, JobReplacement::Kept);
    // Serves as a marker: jobs run in order, so once its callback has come, job 0 has been dealt
    // with and its missing entry is final.
    manager.QueueRouteJob(Job({1, 2}), outcomes.For(1), PendingJobs::Keep, JobReplacement::Kept);
    outcomes.WaitFor(1);
    EXPECT_EQ(outcomes.calls, (std::vector<std::pair<int32_t, uint32_t>>{{1, 0}}));
    EXPECT_EQ(state->routersMade, 1);
    // The single leg is the one from 1 to 2; the two jobs without points added none.
    EXPECT_EQ(state->legs.size(), 1u);
}

// Only a lower bound is checked, over the whole first call including the making of the router, so
// a slow machine cannot fail the test.
TEST(RouteManager, FirstCallWithoutRouterWaits) {
    auto state = std::make_shared<TFakeRouterState>();
    CRouteManager manager(Testing::MapOverDataBases(AStarData()), RouterType::StandardAStar, FakeMaker(state));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NE(manager.CreateRoute(Job({0, 10}), nullptr), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(RouteManager, DestructionWaitsForTheRunningJobAndDropsQueuedOnes) {
    auto state = std::make_shared<TFakeRouterState>();
    state->blocked = true;
    TOutcomes outcomes;
    auto manager = std::make_unique<CRouteManager>(Testing::MapOverDataBases(AStarData()), RouterType::StandardAStar,
                                                   FakeMaker(state));
    manager->QueueRouteJob(Job({0, 10}), outcomes.For(0), PendingJobs::Keep, JobReplacement::Kept);
    // Job 0 must be running, not queued, when destruction starts, or it would be dropped like job
    // 1.
    state->WaitUntilEntered(1);
    manager->QueueRouteJob(Job({1, 10}), outcomes.For(1), PendingJobs::Keep, JobReplacement::Kept);
    // Destruction blocks until job 0 ends, so it needs a thread of its own: on this one, Release
    // below would never be reached.
    auto destroyed = std::async(std::launch::async, [&] { manager.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    state->Release();
    destroyed.get();
    EXPECT_EQ(outcomes.calls, (std::vector<std::pair<int32_t, uint32_t>>{{0, 0}}));
}

// The manager must not hold a lock that these calls need while it runs a callback, or the callback
// would deadlock. The outer callback records nothing, so the one expected entry is that of the job
// it queued.
TEST(RouteManager, CallbackMayQueueAJobOrSetTheLocale) {
    auto state = std::make_shared<TFakeRouterState>();
    TOutcomes outcomes;
    CRouteManager manager(Testing::MapOverDataBases(AStarData()), RouterType::StandardAStar, FakeMaker(state));
    manager.QueueRouteJob(
        Job({0, 10}),
        [&](Result, std::unique_ptr<Route>) {
            manager.SetLocale("de");
            manager.QueueRouteJob(Job({1, 10}), outcomes.For(1), PendingJobs::DropReplaceable,
                                  JobReplacement::Replaceable);
            manager.QueueCreateRouterJob();
        },
        PendingJobs::Keep, JobReplacement::Kept);
    outcomes.WaitFor(1);
    EXPECT_EQ(outcomes.calls, (std::vector<std::pair<int32_t, uint32_t>>{{1, 0}}));
}

TEST(RouteManager, FailureCodesReachTheCallback) {
    struct TCase {
        const char* name;
        std::function<void(TFakeRouterState&)> setUp;
        RouterMaker maker;
        uint32_t expected;
    };
    auto state = std::make_shared<TFakeRouterState>();
    // Captures the exception under its own type, so the maker throws a real std::bad_alloc or
    // std::runtime_error and the manager's handlers can tell them apart.
    auto throwing = [](auto exception) {
        return RouterMaker([exception](const RouteDataSelection&, const std::shared_ptr<ZandrivelCore::CMap>&)
                               -> std::unique_ptr<Router::CRouter> { throw exception; });
    };
    const TCase cases[] = {
        {"the thrown code",
         [](TFakeRouterState& s) {
             s.failures[{0, 10}] = Result::NotConnected;
         },
         FakeMaker(state), Result::NotConnected},
        {"no router kind", [](TFakeRouterState&) {}, RouterMaker(), Result::Unimplemented},
        {"out of memory", [](TFakeRouterState&) {}, throwing(std::bad_alloc()), Result::NoMemory},
        {"anything else", [](TFakeRouterState&) {}, throwing(std::runtime_error("x")), Result::General},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The rows share one state, so a failure set by an earlier row would otherwise still
        // apply.
        state->failures.clear();
        row.setUp(*state);
        TOutcomes outcomes;
        CRouteManager manager(Testing::MapOverDataBases(AStarData()), RouterType::StandardAStar, row.maker);
        manager.QueueRouteJob(Job({0, 10}), outcomes.For(0), PendingJobs::Keep, JobReplacement::Kept);
        outcomes.WaitFor(1);
        EXPECT_EQ(outcomes.calls, (std::vector<std::pair<int32_t, uint32_t>>{{0, row.expected}}));
    }
    // The maker would work here; the empty database array alone must lead to NoRouteData.
    CRouteManager noData(Testing::MapOverDataBases(std::make_shared<CMapDataBaseArray>()), RouterType::Default,
                         FakeMaker(state));
    TOutcomes outcomes;
    noData.QueueRouteJob(Job({0, 10}), outcomes.For(0), PendingJobs::Keep, JobReplacement::Kept);
    outcomes.WaitFor(1);
    EXPECT_EQ(outcomes.calls, (std::vector<std::pair<int32_t, uint32_t>>{{0, Result::NoRouteData}}));
}

TEST(RouteManager, EqualProfileIsNotCompiledAgain) {
    auto state = std::make_shared<TFakeRouterState>();
    CRouteManager manager(Testing::MapOverDataBases(AStarData()), RouterType::StandardAStar, FakeMaker(state));
    RouteJob job = Job({0, 10});
    manager.CreateRoute(job, nullptr);
    manager.CreateRoute(job, nullptr);
    job.Profile.TurnTime += 1;
    manager.CreateRoute(job, nullptr);
    ASSERT_EQ(state->compiledIds.size(), 3u);
    // Equal ids mean the compiled profile was kept. Changing a single field, TurnTime, is enough
    // for a new one, yet the router itself stays the same.
    EXPECT_EQ(state->compiledIds[0], state->compiledIds[1]);
    EXPECT_NE(state->compiledIds[1], state->compiledIds[2]);
    EXPECT_EQ(state->routersMade, 1);

    // Once the router stops accepting arbitrary profiles, the job's ProfileIndex decides, and it
    // must reach the router as the built-in index.
    state->acceptsAnyProfile = false;
    job.ProfileIndex = 3;
    manager.CreateRoute(job, nullptr);
    EXPECT_EQ(state->builtInIndex, 3);
}

TEST(RouteManager, IntermediatePointArrivesInTheDirectionOfTheLastTenMetres) {
    auto state = std::make_shared<TFakeRouterState>();
    // The first leg ends with a bend: 1000 units east, then 100 north, then
    // 300 more north to the waypoint; the first point at least 10 m (320
    // units) back from it is (1000, 0).
    state->paths[{0, 1000}] = {Point{1000, 0}, Point{1000, 100}, Point{1000, 400}};
    CRouteManager manager(Testing::MapOverDataBases(AStarData()), RouterType::StandardAStar, FakeMaker(state));
    RouteJob job;
    job.Points = {PointAt(0), PointAt(1000, 400), PointAt(5000), PointAt(6000)};
    job.Points[2].HeadingVector = Point{0, 1024};
    manager.CreateRoute(job, nullptr);
    ASSERT_EQ(state->legs.size(), 3u);
    // Going back from (1000, 400), the point (1000, 100) is only 300 units away, short of 320, so
    // (1000, 0) at 400 units is taken: (1000, 400) - (1000, 0) = (0, 400).
    EXPECT_EQ(state->legs[1].first.HeadingVector, (Point{0, 400}));
    // A point with a heading of its own keeps it.
    EXPECT_EQ(state->legs[2].first.HeadingVector, (Point{0, 1024}));

    job.KeepArrivalDirection = false;
    // Legs accumulate over calls, so without clearing, index 1 would still be the second leg of
    // the first route.
    state->legs.clear();
    manager.CreateRoute(job, nullptr);
    EXPECT_EQ(state->legs[1].first.HeadingVector, (Point{0, 0}));
}

TEST(RouteManager, StatisticsAreSummedOverTheLegs) {
    auto state = std::make_shared<TFakeRouterState>();
    CRouteManager manager(Testing::MapOverDataBases(AStarData()), RouterType::StandardAStar, FakeMaker(state));
    RouteStatistics statistics;
    // A stale value that must be overwritten, not added to: the expected sum is 12, not 111.
    statistics.NodeReads = 99;
    const auto route = manager.CreateRoute(Job({0, 10, 20, 30}), &statistics);
    ASSERT_NE(route, nullptr);
    // The fake counts 1, 2, 3 node requests on its three legs.
    EXPECT_EQ(statistics.NodeRequests, 6u);
    EXPECT_EQ(statistics.NodeReads, 12u);
    EXPECT_EQ(statistics.ArcRequests, 18u);
    EXPECT_EQ(statistics.ArcReads, 24u);
    EXPECT_GE(statistics.SearchSeconds, 0);
    EXPECT_GE(statistics.RouteBuildingSeconds, 0);
    EXPECT_EQ(route->Distance, 3000);
    // The search is reset once for the whole route, not once for each leg.
    EXPECT_EQ(state->resets, 1);
}

TEST(RouteManager, RangeOutlineConversions) {
    struct TCase {
        const char* name;
        double limit;
        RangeLimit kind;
        uint32_t expectedLimit;
        bool expectedShortest;
    };
    // A time is multiplied by 569 and rounded: 10 s gives 5690, and 1.4 / 569 s gives floor(1.4 +
    // 0.5) = 1. A distance is cut to whole metres, so 1234.9 becomes 1234. Limits beyond 32 bits
    // stop at 4294967295 instead of wrapping round.
    const TCase cases[] = {
        {"seconds to cost units", 10, RangeLimit::Time, 5690, false},
        {"rounded half up", 0.5 / 569 + 1e-9, RangeLimit::Time, 1, false},
        {"floor of s x 569 + 0.5", 1.4 / 569, RangeLimit::Time, 1, false},
        {"metres kept", 1234.9, RangeLimit::Distance, 1234, true},
        {"capped", 1e10, RangeLimit::Time, 4294967295u, false},
        {"capped metres", 5e9, RangeLimit::Distance, 4294967295u, true},
    };
    auto state = std::make_shared<TFakeRouterState>();
    CRouteManager manager(Testing::MapOverDataBases(AStarData()), RouterType::StandardAStar, FakeMaker(state));
    RouteProfile profile;
    profile.Bonus.fill(5);
    profile.GradientBonus.fill(3);
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Starts from the opposite of the expected flag, so the row passes only if the manager
        // sets it from the kind of limit.
        profile.Shortest = !row.expectedShortest;
        Outline outline;
        manager.RangeOutline(outline, profile, 0, Point{0, 0}, row.limit, row.kind);
        EXPECT_EQ(state->rangeLimit, row.expectedLimit);
        EXPECT_EQ(state->rangeProfile.Shortest, row.expectedShortest);
        // A time limit clears the bonuses and a distance limit keeps them. The distance row after
        // the time rows still expects 5 and 3, so the clearing must not touch the caller's
        // profile.
        const double bonus = row.kind == RangeLimit::Time ? 0 : 5;
        const double gradientBonus = row.kind == RangeLimit::Time ? 0 : 3;
        EXPECT_EQ(state->rangeProfile.Bonus[7], bonus);
        EXPECT_EQ(state->rangeProfile.GradientBonus[2], gradientBonus);
    }
    // NaN compares false with everything, so a plain test for limit <= 0 would let it through.
    for (const double limit : {0.0, -3.0, std::nan("")}) {
        Outline outline;
        try {
            manager.RangeOutline(outline, profile, 0, Point{0, 0}, limit, RangeLimit::Time);
            ADD_FAILURE() << "no Result::InvalidArgument for " << limit;
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), Result::InvalidArgument);
        }
    }
}
