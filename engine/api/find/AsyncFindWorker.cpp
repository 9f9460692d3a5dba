#include "api/find/internal/AsyncFindWorker.h"

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/find/FindInDataBases.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/view/Map.h"

namespace ZandrivelCore {

namespace {

std::unique_ptr<Framework> WorkerCopy(const Framework& creator) {
    uint32_t code = Result::Success;
    // The copy re-reads text indexes so that its finds share no reading state
    // with the creator's; it draws nothing, so needs no fonts.
    std::unique_ptr<Framework> copy = creator.Copy(code, CloneMode::RereadIndexes, FontCopy::Without);
    if (code != Result::Success)
        throw Result(code);
    return copy;
}

} // namespace

AsyncFindWorker::AsyncFindWorker(const Framework& creator)
    : m_framework(WorkerCopy(creator)), m_thread([this] { ThreadMain(); }) {}

AsyncFindWorker::~AsyncFindWorker() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void AsyncFindWorker::Queue(const FindParam& param, Outline clip, Outline location, Callback callback,
                            PendingFinds pending) {
    TJob job{param, std::move(clip), std::move(location), std::move(callback)};
    std::deque<TJob> dropped;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (pending == PendingFinds::Drop)
            dropped.swap(m_jobs);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    // The dropped jobs (and whatever their callbacks hold) go outside the lock.
}

void AsyncFindWorker::ThreadMain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_stop)
            return;
        if (m_jobs.empty()) {
            m_wake.wait(lock);
            continue;
        }
        TJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        RunJob(job, *m_framework);
        job = TJob{};
        lock.lock();
    }
}

void AsyncFindWorker::RunJob(TJob& job, Framework& framework) noexcept {
    MapObjectList found;
    const uint32_t code = ResultOf([&] {
        const std::shared_ptr<const CMapDataBaseArray> dataBases = framework.Map()->MapDataBaseArray();
        if (!dataBases)
            return;
        const ClipRegion location(job.location);
        const ClipRegion clip(job.clip);
        found = FindInMapDataBases(*dataBases, job.param, clip, location);
    });
    if (code != Result::Success)
        return;
    // Nothing reports a failing callback: it runs on this thread, whose caller
    // has long returned.
    ResultOf([&] { job.callback(std::move(found)); });
}

} // namespace ZandrivelCore
