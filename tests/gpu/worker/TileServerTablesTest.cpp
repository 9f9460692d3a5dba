/*
 * Checks the rules the tile server rests on without a framework, a server or a back end: worker
 * and cache sizes, generation steps, zoom and style levels, the request queue, and the blending of
 * views. Most tests run a table of inputs through one function and compare the result exactly. The
 * queue test follows a key from push to take to end, and the animator test alternates Update,
 * which sets a target, with Step, which moves towards it. Times are passed in as arguments, so no
 * result depends on a real clock.
 */
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "gpu/server/ServerSettings.h"
#include "gpu/server/TileRequests.h"
#include "gpu/server/ViewAnimator.h"
#include "mapdata/db/TileCoord.h"

#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// A flat view of the square about the centre, its scale denominator given.
FrameView TablesSquareView(double centreX, double halfSide, double scaleDenominator) {
    // Starting from the default view keeps all fields but the scale and the corners equal between
    // two such views, so a change seen by the code under test comes from the arguments. The centre
    // field keeps its default too; only the corners follow centreX.
    FrameView view = DefaultFrameView();
    view.state.scaleDenominator = scaleDenominator;
    // The corners run from low x and low y around the square. The first one is therefore (centreX
    // - halfSide, -halfSide), which the animator test reads to see where a transition ended.
    view.corners = {Point2<double>(centreX - halfSide, -halfSide), Point2<double>(centreX + halfSide, -halfSide),
                    Point2<double>(centreX + halfSide, halfSide), Point2<double>(centreX - halfSide, halfSide)};
    return view;
}

// Times are counted in nanoseconds. They need 64 bits: the animator test's clock passes 3000 ms,
// and 32 signed bits end at about 2147 ms.
constexpr int64_t KTablesMillisecond = 1000000;

TEST(GpuTileServerTables, WorkerCountsCacheSizesAndGenerations) {
    // The expected counts follow the thread count less two, held between 4 and 16: 7 gives 5 and
    // 17 gives 15, while 0, which the standard library reports when the count is unknown, still
    // gives 4.
    const std::pair<size_t, size_t> workers[] = {{0, 4}, {6, 4}, {7, 5}, {17, 15}, {18, 16}, {64, 16}};
    for (const auto& [threads, expected] : workers)
        EXPECT_EQ(AutomaticTileWorkerCount(threads), expected) << threads << " hardware threads";
    // 16 is the floor, so 15 is raised and 128 passes unchanged.
    const std::pair<size_t, size_t> caches[] = {{0, 16}, {15, 16}, {128, 128}};
    for (const auto& [requested, expected] : caches)
        EXPECT_EQ(TileCacheCapacity(requested), expected) << "cache size " << requested;
    // Both values fit six times the argument with a floor of 64: 3 would give 18 and is raised, 20
    // gives 120.
    EXPECT_EQ(FrameTileCacheCapacity(3), 64u);
    EXPECT_EQ(FrameTileCacheCapacity(20), 120u);

    constexpr int32_t largest = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(NextStyleGeneration(1), 2);
    // Going past the largest value is expected to wrap to the smallest. Plain signed addition
    // would overflow here, which is undefined in C++.
    EXPECT_EQ(NextStyleGeneration(largest), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(NextStyleGeneration(-1), 1) << "0 marks stale tiles";
}

TEST(GpuTileServerTables, FrameZoomAndTileStyleLevels) {
    struct TCase {
        const char* name;
        double zoom;
        int32_t level;
    };
    // Rounding goes to the nearest level, so 14.49 stays at 14, and -0.7 would round to -1 but is
    // held at 0. The first case pins the top: 20 is not used as a frame level there.
    const TCase cases[] = {{"19.5 rounds to 20, drawn at 19", 19.5, 19},
                           {"14.5 rounds away from zero", 14.5, 15},
                           {"14.49", 14.49, 14},
                           {"a negative zoom gives 0", -0.7, 0}};
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The zoom is turned into a scale and back with the same second argument, 1, so the table
        // can state zooms instead of scale denominators.
        EXPECT_EQ(FrameZoomLevel(TileGridScaleFromZoom(testCase.zoom, 1), 1), testCase.level);
    }

    // The projection's own scale, per metre of the ellipsoid: web Mercator
    // at 60 degrees is about twice what it is at the equator.
    const std::unique_ptr<Projection> mercator = MakeMercatorProjection(0);
    // Points are longitude, then latitude. Adding both directions compares their means, as the
    // halves cancel in the ratio; 1 / cos 60° is 2, and the tolerance leaves room for the
    // ellipsoid.
    const Point2<double> atSixty = mercator->ScaleAt(Point2<double>(11, 60));
    const Point2<double> atEquator = mercator->ScaleAt(Point2<double>(11, 0));
    EXPECT_NEAR((atSixty.x + atSixty.y) / (atEquator.x + atEquator.y), 2, 0.02);
    struct TStyleCase {
        const char* name;
        int32_t zoom;
        Point2<double> scale;
        int32_t level;
    };
    // A projection scale twice as large is worth one level, as log2(2) = 1, which turns zoom 10
    // into 11 at 60 degrees. The cases for the limits 0 and 21 use the equator, where the
    // projection adds nothing.
    const TStyleCase styleCases[] = {
        {"zoom 2 ignores the projection", 2, atSixty, 2},
        {"zoom 3 ignores the projection", 3, atSixty, 3},
        {"zoom 10 at 60 degrees", 10, atSixty, 11},
        {"zoom 10 at the equator", 10, atEquator, 10},
        {"above 21", 25, atEquator, 21},
        {"below 0", -3, atEquator, 0},
    };
    for (const TStyleCase& testCase : styleCases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(TileStyleLevel(testCase.zoom, 1, testCase.scale), testCase.level);
    }
}

TEST(GpuTileServerTables, RequestQueuePrunesAndServesTheNewestFirst) {
    {
        SCOPED_TRACE("a new zoom or generation drops the outdated requests");
        TTileQueue queue;
        // The key's fields are x, y, zoom, kind and generation.
        PushTileRequest(queue, TileKey{1, 2, 13, 0, 7});
        PushTileRequest(queue, TileKey{3, 4, 14, 0, 6});
        PushTileRequest(queue, TileKey{5, 6, 14, 0, 8});
        // After this push the zoom 13 key is gone for its zoom and the generation 6 key for its
        // age. Generation 8 outlives a push of 7, so pruning drops older generations and not
        // merely different ones.
        EXPECT_TRUE(PushTileRequest(queue, TileKey{9, 9, 14, 0, 7}));
        ASSERT_EQ(queue.requests.size(), 2u);
        EXPECT_EQ(queue.requests[0], (TileKey{5, 6, 14, 0, 8})) << "a newer generation stays";
        EXPECT_EQ(queue.requests[1], (TileKey{9, 9, 14, 0, 7}));
    }
    {
        SCOPED_TRACE("a wrapped generation is newer");
        TTileQueue queue;
        PushTileRequest(queue, TileKey{0, 0, 5, 0, std::numeric_limits<int32_t>::max()});
        // A plain comparison would take the smallest value for the older one. Seen as a wrapped
        // difference it is one step ahead of the largest, so the earlier request is dropped.
        PushTileRequest(queue, TileKey{1, 0, 5, 0, std::numeric_limits<int32_t>::min()});
        EXPECT_EQ(queue.requests.size(), 1u);
    }
    {
        SCOPED_TRACE("duplicates and keys being built are not queued");
        TTileQueue queue;
        const TileKey key{4, 4, 10, 1, 3};
        EXPECT_TRUE(PushTileRequest(queue, key));
        EXPECT_FALSE(PushTileRequest(queue, key));
        EXPECT_EQ(queue.requests.size(), 1u);
        // Taking moves the key from the requests to those in progress. That is why the next push
        // is refused although the request list is empty.
        EXPECT_EQ(TakeTileRequest(queue), key);
        EXPECT_FALSE(PushTileRequest(queue, key)) << "in progress";
        EXPECT_TRUE(queue.requests.empty());
        // Ending returns whether the key was in progress, so a second call for the same key gives
        // false.
        EXPECT_TRUE(EndTileRequest(queue, key));
        EXPECT_FALSE(EndTileRequest(queue, key));
        EXPECT_TRUE(PushTileRequest(queue, key)) << "asked again once ended";
    }
    {
        SCOPED_TRACE("the newest request first; one in progress elsewhere is skipped");
        TTileQueue queue;
        const TileKey a{1, 1, 12, 0, 1}, b{2, 1, 12, 0, 1}, c{3, 1, 12, 0, 1};
        PushTileRequest(queue, a);
        PushTileRequest(queue, b);
        PushTileRequest(queue, c);
        EXPECT_EQ(TakeTileRequest(queue), c);
        // The key is put into the list directly because PushTileRequest would refuse one in
        // progress. Standing last, it is the newest, and the take has to step past it to reach b.
        queue.requests.push_back(c);
        EXPECT_EQ(TakeTileRequest(queue), b) << "c is being built";
        EXPECT_EQ(TakeTileRequest(queue), a);
    }
    {
        SCOPED_TRACE("a waiting worker wakes for a request");
        TTileQueue queue;
        TileKey taken;
        // The push may come before or after the worker starts to wait, and both orders must end.
        // The join comes before the read of taken, so that read needs no lock.
        std::thread worker([&] { taken = TakeTileRequest(queue); });
        PushTileRequest(queue, TileKey{7, 7, 7, 0, 1});
        worker.join();
        EXPECT_EQ(taken, (TileKey{7, 7, 7, 0, 1}));
    }
}

TEST(GpuTileServerTables, AnimationDecision) {
    const FrameView from = TablesSquareView(0, 1000, 10000);
    struct TCase {
        const char* name;
        FrameView to;
        TransitionAnimation animation;
        int64_t elapsed;
        double progress;
    };
    // Progress 0 starts an animation and 1 shows the new view at once. The limits are inclusive:
    // 10000 / 8 = 1250 and 10000 * 8 = 80000 still animate. The view centred at 2000 begins at x =
    // 1000, just where the old one ends, so a shared edge is no overlap.
    const TCase cases[] = {
        {"81 ms after the last change: animated", TablesSquareView(500, 1000, 12000), TransitionAnimation::On,
         81 * KTablesMillisecond, 0},
        {"50 ms after the last change: the view jumps", TablesSquareView(500, 1000, 12000), TransitionAnimation::On,
         50 * KTablesMillisecond, 1},
        {"exactly 80 ms: animated", TablesSquareView(500, 1000, 12000), TransitionAnimation::On,
         80 * KTablesMillisecond, 0},
        {"zoom in 8 times: animated", TablesSquareView(0, 1000, 1250), TransitionAnimation::On,
         KTablesMillisecond * 500, 0},
        {"zoom out 8 times: animated", TablesSquareView(0, 1000, 80000), TransitionAnimation::On,
         KTablesMillisecond * 500, 0},
        {"zoom in beyond 8 times: jumps", TablesSquareView(0, 1000, 1249), TransitionAnimation::On,
         KTablesMillisecond * 500, 1},
        {"zoom out beyond 8 times: jumps", TablesSquareView(0, 1000, 80001), TransitionAnimation::On,
         KTablesMillisecond * 500, 1},
        {"no overlap: jumps", TablesSquareView(2000, 1000, 10000), TransitionAnimation::On, KTablesMillisecond * 500,
         1},
        {"animation off: jumps", TablesSquareView(500, 1000, 10000), TransitionAnimation::Off, KTablesMillisecond * 500,
         1},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(TransitionStartProgress(from, testCase.to, testCase.animation, testCase.elapsed), testCase.progress);
    }
    // The corners are equal and 500 ms have passed, so the missing scale alone makes the view
    // jump.
    FrameView unscaled = from;
    unscaled.state.scaleDenominator = 0;
    EXPECT_EQ(TransitionStartProgress(unscaled, from, TransitionAnimation::On, KTablesMillisecond * 500), 1)
        << "the first view has no scale yet";
}

TEST(GpuTileServerTables, AnimatorTakesChangesAndRunsTransitions) {
    // A simple conversion in place of a projection; it reports success for every point.
    const auto toDegrees = [](const Point2<double>& mapUnits, Point2<double>& degrees) {
        degrees = Point2<double>(mapUnits.x / 1000, mapUnits.y / 1000);
        return true;
    };
    ViewAnimator animator;
    int64_t now = 1000 * KTablesMillisecond;
    animator.Update(TablesSquareView(0, 1000, 10000), TransitionAnimation::On, now);
    EXPECT_EQ(animator.Progress(), 1) << "from the default view, which has no scale";
    animator.Step(now, toDegrees);
    {
        SCOPED_TRACE("a change of transforms alone renews the target only");
        FrameView same = TablesSquareView(0, 1000, 10000);
        // The translation ends up in m[3], which shows that the target took the new matrix
        // although no transition started.
        same.perspective.Translate(3, 0, 0);
        now += 500 * KTablesMillisecond;
        animator.Update(same, TransitionAnimation::On, now);
        EXPECT_EQ(animator.Progress(), 1);
        EXPECT_EQ(animator.Target().perspective.m[3], 3);
    }
    {
        SCOPED_TRACE("a NaN field counts as a change");
        FrameView withNan = TablesSquareView(0, 1000, 10000);
        withNan.state.centreLatitude = std::nan("");
        now += 500 * KTablesMillisecond;
        // Comparing a NaN with itself gives false, so the same view counts as new each time and
        // restarts the transition at 0.
        animator.Update(withNan, TransitionAnimation::On, now);
        EXPECT_EQ(animator.Progress(), 0);
        animator.Update(withNan, TransitionAnimation::On, now + 500 * KTablesMillisecond);
        EXPECT_EQ(animator.Progress(), 0) << "again: NaN is never equal";
        now += 500 * KTablesMillisecond;
        // This step comes 600 ms after the last update and finishes the transition, so the next
        // block starts from a view at rest.
        animator.Step(now + KTablesMillisecond * 600, toDegrees);
        now += KTablesMillisecond * 600;
    }
    {
        SCOPED_TRACE("the transition ends at 0.6 s");
        FrameView to = TablesSquareView(300, 1000, 20000);
        now += 500 * KTablesMillisecond;
        animator.Update(to, TransitionAnimation::On, now);
        EXPECT_EQ(animator.Progress(), 0);
        // 300 of 600 ms give progress 0.5. The scale is only required to lie between both ends,
        // which leaves the shape of the curve open.
        const FrameView early = animator.Step(now + 300 * KTablesMillisecond, toDegrees);
        EXPECT_NEAR(animator.Progress(), 0.5, 1e-9);
        EXPECT_GT(early.state.scaleDenominator, 10000);
        EXPECT_LT(early.state.scaleDenominator, 20000);
        animator.Step(now + 599 * KTablesMillisecond, toDegrees);
        EXPECT_LT(animator.Progress(), 1);
        // At the end the view must equal the target exactly, without rounding left over from
        // blending: the first corner is 300 - 1000 = -700.
        const FrameView end = animator.Step(now + 600 * KTablesMillisecond, toDegrees);
        EXPECT_GE(animator.Progress(), 1);
        EXPECT_EQ(end.state.scaleDenominator, 20000);
        EXPECT_EQ(end.corners[0].x, -700);
    }
}

TEST(GpuTileServerTables, InterpolationOfViews) {
    const auto toDegrees = [](const Point2<double>& mapUnits, Point2<double>& degrees) {
        degrees = mapUnits;
        return true;
    };
    FrameView from = TablesSquareView(0, 1000, 10000);
    FrameView to = TablesSquareView(0, 1000, 20000);
    {
        SCOPED_TRACE("views of another perspective switch at 0.5");
        // Views that differ in perspective are not blended but switched whole. A blend at 0.49
        // would give 14900 instead of 10000.
        FrameView tilted = to;
        tilted.state.perspective = true;
        EXPECT_EQ(InterpolateFrameView(from, tilted, 0.49, toDegrees).state.scaleDenominator, 10000);
        EXPECT_EQ(InterpolateFrameView(from, tilted, 0.5, toDegrees).state.scaleDenominator, 20000);
        FrameView wider = to;
        wider.state.perspectiveParam.declination = 40;
        EXPECT_EQ(InterpolateFrameView(from, wider, 0.49, toDegrees).state.scaleDenominator, 10000);
    }
    {
        SCOPED_TRACE("rotations wrap the short way");
        struct TCase {
            double from, to, t, expected;
        };
        // From 350 to 10 the way is +20 through 0, so half of it ends at 0. From 10 to 350 it is
        // -20, and a quarter of that gives 5.
        const TCase cases[] = {{350, 10, 0.5, 0}, {10, 350, 0.25, 5}, {0, 90, 0.5, 45}, {270, 0, 0.5, 315}};
        for (const TCase& testCase : cases) {
            SCOPED_TRACE(testing::Message() << testCase.from << " to " << testCase.to);
            from.state.rotationDegrees = testCase.from;
            to.state.rotationDegrees = testCase.to;
            const double rotation = InterpolateFrameView(from, to, testCase.t, toDegrees).state.rotationDegrees;
            // Folds the difference into -180 to 180, so a result just below 360 counts as close to
            // an expected 0.
            EXPECT_NEAR(std::fmod(rotation + 360 - testCase.expected + 180, 360.0) - 180, 0, 1e-9);
            EXPECT_GE(rotation, 0);
            EXPECT_LT(rotation, 360);
        }
    }
    {
        SCOPED_TRACE("the scale in between, the ends exact");
        // The table above left its last rotations in both views, which the captures share with
        // this block.
        from.state.rotationDegrees = to.state.rotationDegrees = 0;
        // The denominator itself is blended linearly: 10000 + 0.25 * 10000 = 12500.
        EXPECT_EQ(InterpolateFrameView(from, to, 0.25, toDegrees).state.scaleDenominator, 12500);
        EXPECT_EQ(InterpolateFrameView(from, to, 0, toDegrees).state.scaleDenominator, 10000);
        EXPECT_EQ(InterpolateFrameView(from, to, 1, toDegrees).state.scaleDenominator, 20000);
    }
    {
        SCOPED_TRACE("the marker moves when both views have it, and turns the short way");
        from.markerPosition = {0, 0};
        to.markerPosition = {100, 40};
        from.markerHeading = 6.0;
        to.markerHeading = 0.2;
        // Only the target has the shown flag. The result is expected to take the target's flags as
        // they are, even halfway.
        from.flags = KFrameMarkerPositionValid | KFrameMarkerHeadingValid;
        to.flags = KFrameMarkerPositionValid | KFrameMarkerHeadingValid | KFrameMarkerShown;
        const FrameView half = InterpolateFrameView(from, to, 0.5, toDegrees);
        EXPECT_EQ(half.markerPosition.x, 50);
        EXPECT_EQ(half.markerPosition.y, 20);
        // Headings are in radians. From 6.0 the short way to 0.2 leads up to about 6.483, so the
        // middle is about 6.242, still below a full turn.
        EXPECT_NEAR(half.markerHeading, 6.0 + (0.2 + 2 * std::numbers::pi - 6.0) / 2, 1e-12);
        EXPECT_EQ(half.flags, to.flags);
        // Without a valid position to start from, the marker stands at the target's position from
        // the start.
        from.flags = 0;
        EXPECT_EQ(InterpolateFrameView(from, to, 0.5, toDegrees).markerPosition.x, 100);
    }
}

} // namespace
