/*
 * Checks a map data set, which keeps its maps in a shared array, normally main map first, writable
 * map second and loaded maps after them, along with an extent and a change counter. The first
 * tests use sets built directly; the fixture tests add tile maps and run loads on a background
 * thread. LoadTiles takes the needed tiles, shows or hides loaded ones, queues missing ones and
 * drops old ones. A finished tile load reports to the attached receiver from the loader's thread,
 * dropped tiles from the caller's. A gate holds chosen loads so that a test can look at the set
 * meanwhile.
 */
#include "rendering/dataset/FrameworkMapDataSet.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapData.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/draw/MapDrawParam.h"
#include "support/FakeMapDataAccessor.h"
#include "support/FileTestSupport.h"
#include "support/OutlineTestSupport.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The polygon's corners are the extent the tests expect: x from -1000 to 3000, y from -2000 to
// 4000. The writable map stays empty at first, so these numbers come from this map alone.
std::unique_ptr<CMapDataBase> MainMapWithSquare() {
    MapDataBaseSpec spec;
    spec.projection = MakeMercatorProjection(0);
    auto main = std::make_unique<CMemoryMapDataBase>(spec);
    main->AddObject(MapObjectType::Polygon, String("land"),
                    MakeContour({{-1000, -2000}, {3000, -2000}, {3000, 4000}, {-1000, 4000}}, true), String(),
                    FeatureInfo());
    return main;
}

size_t ObjectCount(CMapDataBase& dataBase) {
    // The cast is unchecked, so the caller must pass an in-memory map; another type would be
    // undefined behaviour.
    auto& memory = static_cast<CMemoryMapDataBase&>(dataBase);
    return memory.SharedData().ObjectCount();
}

} // namespace

TEST(FrameworkMapDataSet, HoldsTheMainMapAndAWritableMap) {
    FrameworkMapDataSet set(std::make_shared<FrameworkEngine>(), MainMapWithSquare());
    int32_t counter = 0;
    // One call gives the array together with the counter that belongs to it. A new set starts
    // counting at 1, not 0.
    auto array = set.MapDataBaseArray(&counter);
    ASSERT_EQ(array->size(), 2u);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ((*array)[0]->MapHandle(), 65536u);
    EXPECT_EQ((*array)[1]->MapHandle(), 65537u);
    EXPECT_EQ((*array)[0], set.MainMap());
    EXPECT_FALSE(set.MainMap()->Settings().expired()) << "the main map reads the engine's settings";
    EXPECT_NE((*array)[1]->Writable(), nullptr);
    // The writable map takes over the main map's projection, as maps of one set must agree in it.
    EXPECT_TRUE((*array)[0]->HasSameProjection(*(*array)[1]));
    RectFP extent = set.Extent();
    EXPECT_EQ(extent.minX, -1000);
    EXPECT_EQ(extent.minY, -2000);
    EXPECT_EQ(extent.maxX, 3000);
    EXPECT_EQ(extent.maxY, 4000);
}

TEST(FrameworkMapDataSet, RefusesAMissingMainMap) {
    try {
        // The typed empty pointer picks the constructor that takes a main map. A bare nullptr
        // would fit the constructor that takes an array just as well, and the call would not
        // compile.
        FrameworkMapDataSet set(std::make_shared<FrameworkEngine>(), std::unique_ptr<CMapDataBase>());
        FAIL() << "no error";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
}

// A set over data bases another owner holds shows them as they are: the same
// array, the first as main map, no writable map, no handle changed.
TEST(FrameworkMapDataSet, ASetOverGivenDataBasesKeepsThemAsTheyAre) {
    std::shared_ptr<CMapDataBase> main = MainMapWithSquare();
    std::shared_ptr<CMapDataBase> second = MainMapWithSquare();
    // 7 is far from the numbers a set gives out, so finding it again below proves that the set did
    // not renumber the map.
    second->SetMapHandle(7);
    auto given = std::make_shared<CMapDataBaseArray>(CMapDataBaseArray{main, second});
    FrameworkMapDataSet set(nullptr, given);
    EXPECT_EQ(set.MapDataBaseArray(), given);
    EXPECT_EQ(set.MainMap(), main);
    EXPECT_EQ(set.WritableMap(), nullptr);
    EXPECT_EQ(second->MapHandle(), 7u);
    EXPECT_EQ(set.Extent().maxY, 4000);

    // The last row has a good map in front of the null one, so checking the first element alone
    // would not be enough to refuse it.
    const struct {
        const char* name;
        std::shared_ptr<const CMapDataBaseArray> dataBases;
    } refused[] = {
        {"no array", nullptr},
        {"an empty array", std::make_shared<CMapDataBaseArray>()},
        {"a null data base", std::make_shared<CMapDataBaseArray>(CMapDataBaseArray{main, nullptr})},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ResultOf([&] { FrameworkMapDataSet refusedSet(nullptr, row.dataBases); }), Result::InvalidArgument);
    }
}

TEST(FrameworkMapDataSet, CopySharesTheWritableMapsObjects) {
    FrameworkMapDataSet set(std::make_shared<FrameworkEngine>(), MainMapWithSquare());
    auto copy = set.Copy(CloneMode::Share);
    EXPECT_EQ(copy->MapCount(), 2u);
    EXPECT_EQ(copy->ChangeCounter(), set.ChangeCounter());
    EXPECT_EQ(copy->Extent().maxY, 4000);
    EXPECT_NE(copy->WritableMap(), set.WritableMap());
    // A copy made without an engine copy has no engine at all: engines are
    // not shared between threads.
    EXPECT_EQ(copy->Engine(), nullptr);
    // The two writable maps are different objects over the same stored data, so an addition on
    // either side is seen from the other: one object after the first addition, two after the
    // second.
    auto& original = static_cast<CMemoryMapDataBase&>(*set.WritableMap());
    original.AddObject(MapObjectType::Point, String("pins"), MakeContour({{5, 5}}), String(), FeatureInfo());
    EXPECT_EQ(ObjectCount(*copy->WritableMap()), 1u);
    auto& copied = static_cast<CMemoryMapDataBase&>(*copy->WritableMap());
    copied.AddObject(MapObjectType::Point, String("pins"), MakeContour({{60000, 60000}}), String("Inn"), FeatureInfo());
    EXPECT_EQ(ObjectCount(original), 2u);
}

TEST(FrameworkMapDataSet, UpdateExtentTellsWhetherItChanged) {
    FrameworkMapDataSet set(std::make_shared<FrameworkEngine>(), MainMapWithSquare());
    auto& writable = static_cast<CMemoryMapDataBase&>(*set.WritableMap());
    // Nothing has changed since the set was built, so the answer is false. The point at 9000, 9000
    // lies beyond the old maximum of 3000, 4000; it is added to the map directly, and the set
    // takes it in when UpdateExtent is called.
    EXPECT_FALSE(set.UpdateExtent());
    writable.AddObject(MapObjectType::Point, String("pins"), MakeContour({{9000, 9000}}), String(), FeatureInfo());
    EXPECT_TRUE(set.UpdateExtent());
}

// Code that leaves a field of the parameter untouched draws with these values, so a changed
// default changes its output.
TEST(CMapDrawParam, Defaults) {
    CMapDrawParam param;
    EXPECT_TRUE(param.disabledLayers.empty());
    EXPECT_TRUE(param.drawBackground);
    EXPECT_TRUE(param.clearFirst);
    EXPECT_FALSE(param.clipToMapExtent);
    EXPECT_TRUE(param.drawObjects);
    EXPECT_TRUE(param.drawLabels);
    EXPECT_FALSE(param.fixedLabels);
    EXPECT_FALSE(param.buildings3D);
    EXPECT_FALSE(param.animateTransitions);
    EXPECT_TRUE(param.iconsMayBeCut);
    EXPECT_EQ(param.labelUpdateFrequency, 2);
}

namespace {

// Every report of a set, with the thread it was made on.
class TChangeLog final : public MMapDataChangeReceiver {
public:
    struct Entry {
        MapDataChange change;
        ChangeThread thread;
    };
    // Reports can come from the loader's thread while the test reads on its own, so both methods
    // take the lock.
    void OnMapDataChange(const MapDataChange& change, ChangeThread thread) override {
        const std::lock_guard lock(m_mutex);
        m_entries.push_back({change, thread});
    }
    // Hands over the entries and leaves the list empty, so a later call sees just the reports made
    // since this one.
    std::vector<Entry> Take() {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_entries, {});
    }

private:
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// Sets over an in-memory main map whose engine's one accessor opens every
// existing file as an empty in-memory map of the main map's projection; names
// beginning "slow" wait at the gate first.
class TileSet : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        projection = MakeMercatorProjection(0);
        engine = std::make_shared<FrameworkEngine>();
        // For queued tiles the callback runs on the loader's thread. It captures the fixture and
        // reads projection and gate at the time of the call, so both must still exist while a load
        // can run.
        engine->AddMapDataAccessor(
            std::make_unique<TFakeMapDataAccessor>("fake", log, [this](const MString& name, const std::string*) {
                // The name arrives with its directory, so "slow" is looked for anywhere in it and
                // not just at the start.
                if (name.View().find(u"slow") != std::u16string_view::npos)
                    gate.Pass();
                return MapOf(projection);
            }));
    }

    // Maps built from the same projection fit into one set; a map of a different projection is
    // refused by AddMap.
    static std::unique_ptr<CMapDataBase> MapOf(std::shared_ptr<const Projection> projection) {
        MapDataBaseSpec spec;
        spec.projection = std::move(projection);
        return std::make_unique<CMemoryMapDataBase>(spec);
    }
    std::unique_ptr<FrameworkMapDataSet> NewSet() {
        return std::make_unique<FrameworkMapDataSet>(engine, MapOf(projection));
    }
    // Adds a loaded tile map of the name at column x of zoom 12.
    static void AddTile(FrameworkMapDataSet& set, const std::string& name, int32_t x,
                        std::shared_ptr<const Projection> projection) {
        // The map goes in through AddMap without the loader, so no file of that name has to exist.
        // Name and tile are set first because ownership then passes to the set.
        auto map = MapOf(std::move(projection));
        map->SetName(name);
        map->SetTile(TileCoord(x, 0, 12));
        set.AddMap(std::move(map));
    }
    static void WaitUntilIdle(const FrameworkMapDataSet& set) {
        // Polls every 2 ms and gives up after 20 s, so a stuck loader fails the check instead of
        // hanging here. The ASSERT ends this helper, not the test that called it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (set.PendingTileLoads() != 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(set.PendingTileLoads(), 0u);
    }
    std::vector<std::string> Names(const FrameworkMapDataSet& set) const {
        std::vector<std::string> names;
        const auto array = set.MapDataBaseArray();
        // Positions 0 and 1 are the main and the writable map, so the loaded maps start at 2.
        for (size_t index = 2; index < array->size(); ++index)
            names.push_back((*array)[index]->Name());
        return names;
    }

    std::shared_ptr<const Projection> projection;
    std::shared_ptr<TAccessorLog> log = std::make_shared<TAccessorLog>();
    // Declared before the engine and so destroyed after it, since the engine's accessor holds the
    // callback that uses the gate.
    TGate gate;
    std::shared_ptr<FrameworkEngine> engine;
    // Zoom 12 tiles are used at view zooms 10 to 14.
    const std::vector<TileTemplate> templates{{"{}/{}/{}.map", Rect(0, 0, 4095, 4095), 12, 10, 14}};
};

// Name and coordinate must be those given to AddTile for the same x, so that the tile is
// recognised as loaded.
NeededTile Needed(const std::string& name, int32_t x) { return {name, TileCoord(x, 0, 12)}; }

// Waits until the thread of the process, once it has told its id, sleeps in
// the kernel (state S in its stat line); false after 20 s.
bool WaitUntilSleeping(const std::atomic<pid_t>& thread) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        // An id of 0 means that the thread has not told its id yet. The stat file is opened anew
        // on each pass because its content is a snapshot.
        if (const pid_t id = thread.load()) {
            std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
            std::string line;
            std::getline(stat, line);
            // The state follows the command name, which is in parentheses.
            const size_t close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S')
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

TEST_F(TileSet, FortyNeededOfWhichThirtyFiveLoadedQueueFiveJobs) {
    auto set = NewSet();
    TChangeLog changes;
    set->AttachFramework(&changes);
    std::vector<NeededTile> needed;
    // Tiles 0 to 34 are added as loaded maps. Tiles 35 to 39 exist just as files with "slow" in
    // their names, so their loads stop at the gate.
    for (int32_t x = 0; x < 40; ++x) {
        const std::string name = PathOf((x >= 35 ? "slow" : "tile") + std::to_string(x));
        needed.push_back(Needed(name, x));
        if (x < 35)
            AddTile(*set, name, x, projection);
        else
            Put(name.substr(m_directory.string().size() + 1), Bytes{0});
    }
    EXPECT_FALSE(set->LoadTiles(12, templates, needed)) << "every loaded tile was shown already";
    EXPECT_EQ(set->PendingTileLoads(), 5u);
    // Once a load waits at the gate, the second request meets one running job and four queued
    // ones. The running one must still count as pending, or its tile would be queued again.
    gate.WaitForWaiter();
    EXPECT_FALSE(set->LoadTiles(12, templates, needed));
    EXPECT_EQ(set->PendingTileLoads(), 5u) << "asking again before they finish queues nothing";
    // The receiver was attached before the 35 tiles were added, so the empty log also shows that
    // AddMap makes no report of its own.
    EXPECT_TRUE(changes.Take().empty());
    gate.Open();
    WaitUntilIdle(*set);
    // Main and writable map, 35 tiles added directly and 5 loaded: 42.
    EXPECT_EQ(set->MapCount(), 42u);
    EXPECT_EQ(log->Take().size(), 5u);
    const auto reports = changes.Take();
    ASSERT_EQ(reports.size(), 5u);
    for (const auto& report : reports) {
        EXPECT_TRUE(report.change.mapsChanged);
        EXPECT_EQ(report.thread, ChangeThread::TileLoader);
    }
    EXPECT_FALSE(set->LoadTiles(12, templates, needed));
    EXPECT_EQ(set->PendingTileLoads(), 0u);
    EXPECT_EQ(set->MapCount(), 42u);
    // The receiver is declared after the set and so destroyed before it. Detaching keeps the set
    // from holding a pointer to a receiver that is gone.
    set->DetachFramework();
}

TEST_F(TileSet, FortyUnneededTilesDropToThirtyTwoLeastRecentlyNeededFirst) {
    auto set = NewSet();
    TChangeLog changes;
    set->AttachFramework(&changes);
    // Four groups of ten, each needed once in its own generation: group 0 longest ago.
    for (int32_t group = 0; group < 4; ++group) {
        std::vector<NeededTile> needed;
        for (int32_t x = group * 10; x < group * 10 + 10; ++x) {
            const std::string name = "tile" + std::to_string(x);
            AddTile(*set, name, x, projection);
            needed.push_back(Needed(name, x));
        }
        // Each call is a new generation that needs just its own ten tiles. Even at the fourth call
        // no more than 30 tiles are unneeded, which is below the limit of 32, so nothing is
        // dropped yet.
        set->LoadTiles(12, templates, needed);
    }
    ASSERT_EQ(set->MapCount(), 42u);
    changes.Take();
    const int32_t counter = set->ChangeCounter();
    // Now 40 tiles are unneeded and 8 must go. They come from group 0, needed longest ago; which
    // two of its ten stay is left open, so the loop checks just the tiles from 10 on.
    set->LoadTiles(12, templates, {});
    const std::vector<std::string> names = Names(*set);
    ASSERT_EQ(names.size(), 32u);
    for (int32_t x = 0; x < 40; ++x) {
        const bool kept = std::find(names.begin(), names.end(), "tile" + std::to_string(x)) != names.end();
        if (x >= 10) {
            EXPECT_TRUE(kept) << x;
        }
    }
    // Dropping eight tiles is one change: the counter rises by 1 and a single report is made.
    EXPECT_EQ(set->ChangeCounter(), counter + 1);
    const auto reports = changes.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].change.mapsChanged);
    EXPECT_EQ(reports[0].thread, ChangeThread::Caller);
    // Thirty-two unneeded tiles stay.
    set->LoadTiles(12, templates, {});
    EXPECT_EQ(set->MapCount(), 34u);
    set->DetachFramework();
}

TEST_F(TileSet, TilesOutsideTheTemplatesZoomsAreHiddenAndShownAgain) {
    auto set = NewSet();
    AddTile(*set, "tile1", 1, projection);
    TChangeLog changes;
    set->AttachFramework(&changes);
    const auto tile = set->MapDataBaseArray()->back();
    // Zoom 16 is above the template's upper limit of 14, so the tile is hidden but stays loaded.
    // The return value tells whether a shown flag changed, hence false when the same call is
    // repeated.
    EXPECT_TRUE(set->LoadTiles(16, templates, {}));
    EXPECT_FALSE(tile->Enabled());
    EXPECT_FALSE(set->LoadTiles(16, templates, {}));
    EXPECT_TRUE(set->LoadTiles(12, templates, {Needed("tile1", 1)}));
    EXPECT_TRUE(tile->Enabled());
    const auto reports = changes.Take();
    // Three calls gave two reports, as the repeated one changed nothing. mapsChanged is false
    // because the array kept its maps and just the shown flag differed.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[0].change.mapsChanged);
    EXPECT_FALSE(reports[1].change.mapsChanged);
    set->UnloadTiles();
    EXPECT_EQ(set->MapCount(), 2u);
    ASSERT_EQ(changes.Take().size(), 1u);
    // With no tile left to remove, a second unload stays silent.
    set->UnloadTiles();
    EXPECT_TRUE(changes.Take().empty());
    set->DetachFramework();
}

TEST_F(TileSet, DestroyingASetWaitsForARunningLoad) {
    auto set = NewSet();
    const std::string slow = Put("slow.map", Bytes{0});
    const std::string queued = Put("queued.map", Bytes{0});
    std::atomic<int> finished{0};
    std::atomic<uint32_t> code{Result::General};
    // The slow load is queued first, so it is the one that holds the loader at the gate while the
    // other waits behind it.
    set->QueueTileLoad(
        InputStreamKind::BufferedSharedCache,
        [&](uint32_t result, const String&, const std::string&) {
            code = result;
            ++finished;
        },
        String(slow.c_str()), "", std::nullopt);
    set->QueueTileLoad(
        InputStreamKind::BufferedSharedCache, [&](uint32_t, const String&, const std::string&) { ++finished; },
        String(queued.c_str()), "", std::nullopt);
    gate.WaitForWaiter();
    std::atomic<bool> destroyed{false};
    std::atomic<pid_t> destroyerId{0};
    // Destroying the set blocks until the running load ends, so it needs a thread of its own; the
    // test's thread must stay free to open the gate.
    std::thread destroyer([&] {
        destroyerId = gettid();
        set.reset();
        destroyed = true;
    });
    // Nothing before the join in the loader's destructor blocks, so once the
    // destroying thread sleeps it has stopped the loader and waits for the
    // running load; opening the gate earlier would let the queued load run.
    ASSERT_TRUE(WaitUntilSleeping(destroyerId));
    EXPECT_FALSE(destroyed);
    gate.Open();
    destroyer.join();
    EXPECT_EQ(finished, 1) << "the running load finished, the queued one was dropped";
    EXPECT_EQ(code, Result::Success);
}

TEST_F(TileSet, ASlowLoadDoesNotHoldTheSet) {
    // Opening a map used to hold the set's mutex, so that every reader of the
    // set waited for a slow disk or an online tile.
    auto set = NewSet();
    const std::string slow = Put("slow.map", Bytes{0});
    std::atomic<uint32_t> code{Result::General};
    set->QueueTileLoad(
        InputStreamKind::BufferedSharedCache,
        [&](uint32_t result, const String&, const std::string&) { code = result; }, String(slow.c_str()), "",
        TileCoord(3, 4, 12));
    gate.WaitForWaiter();
    // These three calls run while the load is held at the gate. If opening a map kept the set's
    // mutex, they would wait for a gate that is opened after them.
    EXPECT_EQ(set->MapCount(), 2u);
    EXPECT_EQ(set->MapDataBaseArray()->size(), 2u);
    EXPECT_FALSE(set->LoadTiles(12, templates, {}));
    gate.Open();
    WaitUntilIdle(*set);
    EXPECT_EQ(code, Result::Success);
    ASSERT_EQ(set->MapCount(), 3u);
    // The coordinate passed to QueueTileLoad ends up on the loaded map.
    EXPECT_EQ(set->MapDataBaseArray()->back()->Tile(), TileCoord(3, 4, 12));
}

TEST_F(TileSet, ALoadThatFailsReachesOnlyItsCallback) {
    auto set = NewSet();
    TChangeLog changes;
    set->AttachFramework(&changes);
    // Starts as Success, so the check for NotFound also fails if the callback is not called.
    std::atomic<uint32_t> code{Result::Success};
    set->QueueTileLoad(
        InputStreamKind::BufferedSharedCache,
        [&](uint32_t result, const String&, const std::string&) { code = result; },
        String(PathOf("missing.map").c_str()), "", std::nullopt);
    // Reading the code afterwards relies on the callback having run before the pending count falls
    // to zero.
    WaitUntilIdle(*set);
    EXPECT_EQ(code, Result::NotFound);
    EXPECT_TRUE(changes.Take().empty());
    EXPECT_EQ(set->MapCount(), 2u);
    set->DetachFramework();
}

TEST_F(TileSet, CopiesAndTakingMapsFromAnotherSet) {
    auto set = NewSet();
    AddTile(*set, "tile1", 1, projection);
    AddTile(*set, "tile2", 2, projection);
    // Asking for an engine copy gives the new set an engine of its own. Its four accessors against
    // the fixture's one show that accessors are set up anew and not taken over.
    auto copy = set->Copy(CloneMode::Share, EngineCopy::WithoutFonts);
    ASSERT_TRUE(copy->Engine());
    EXPECT_NE(copy->Engine(), set->Engine());
    EXPECT_EQ(copy->Engine()->MapDataAccessors().size(), 4u) << "the program's accessors, not the fakes";
    EXPECT_EQ(copy->MapCount(), 4u);
    // Two tiles after 65536 and 65537 take 65538 and 65539, and the copy keeps that numbering.
    EXPECT_EQ(copy->LastMapHandle(), 65539);
    const auto ownMain = copy->MainMap();
    const auto ownWritable = copy->WritableMap();
    const auto ownTile1 = copy->MapDataBaseArray()->at(2);

    // Equal counters: nothing happens.
    const auto before = copy->MapDataBaseArray();
    copy->TakeMapsFrom(*set);
    EXPECT_EQ(copy->MapDataBaseArray(), before);

    // The added tile makes the counters differ, so this time TakeMapsFrom does its work.
    AddTile(*set, "tile3", 3, projection);
    set->MapDataBaseArray()->at(2)->SetEnabled(false);
    copy->TakeMapsFrom(*set);
    EXPECT_EQ(copy->ChangeCounter(), set->ChangeCounter());
    EXPECT_EQ(copy->LastMapHandle(), 65540);
    EXPECT_EQ(copy->MainMap(), ownMain);
    EXPECT_EQ(copy->WritableMap(), ownWritable);
    const auto array = copy->MapDataBaseArray();
    ASSERT_EQ(array->size(), 5u);
    EXPECT_EQ((*array)[0], ownMain);
    EXPECT_EQ((*array)[1], ownWritable);
    // Maps are matched by handle: the copy keeps its own object for 65538 and takes over just the
    // flag. Handle 65540 is new to it, so that map is cloned.
    EXPECT_EQ((*array)[2], ownTile1) << "its own data base for a handle it has";
    EXPECT_FALSE((*array)[2]->Enabled()) << "with the other's shown flag";
    EXPECT_EQ((*array)[4]->Name(), "tile3");
    EXPECT_NE((*array)[4], set->MapDataBaseArray()->at(4)) << "a clone";
}

TEST_F(TileSet, EditsAreCountedAndReported) {
    auto set = NewSet();
    TChangeLog changes;
    set->AttachFramework(&changes);
    auto writable = set->WritableMap();
    const int32_t counter = set->ChangeCounter();
    // EditMap runs the function and then counts and reports the edit. The line reaches far outside
    // the still empty main map, so the extent changes while the list of maps does not.
    set->EditMap(*writable, [&] {
        static_cast<CMemoryMapDataBase&>(*writable).AddObject(MapObjectType::Line, String("track"),
                                                              MakeContour({{70000, 70000}, {80000, 90000}}), String(),
                                                              FeatureInfo());
    });
    // An error thrown by the function passes through to the caller. Such an edit is neither
    // counted nor reported, so the values checked below come from the first edit alone.
    EXPECT_EQ(ResultOf([&] { set->EditMap(*writable, [] { throw Result(Result::ReadOnlyMap); }); }),
              Result::ReadOnlyMap);
    EXPECT_EQ(set->ChangeCounter(), counter + 1);
    EXPECT_EQ(writable->ChangeCounter(), 1);
    const auto reports = changes.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].change.mapsChanged);
    EXPECT_TRUE(reports[0].change.extentChanged);
    // Handle 0 is the writable map, which now has the line, and 65536 the main map, which has
    // nothing. An unknown handle counts as empty and does not throw.
    EXPECT_FALSE(set->MapIsEmpty(0));
    EXPECT_TRUE(set->MapIsEmpty(65536));
    EXPECT_TRUE(set->MapIsEmpty(99999));
    set->CreateWritableMap(MapDataType::Memory, String("notes"));
    EXPECT_EQ(set->LastMapHandle(), 65538);
    // The fixture's engine has no accessor that makes stores of this type, so the set passes on
    // Unimplemented.
    EXPECT_EQ(ResultOf([&] { set->CreateWritableMap(MapDataType::Sqlite, String("notes.sqlite")); }),
              Result::Unimplemented);
    set->DetachFramework();
}

// Reports used to be made with the set's mutex held, so a receiver that
// read the set, or a thread that read it meanwhile, waited for the report to
// end, forever when the report itself waited for that thread.
TEST_F(TileSet, AReceiverIsToldWithTheSetFree) {
    class TReadingReceiver final : public MMapDataChangeReceiver {
    public:
        explicit TReadingReceiver(const FrameworkMapDataSet& set) : m_set(set) {}
        void OnMapDataChange(const MapDataChange&, ChangeThread) override {
            ++reports;
            // The set is read from a second thread because that needs the mutex to be really free;
            // a read on the reporting thread could get through a recursive lock. A read not
            // finished within 20 s counts as blocked.
            std::future<size_t> count = std::async(std::launch::async, [this] { return m_set.MapCount(); });
            if (count.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
                ++blocked;
        }
        int reports = 0;
        int blocked = 0;

    private:
        const FrameworkMapDataSet& m_set;
    };
    const std::string file = Put("added.map", Bytes{0});
    struct Case {
        const char* name;
        std::function<void(FrameworkMapDataSet&)> change;
    } cases[] = {
        {"a loaded map",
         [&](FrameworkMapDataSet& set) {
             EXPECT_EQ(set.LoadMap(InputStreamKind::BufferedSharedCache, String(file.c_str()), ""), Result::Success);
         }},
        {"an edit",
         [](FrameworkMapDataSet& set) {
             auto writable = set.WritableMap();
             set.EditMap(*writable, [&] {
                 static_cast<CMemoryMapDataBase&>(*writable).AddObject(
                     MapObjectType::Point, String("pins"), MakeContour({{9000, 9000}}), String(), FeatureInfo());
             });
         }},
        {"a read into a map", [](FrameworkMapDataSet& set) { set.ReadIntoMap(0, [](CMapDataBase&) {}); }},
        {"tiles shown and hidden",
         [this](FrameworkMapDataSet& set) {
             // The tile is switched off by hand so that the call at zoom 12 has something to show.
             // Zoom 20 lies outside the template's range of 10 to 14, so the second call hides it
             // again.
             AddTile(set, "tile1", 1, projection);
             set.MapDataBaseArray()->at(2)->SetEnabled(false);
             set.LoadTiles(12, templates, {Needed("tile1", 1)});
             set.LoadTiles(20, templates, {});
         }},
        {"tiles unloaded",
         [this](FrameworkMapDataSet& set) {
             AddTile(set, "tile1", 1, projection);
             set.UnloadTiles();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto set = NewSet();
        TReadingReceiver receiver(*set);
        set->AttachFramework(&receiver);
        c.change(*set);
        set->DetachFramework();
        // Without at least one report the check for blocked reads would pass without having tested
        // anything.
        EXPECT_GT(receiver.reports, 0);
        EXPECT_EQ(receiver.blocked, 0);
    }
}

TEST_F(TileSet, AddingAMapOfAnotherProjectionChangesNothing) {
    auto set = NewSet();
    const int32_t counter = set->ChangeCounter();
    // The fixture's sets use a Mercator projection built with 0, so one built with 10 does not
    // match. Both refusals must come before the set changes, which the counter confirms.
    EXPECT_EQ(ResultOf([&] { set->AddMap(MapOf(MakeMercatorProjection(10))); }), Result::Incompatible);
    EXPECT_EQ(ResultOf([&] { set->AddMap(nullptr); }), Result::InvalidArgument);
    EXPECT_EQ(set->ChangeCounter(), counter);
}
