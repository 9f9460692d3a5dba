#pragma once

#include "foundation/core/Mutex.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace ZandrivelCore {

// The threads this process may run at once: the processors it is allowed on
// (a container's or `taskset`'s limit), not every processor of the machine;
// at least 1.
size_t UsableThreadCount() noexcept;

// Threads that work together with their owner on one task at a time: Run
// hands the task, with the worker's number, to every worker that wakes while
// the calling thread does its own part, and returns when those are done. A
// worker that wakes too late (a busy machine) skips the task, so the owner
// never waits for a thread the system has not run yet: the task shares out
// work that the owner's part finishes if no worker comes. The threads start
// in the constructor, wait between tasks and are joined by the destructor. A
// pool serves one owning thread; its mutex guards the task hand-over only and
// is never held while a task runs.
class CWorkerPool {
public:
    // Starts the threads; a failure to start one throws std::system_error
    // after joining those started.
    explicit CWorkerPool(size_t threadCount);
    // Joins the threads; must not be called while Run runs.
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    size_t ThreadCount() const noexcept { return m_threads.size(); }
    // Runs task(n) on worker n, once, for every worker that wakes before
    // own() returns on the calling thread; returns when all that started have
    // finished. The first exception thrown, own's before the workers' in
    // their order, is thrown on; the rest are dropped.
    void Run(const std::function<void(size_t worker)>& task, const std::function<void()>& own) ZC_EXCLUDES(m_mutex);

private:
    void Main(size_t worker) ZC_EXCLUDES(m_mutex);
    void Stop() ZC_EXCLUDES(m_mutex);

    TMutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_finished;
    // Null once the owner's part is done: late workers skip the task.
    const std::function<void(size_t)>* m_task ZC_GUARDED_BY(m_mutex) = nullptr;
    // Counts the tasks handed out, so that a worker runs each once.
    uint64_t m_generation ZC_GUARDED_BY(m_mutex) = 0;
    size_t m_running ZC_GUARDED_BY(m_mutex) = 0;
    std::vector<std::exception_ptr> m_failures ZC_GUARDED_BY(m_mutex);
    bool m_stop ZC_GUARDED_BY(m_mutex) = false;
    // Last, so that everything the threads use exists before they start.
    std::vector<std::thread> m_threads;
};

} // namespace ZandrivelCore
