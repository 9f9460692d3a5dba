// The labels of the frames: taking in the label thread's sets, and the
// cross-fade from one set to the next.

#include "gpu/drawdata/LabelDrawData.h"
#include "gpu/server/VectorTileServer.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// New labels fade in over this time, and the previous ones out.
constexpr int64_t KLabelFadeMilliseconds = 200;
// Labels are drawn only within this factor of their own scale, and cross-fade
// only with a previous set within the second one: labels scaled further are
// too small or too large to read, and two sets further apart would show
// their texts twice at different sizes.
constexpr double KLabelScaleRange = 4;
constexpr double KLabelCrossFadeScaleRange = 2;

bool LabelScaleWithin(double scale, double labelScale, double factor) {
    if (!(scale > 0) || !(labelScale > 0))
        return false;
    const double ratio = scale / labelScale;
    return ratio >= 1 / factor && ratio <= factor;
}

} // namespace

std::shared_ptr<CLabelSet> CVectorTileServer::GetLabels(const TileViewKey& key) {
    if (!m_currentLabels || !m_currentLabels->key.SameRequest(key)) {
        if (std::shared_ptr<CLabelSet> taken = m_labelQueue.TakeResult()) {
            // A set that does not upload is dropped; the view is asked for again below.
            if (taken->drawData && taken->drawData->Upload()) {
                m_previousLabels = std::move(m_currentLabels);
                m_currentLabels = std::move(taken);
                m_labelsArrival = Now();
                return m_currentLabels;
            }
        }
    }
    if (!m_currentLabels || !m_currentLabels->key.SameRequest(key))
        PushLabelRequest(key);
    return m_currentLabels ? m_currentLabels : m_previousLabels;
}

TileViewKey CVectorTileServer::FrameLabelKey() const noexcept {
    return TileViewKey{m_frameView.state, m_labelGeneration.load()};
}

bool CVectorTileServer::FrameLabelsWhole() const noexcept {
    return m_currentLabels && m_currentLabels->drawData && m_currentLabels->drawData->fadeParams[0] == 1 &&
           m_currentLabels->key.SameRequest(FrameLabelKey());
}

std::vector<CLabelDrawData*> CVectorTileServer::FrameLabels() {
    std::vector<CLabelDrawData*> drawData;
    const std::shared_ptr<CLabelSet> labels = GetLabels(FrameLabelKey());
    if (!labels || !labels->drawData)
        return drawData;
    const double labelScale = labels->key.view.scaleDenominator;
    if (!LabelScaleWithin(m_frameView.state.scaleDenominator, labelScale, KLabelScaleRange))
        return drawData;
    const int64_t elapsedMilliseconds = std::max<int64_t>(0, (Now() - m_labelsArrival) / 1'000'000);
    if (elapsedMilliseconds >= KLabelFadeMilliseconds) {
        labels->drawData->fadeParams[0] = 1;
        labels->drawData->fadeParams[1] = 0;
        drawData.push_back(labels->drawData.get());
        m_previousLabels.reset();
        return drawData;
    }
    const float alpha = float(elapsedMilliseconds) / float(KLabelFadeMilliseconds);
    labels->drawData->fadeParams[0] = alpha;
    labels->drawData->fadeParams[1] = 0;
    const std::shared_ptr<CLabelSet>& previous = m_previousLabels;
    if (previous && previous != labels && previous->drawData &&
        LabelScaleWithin(labelScale, previous->key.view.scaleDenominator, KLabelCrossFadeScaleRange)) {
        previous->drawData->fadeParams[0] = 1 - alpha;
        previous->drawData->fadeParams[1] = alpha;
        drawData.push_back(previous->drawData.get());
    }
    drawData.push_back(labels->drawData.get());
    return drawData;
}

} // namespace ZandrivelCore
