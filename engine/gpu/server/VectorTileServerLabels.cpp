// The tile server's side of the label thread.

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "gpu/backend/VectorTileHelper.h"
#include "gpu/drawdata/LabelDrawData.h"
#include "gpu/labels/LabelRequests.h"
#include "gpu/server/VectorTileServer.h"
#include "mapdata/db/MapDataBase.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/notices/Notice.h"

#include <stdexcept>
#include <utility>

namespace ZandrivelCore {

// Copies the options out of the framework into atomics, from which LabelOptions reads them without
// touching m_framework.
void CVectorTileServer::ReadLabelOptions() {
    m_labelsPerSecond.store(m_framework.LabelUpdateFrequency());
    m_fixedLabels.store(m_framework.FixedLabels());
    m_labelPerspective.store(m_framework.Perspective());
}

// The options are stored before the request is queued, so they are in place when it is taken up.
void CVectorTileServer::PushLabelRequest(const TileViewKey& key) {
    ReadLabelOptions();
    // The qualified name picks the free function; unqualified, the call would look up this member
    // instead.
    ZandrivelCore::PushLabelRequest(m_labelQueue, key);
}

void CVectorTileServer::StartLabelThread() {
    // With an engine of its own: the GUI thread goes on drawing the bitmap
    // path, the legend and printed pages with the framework's engine, whose
    // drawing state (scan converter, glyph cache, typeface sizes) is not locked.
    uint32_t code = Result::Success;
    std::unique_ptr<Framework> copy = m_framework.Copy(code, CloneMode::Share, FontCopy::With);
    if (!copy)
        throw std::runtime_error("CVectorTileServer::CVectorTileServer: Framework::Copy failed");
    MLabelSource& source = *this;
    // The worker has to exist before the thread starts, as the loop dereferences it at once. The
    // thread also holds this, so the server must outlive it.
    m_labelWorker = std::make_unique<TLabelWorker>(source, std::move(copy),
                                                   TLabelThreadSeams{m_options.clock, m_options.collectLabels});
    m_labelThread = std::thread([this] { LabelThreadLoop(*m_labelWorker); });
}

TLabelOptions CVectorTileServer::LabelOptions() const noexcept {
    TLabelOptions options;
    options.updateFrequency = m_labelsPerSecond.load();
    options.fixedLabels = m_fixedLabels.load();
    options.perspective = m_labelPerspective.load();
    return options;
}

// The caller keeps the generation it saw last; when it is still current, context stays untouched
// and the result is false.
bool CVectorTileServer::StyleSince(int32_t& generation, TStyleSheetContext& context) {
    // Loaded before the context is copied: a bump after this point leaves the caller with the
    // older number, so its next call copies again.
    const int32_t now = m_styleGeneration.load();
    if (now == generation)
        return false;
    {
        const TMutexLock lock(m_styleContextMutex);
        context = m_styleContext;
    }
    generation = now;
    return true;
}

// Works like StyleSince. The set is copied under the lock, so the caller can read its own copy
// without holding the mutex.
bool CVectorTileServer::DisabledLayersSince(int32_t& generation, std::set<String, TStringLess>& layers) {
    const int32_t now = m_layerGeneration.load();
    if (now == generation)
        return false;
    {
        const TMutexLock lock(m_disabledLayersMutex);
        layers = m_disabledLayers;
    }
    generation = now;
    return true;
}

// Needs m_backEnd to be set. Labels and notices are taken by value and moved on, so the caller can
// give them up without a copy.
std::unique_ptr<CLabelDrawData> CVectorTileServer::MakeLabelDrawData(Framework& framework,
                                                                     std::vector<TPlacedLabel> labels,
                                                                     TNoticeImage notices,
                                                                     const TileViewKey& key) const {
    return m_backEnd->CreateLabelDrawData(framework, std::move(labels), std::move(notices), key);
}

} // namespace ZandrivelCore
