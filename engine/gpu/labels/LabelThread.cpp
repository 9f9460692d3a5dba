#include "gpu/labels/LabelThread.h"

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/Point.h"
#include "gpu/drawdata/LabelDrawData.h"
#include "gpu/labels/LabelHandler.h"
#include "gpu/labels/LabelRequests.h"
#include "rendering/notices/Notice.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

namespace ZandrivelCore {

namespace {

// The label rate used when the framework's is out of range.
constexpr double KDefaultLabelsPerSecond = 2;

int64_t LabelThreadNow(const TLabelWorker& worker) {
    if (worker.seams.clock)
        return worker.seams.clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A view the framework cannot take throws its code: labels placed in the
// view it kept would be handed over as the labels of the key's view.
void ThrowLabelFailure(uint32_t code) {
    if (code != Result::Success)
        throw Result(code);
}

int32_t DoubledSide(int32_t side) noexcept {
    return int32_t(std::min<int64_t>(int64_t(side) * 2, std::numeric_limits<int32_t>::max()));
}

void ApplyLabelStyle(TLabelWorker& worker) {
    int32_t generation = worker.styleGeneration;
    TStyleSheetContext context;
    if (!worker.source.StyleSince(generation, context))
        return;
    // The sheets installed on the drawn framework already; a failure here leaves the previous ones.
    (void)worker.framework->SetStyleSheetsAndBlendStyle(context.styleSheets, &context.variables, &context.blendStyles);
    worker.styleGeneration = generation;
}

void ApplyLabelLayers(TLabelWorker& worker) {
    int32_t generation = worker.layerGeneration;
    CMapDrawParam selection;
    if (!worker.source.DisabledLayersSince(generation, selection.disabledLayers))
        return;
    worker.framework->SetLayerSelection(selection);
    worker.layerGeneration = generation;
}

// One label pass for the key; hands the label set to the queue when the
// labels were placed and the back end made draw data.
void ComputeLabelSet(TLabelWorker& worker, const TileViewKey& key) {
    Framework& framework = *worker.framework;
    ApplyLabelStyle(worker);
    ApplyLabelLayers(worker);
    // Fixed labels are placed on a view twice as wide and high about the same
    // centre, so that labels are ready beyond the edges the map may move
    // past; a tilted view has no flat margin to place them in.
    const TLabelOptions options = worker.source.LabelOptions();
    const bool enlarged = options.fixedLabels && !options.perspective;
    ViewState view = key.view;
    if (enlarged) {
        view.widthPixels = DoubledSide(view.widthPixels);
        view.heightPixels = DoubledSide(view.heightPixels);
    }
    ThrowLabelFailure(framework.SetViewState(view));
    ThrowLabelFailure(framework.SyncMapData(worker.source.LabelMapSource()));
    CLabelHandler handler;
    const uint32_t code =
        worker.seams.collectLabels ? worker.seams.collectLabels(framework, handler) : framework.CollectLabels(&handler);
    if (code != Result::Success) {
        EndLabelRequest(worker.source.LabelQueue(), key);
        return;
    }
    std::vector<TPlacedLabel> labels = handler.TakeLabels();
    if (enlarged) {
        // Back to the display itself, which the notices and the draw data's
        // conversions belong to; positions become relative to it.
        ThrowLabelFailure(framework.SetViewState(key.view));
        const int32_t dx = key.view.widthPixels / 2;
        const int32_t dy = key.view.heightPixels / 2;
        for (TPlacedLabel& label : labels) {
            label.x -= dx;
            label.y -= dy;
        }
    }
    TNoticeImage notices = framework.DrawNoticesToBitmap();
    std::unique_ptr<CLabelDrawData> drawData =
        worker.source.MakeLabelDrawData(framework, std::move(labels), std::move(notices), key);
    if (drawData) {
        auto labelSet = std::make_shared<CLabelSet>();
        labelSet->key = key;
        labelSet->drawData = std::move(drawData);
        worker.source.LabelQueue().PushResult(std::move(labelSet));
    }
    EndLabelRequest(worker.source.LabelQueue(), key);
}

// Waits out the rest of the period, or less when the stop request comes. The
// wait is bounded by the period, also for a clock that tests hold still.
void WaitForNextLabelPass(TLabelWorker& worker, int64_t deadline, std::chrono::milliseconds period) {
    const std::chrono::nanoseconds left =
        std::min<std::chrono::nanoseconds>(std::chrono::nanoseconds(deadline - LabelThreadNow(worker)), period);
    if (left.count() <= 0)
        return;
    TLabelQueue& queue = worker.source.LabelQueue();
    const auto until = std::chrono::steady_clock::now() + left;
    for (;;) {
        try {
            std::unique_lock<TMutex> lock(queue.mutex);
            queue.requestCondition.wait_until(
                lock, until, [&] { return !queue.requests.empty() && queue.requests.back().IsStop(); });
            return;
        } catch (...) {
            // The wait itself failed: it is tried again, so that the rate holds.
        }
    }
}

} // namespace

TLabelWorker::TLabelWorker(MLabelSource& labelSource, std::unique_ptr<Framework> ownFramework,
                           TLabelThreadSeams threadSeams)
    : source(labelSource), framework(std::move(ownFramework)), seams(std::move(threadSeams)) {}

TLabelWorker::~TLabelWorker() = default;

std::chrono::milliseconds LabelUpdatePeriod(double labelsPerSecond) noexcept {
    // Written so that a rate that is not a number fails the range test too.
    if (!(labelsPerSecond >= 1 && labelsPerSecond <= 30))
        labelsPerSecond = KDefaultLabelsPerSecond;
    return std::chrono::milliseconds(RoundHalfAway(1000 / labelsPerSecond));
}

void LabelThreadLoop(TLabelWorker& worker) {
    TLabelQueue& queue = worker.source.LabelQueue();
    for (;;) {
        const TileViewKey key = TakeLabelRequest(queue);
        if (key.IsStop()) {
            EndLabelRequest(queue, key);
            // Posted again, as the tile workers do theirs: the queue goes on
            // showing that the thread has ended.
            PushLabelRequest(queue, key);
            return;
        }
        const std::chrono::milliseconds period = LabelUpdatePeriod(worker.source.LabelOptions().updateFrequency);
        const int64_t deadline =
            LabelThreadNow(worker) + std::chrono::duration_cast<std::chrono::nanoseconds>(period).count();
        try {
            ComputeLabelSet(worker, key);
        } catch (...) {
            // The pass is abandoned; the frame asks for the view again while its labels are missing.
            EndLabelRequest(queue, key);
        }
        WaitForNextLabelPass(worker, deadline, period);
    }
}

} // namespace ZandrivelCore
