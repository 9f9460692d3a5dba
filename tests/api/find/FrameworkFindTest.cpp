// Finds through the framework: the synchronous find and the hit test with
// their conversions, the asynchronous find worker with its queue, and the
// grouping of what it found.

#include "api/find/internal/GroupFoundObjects.h"
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/find/MapObjectGroup.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "support/FindDataBaseSupport.h"
#include "support/FoundObjectTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Testing::TObjectSpec;

namespace {

constexpr auto KWaitLimit = std::chrono::seconds(20);

// What the finds of a gated data base and of its clones share: while the gate
// is closed every find waits in the data base until the test opens it.
struct TFindGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int entered = 0;
    bool cloneFails = false;

    void Close() {
        const std::lock_guard<std::mutex> lock(mutex);
        open = false;
    }
    void Open() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    // Waits until the count of finds that entered the data base reaches the number.
    bool WaitEntered(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, KWaitLimit, [&] { return entered >= count; });
    }
};

// A data base whose text finds hand out copies of prepared objects, each find
// held at the gate until it opens.
class TGatedFindDataBase final : public CMapDataBase {
public:
    TGatedFindDataBase(std::vector<TObjectSpec> objects, std::shared_ptr<TFindGate> gate)
        : m_objects(std::move(objects)), m_gate(std::move(gate)) {
        SetProjection(Testing::MeridianProjection());
        SetExtent(Rect(-100000, -100000, 100000, 100000));
    }

    std::unique_ptr<CMapDataContext> CreateContext() override { throw Result(Result::Unimplemented); }

    std::unique_ptr<CMapDataBase> Clone(CloneMode) const override {
        {
            const std::lock_guard<std::mutex> lock(m_gate->mutex);
            if (m_gate->cloneFails)
                throw Result(Result::Unimplemented);
        }
        return std::make_unique<TGatedFindDataBase>(m_objects, m_gate);
    }

    void Find(MapObjectCallback callback, const TFindRequest&, std::optional<FindDeadline>) override {
        {
            std::unique_lock<std::mutex> lock(m_gate->mutex);
            ++m_gate->entered;
            m_gate->changed.notify_all();
            m_gate->changed.wait(lock, [&] { return m_gate->open; });
        }
        for (const TObjectSpec& object : m_objects)
            if (!callback(Testing::MakeObject(object)))
                return;
    }

private:
    std::vector<TObjectSpec> m_objects;
    std::shared_ptr<TFindGate> m_gate;
};

// The callbacks of the asynchronous finds, by the name each was queued with.
struct TAnswers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> names;
    std::vector<std::thread::id> threads;

    Framework::FoundGroupsCallback For(const std::string& name) {
        return [this, name](std::vector<MapObjectGroup>) {
            const std::lock_guard<std::mutex> lock(mutex);
            names.push_back(name);
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        };
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, KWaitLimit, [&] { return names.size() >= count; });
    }
    std::vector<std::string> Names() {
        const std::lock_guard<std::mutex> lock(mutex);
        return names;
    }
};

std::unique_ptr<Framework> MakeFramework(std::unique_ptr<CMapDataBase> main, uint32_t& code) {
    auto engine = std::make_shared<FrameworkEngine>();
    auto dataSet = std::make_shared<FrameworkMapDataSet>(engine, std::move(main));
    auto framework = std::make_unique<Framework>();
    FrameworkParam param;
    param.mapFileName = String("test");
    param.viewWidth = 400;
    param.viewHeight = 300;
    framework->Init(code, param, engine, dataSet);
    return framework;
}

FindParam TextParam(const char* text) {
    FindParam param;
    param.text = String(text);
    param.flags = StringMatchFlags(StringMatchFlags::Prefix, StringMatchFlags::Fold);
    // The gate, not a clock, decides how long a find takes here.
    param.timeOut = 0;
    return param;
}

class FrameworkAsyncFind : public ::testing::Test {
protected:
    void SetUp() override {
        gate = std::make_shared<TFindGate>();
        uint32_t code = 1;
        framework = MakeFramework(
            std::make_unique<TGatedFindDataBase>(
                std::vector<TObjectSpec>{{.attributes = u"Alpha Road", .points = {{0, 0}}, .identifier = 1}}, gate),
            code);
        ASSERT_EQ(code, Result::Success);
    }

    // Queues the three finds A, B and C while A is held in the data base.
    void QueueThreeWhileTheFirstRuns(PendingFinds pending) {
        gate->Close();
        ASSERT_EQ(framework->FindAsync(answers.For("A"), TextParam("Alpha"), pending), Result::Success);
        ASSERT_TRUE(gate->WaitEntered(1));
        ASSERT_EQ(framework->FindAsync(answers.For("B"), TextParam("Alpha"), pending), Result::Success);
        ASSERT_EQ(framework->FindAsync(answers.For("C"), TextParam("Alpha"), pending), Result::Success);
    }

    std::shared_ptr<TFindGate> gate;
    // Before the framework: its worker may still be answering while the test ends.
    TAnswers answers;
    std::unique_ptr<Framework> framework;
};

TEST_F(FrameworkAsyncFind, DroppingPendingFindsLetsTheRunningOneAnswerAndTheLastRun) {
    QueueThreeWhileTheFirstRuns(PendingFinds::Drop);
    gate->Open();
    ASSERT_TRUE(answers.WaitFor(2));
    // A find queued after C runs after it: B, had it been kept, would have answered by then.
    ASSERT_EQ(framework->FindAsync(answers.For("D"), TextParam("Alpha"), PendingFinds::Keep), Result::Success);
    ASSERT_TRUE(answers.WaitFor(3));
    EXPECT_EQ(answers.Names(), (std::vector<std::string>{"A", "C", "D"}));
}

TEST_F(FrameworkAsyncFind, KeptFindsAllAnswerInTheOrderQueuedOnTheWorkerThread) {
    QueueThreeWhileTheFirstRuns(PendingFinds::Keep);
    gate->Open();
    ASSERT_TRUE(answers.WaitFor(3));
    EXPECT_EQ(answers.Names(), (std::vector<std::string>{"A", "B", "C"}));
    const std::lock_guard<std::mutex> lock(answers.mutex);
    for (const std::thread::id& thread : answers.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(FrameworkAsyncFind, AFrameworkDestroyedWithFindsPendingCallsNoneOfThem) {
    QueueThreeWhileTheFirstRuns(PendingFinds::Keep);
    // The destructor stops the worker and then waits for the running find;
    // the gate opens once the destructor has had ample time to stop it.
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gate->Open();
    });
    framework.reset();
    opener.join();
    // The running find is never cut short: it answers; the waiting ones do not.
    EXPECT_EQ(answers.Names(), std::vector<std::string>{"A"});
}

TEST_F(FrameworkAsyncFind, AFailingWorkerCopyQueuesNothingAndTheNextFindTriesAgain) {
    {
        const std::lock_guard<std::mutex> lock(gate->mutex);
        gate->cloneFails = true;
    }
    EXPECT_EQ(framework->FindAsync(answers.For("refused"), TextParam("Alpha"), PendingFinds::Keep),
              Result::Unimplemented);
    {
        const std::lock_guard<std::mutex> lock(gate->mutex);
        gate->cloneFails = false;
    }
    EXPECT_EQ(framework->FindAsync(answers.For("queued"), TextParam("Alpha"), PendingFinds::Keep), Result::Success);
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(answers.Names(), (std::vector<std::string>{"queued"}));
    EXPECT_EQ(gate->entered, 1);
}

TEST_F(FrameworkAsyncFind, AFindThatFailsCallsNoCallback) {
    FindParam broken = TextParam("Alpha");
    // A condition that does not parse makes the find throw on the worker.
    broken.condition = String("((");
    EXPECT_EQ(framework->FindAsync(answers.For("broken"), broken, PendingFinds::Keep), Result::Success);
    EXPECT_EQ(framework->FindAsync(answers.For("after"), TextParam("Alpha"), PendingFinds::Keep), Result::Success);
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(answers.Names(), (std::vector<std::string>{"after"}));
}

// -- Grouping --

MapObjectList Objects(const std::vector<TObjectSpec>& specs) {
    MapObjectList objects;
    for (const TObjectSpec& spec : specs)
        objects.push_back(Testing::MakeObject(spec));
    return objects;
}

std::vector<std::string> GroupNames(const std::vector<MapObjectGroup>& groups) {
    std::vector<std::string> names;
    for (const MapObjectGroup& group : groups)
        names.push_back(group.name.ToUtf8());
    return names;
}

TEST_F(FrameworkAsyncFind, ObjectsOfOneNameShareAGroupInTheOrderFound) {
    std::vector<MapObjectGroup> groups;
    GroupFoundObjects(*framework, groups,
                      Objects({{.attributes = u"Main Street", .identifier = 1, .key = 5},
                               {.attributes = u"Elm Lane", .identifier = 2, .key = 3},
                               {.attributes = u"Main Street", .identifier = 3, .key = 1},
                               {.attributes = u"Main Street", .identifier = 4, .key = 9}}),
                      FindParam());
    ASSERT_EQ(GroupNames(groups), (std::vector<std::string>{"Main Street", "Elm Lane"}));
    // Within a name the smaller key comes first; the groups follow their first objects' keys.
    std::vector<uint64_t> main;
    for (const auto& object : groups[0].objects)
        main.push_back(object->Identifier());
    EXPECT_EQ(main, (std::vector<uint64_t>{3, 1, 4}));
}

TEST_F(FrameworkAsyncFind, NamesComeFromTheMatchThenTheLabelThenTheFeatureType) {
    const MapObjectList probe = Objects({{.attributes = u""}});
    const std::string typeName = "{" + probe[0]->FeatureTypeName().ToUtf8() + "}";
    struct Case {
        const char* name;
        std::u16string attributes;
        const char* text;
        std::string expected;
    } cases[] = {
        {"an attribute other than the label", std::u16string(u"Kiosk\0ref=K12", 13), "K1", "[ref=K12]"},
        {"the label matched gives its value", u"Kungsgatan", "Kungs", "Kungsgatan"},
        {"no match falls back to the label", u"Kungsgatan", "Zzz", "Kungsgatan"},
        {"no text names by the label", u"Kungsgatan", "", "Kungsgatan"},
        {"nothing else names by the feature type", u"", "Kungs", typeName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FindParam param = TextParam(c.text);
        std::vector<MapObjectGroup> groups;
        GroupFoundObjects(*framework, groups, Objects({{.attributes = c.attributes}}), param);
        EXPECT_EQ(GroupNames(groups), std::vector<std::string>{c.expected});
    }
}

// -- Finding on the display --

// A 400 x 300 view of an in-memory map whose layer "spot" is drawn; objects
// are placed at display pixels of the starting view.
class FrameworkDisplayFind : public ::testing::Test {
protected:
    void SetUp() override {
        auto engine = std::make_shared<FrameworkEngine>();
        auto dataSet =
            std::make_shared<FrameworkMapDataSet>(engine, Testing::MakeMemoryMap({}, Testing::MeridianProjection()));
        framework = std::make_unique<Framework>();
        FrameworkParam param;
        param.mapFileName = String("test");
        param.viewWidth = 400;
        param.viewHeight = 300;
        param.styleSheetText = "<ZandrivelStyleSheet><layer name='spot'/></ZandrivelStyleSheet>";
        uint32_t code = 1;
        framework->Init(code, param, engine, dataSet);
        ASSERT_EQ(code, Result::Success);
        ASSERT_EQ(framework->SetViewCentre({0, 0}, CoordType::MapUnits), Result::Success);
        ASSERT_EQ(framework->SetScaleDenominator(10000), Result::Success);
    }

    // Adds a point object at the display pixel; its map position is kept in spots.
    uint64_t AddSpot(double x, double y, const char* label) {
        uint32_t code = 1;
        const Point2<double> map = framework->ConvertPoint({x, y}, CoordType::DisplayPixels, CoordType::MapUnits, code);
        EXPECT_EQ(code, Result::Success);
        auto* dataBase = dynamic_cast<CMemoryMapDataBase*>(framework->MapDataSet()->MainMap().get());
        EXPECT_NE(dataBase, nullptr);
        Contour contour;
        contour.AppendPoint(OutlinePoint(RoundHalfAway(map.x), RoundHalfAway(map.y)));
        const uint64_t id =
            dataBase->AddObject(MapObjectType::Point, String("spot"), contour, String(label), FeatureInfo());
        spots.emplace_back(label, map);
        return id;
    }

    std::vector<std::string> Labels(const MapObjectList& objects) {
        std::vector<std::string> labels;
        for (const auto& object : objects)
            labels.push_back(object->Label().ToUtf8());
        std::sort(labels.begin(), labels.end());
        return labels;
    }

    std::unique_ptr<Framework> framework;
    std::vector<std::pair<std::string, Point2<double>>> spots;
};

TEST_F(FrameworkDisplayFind, TheRadiusIsRoundedUpAndHeldBeforeItBecomesAnInteger) {
    AddSpot(200, 150, "centre");
    AddSpot(202, 150, "two away");
    AddSpot(2, 2, "corner");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double x;
        double y;
        double radius;
        std::vector<std::string> expected;
    } cases[] = {
        {"radius 2 misses two pixels away", 200, 150, 2, {"centre"}},
        {"radius 2.2 searches with 3", 200, 150, 2.2, {"centre", "two away"}},
        {"a point is rounded half away from zero", 201.5, 150.4, 1, {"two away"}},
        {"radius 1e300 is held to 32767, the whole display", 200, 150, 1e300, {"centre", "corner", "two away"}},
        {"a radius that is no number counts as 1", 200, 150, nan, {"centre"}},
        {"a negative radius counts as 1", 200, 150, -1e300, {"centre"}},
        {"an x that is no number finds nothing", nan, 150, 5, {}},
        {"a y beyond the 32-bit range finds nothing", 200, 1e12, 5, {}},
        {"an x below the 32-bit range finds nothing", -3e9, 150, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapObjectList found = Objects({{.attributes = u"left over"}});
        EXPECT_EQ(framework->FindInDisplay(found, 100, c.x, c.y, c.radius), Result::Success);
        EXPECT_EQ(Labels(found), c.expected);
    }
}

TEST_F(FrameworkDisplayFind, FindEmptiesTheVectorAndTakesDisplayAreasAsTheViewShowsThem) {
    AddSpot(100, 150, "Alpha west");
    AddSpot(300, 150, "Alpha east");
    FindParam param = TextParam("Alpha");
    param.clip = MapGeometry(RectFP(0, 0, 200, 300), CoordType::DisplayPixels);
    MapObjectList found = Objects({{.attributes = u"left over"}});
    ASSERT_EQ(framework->Find(found, param), Result::Success);
    EXPECT_EQ(Labels(found), std::vector<std::string>{"Alpha west"});

    // The same display area after the east spot moved into it.
    ASSERT_EQ(framework->PanDisplay({300, 150}, {100, 150}), Result::Success);
    ASSERT_EQ(framework->Find(found, param), Result::Success);
    EXPECT_EQ(Labels(found), std::vector<std::string>{"Alpha east"});

    // In perspective the area is taken through the tilted view: it holds the
    // spots the tilted view shows in it.
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    std::vector<std::string> shown;
    for (const auto& [label, mapPoint] : spots) {
        uint32_t code = 1;
        const Point2<double> pixel =
            framework->ConvertPoint(mapPoint, CoordType::MapUnits, CoordType::DisplayPixels, code);
        if (code == Result::Success && pixel.x >= 0 && pixel.x <= 200 && pixel.y >= 0 && pixel.y <= 300)
            shown.push_back(label);
    }
    ASSERT_FALSE(shown.empty());
    std::sort(shown.begin(), shown.end());
    ASSERT_EQ(framework->Find(found, param), Result::Success);
    EXPECT_EQ(Labels(found), shown);
}

// -- The sample map --

TEST(FrameworkSampleMapFind, FindingKungsgOnTheSampleMapGroupsKungsgatanOnTheWorkerThread) {
    // Before the framework, whose worker may still be leaving the callback when the test ends.
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::vector<MapObjectGroup>> result;
    std::thread::id thread;
    FrameworkParam frameworkParam;
    frameworkParam.mapFileName = String(ZC_SAMPLE_MAP);
    frameworkParam.viewWidth = 800;
    frameworkParam.viewHeight = 600;
    uint32_t code = 1;
    std::unique_ptr<Framework> framework = Framework::New(frameworkParam, code);
    ASSERT_EQ(code, Result::Success);

    // The find dialog's parameters: 64 objects, prefix match folding case,
    // accents, symbols and white space, pieces merged, near the view.
    FindParam param;
    param.maxObjectCount = 64;
    param.flags = StringMatchFlags(55);
    param.merge = true;
    param.text = String("Kungsg");
    double view[4] = {};
    ASSERT_EQ(framework->GetViewExtentRect(CoordType::MapUnits, view), Result::Success);
    param.location = MapGeometry(RectFP(view[0], view[1], view[2], view[3]), CoordType::MapUnits);

    ASSERT_EQ(framework->FindAsync(
                  [&](std::vector<MapObjectGroup> groups) {
                      {
                          const std::lock_guard<std::mutex> lock(mutex);
                          result = std::move(groups);
                          thread = std::this_thread::get_id();
                          done.notify_all();
                      }
                  },
                  param, PendingFinds::Drop),
              Result::Success);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, KWaitLimit, [&] { return result.has_value(); }));
    EXPECT_NE(thread, std::this_thread::get_id());
    int kungsgatan = 0;
    for (const MapObjectGroup& group : *result) {
        EXPECT_FALSE(group.objects.empty());
        if (group.name.ToUtf8() == "Kungsgatan")
            ++kungsgatan;
    }
    EXPECT_EQ(kungsgatan, 1);
}

} // namespace
