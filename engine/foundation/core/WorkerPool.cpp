/*
 * Shares one task at a time between waiting threads and the caller. Run publishes a pointer to the
 * task and raises a generation count under the mutex; each worker loops in Main, comparing that
 * count with the last one it saw. Run then withdraws the pointer and waits for the running count
 * to reach zero, so the caller's task outlives its use.
 */
#include "foundation/core/WorkerPool.h"

#include <algorithm>
#include <sched.h>

namespace ZandrivelCore {

size_t UsableThreadCount() noexcept {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return size_t(CPU_COUNT(&allowed));
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

CWorkerPool::CWorkerPool(size_t threadCount) {
    m_threads.reserve(threadCount);
    try {
        for (size_t n = 0; n < threadCount; ++n)
            m_threads.emplace_back([this, n] { Main(n); });
    } catch (...) {
        // No destructor runs for a constructor that throws, and destroying a joinable std::thread
        // terminates the process.
        Stop();
        throw;
    }
}

CWorkerPool::~CWorkerPool() { Stop(); }

void CWorkerPool::Stop() {
    {
        const TMutexLock lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void CWorkerPool::Run(const std::function<void(size_t)>& task, const std::function<void()>& own) {
    {
        const TMutexLock lock(m_mutex);
        m_task = &task;
        m_failures.assign(m_threads.size(), nullptr);
        m_running = 0;
        ++m_generation;
    }
    m_wake.notify_all();
    std::exception_ptr failure;
    try {
        own();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const TMutexLock lock(m_mutex);
        // Cleared before the wait, which releases the mutex: a worker waking then finds null and
        // cannot start.
        m_task = nullptr;
        while (m_running > 0)
            m_finished.wait(m_mutex);
        for (const std::exception_ptr& thrown : m_failures) {
            if (!failure)
                failure = thrown;
        }
        m_failures.clear();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void CWorkerPool::Main(size_t worker) {
    uint64_t done = 0;
    const TMutexLock lock(m_mutex);
    for (;;) {
        while (!m_stop && m_generation == done)
            m_wake.wait(m_mutex);
        if (m_stop)
            return;
        // Jumps to the latest count: a worker that slept from 1 through 3 skips 2.
        done = m_generation;
        const std::function<void(size_t)>* task = m_task;
        if (!task)
            continue;
        ++m_running;
        // The task runs unlocked; only the hand-over and the count are guarded.
        m_mutex.unlock();
        std::exception_ptr failure;
        try {
            (*task)(worker);
        } catch (...) {
            failure = std::current_exception();
        }
        m_mutex.lock();
        m_failures[worker] = failure;
        if (--m_running == 0)
            m_finished.notify_all();
    }
}

} // namespace ZandrivelCore
