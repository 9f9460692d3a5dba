// The tile server hears of the framework's changes on the framework's own
// thread only, even while the map-data set's loader thread adds tile maps
// and the server's workers build tiles from them.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkObserver.h"
#include "api/framework/FrameworkParam.h"
#include "api/tiles/TileGrid.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "gpu/server/VectorTileServer.h"
#include "gpu/worker/TileServerSupport.h"
#include "mapdata/db/TileCoord.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "support/FileTestSupport.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1Writer.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The middle of a road, in map units of UTM zone 32; at 1:5000 a view of
// 300 x 200 pixels there needs four tiles of zoom 18.
const Point2<double> KObserverTestCentre(32 * 320000 + 32 * 100, 32 * 6400000);
constexpr int32_t KObserverTestTileZoom = 18;

// Records the thread of every observer call.
class TThreadRecordingObserver final : public MFrameworkObserver {
public:
    void OnViewChange() override { Record(); }
    void OnMapDataChange() override {
        // Record takes and releases the mutex before it is locked again below. Calling it with the
        // lock held would lock a non-recursive mutex twice on one thread.
        Record();
        const std::lock_guard<std::mutex> lock(m_mutex);
        mapDataChanges++;
    }
    void OnStyleChange() override { Record(); }
    void OnLayerChange() override { Record(); }
    void OnNoticeChange() override { Record(); }
    void OnFrameworkDestruction() override { Record(); }

    // Returns a copy made under the lock, so the caller can walk through it while further calls
    // are being recorded.
    std::vector<std::thread::id> Threads() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    int MapDataChanges() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return mapDataChanges;
    }

private:
    void Record() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(std::this_thread::get_id());
    }

    std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
    int mapDataChanges = 0;
};

class TileServerObserverTest : public FileTest {
protected:
    static Zrm1RoadMapOptions Options() {
        Zrm1RoadMapOptions options;
        // Degrees as fixed-point numbers with 21 fraction bits: 5 to 7 and 57 to 58.5, the half
        // being 1 << 20.
        options.degreeExtent = {5 << 21, 57 << 21, 7 << 21, (58 << 21) + (1 << 20)};
        return options;
    }

    // A map file of one short road with the given extent in map units.
    std::string WriteRoadMap(const std::string& name, int32_t x, int32_t y, const std::array<int32_t, 4>& extent) {
        Zrm1RoadMap roadMap =
            BuildZrm1RoadMap({{"Tile road", {{"highway", "primary"}}, {{x, y}, {x + 32 * 50, y}}}}, Options());
        // Replaces the extent from the builder, so that a file can cover a whole tile although its
        // road is only 1600 map units long.
        roadMap.spec.extent = extent;
        // The name may hold folders, as the tile paths do, and these must exist before the file is
        // written.
        std::filesystem::create_directories(std::filesystem::path(PathOf(name)).parent_path());
        return Put(name, WriteZrm1(roadMap.spec).bytes);
    }

    // Writes one map file for each tile that the view touches, first and last included. The tiles
    // come from the current display bounds, so centre and scale must be set before the call.
    void WriteViewTiles(const Framework& framework) {
        const RectFP box = framework.Map()->DisplayBoundsInMapUnits(nullptr);
        // The loops rely on tile numbers growing with the map coordinates on both axes; otherwise
        // they would write nothing and tileCount would stay 0.
        const TileCoord low(Point2<double>(box.minX, box.minY), KObserverTestTileZoom);
        const TileCoord high(Point2<double>(box.maxX, box.maxY), KObserverTestTileZoom);
        for (int32_t x = low.x; x <= high.x; ++x) {
            for (int32_t y = low.y; y <= high.y; ++y) {
                const RectFP rect = TileCoord(x, y, KObserverTestTileZoom).MapRect();
                // The road starts 320 map units in from the tile's low corner, while the extent is
                // that of the whole tile.
                WriteRoadMap(fmt::format("tiles/{}/{}/{}.zrm1", KObserverTestTileZoom, x, y),
                             int32_t(rect.minX) + 32 * 10, int32_t(rect.minY) + 32 * 10,
                             {int32_t(rect.minX), int32_t(rect.minY), int32_t(rect.maxX), int32_t(rect.maxY)});
                tileCount++;
            }
        }
    }

    size_t tileCount = 0;
};

} // namespace

TEST_F(TileServerObserverTest, ObserverCallsComeOnTheFrameworksThreadWhileTilesLoad) {
    const int32_t x = int32_t(KObserverTestCentre.x) - 32 * 100, y = int32_t(KObserverTestCentre.y);
    FrameworkParam param;
    param.mapFileName =
        String(WriteRoadMap("roads.zrm1", x, y, {x - 32 * 1000, y - 32 * 1000, x + 32 * 1000, y + 32 * 1000}).c_str());
    param.viewWidth = 300;
    param.viewHeight = 200;
    uint32_t code = Result::Success;
    std::unique_ptr<Framework> framework = Framework::New(param, code);
    ASSERT_EQ(code, Result::Success);
    framework->SetAnimateTransitions(false);
    ASSERT_EQ(framework->SetViewCentre(KObserverTestCentre, CoordType::MapUnits), Result::Success);
    ASSERT_EQ(framework->SetScaleDenominator(5000), Result::Success);
    WriteViewTiles(*framework);
    // Guards the test's premise: the wait below counts on exactly these files.
    ASSERT_EQ(tileCount, 4u);
    // Counted before any tile is asked for, so that the wait below can tell the added tile maps
    // from those already there.
    const size_t mapsBefore = framework->MapDataSet()->MapCount();

    // A second observer on the same framework stands in for the server, whose own calls cannot be
    // seen from here.
    auto recorder = std::make_shared<TThreadRecordingObserver>();
    TVectorTileServerOptions options;
    // Several workers, so that tiles can be built while the loader thread is still adding maps.
    options.workerCount = 4;
    auto server = std::make_shared<CVectorTileServer>(*framework, options);
    framework->AddObserver(server);
    framework->AddObserver(recorder);
    server->Start(std::make_shared<CTileServerFakeBackEnd>());

    // The placeholders take zoom, column and row in the order in which WriteViewTiles names its
    // files. The rectangle spans the tile numbers 0 to 262143, which is 2^18 − 1, on both axes.
    const TileTemplate tiles{PathOf("tiles") + "/{}/{}/{}.zrm1",
                             Rect(0, 0, (1 << KObserverTestTileZoom) - 1, (1 << KObserverTestTileZoom) - 1),
                             KObserverTestTileZoom, 15, 19};
    ASSERT_EQ(framework->SetTileTemplates({tiles}), Result::Success);
    // The frame loop of the view: tiles are asked for and taken in between frames.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool loaded = false;
    // The time limit turns a load that never finishes into a failed expectation instead of a test
    // that hangs.
    while (!loaded && std::chrono::steady_clock::now() < limit) {
        framework->UpdateTiles();
        server->DrawFrame();
        // All three must hold: every tile map was added, no load is still pending, and the last
        // frame lacked no tile. The map count alone could be reached before the workers have built
        // from the new maps.
        loaded = framework->MapDataSet()->MapCount() == mapsBefore + tileCount &&
                 framework->MapDataSet()->PendingTileLoads() == 0 && server->LastFrame().missingKeys.empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(loaded) << "the tiles never loaded and drew";
    // Without a map-data change the thread comparison below would say nothing about loading tiles.
    EXPECT_GT(recorder->MapDataChanges(), 0);
    // The framework was made on this thread and its frame loop ran here, so this is the one thread
    // each recorded call must carry.
    const std::thread::id frameworkThread = std::this_thread::get_id();
    const std::vector<std::thread::id> threads = recorder->Threads();
    EXPECT_FALSE(threads.empty());
    for (size_t i = 0; i < threads.size(); i++)
        EXPECT_EQ(threads[i], frameworkThread) << "call " << i;
}
