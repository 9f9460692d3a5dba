/*
 * Runs the tile server and its worker threads against a fake back end that records what it is
 * asked to draw. DrawFrame chooses the keys in view and requests what the cache lacks; the workers
 * build those tiles, and a later frame takes the results into the cache. The tests read the
 * outcome from the last frame's record, the cache and the back end's counters. Where only the
 * choice of keys matters, the build step throws and the test supplies the tiles itself. Workers
 * finish in their own time, so results are polled for, and a server that must hear of map changes
 * is added to the framework as an observer first.
 */
#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/PointSequence.h"
#include "gpu/server/ServerSettings.h"
#include "gpu/server/VectorTile.h"
#include "gpu/server/VectorTileServer.h"
#include "gpu/tiles/BuildTileContent.h"
#include "gpu/worker/TileServerSupport.h"
#include "mapdata/db/ExistingObject.h"
#include "mapdata/db/TileCoord.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/view/Map.h"
#include "rendering/view/MapStyleContext.h"
#include "support/SampleMapParam.h"
#include "support/SampleViewFramework.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Small views where the workers build real tiles, a wider one where only keys are chosen.
constexpr int32_t KServerTestSize = 256;
constexpr int32_t KServerTestWideWidth = 2560;
constexpr int32_t KServerTestWideHeight = 1920;
// The sample view's middle at a scale of zoom 14 tiles.
constexpr int32_t KServerTestZoom = 14;

// A failed creation is passed on as null, which the tests that call this directly assert against.
std::unique_ptr<Framework> ServerTestFramework(int32_t width = KServerTestSize, int32_t height = KServerTestSize) {
    std::unique_ptr<Framework> framework = SampleViewFramework(width, height, 5000);
    // The second argument fits the grid scale to the display's resolution, so the frames drawn at
    // this scale report zoom 14.
    if (framework)
        framework->SetScaleDenominator(TileGridScaleFromZoom(KServerTestZoom, 72 / framework->ResolutionDpi()));
    return framework;
}

// Content without a store: what a seam builds in place of a real tile.
TVectorTileContent ServerTestEmptyContent(std::shared_ptr<const CMapDataBaseArray>, int32_t, const TileKey& key,
                                          std::shared_ptr<CMapStyle> style) {
    // The groups stay empty, so the fake back end counts no objects. The key is copied field by
    // field because the content has a key type of its own.
    TVectorTileContent content;
    content.style = std::move(style);
    content.key.x = key.x;
    content.key.y = key.y;
    content.key.zoom = key.zoom;
    content.key.kind = key.kind;
    content.key.generation = key.generation;
    return content;
}

// Polls until the condition holds, for at most 20 seconds.
template <typename TCondition>
bool ServerTestEventually(TCondition condition) {
    // The condition runs on the calling thread, which lets callers draw frames inside it.
    for (int i = 0; i < 20000; i++) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more look after the last sleep, so that a change during it still counts.
    return condition();
}

// Draws frames until one has no missing tile, at most for the polling time.
bool ServerTestDrawUntilComplete(CVectorTileServer& server) {
    // Both lists have to be empty. The missing keys name a square once while the requests cover
    // both kinds of tile, and an outdated tile that is still drawn is requested without being
    // missing.
    return ServerTestEventually([&] {
        server.DrawFrame();
        return server.LastFrame().missingKeys.empty() && server.LastFrame().requestedKeys.empty();
    });
}

// A finished tile for the cache, current for the framework's map data.
std::shared_ptr<CVectorTile> ServerTestTile(const Framework& framework, const TileKey& key) {
    // The version has to match the framework's, or a later frame could take the tile for outdated
    // and request it again.
    auto drawData = std::make_unique<CTileServerFakeDrawData>(0);
    drawData->mapDataVersion = framework.MapDataVersion();
    return std::make_shared<CVectorTile>(key, std::move(drawData));
}

// A server whose workers never finish a tile: the cache holds only what the test gives it.
struct TServerTestIdle {
    // The framework is declared before the server because the server is built from a reference to
    // it, and members are initialised in this order.
    std::unique_ptr<Framework> framework;
    std::shared_ptr<CTileServerFakeBackEnd> backEnd = std::make_shared<CTileServerFakeBackEnd>();
    std::shared_ptr<CVectorTileServer> server;

    explicit TServerTestIdle(int32_t height = KServerTestWideHeight)
        : framework(ServerTestFramework(KServerTestWideWidth, height)) {
        TVectorTileServerOptions options;
        options.workerCount = 1;
        // A thrown Result ends the request without a tile, so nothing reaches the cache by way of
        // the worker.
        options.buildTile = [](std::shared_ptr<const CMapDataBaseArray>, int32_t, const TileKey&,
                               std::shared_ptr<CMapStyle>) -> TVectorTileContent { throw Result(Result::Corrupt); };
        server = std::make_shared<CVectorTileServer>(*framework, options);
        framework->AddObserver(server);
        server->Start(backEnd);
    }
    // Hands the tile over through the queue of results, as a finished build would be. It counts
    // only from the next DrawFrame, which takes the results in.
    void Seed(const TileKey& key) { server->TileQueue().PushResult(ServerTestTile(*framework, key)); }
};

TEST(GpuTileServer, WorkersStartStopAndAbandonFailedTiles) {
    std::unique_ptr<Framework> framework = ServerTestFramework();
    ASSERT_TRUE(framework);
    {
        SCOPED_TRACE("the stop request ends 8 waiting workers, and the destructor returns");
        TVectorTileServerOptions options;
        options.workerCount = 8;
        // Nothing is requested here, so all eight workers wait on an empty queue when the server
        // is destroyed. If the stop did not wake them, the test would hang rather than fail.
        auto server = std::make_unique<CVectorTileServer>(*framework, options);
        EXPECT_EQ(server->WorkerCount(), 8u);
        server->Start(std::make_shared<CTileServerFakeBackEnd>());
        server.reset();
    }
    {
        SCOPED_TRACE("the automatic count follows the hardware threads given");
        TVectorTileServerOptions options;
        // 7 threads give 5 workers, and the cache size 15 is raised to 16. The server is never
        // started: the constructor settles both numbers.
        options.hardwareThreads = 7;
        options.tileCacheSize = 15;
        const CVectorTileServer server(*framework, options);
        EXPECT_EQ(server.WorkerCount(), 5u);
        EXPECT_EQ(server.TileCacheCapacity(), 16u);
    }
    {
        SCOPED_TRACE("a failing store ends the request, and the key can be asked again");
        // Both workers may run the build function, so the counter is atomic. It is declared before
        // the server and thus outlives the threads that use it.
        std::atomic<int> builds{0};
        TVectorTileServerOptions options;
        options.workerCount = 2;
        options.buildTile = [&](std::shared_ptr<const CMapDataBaseArray> dataBases, int32_t version, const TileKey& key,
                                std::shared_ptr<CMapStyle> style) {
            // fetch_add returns the value before the addition, so only the first build throws.
            if (builds.fetch_add(1) == 0)
                throw Result(Result::Corrupt);
            return ServerTestEmptyContent(dataBases, version, key, style);
        };
        CVectorTileServer server(*framework, options);
        server.Start(std::make_shared<CTileServerFakeBackEnd>());
        // The key is pushed by hand and no frame is drawn, so no other tile is built and the
        // number of builds can be checked exactly. It carries the current style generation, as a
        // key from a frame would.
        const TileKey key{100, 100, 12, 0, server.StyleGeneration()};
        server.PushTileRequest(key);
        TTileQueue& queue = server.TileQueue();
        // The request list is already empty while a worker is still building, so the keys in
        // progress must be gone too. The workers change both lists, hence the lock.
        const auto settled = [&] {
            const TMutexLock lock(queue.mutex);
            return builds.load() >= 1 && queue.requests.empty() && queue.inProgress.empty();
        };
        ASSERT_TRUE(ServerTestEventually(settled));
        EXPECT_EQ(server.GetTile(key, TileRequest::None), nullptr);
        server.PushTileRequest(key);
        ASSERT_TRUE(ServerTestEventually([&] { return server.GetTile(key, TileRequest::None) != nullptr; }));
        // One failed build and one good one. Polling with GetTile above has caused no further
        // build.
        EXPECT_EQ(builds.load(), 2);
    }
}

TEST(GpuTileServer, StyleGenerationWrapsAndLayersChangeCountersOnlyWhenChanged) {
    std::unique_ptr<Framework> framework = ServerTestFramework();
    ASSERT_TRUE(framework);
    // The server is not started: the counters change in the notifications themselves, without
    // workers or a back end.
    auto server = std::make_shared<CVectorTileServer>(*framework);
    framework->AddObserver(server);
    // Set to the largest value so that a single style change shows the wrap. Later, -1 shows that
    // the step leaves out 0.
    server->SetStyleGeneration(std::numeric_limits<int32_t>::max());
    framework->SetNightMode(true);
    EXPECT_EQ(server->StyleGeneration(), std::numeric_limits<int32_t>::min());
    server->SetStyleGeneration(-1);
    framework->SetNightMode(false);
    EXPECT_EQ(server->StyleGeneration(), 1);

    // The notification is called directly, with no layer changed. The server has to compare the
    // set of disabled layers, since counting calls would raise the number here.
    const int32_t layers = server->LayerGeneration();
    server->OnLayerChange();
    EXPECT_EQ(server->LayerGeneration(), layers) << "an unchanged disabled-layer set";
    framework->EnableLayer(String("water"), false);
    EXPECT_EQ(server->LayerGeneration(), layers + 1);
}

TEST(GpuTileServer, FramesChooseKeysAndSubstitutes) {
    {
        SCOPED_TRACE("every key in view of both kinds is requested; the gaps lie inside the map");
        TServerTestIdle idle;
        idle.server->DrawFrame();
        const TFrameRecord& frame = idle.server->LastFrame();
        EXPECT_EQ(frame.zoom, KServerTestZoom);
        // The cache is empty on the first frame, so all keys in view are requested. There are two
        // per square, one of each kind, while the missing keys list a square once.
        EXPECT_EQ(frame.requestedKeys.size(), frame.keysInView);
        EXPECT_EQ(frame.missingKeys.size() * 2, frame.keysInView);
        EXPECT_FALSE(frame.gapRects.empty());
        // The frame is begun even though there is no tile to draw, which is how the gaps reach the
        // back end.
        EXPECT_EQ(idle.backEnd->frames, 1u);
        EXPECT_TRUE(idle.backEnd->drawn.empty());
        EXPECT_GE(idle.server->TileCacheCapacity(), 64u);
    }
    {
        // A tilted view only as tall as keeps its top corners below the
        // horizon: beyond it the display corners have no ground point.
        struct TCornerCase {
            const char* name;
            bool tilted;
            int32_t height;
        };
        const TCornerCase cornerCases[] = {
            {"the corner keys of a rotated view are not requested", false, KServerTestWideHeight},
            {"nor those of a rotated, tilted view", true, 768}};
        for (const TCornerCase& cornerCase : cornerCases) {
            SCOPED_TRACE(cornerCase.name);
            TServerTestIdle idle(cornerCase.height);
            ASSERT_EQ(idle.framework->SetPerspective(cornerCase.tilted), Result::Success);
            ASSERT_EQ(idle.framework->SetRotation(cornerCase.tilted ? 30 : 45), Result::Success);
            Point2<double> ground[4];
            // The corners are read before the frame is drawn, so both describe the same view. A
            // corner without a ground point would make this call fail and stop the test here.
            ASSERT_EQ(idle.framework->GetViewCorners(CoordType::MapUnits, ground), Result::Success);
            idle.server->DrawFrame();
            const TFrameRecord& frame = idle.server->LastFrame();
            const FrameView& view = idle.server->CurrentFrameView();
            for (size_t i = 0; i < 4; i++) {
                // The frame's view holds its corners rounded to whole map units, so the comparison
                // can be exact.
                EXPECT_EQ(view.corners[i].x, std::round(ground[i].x)) << "corner " << i;
                EXPECT_EQ(view.corners[i].y, std::round(ground[i].y)) << "corner " << i;
            }
            const RectFP box = BoundsOfPoints(view.corners);
            // The box is widened by one map unit on each side to take in tiles that only touch its
            // edge.
            const TileCoord low(Point2<double>(box.minX - 1, box.minY - 1), frame.zoom);
            const TileCoord high(Point2<double>(box.maxX + 1, box.maxY + 1), frame.zoom);
            // Counts the tiles of the whole bounding box. The differences are taken without sign,
            // so the count does not depend on which way the tile rows run. A rotated view leaves
            // the corners of its box empty, so it must miss fewer squares than this.
            const size_t range = size_t(std::abs(high.x - low.x) + 1) * size_t(std::abs(high.y - low.y) + 1);
            EXPECT_LT(frame.missingKeys.size(), range);
            std::vector<Point2<double>> polygon(view.corners.begin(), view.corners.end());
            // The first point is repeated to close the outline before it is tested against the
            // tile squares.
            polygon.push_back(polygon.front());
            for (const TileKey& key : frame.requestedKeys)
                EXPECT_TRUE(PolygonIntersectsRect(polygon, true, TileCoord(key.x, key.y, key.zoom).MapRect()));
            EXPECT_EQ(frame.requestedKeys.size(), frame.keysInView);
        }
    }
    {
        SCOPED_TRACE("a coarse ancestor stands in once for several missing tiles");
        TServerTestIdle idle;
        idle.server->DrawFrame();
        // A copy, because the next DrawFrame replaces the record that the server returns by
        // reference.
        const std::vector<TileKey> missing = idle.server->LastFrame().missingKeys;
        ASSERT_GT(missing.size(), 1u);
        const TileKey& first = missing.front();
        // Two levels up, one tile covers a block of 4 by 4: the columns 8716 to 8719 all shift
        // down to 2179. The generation stays the same so that the tile is current.
        const TileKey ancestor{first.x >> 2, first.y >> 2, first.zoom - 2, 0, first.generation};
        idle.Seed(ancestor);
        idle.server->DrawFrame();
        const TFrameRecord& frame = idle.server->LastFrame();
        EXPECT_EQ(std::count(frame.visibleKeys.begin(), frame.visibleKeys.end(), ancestor), 1);
        EXPECT_EQ(frame.visibleKeys.front(), ancestor);
        size_t covered = 0;
        // Counts the missing squares under the ancestor. More than one is needed, or the test
        // could not tell one drawing from several.
        for (const TileKey& key : frame.missingKeys) {
            if ((key.x >> 2) == ancestor.x && (key.y >> 2) == ancestor.y)
                covered++;
        }
        EXPECT_GT(covered, 1u);
        // The tile itself is listed once, but each square it covers gets a fallback area of its
        // own, marked with the ancestor's zoom.
        size_t areas = 0;
        for (const FallbackArea& area : frame.fallbackAreas)
            areas += area.zoomLevel == ancestor.zoom ? 1 : 0;
        EXPECT_EQ(areas, covered);
        EXPECT_EQ(idle.backEnd->drawn.size(), frame.visibleKeys.size());
    }
    {
        SCOPED_TRACE("four finer children stand in without an ancestor");
        TServerTestIdle idle;
        idle.server->DrawFrame();
        // The tile at the middle of the view: its four children are all in view.
        const TileCoord middle(idle.server->CurrentFrameView().centre, KServerTestZoom);
        const std::vector<TileKey>& missingKeys = idle.server->LastFrame().missingKeys;
        const auto found = std::find_if(missingKeys.begin(), missingKeys.end(),
                                        [&](const TileKey& key) { return key.x == middle.x && key.y == middle.y; });
        ASSERT_NE(found, missingKeys.end());
        // Copied before the next frame, as the iterator points into that frame's record.
        const TileKey missing = *found;
        // The children of (x, y) are (2x, 2y) to (2x + 1, 2y + 1), one level finer. All four are
        // given, and the cache holds nothing else, so exactly four tiles are expected to be drawn.
        for (int32_t i = 0; i < 2; i++)
            for (int32_t j = 0; j < 2; j++)
                idle.Seed(TileKey{2 * missing.x + i, 2 * missing.y + j, missing.zoom + 1, 0, missing.generation});
        idle.server->DrawFrame();
        const TFrameRecord& frame = idle.server->LastFrame();
        EXPECT_EQ(frame.visibleKeys.size(), 4u);
        ASSERT_EQ(frame.fallbackAreas.size(), 4u);
        for (const FallbackArea& area : frame.fallbackAreas) {
            EXPECT_EQ(area.zoomLevel, missing.zoom + 1);
            // Two children lie side by side in the missing square, so each area is half as wide as
            // that square.
            EXPECT_NEAR(area.rect.maxX - area.rect.minX,
                        (TileCoord(missing.x, missing.y, missing.zoom).MapRect().maxX -
                         TileCoord(missing.x, missing.y, missing.zoom).MapRect().minX) /
                            2,
                        1e-6);
        }
    }
    {
        SCOPED_TRACE("a stale tile is drawn until its replacement arrives");
        TServerTestIdle idle;
        idle.server->DrawFrame();
        const TileKey key = idle.server->LastFrame().missingKeys.front();
        auto drawData = std::make_unique<CTileServerFakeDrawData>(0);
        // The version is one behind the framework's, and the tile lists a data set key and a
        // change counter of its own instead of the framework's. The server takes such a tile for
        // outdated.
        drawData->mapDataVersion = idle.framework->MapDataVersion() - 1;
        drawData->dataSetKeys = {0x12345};
        drawData->dataSetChangeCounters = {0};
        idle.server->TileQueue().PushResult(std::make_shared<CVectorTile>(key, std::move(drawData)));
        // The first frame takes the tile in, the next finds it outdated.
        idle.server->DrawFrame();
        idle.server->DrawFrame();
        const TFrameRecord& frame = idle.server->LastFrame();
        // An outdated tile stays in the cache under the stale generation. It can still be drawn,
        // while its proper key is free to be requested again.
        TileKey stale = key;
        stale.generation = TileKey::KStaleGeneration;
        EXPECT_NE(std::find(frame.visibleKeys.begin(), frame.visibleKeys.end(), stale), frame.visibleKeys.end());
        EXPECT_NE(std::find(frame.requestedKeys.begin(), frame.requestedKeys.end(), key), frame.requestedKeys.end());
        idle.Seed(key);
        idle.server->DrawFrame();
        const std::vector<std::shared_ptr<CVectorTile>>& cache = idle.server->TileCache();
        // SameSquare matches the stale tile as well as the new one, so a count of 1 proves that
        // the stale one was removed.
        EXPECT_EQ(std::count_if(cache.begin(), cache.end(),
                                [&](const std::shared_ptr<CVectorTile>& tile) { return tile->key.SameSquare(key); }),
                  1)
            << "the stale tile goes once its replacement is in";
    }
}

// A worker held between its style and its finish while the style changes:
// the tile it finishes carries the old generation and is replaced.
TEST(GpuTileServer, StyleChangeDuringBuildLeavesNoOldStyledTile) {
    std::unique_ptr<Framework> framework = ServerTestFramework();
    ASSERT_TRUE(framework);
    // The lock, the condition and both flags are declared before the server, since its worker uses
    // them until the server is gone.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, released = false;
    TVectorTileServerOptions options;
    options.workerCount = 1;
    options.buildTile = ServerTestEmptyContent;
    // Runs on the worker once it has its style. The first tile is held here until the test lets it
    // go; later ones find released set and pass.
    options.afterTileStyle = [&](const TileKey&) {
        std::unique_lock lock(mutex);
        if (released)
            return;
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    auto server = std::make_shared<CVectorTileServer>(*framework, options);
    framework->AddObserver(server);
    server->Start(std::make_shared<CTileServerFakeBackEnd>());
    server->DrawFrame();
    std::shared_ptr<CMapStyle> oldStyle;
    {
        std::unique_lock lock(mutex);
        // The style may change only after the worker has taken the old one. Without this wait, the
        // change could come first and the test would prove nothing.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return holding; }));
    }
    // Has to be read before the night mode is set, as afterwards the server would hand out the new
    // style.
    oldStyle = server->StyleForTile(server->LastFrame().requestedKeys.front());
    framework->SetNightMode(true);
    {
        const std::lock_guard lock(mutex);
        // Set under the lock, so the worker cannot check the flag, miss the change and then wait
        // for a signal that has already gone by.
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(ServerTestDrawUntilComplete(*server));
    for (const std::shared_ptr<CVectorTile>& tile : server->TileCache()) {
        // Tiles of the old generation may still be in the cache and are allowed there. What must
        // not happen is the old style under the new generation.
        if (tile->key.generation == server->StyleGeneration()) {
            EXPECT_NE(tile->drawData->style, oldStyle) << "an old-styled tile passes for a new one";
        }
    }
    for (const TileKey& key : server->LastFrame().visibleKeys)
        EXPECT_EQ(key.generation, server->StyleGeneration());
}

// Objects of the tile's groups, as the fake back end counted them.
size_t ServerTestObjectsAt(const CVectorTileServer& server, const Point2<double>& mapPoint, int32_t zoom) {
    // Looks for the current tile of kind 1, the kind whose content changes with the edits in the
    // test below. The result is 0 both for an empty tile and for one not in the cache, so callers
    // draw frames until the tile is there. The cast holds because the fake back end made the draw
    // data.
    const TileCoord tile(mapPoint, zoom);
    for (const std::shared_ptr<CVectorTile>& cached : server.TileCache()) {
        if (cached->key.kind == 1 && cached->key.x == tile.x && cached->key.y == tile.y && cached->key.zoom == zoom &&
            cached->key.generation == server.StyleGeneration())
            return static_cast<const CTileServerFakeDrawData&>(*cached->drawData).objects;
    }
    return 0;
}

// Edits of the writable map reach the tiles: the second object added to a
// tile changes no data base's key, only its edit counter. Points are drawn
// with the labels, so the objects are reachable-range circles, which the
// tiles draw as polygons.
TEST(GpuTileServer, EditsReachTheWritableTiles) {
    std::unique_ptr<Framework> framework = ServerTestFramework();
    ASSERT_TRUE(framework);
    TVectorTileServerOptions options;
    options.workerCount = 2;
    auto backEnd = std::make_shared<CTileServerFakeBackEnd>();
    auto server = std::make_shared<CVectorTileServer>(*framework, options);
    framework->AddObserver(server);
    server->Start(backEnd);
    // All tiles are built before the first edit, so later growth in the count comes from the
    // edits.
    ASSERT_TRUE(ServerTestDrawUntilComplete(*server));
    uint32_t code = Result::Success;
    const Point2<double> centre =
        framework->ConvertPoint(KSampleViewCentreDegrees, CoordType::Degrees, CoordType::MapUnits, code);
    ASSERT_EQ(code, Result::Success);
    const int32_t zoom = server->LastFrame().zoom;
    EXPECT_EQ(ServerTestObjectsAt(*server, centre, zoom), 0u);
    size_t before = 0;
    for (int circle = 0; circle < 2; circle++) {
        SCOPED_TRACE(circle == 0 ? "the first circle" : "the second circle");
        uint64_t id = 0;
        // The second circle is moved east by 3200, which is twice the radius, so it touches the
        // first without covering it. The count is still read from the tile at the view's centre.
        ASSERT_EQ(framework->InsertCircle(0, String("range"), centre.x + 3200 * circle, centre.y, CoordType::MapUnits,
                                          1600, CoordType::MapUnits, String(), FeatureInfo(), id,
                                          ExistingObject::Replace),
                  Result::Success);
        // A rebuilt tile that held only the first circle would give the same count as before, so
        // the second round goes on polling until the new circle is in as well.
        ASSERT_TRUE(ServerTestEventually([&] {
            server->DrawFrame();
            return ServerTestObjectsAt(*server, centre, zoom) > before;
        })) << "the edit never reached its tile";
        before = ServerTestObjectsAt(*server, centre, zoom);
    }
}

// Eight workers build the tiles of a view of one-way streets at zoom 17 with
// a variant of the standard sheet that draws the arrows as the roads'
// repeated symbol, as the one-way tile test does: what the thread checker
// watches (scripts/test --tsan).
TEST(GpuTileServer, EightWorkersBuildOneWayArrowTiles) {
    constexpr int32_t zoom = 17;
    uint32_t code = Result::Success;
    std::unique_ptr<Framework> framework = Framework::New(SampleMapParam(KServerTestSize, KServerTestSize), code);
    ASSERT_TRUE(framework) << code;
    // Without animation the view goes straight to its target, so the frames do not first request
    // tiles for the views in between.
    framework->SetAnimateTransitions(false);
    // One tile east and two south of the sample view's middle: 44 one-way roads.
    const Point2<double> middle =
        framework->ConvertPoint(KSampleViewCentreDegrees, CoordType::Degrees, CoordType::MapUnits, code);
    const TileCoord middleTile(middle, zoom);
    // The middle of this tile becomes the view's centre.
    const RectFP arrows = TileCoord(middleTile.x + 1, middleTile.y + 2, zoom).MapRect();
    ASSERT_EQ(framework->SetViewCentre(Point2<double>((arrows.minX + arrows.maxX) / 2, (arrows.minY + arrows.maxY) / 2),
                                       CoordType::MapUnits),
              Result::Success);
    ASSERT_EQ(framework->SetScaleDenominator(TileGridScaleFromZoom(zoom, 72 / framework->ResolutionDpi())),
              Result::Success);
    TStyleSheetContext context = StyleSheetContextOf(*framework->Map());
    // The style is evaluated for the same zoom as the view, but with 1 as the second argument,
    // without the display's resolution.
    context.SetScale(TileGridScaleFromZoom(zoom, 1));
    auto variant = std::make_shared<CMapStyle>(context, nullptr);
    // With the flag cleared, the arrows become part of the tile's own groups instead of being left
    // to the labels. Only then does the fake back end see them as groups with a repeated symbol.
    for (const auto& layer : variant->layers)
        for (TConditionalStyle& entry : layer->styles)
            if (entry.style.line.symbol && (entry.style.line.symbolFlags & OneWayArrow))
                entry.style.line.symbolFlags &= ~uint32_t(SymbolInLabelPass);
    TVectorTileServerOptions options;
    options.workerCount = 8;
    // The style handed in by the server is left out, and all eight workers read the one variant at
    // the same time. It is declared before the server, so it lives as long as the workers that use
    // it.
    options.buildTile = [&](std::shared_ptr<const CMapDataBaseArray> dataBases, int32_t version, const TileKey& key,
                            std::shared_ptr<CMapStyle>) {
        TVectorTileContent::TKey contentKey;
        contentKey.x = key.x;
        contentKey.y = key.y;
        contentKey.zoom = key.zoom;
        contentKey.kind = key.kind;
        contentKey.generation = key.generation;
        return BuildTileContent(std::move(dataBases), uint32_t(version), contentKey, variant);
    };
    auto backEnd = std::make_shared<CTileServerFakeBackEnd>();
    auto server = std::make_shared<CVectorTileServer>(*framework, options);
    framework->AddObserver(server);
    server->Start(backEnd);
    ASSERT_TRUE(ServerTestDrawUntilComplete(*server));
    // At another zoom the tiles would not match the scale that the variant was made for.
    EXPECT_EQ(server->LastFrame().zoom, zoom);
    // The count runs over all tiles built, so a road that crosses several of them can count more
    // than once. The test therefore asks for a lower bound and not for an exact number.
    EXPECT_GT(backEnd->symbolObjects.load(), 20u) << "one-way roads with arrows";
}

} // namespace
