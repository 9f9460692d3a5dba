// The GPU renderer's label thread: its request queue and rate, one label pass
// with its enlarged view, and the server running it on the sample map.

#include "gpu/labels/LabelThread.h"

#include "api/framework/Framework.h"
#include "api/legend/Legend.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Rect.h"
#include "gpu/drawdata/LabelDrawData.h"
#include "gpu/labels/LabelHandler.h"
#include "gpu/labels/LabelRequests.h"
#include "gpu/server/VectorTileServer.h"
#include "gpu/worker/TileServerSupport.h"
#include "mapdata/db/ExistingObject.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/notices/Notice.h"
#include "rendering/notices/NoticePosition.h"
#include "rendering/style/BlendStyle.h"
#include "support/SampleMapParam.h"
#include "support/SampleViewFramework.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Label draw data without OpenGL: what the back end was handed, and the view
// of the label framework when it was made.
class CLabelTestDrawData final : public CLabelDrawData {
public:
    bool Upload() override { return true; }
    void DrawLabels(const Transform3D&) override {}
    void DrawNotices() override {}

    std::vector<TPlacedLabel> labels;
    bool notices = false;
    // Tells whether the label framework was back on the display's view, or still on the enlarged
    // one, when the draw data was made.
    ViewState frameworkView;
};

// Shared by the fake back end and the fake source, so tests with and without a server read their
// results from the same type.
std::unique_ptr<CLabelDrawData> LabelTestDrawDataOf(Framework& framework, std::vector<TPlacedLabel> labels,
                                                    const TNoticeImage& notices) {
    auto drawData = std::make_unique<CLabelTestDrawData>();
    drawData->labels = std::move(labels);
    // An absent bitmap and one of zero width both count as no notices.
    drawData->notices = notices.bitmap && notices.bitmap->Width() > 0;
    drawData->frameworkView = framework.GetViewState();
    return drawData;
}

// A back end without OpenGL whose label draw data records what it was given.
class CLabelTestBackEnd final : public CVectorTileHelper {
public:
    // Tiles play no part in these tests, but the server's back end must be able to make them, so
    // it gets the fake from the server support.
    std::unique_ptr<CTileDrawData> CreateTileDrawData(const TVectorTileContent&) const override {
        return std::make_unique<CTileServerFakeDrawData>(0);
    }
    std::unique_ptr<CLabelDrawData> CreateLabelDrawData(Framework& framework, std::vector<TPlacedLabel> labels,
                                                        TNoticeImage notices, const TileViewKey&) const override {
        return LabelTestDrawDataOf(framework, std::move(labels), notices);
    }
    void SetOverlayBitmap(const Bitmap&, const RectFP&) override {}
};

// What a label thread reads of its server, set by the test; styles and layers never change.
class CLabelTestSource final : public MLabelSource {
public:
    // Keeps a reference only, so the main framework must outlive the source.
    explicit CLabelTestSource(const Framework& main) : m_main(main) {}
    TLabelQueue& LabelQueue() noexcept override { return queue; }
    TLabelOptions LabelOptions() const noexcept override { return options; }
    // False means nothing has changed since the last pass. The arguments are left untouched, and
    // the worker keeps the style and layers its framework was copied with.
    bool StyleSince(int32_t&, TStyleSheetContext&) override { return false; }
    bool DisabledLayersSince(int32_t&, std::set<String, TStringLess>&) override { return false; }
    const Framework& LabelMapSource() const noexcept override { return m_main; }
    std::unique_ptr<CLabelDrawData> MakeLabelDrawData(Framework& framework, std::vector<TPlacedLabel> labels,
                                                      TNoticeImage notices, const TileViewKey&) const override {
        // Stands for a back end that can't make draw data; the pass must then deliver no label
        // set.
        if (!makesDrawData)
            return nullptr;
        return LabelTestDrawDataOf(framework, std::move(labels), notices);
    }

    // Used by the test and the label thread at once, so it is read under its mutex while the
    // thread runs. The options and the flag below have no lock and are set before the thread
    // starts.
    TLabelQueue queue;
    TLabelOptions options;
    bool makesDrawData = true;

private:
    const Framework& m_main;
};

// Fields other than the view and the label generation keep their defaults, so two keys made here
// differ in these two at most.
TileViewKey LabelTestKey(const ViewState& view, int32_t generation) {
    TileViewKey key;
    key.view = view;
    key.labelGeneration = generation;
    return key;
}

// Calls with different longitudes give views that differ in nothing else, which is enough to make
// them different requests.
ViewState LabelTestView(double centreLongitude) {
    ViewState view;
    view.widthPixels = 1000;
    view.heightPixels = 600;
    view.centreLongitude = centreLongitude;
    view.centreLatitude = 57.7;
    view.scaleDenominator = 5000;
    return view;
}

// Polls until the condition holds, for at most 20 seconds.
bool LabelTestEventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 20000; i++) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checks once more, since the condition may have come true during the last sleep.
    return condition();
}

// The next label set of the key from the queue's results, waiting for it; null after 20 seconds.
std::shared_ptr<CLabelSet> LabelTestAwaitSet(TLabelQueue& queue, const TileViewKey& key) {
    std::shared_ptr<CLabelSet> found;
    LabelTestEventually([&] {
        // Taking a result removes it from the queue. A set for another key is dropped here, so a
        // caller can't wait for it afterwards.
        std::shared_ptr<CLabelSet> set = queue.TakeResult();
        if (set && set->key.SameRequest(key))
            found = std::move(set);
        return found != nullptr;
    });
    return found;
}

} // namespace

TEST(GpuLabelThread, PeriodFollowsTheRateAndFallsBackToTwoASecond) {
    // The period is 1000 ms divided by the rate, rounded to the nearest: 1000 / 30 = 33.3 gives 33
    // and 1000 / 7 = 142.9 gives 143. A rate of 30 is still accepted, while 31 falls back to 500.
    const struct {
        const char* name;
        double labelsPerSecond;
        int64_t milliseconds;
    } cases[] = {
        {"2 a second", 2, 500},
        {"30 a second, rounded down", 30, 33},
        {"7 a second, rounded up", 7, 143},
        {"below 1: the default", 0.5, 500},
        {"above 30: the default", 31, 500},
        {"not a number: the default", std::nan(""), 500},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(LabelUpdatePeriod(test.labelsPerSecond).count(), test.milliseconds);
    }
}

// Runs on a single thread, so the queue's fields are read here without its mutex.
TEST(GpuLabelThread, QueueHoldsOnlyTheNewestViewAndNeverTheOneBeingComputed) {
    TLabelQueue queue;
    const TileViewKey d = LabelTestKey(LabelTestView(11.0), 3);
    ASSERT_TRUE(PushLabelRequest(queue, d));
    // Taking D moves it from the waiting requests to those in progress, where it stays until
    // EndLabelRequest.
    ASSERT_TRUE(TakeLabelRequest(queue).SameRequest(d));

    // Each push counts as a new request, yet it replaces the view still waiting, so three pushes
    // leave one entry.
    for (const double longitude : {11.1, 11.2, 11.3})
        EXPECT_TRUE(PushLabelRequest(queue, LabelTestKey(LabelTestView(longitude), 3)));
    ASSERT_EQ(queue.requests.size(), 1u);
    EXPECT_TRUE(queue.requests.front().SameRequest(LabelTestKey(LabelTestView(11.3), 3))) << "A and B dropped, C kept";
    EXPECT_FALSE(PushLabelRequest(queue, queue.requests.front())) << "C again";
    EXPECT_EQ(queue.requests.size(), 1u);

    for (const int32_t generation : {3, 4}) {
        SCOPED_TRACE(generation == 3 ? "D again" : "D of a newer generation");
        // The push is refused and also clears what waits. The first round removes C, which the
        // user has already left. The second shows that the view alone is compared: generation 4 is
        // refused while generation 3 is being computed.
        EXPECT_FALSE(PushLabelRequest(queue, LabelTestKey(d.view, generation)));
        EXPECT_TRUE(queue.requests.empty()) << "the user is back at D, which is being computed";
    }

    // Ended whatever the generation: the set holds one key per view.
    EndLabelRequest(queue, LabelTestKey(d.view, 4));
    EXPECT_TRUE(queue.inProgress.empty());
    // The same view is accepted again once it is no longer in progress. This is how a newer
    // generation that was refused earlier can get its pass.
    EXPECT_TRUE(PushLabelRequest(queue, LabelTestKey(d.view, 4)));
    EXPECT_TRUE(PushLabelRequest(queue, LabelStopRequest()));
    ASSERT_EQ(queue.requests.size(), 1u);
    EXPECT_TRUE(queue.requests.front().IsStop()) << "the stop request drops the view";
}

// The label loop runs on a real thread, but label collection is replaced by a callback that
// reports one label at (1500, 900). The view handed to the callback and the position delivered
// show whether the pass worked on the doubled view.
TEST(GpuLabelThread, APassPlacesFixedLabelsOnTheDoubledViewAndHandsOverOnlyWhatSucceeded) {
    std::unique_ptr<Framework> main = SampleViewFramework(256, 256, 5000);
    ASSERT_TRUE(main);
    const struct {
        const char* name;
        // Width of the requested display; the height is 600 in every case. Doubled, 20000 becomes
        // 40000, the width that is refused.
        int32_t width;
        bool fixedLabels;
        bool perspective;
        uint32_t collectCode;
        bool makesDrawData;
        // The label framework's display during the pass; 0 when no pass ran.
        int32_t passWidth;
        int32_t passHeight;
        bool labelSet;
        // On the doubled view of 2000 x 1200 the display starts at (500, 300), so the label at
        // (1500, 900) is delivered at (1000, 600). On the exact view nothing is subtracted.
        Point delivered;
    } cases[] = {
        {"fixed labels: placed on the doubled view, delivered relative to the display",
         1000,
         true,
         false,
         Result::Success,
         true,
         2000,
         1200,
         true,
         {1000, 600}},
        {"labels not fixed: the exact view", 1000, false, false, Result::Success, true, 1000, 600, true, {1500, 900}},
        {"perspective: the exact view even with fixed labels",
         1000,
         true,
         true,
         Result::Success,
         true,
         1000,
         600,
         true,
         {1500, 900}},
        {"an engine error: no label set", 1000, false, false, Result::General, true, 1000, 600, false, {}},
        {"no draw data from the back end: no label set",
         1000,
         false,
         false,
         Result::Success,
         false,
         1000,
         600,
         false,
         {}},
        {"a doubled view wider than a display may be: no pass and no label set",
         20000,
         true,
         false,
         Result::Success,
         true,
         0,
         0,
         false,
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        uint32_t code = Result::Success;
        CLabelTestSource source(*main);
        source.options.fixedLabels = test.fixedLabels;
        source.options.perspective = test.perspective;
        source.makesDrawData = test.makesDrawData;
        int32_t passWidth = 0, passHeight = 0;
        TLabelThreadSeams seams;
        // Runs on the label thread and writes the test's locals without a lock. That works because
        // the test reads them after the join.
        seams.collectLabels = [&](Framework& framework, MLabelHandler& handler) {
            const ViewState during = framework.GetViewState();
            passWidth = during.widthPixels;
            passHeight = during.heightPixels;
            // The bitmap is gone when the callback returns, so the handler has to copy it to
            // deliver it later.
            const Bitmap label(BitmapType::Color32, 10, 5);
            handler.HandleLabel(label, Rect(1500, 900, 1510, 905));
            return test.collectCode;
        };
        // The worker gets a copy of the main framework, so resizing the view for a pass doesn't
        // touch the main one.
        TLabelWorker worker(source, main->Copy(code, CloneMode::Share, FontCopy::With), seams);
        ASSERT_TRUE(worker.framework) << code;

        ViewState view = main->GetViewState();
        view.widthPixels = test.width;
        view.heightPixels = 600;
        view.perspective = test.perspective;
        const TileViewKey key = LabelTestKey(view, 5);
        // Queued before the thread starts, so the loop finds the request on its first look and the
        // test needs no other signal.
        ASSERT_TRUE(PushLabelRequest(source.queue, key));
        std::thread thread([&] { LabelThreadLoop(worker); });
        // Both lists are read under one lock. Empty requests alone would also be true while the
        // pass is still running, because a request taken from the queue is then in progress.
        const bool settled = LabelTestEventually([&] {
            const TMutexLock lock(source.queue.mutex);
            return source.queue.requests.empty() && source.queue.inProgress.empty();
        });
        // The stop and the join come before the assertion on purpose. Returning from the test with
        // the thread still joinable would end the whole program.
        PushLabelRequest(source.queue, LabelStopRequest());
        thread.join();
        ASSERT_TRUE(settled);

        EXPECT_EQ(passWidth, test.passWidth);
        EXPECT_EQ(passHeight, test.passHeight);
        // The thread has ended, so the queue is read without its mutex from here on.
        ASSERT_EQ(source.queue.requests.size(), 1u);
        EXPECT_TRUE(source.queue.requests.front().IsStop()) << "the stop request stays queued";
        EXPECT_TRUE(source.queue.inProgress.empty());
        ASSERT_EQ(source.queue.results.size(), test.labelSet ? 1u : 0u);
        // The cases without a label set end here, since taking the front of the empty results
        // would be undefined.
        if (!test.labelSet)
            continue;
        const CLabelSet& set = *source.queue.results.front();
        EXPECT_TRUE(set.key.SameRequest(key));
        const auto& drawData = dynamic_cast<const CLabelTestDrawData&>(*set.drawData);
        // After a doubled pass this is 1000 and not 2000: the framework is set back to the
        // display's view before the draw data is made.
        EXPECT_EQ(drawData.frameworkView.widthPixels, test.width) << "the draw data is made on the display's view";
        ASSERT_EQ(drawData.labels.size(), 1u);
        EXPECT_EQ(drawData.labels[0].x, test.delivered.x);
        EXPECT_EQ(drawData.labels[0].y, test.delivered.y);
        EXPECT_EQ(drawData.labels[0].bitmap.Width(), 10) << "a copy of the lent bitmap";
    }
}

// The server's label thread computes a view again after each kind of change,
// with the change applied to its own framework.
TEST(GpuLabelServer, ChangesOfStyleLayersMapDataAndNoticesComputeTheSameViewAgain) {
    std::unique_ptr<Framework> main = SampleViewFramework(256, 256, 5000);
    ASSERT_TRUE(main);
    // Gives a period of 33 ms instead of the default 500, which keeps the five passes of this test
    // short.
    main->SetLabelUpdateFrequency(30);
    // What one pass saw of its framework.
    struct TPassSeen {
        // The defaults describe the map before any change: water enabled, the writable map empty
        // and no notices.
        std::vector<BlendStyle> blendStyle;
        bool waterEnabled = true;
        bool writableMapEmpty = true;
        bool notices = false;
    };
    // Guards lastPass, which the label thread writes in the callback and the test thread reads in
    // compute.
    std::mutex seenMutex;
    TPassSeen lastPass;
    TVectorTileServerOptions options;
    options.workerCount = 1;
    // Places no labels and reports success, so a label set still arrives. It records the state of
    // the framework it is handed, the label thread's own, which shows whether a change reached it.
    options.collectLabels = [&](Framework& framework, MLabelHandler&) {
        const std::lock_guard lock(seenMutex);
        lastPass.blendStyle = framework.GetBlendStyle();
        lastPass.waterEnabled = framework.LayerIsEnabled(String("water"));
        lastPass.writableMapEmpty = framework.MapIsEmpty(0);
        return uint32_t(Result::Success);
    };
    auto server = std::make_shared<CVectorTileServer>(*main, options);
    // The server hears of changes to the main framework as its observer, so it is added before the
    // first change is made.
    main->AddObserver(server);
    server->Start(std::make_shared<CLabelTestBackEnd>());

    // One pass over the framework's view at the server's label generation; false when no set came.
    const auto compute = [&](TPassSeen& seen) {
        // The generation is read at each call, so after a change the unchanged view makes a
        // different request.
        const TileViewKey key = LabelTestKey(main->GetViewState(), server->LabelGeneration());
        server->PushLabelRequest(key);
        const std::shared_ptr<CLabelSet> set = LabelTestAwaitSet(server->LabelQueue(), key);
        if (!set)
            return false;
        const std::lock_guard lock(seenMutex);
        seen = lastPass;
        // Whether there are notices is known from the draw data, not from the callback, so it is
        // filled in after lastPass has been copied over the rest.
        seen.notices = dynamic_cast<const CLabelTestDrawData&>(*set->drawData).notices;
        return true;
    };
    TPassSeen previous;
    // The baseline pass: the first case checks that its change was not there before.
    ASSERT_TRUE(compute(previous));
    // The changes add up, as none is undone. Each case looks at its own change only, in the pass
    // before it and in the pass after it.
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<bool(const TPassSeen&)> seen;
    } cases[] = {
        {"style: night mode", [&] { main->SetNightMode(true); },
         [&](const TPassSeen& pass) { return !BlendStyleListsDiffer(pass.blendStyle, main->GetBlendStyle()); }},
        {"layers: water disabled", [&] { main->EnableLayer(String("water"), false); },
         [](const TPassSeen& pass) { return !pass.waterEnabled; }},
        {"map data: a pushpin added",
         [&] {
             uint64_t id = 0;
             ASSERT_EQ(main->InsertPointMapObject(0, String("pushpin"), KSampleViewCentreDegrees.x,
                                                  KSampleViewCentreDegrees.y, CoordType::Degrees, String(),
                                                  FeatureInfo(), id, ExistingObject::Replace),
                       Result::Success);
         },
         [](const TPassSeen& pass) { return !pass.writableMapEmpty; }},
        {"notices: a legend", [&] { ASSERT_EQ(main->SetLegend(NoticePosition(), nullptr), Result::Success); },
         [](const TPassSeen& pass) { return pass.notices; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const int32_t generation = server->LabelGeneration();
        test.change();
        // The generation must have risen by the time the change returns. Otherwise the key made in
        // compute would equal the old one.
        EXPECT_GT(server->LabelGeneration(), generation);
        EXPECT_FALSE(test.seen(previous)) << "the pass before the change";
        TPassSeen pass;
        ASSERT_TRUE(compute(pass)) << "the same view computed again";
        EXPECT_TRUE(test.seen(pass));
        // The pass just made is the state before the next change.
        previous = pass;
    }
}

// Labels on the label thread while the GUI thread draws the bitmap path with
// a legend notice, a turn panel and a legend of its own: the thread checker
// watches this (scripts/test --tsan), and the label set equals the labels the
// bitmap path's framework places in the same view.
TEST(GpuLabelServer, LabelsEqualTheBitmapPathsWhileTheGuiThreadDraws) {
    std::unique_ptr<Framework> main = SampleViewFramework(384, 256, 5000);
    ASSERT_TRUE(main);
    // Both notices are set before the server is made, so the first label set already has to carry
    // them.
    ASSERT_EQ(main->SetLegend(NoticePosition(NoticeAnchor::TopRight, 1.5, "in"), nullptr), Result::Success);
    ASSERT_EQ(main->SetTurnInstructions(NoticePosition(NoticeAnchor::BottomLeft), nullptr, TurnAbbreviation::Full),
              Result::Success);
    uint32_t code = Result::Success;
    // A second legend made from the same framework and drawn on this thread, apart from the legend
    // notice above.
    const std::unique_ptr<Legend> legend = Legend::Create(*main, 15, code);
    ASSERT_TRUE(legend) << code;
    TVectorTileServerOptions options;
    // No collectLabels callback is set, so the labels come from the engine's own placement and can
    // be compared with the main framework's.
    options.workerCount = 1;
    auto server = std::make_shared<CVectorTileServer>(*main, options);
    main->AddObserver(server);
    server->Start(std::make_shared<CLabelTestBackEnd>());

    const ViewState view = main->GetViewState();
    const TileViewKey key = LabelTestKey(view, server->LabelGeneration());
    server->PushLabelRequest(key);
    std::shared_ptr<CLabelSet> set;
    // At least two frames are drawn, even if the labels arrive during the first, and drawing goes
    // on until they do. The loop doesn't sleep, so this thread is busy in the framework while the
    // label thread works.
    for (int frame = 0; frame < 2 || !set; frame++) {
        // Setting the view again makes the next bitmap a new drawing.
        ASSERT_EQ(main->SetViewState(view), Result::Success);
        ASSERT_NE(main->GetMapBitmap(code), nullptr) << code;
        Result result(Result::Success);
        EXPECT_GT(legend->CreateBitmap(3, "cm", Point(), 0, result).Width(), 0);
        // Keeps the first set that arrives and takes no further ones.
        set = set ? set : server->LabelQueue().TakeResult();
        // Ends the loop after 1000 frames, so a label thread that delivers nothing fails the test
        // instead of hanging it.
        ASSERT_LT(frame, 1000) << "no labels";
    }
    ASSERT_TRUE(set->key.SameRequest(key));
    const auto& drawData = dynamic_cast<const CLabelTestDrawData&>(*set->drawData);
    EXPECT_TRUE(drawData.notices) << "the legend rides with the labels";

    CLabelHandler expected;
    // The view is the one the key was made from, since the loop set that same view again for every
    // frame. Equal labels are therefore expected.
    ASSERT_EQ(main->CollectLabels(&expected), Result::Success);
    const std::vector<TPlacedLabel> placed = expected.TakeLabels();
    // Keeps the comparison from passing on an empty or nearly empty map.
    ASSERT_GT(placed.size(), 5u);
    ASSERT_EQ(drawData.labels.size(), placed.size());
    // Compared index by index, so the order of the labels has to match as well as their places and
    // sizes. The bitmaps' pixels are not compared.
    for (size_t i = 0; i < placed.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawData.labels[i].x, placed[i].x);
        EXPECT_EQ(drawData.labels[i].y, placed[i].y);
        EXPECT_EQ(drawData.labels[i].bitmap.Width(), placed[i].bitmap.Width());
        EXPECT_EQ(drawData.labels[i].bitmap.Height(), placed[i].bitmap.Height());
    }
}
