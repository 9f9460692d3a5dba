/*
 * Runs map loads one at a time on a thread of its own. Queue hands a job to Main through the deque
 * and a condition variable; Main notes its key in the in-progress set, gives up the lock for Run
 * and takes it back to erase the key. The stop flag, set by the destructor, ends Main before it
 * takes another job.
 */
#include "rendering/dataset/TileLoader.h"

#include "foundation/core/Result.h"

#include <algorithm>

namespace ZandrivelCore {

CTileLoader::CTileLoader(LoadFunction load) : m_load(std::move(load)), m_thread([this] { Main(); }) {}

CTileLoader::~CTileLoader() {
    {
        const TMutexLock lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool CTileLoader::Queue(TTileJob job) {
    const JobKey key = KeyOf(job);
    {
        const TMutexLock lock(m_mutex);
        // Both places are searched under one lock, so a job passing from the queue to the set in
        // between cannot be missed.
        if (m_inProgress.contains(key))
            return false;
        const bool queued =
            std::any_of(m_queue.begin(), m_queue.end(), [&](const TTileJob& other) { return KeyOf(other) == key; });
        if (queued)
            return false;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

size_t CTileLoader::PendingCount() const {
    const TMutexLock lock(m_mutex);
    return m_queue.size() + m_inProgress.size();
}

void CTileLoader::Main() {
    const TMutexLock lock(m_mutex);
    for (;;) {
        while (!m_stop && m_queue.empty())
            m_wake.wait(m_mutex);
        if (m_stop)
            return;
        TTileJob job = std::move(m_queue.front());
        m_queue.pop_front();
        const JobKey key = KeyOf(job);
        if (!m_inProgress.insert(key).second)
            continue;
        // Loads without the lock: a load takes the set's mutex, which comes first.
        m_mutex.unlock();
        Run(job);
        m_mutex.lock();
        m_inProgress.erase(key);
    }
}

void CTileLoader::Run(const TTileJob& job) noexcept {
    uint32_t code = Result::Success;
    const uint32_t thrown = ResultOf([&] { code = m_load(job); });
    // A thrown error takes the place of the load's own code, which still says Success then.
    if (thrown != Result::Success)
        code = thrown;
    // Nothing may leave the thread's function: a callback's failure is its own.
    if (job.callback)
        ResultOf([&] { job.callback(code, job.name, job.key); });
}

} // namespace ZandrivelCore
