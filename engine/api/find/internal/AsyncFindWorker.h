#pragma once

#include "api/find/PendingFinds.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/MapObject.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ZandrivelCore {

class Framework;

// One thread that runs the asynchronous finds of a framework, one at a time
// in the order queued, over a copy of that framework made for it, so that a
// find never touches the framework in use on its own thread.
class AsyncFindWorker {
public:
    using Callback = std::function<void(MapObjectList)>;

    // Makes the framework copy and starts the thread; throws the copy's
    // failure, with no thread started.
    explicit AsyncFindWorker(const Framework& creator);
    AsyncFindWorker(const AsyncFindWorker&) = delete;
    AsyncFindWorker& operator=(const AsyncFindWorker&) = delete;
    // Stops and joins the thread (a find running is finished first), then
    // drops the finds still waiting without calling them. Never from a find
    // callback: a thread cannot join itself.
    ~AsyncFindWorker();

    // Appends a find (clip and location in map units); with
    // PendingFinds::Drop the finds still waiting go first, unanswered.
    void Queue(const FindParam& param, Outline clip, Outline location, Callback callback, PendingFinds pending);
    // The worker's own framework, for callbacks running on its thread.
    Framework& OwnFramework() const noexcept { return *m_framework; }

private:
    struct TJob {
        FindParam param;
        Outline clip;
        Outline location;
        Callback callback;
    };

    void ThreadMain();
    // Runs the find and hands its objects to the callback; a find that fails
    // (or a callback that throws) ends quietly.
    static void RunJob(TJob& job, Framework& framework) noexcept;

    std::unique_ptr<Framework> m_framework;
    std::deque<TJob> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Under the mutex.
    bool m_stop = false;
    // Last: started once everything it reads is made.
    std::thread m_thread;
};

} // namespace ZandrivelCore
