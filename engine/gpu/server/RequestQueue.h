#pragma once

#include "foundation/core/Mutex.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

namespace ZandrivelCore {

// The hand-over between the GUI thread and a renderer's worker threads:
// requests newest last, the keys being worked on, and the finished results
// oldest first. Every member is guarded by the mutex.
template <typename TRequest, typename TResult, typename TOrder>
struct TRequestQueue {
    std::deque<TRequest> requests;
    // Signalled once for every accepted request.
    std::condition_variable_any requestCondition;
    std::set<TRequest, TOrder> inProgress;
    std::deque<std::shared_ptr<TResult>> results;
    // Signalled once for every result; nothing waits on it yet.
    std::condition_variable_any resultCondition;
    TMutex mutex;

    // Waits for a request and takes the newest one not in progress, marking
    // it in progress; older requests of a key in progress are dropped.
    TRequest TakeNewestRequest() {
        std::unique_lock<TMutex> lock(mutex);
        for (;;) {
            requestCondition.wait(lock, [&] { return !requests.empty(); });
            TRequest key = std::move(requests.back());
            requests.pop_back();
            if (inProgress.insert(key).second)
                return key;
        }
    }
    // Appends a finished result.
    void PushResult(std::shared_ptr<TResult> result) {
        {
            const TMutexLock lock(mutex);
            results.push_back(std::move(result));
        }
        resultCondition.notify_one();
    }
    // The oldest finished result, or null when there is none.
    std::shared_ptr<TResult> TakeResult() {
        const TMutexLock lock(mutex);
        if (results.empty())
            return nullptr;
        std::shared_ptr<TResult> result = std::move(results.front());
        results.pop_front();
        return result;
    }
    // Empties requests, in-progress keys and results.
    void Clear() {
        const TMutexLock lock(mutex);
        requests.clear();
        inProgress.clear();
        results.clear();
    }
};

} // namespace ZandrivelCore
