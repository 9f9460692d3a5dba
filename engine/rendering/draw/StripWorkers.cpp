/*
 * Sets up one drawing engine per thread and hands out test bitmaps that are reused from frame to
 * frame. The constructor fills the slots, workers first and the caller's engine last, and starts
 * the pool. Scratch and LabelPass then make their contexts on first use, and Run passes the work
 * to the pool.
 */
#include "rendering/draw/StripWorkers.h"

#include "foundation/core/Result.h"
#include "foundation/core/WorkerPool.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/labels/LabelTestContexts.h"

namespace ZandrivelCore {

namespace {

// The contexts, made again when the size differs, else cleared.
TLabelTestContexts& Sized(std::unique_ptr<TLabelTestContexts>& contexts, const std::shared_ptr<CEngine>& engine,
                          int32_t width, int32_t height) {
    const Bitmap* bitmap = contexts ? contexts->bitmap->GetBitmap() : nullptr;
    // Replacing the contexts destroys the old ones, so a reference returned earlier for this slot
    // or pass ends with a change of size.
    if (!bitmap || bitmap->Width() != width || bitmap->Height() != height)
        contexts = std::make_unique<TLabelTestContexts>(engine, width, height);
    return *contexts;
}

} // namespace

CStripWorkers::CStripWorkers(const FrameworkEngine* source, std::shared_ptr<CEngine> ownEngine, size_t threads) {
    if (threads < 2 || !ownEngine)
        throw Result(Result::InvalidArgument);
    // With 4 threads this makes 3 worker engines, slots 0 to 2; the caller's engine becomes slot
    // 3.
    for (size_t n = 0; n + 1 < threads; ++n) {
        std::unique_ptr<FrameworkEngine> handle;
        if (source) {
            uint32_t code = Result::Success;
            handle = source->Copy(code, FontCopy::Without);
            if (!handle)
                throw Result(code);
        } else {
            handle = std::make_unique<FrameworkEngine>();
        }
        m_engines.push_back(handle->Engine());
        m_handles.push_back(std::move(handle));
    }
    m_engines.push_back(std::move(ownEngine));
    // Sized once, with null entries, so that drawers on different threads each touch only their
    // own element.
    m_scratch.resize(m_engines.size());
    // Comes last, so that a failed engine copy throws before a thread has started.
    m_pool = std::make_unique<CWorkerPool>(threads - 1);
}

CStripWorkers::~CStripWorkers() = default;

TLabelTestContexts& CStripWorkers::Scratch(size_t slot, int32_t width, int32_t height) {
    return Sized(m_scratch[slot], m_engines[slot], width, height);
}

TLabelTestContexts& CStripWorkers::LabelPass(size_t pass, int32_t width, int32_t height) {
    // Pass 3 on an empty list adds three null entries and uses index 2; growing moves only the
    // pointers, so contexts already handed out stay valid.
    if (m_labelPasses.size() < pass)
        m_labelPasses.resize(pass);
    return Sized(m_labelPasses[pass - 1], m_engines.back(), width, height);
}

void CStripWorkers::Run(const std::function<void(size_t slot)>& strip, const std::function<void()>& own) {
    m_pool->Run(strip, own);
}

} // namespace ZandrivelCore
