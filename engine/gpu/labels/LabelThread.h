#pragma once

#include "foundation/core/String.h"
#include "gpu/labels/LabelSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/StyleSheetContext.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace ZandrivelCore {

class Framework;
class MLabelHandler;
struct TNoticeImage;

// The drawn framework's label options as the GUI thread last read them: the
// label thread never reads that framework's settings itself, which belong to
// the GUI thread.
struct TLabelOptions {
    // Label passes a second.
    double updateFrequency = 2;
    bool fixedLabels = false;
    bool perspective = false;
};

// What the label thread takes from the renderer that runs it; every call
// comes on the label thread.
class MLabelSource {
public:
    virtual ~MLabelSource() = default;
    // The queue the views come from and the label sets go to.
    virtual TLabelQueue& LabelQueue() noexcept = 0;
    // The drawn framework's label options.
    virtual TLabelOptions LabelOptions() const noexcept = 0;
    // False when the style generation is the one given; else true with the
    // generation now and a copy of the style context of that generation or a later one.
    virtual bool StyleSince(int32_t& generation, TStyleSheetContext& context) = 0;
    // False when the layer generation is the one given; else true with the
    // generation now and a copy of the disabled layers.
    virtual bool DisabledLayersSince(int32_t& generation, std::set<String, TStringLess>& layers) = 0;
    // The framework whose current map data bases the labels are placed on.
    virtual const Framework& LabelMapSource() const noexcept = 0;
    // The back end's draw data of the labels and notices; null when it draws no labels.
    virtual std::unique_ptr<CLabelDrawData> MakeLabelDrawData(Framework& framework, std::vector<TPlacedLabel> labels,
                                                              TNoticeImage notices, const TileViewKey& key) const = 0;
};

// What tests replace in the label thread.
struct TLabelThreadSeams {
    // Steady-clock nanoseconds; the steady clock when empty.
    std::function<int64_t()> clock;
    // Places the labels in place of Framework::CollectLabels, with its code.
    std::function<uint32_t(Framework&, MLabelHandler&)> collectLabels;
};

// The label thread's own framework and the generations it applied last.
struct TLabelWorker {
    // The framework must be a copy with an engine of its own: the engine's
    // drawing state serves one thread at a time, and the GUI thread draws with the original's.
    TLabelWorker(MLabelSource& labelSource, std::unique_ptr<Framework> ownFramework, TLabelThreadSeams threadSeams);
    TLabelWorker(const TLabelWorker&) = delete;
    TLabelWorker& operator=(const TLabelWorker&) = delete;
    ~TLabelWorker();

    MLabelSource& source;
    std::unique_ptr<Framework> framework;
    int32_t styleGeneration = 0;
    int32_t layerGeneration = 0;
    TLabelThreadSeams seams;
};

// The time from the start of one label pass to the start of the next at the
// rate (passes a second): 1000 ms / rate rounded half away from zero; a rate
// outside 1 .. 30 counts as 2.
std::chrono::milliseconds LabelUpdatePeriod(double labelsPerSecond) noexcept;

// The body of the label thread: takes the newest view, places its labels with
// the worker's framework, hands the label set to the queue's results and
// waits out the period; returns when it takes the stop request, which it
// leaves queued. A pass that fails hands over nothing and ends its request.
void LabelThreadLoop(TLabelWorker& worker);

} // namespace ZandrivelCore
