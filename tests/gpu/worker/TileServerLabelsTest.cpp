// The labels of the frames: which label sets a frame draws, and how they fade.

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/CoordType.h"
#include "gpu/drawdata/LabelDrawData.h"
#include "gpu/server/VectorTileServer.h"
#include "gpu/worker/TileServerSupport.h"
#include "graphics/context/LabelHandler.h"
#include "support/SampleMapParam.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int64_t KLabelsTestMillisecond = 1'000'000;

// Label data that draws nothing and whose upload succeeds or fails as the test chooses. The tests
// tell sets apart by the address of this object.
class CLabelsTestDrawData final : public CLabelDrawData {
public:
    explicit CLabelsTestDrawData(bool uploads) : m_uploads(uploads) {}
    bool Upload() override { return m_uploads; }
    void DrawLabels(const Transform3D&) override {}
    void DrawNotices() override {}

private:
    bool m_uploads;
};

// A started server on the sample map whose clock the test moves; its tiles
// are empty, and no label thread answers: the test hands the label sets in.
class TileServerLabels : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t code = Result::Success;
        framework = Framework::New(SampleMapParam(256, 256), code);
        ASSERT_TRUE(framework) << code;
        framework->SetAnimateTransitions(false);
        framework->SetViewCentre(KSampleViewCentreDegrees, CoordType::Degrees);
        framework->SetScaleDenominator(10000);
        TVectorTileServerOptions options;
        options.workerCount = 1;
        // Time stands still until a test calls DrawAt, so fade values depend on the times given
        // there and not on how fast the test runs.
        options.clock = [this] { return clockNanoseconds.load(); };
        // The label thread places nothing: it only notes the views it was asked for.
        options.collectLabels = [this](Framework& labelFramework, MLabelHandler&) -> uint32_t {
            const std::lock_guard lock(askedMutex);
            askedViews.push_back(labelFramework.GetViewState());
            return Result::General;
        };
        options.buildTile = [](std::shared_ptr<const CMapDataBaseArray>, int32_t, const TileKey&,
                               std::shared_ptr<CMapStyle>) -> TVectorTileContent { throw Result(Result::Corrupt); };
        server = std::make_shared<CVectorTileServer>(*framework, options);
        framework->AddObserver(server);
        backEnd->drawsLabels = true;
        server->Start(backEnd);
        // Draws once at time zero so that there is a frame view for Deliver to copy.
        server->DrawFrame();
    }

    // A finished label set made at the frame's view with the scale times the factor.
    CLabelDrawData* Deliver(double scaleFactor, bool uploads = true) {
        auto set = std::make_shared<CLabelSet>();
        // The key takes the view of the last drawn frame. After a change of scale a test must
        // therefore draw a frame before it delivers, or the set would carry the old scale.
        set->key = TileViewKey{server->CurrentFrameView().state, server->LabelGeneration()};
        set->key.view.scaleDenominator *= scaleFactor;
        set->drawData = std::make_unique<CLabelsTestDrawData>(uploads);
        // Taken before the set moves into the queue. The caller owns nothing and uses the pointer
        // only to compare identities.
        CLabelDrawData* data = set->drawData.get();
        server->LabelQueue().PushResult(std::move(set));
        return data;
    }
    void DrawAt(int64_t milliseconds) {
        clockNanoseconds = milliseconds * KLabelsTestMillisecond;
        server->DrawFrame();
    }

    std::atomic<int64_t> clockNanoseconds{0};
    std::mutex askedMutex;
    std::vector<ViewState> askedViews;
    std::unique_ptr<Framework> framework;
    std::shared_ptr<CTileServerFakeBackEnd> backEnd = std::make_shared<CTileServerFakeBackEnd>();
    std::shared_ptr<CVectorTileServer> server;
};

TEST_F(TileServerLabels, AFrameWithoutLabelsAsksTheLabelThreadForItsView) {
    bool asked = false;
    // Moves the clock on by 10 ms for about each real millisecond, and gives up after ten seconds
    // of test time if no view was asked for.
    for (int64_t milliseconds = 10; milliseconds < 10000 && !asked; milliseconds += 10) {
        DrawAt(milliseconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Held only to the end of this pass, so the label thread can note its view while the next
        // frame is drawn and during the sleep.
        const std::lock_guard lock(askedMutex);
        asked = !askedViews.empty();
    }
    ASSERT_TRUE(asked);
    EXPECT_TRUE(backEnd->labels.empty());
    const std::lock_guard lock(askedMutex);
    const ViewState& frame = server->CurrentFrameView().state;
    EXPECT_EQ(askedViews.front().widthPixels, frame.widthPixels);
    EXPECT_EQ(askedViews.front().heightPixels, frame.heightPixels);
    EXPECT_NEAR(askedViews.front().scaleDenominator, frame.scaleDenominator, 1);
    EXPECT_NEAR(askedViews.front().centreLongitude, frame.centreLongitude, 1e-6);
    EXPECT_NEAR(askedViews.front().centreLatitude, frame.centreLatitude, 1e-6);
}

TEST_F(TileServerLabels, LabelsFarFromTheFramesScaleAreNotDrawn) {
    struct TCase {
        const char* name;
        double scaleFactor;
        bool drawn;
    };
    // The factor applies to the labels' scale: frame over labels is its inverse.
    const TCase cases[] = {
        {"four times larger", 4, true},       {"a quarter", 0.25, true}, {"more than four times", 4.2, false},
        {"less than a quarter", 0.24, false}, {"twice", 2, true},
    };
    int64_t milliseconds = 0;
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CLabelDrawData* data = Deliver(testCase.scaleFactor);
        DrawAt(milliseconds += 1000);
        // The set becomes the current one even when its scale keeps it from being drawn.
        EXPECT_EQ(server->CurrentLabels()->drawData.get(), data);
        // A factor of 4 gives a ratio of 0.25, which is still drawn; 4.2 gives about 0.238, which
        // is not. Neighbouring cases differ in scale by more than eight times, so the set before
        // is not drawn beside the new one and the count stays at one or zero.
        EXPECT_EQ(backEnd->labels.size(), testCase.drawn ? 1u : 0u);
    }
}

TEST_F(TileServerLabels, NewLabelsFadeInAndCrossFadeWithinTwiceTheScale) {
    using TFades = std::vector<std::array<float, 2>>;
    CLabelDrawData* first = Deliver(1);
    DrawAt(0);
    EXPECT_EQ(backEnd->labels, std::vector<CLabelDrawData*>{first});
    EXPECT_EQ(backEnd->labelFades, (TFades{{0, 0}}));
    // The fade began with the frame at 0 and is whole at 200 ms, so 50 ms give 50 / 200 = 0.25.
    DrawAt(50);
    EXPECT_EQ(backEnd->labelFades, (TFades{{0.25f, 0}}));
    DrawAt(200);
    EXPECT_EQ(backEnd->labelFades, (TFades{{1, 0}}));

    // The view zooms out by 1.5; the first set stands in until the new one arrives.
    ASSERT_EQ(framework->SetScaleDenominator(15000), Result::Success);
    // Brings the new scale into the frame's view, which the next Deliver copies. The first set is
    // now off by 15000 / 10000 = 1.5 and is still drawn.
    DrawAt(250);
    EXPECT_EQ(backEnd->labels, std::vector<CLabelDrawData*>{first});
    CLabelDrawData* second = Deliver(1);
    // This frame takes the second set in and starts its fade. Without it the fade would start only
    // at 350 and the values below would not be reached.
    DrawAt(300);
    DrawAt(350);
    EXPECT_EQ(backEnd->labels, (std::vector<CLabelDrawData*>{first, second})) << "the old set first";
    EXPECT_EQ(backEnd->labelFades, (TFades{{0.75f, 0.25f}, {0.25f, 0}}));

    // 2.5 times further out: the sets' scales are too far apart to cross-fade.
    ASSERT_EQ(framework->SetScaleDenominator(37500), Result::Success);
    DrawAt(380);
    CLabelDrawData* third = Deliver(1);
    DrawAt(400);
    // The third set's fade started at 400, so it stands at 50 / 200 again. The set before it is
    // off by 37500 / 15000 = 2.5 and is not drawn, yet it is kept until the fade ends at 600.
    DrawAt(450);
    EXPECT_EQ(backEnd->labels, std::vector<CLabelDrawData*>{third});
    EXPECT_EQ(backEnd->labelFades, (TFades{{0.25f, 0}}));
    EXPECT_TRUE(server->PreviousLabels());
    DrawAt(600);
    EXPECT_EQ(backEnd->labelFades, (TFades{{1, 0}}));
    EXPECT_FALSE(server->PreviousLabels()) << "released once the new set is whole";
}

TEST_F(TileServerLabels, ASetThatDoesNotUploadIsDropped) {
    Deliver(1, false);
    DrawAt(1000);
    EXPECT_FALSE(server->CurrentLabels());
    EXPECT_TRUE(backEnd->labels.empty());
    // The queue is shared with the label thread, so its results are read under its own mutex. They
    // must be empty: the failed set was taken out and not put back for another try.
    const std::lock_guard lock(server->LabelQueue().mutex);
    EXPECT_TRUE(server->LabelQueue().results.empty());
}

} // namespace
