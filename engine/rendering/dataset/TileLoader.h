#pragma once

#include "foundation/core/Mutex.h"
#include "foundation/core/String.h"
#include "mapdata/db/TileCoord.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace ZandrivelCore {

enum class InputStreamKind : int;

// Told the code of a finished load (0 on success), the name and the key; runs
// on the loader's thread with no lock held.
using TileLoadCallback = std::function<void(uint32_t code, const String& name, const std::string& key)>;

// One map to load in the background.
struct TTileJob {
    InputStreamKind kind;
    TileLoadCallback callback;
    String name;
    std::string key;
    // Stored in the loaded data base; none for a map that is no tile.
    std::optional<TileCoord> tile;
};

// The background loader of a map-data set: one thread taking jobs first in,
// first out. A name and key already queued or being loaded is not queued
// again. Its mutex guards the queue, the jobs in progress and the stop flag
// and is never held while loading, so the set's mutex, which a load takes,
// always comes before it.
class CTileLoader {
public:
    // Loads one job and gives its code; runs on the loader's thread.
    using LoadFunction = std::function<uint32_t(const TTileJob&)>;

    // Starts the thread; a failure to start throws std::system_error.
    explicit CTileLoader(LoadFunction load);
    // Lets a running load finish, drops the jobs still queued and joins the thread.
    ~CTileLoader();
    CTileLoader(const CTileLoader&) = delete;
    CTileLoader& operator=(const CTileLoader&) = delete;

    // Queues the job and wakes the thread; nothing when a job of the same
    // name and key is queued or in progress. True when it was queued.
    bool Queue(TTileJob job);
    // The jobs queued or being loaded.
    size_t PendingCount() const;

private:
    // Names by UTF-16 code units (a proper prefix first), then keys by bytes.
    using JobKey = std::pair<std::u16string, std::string>;

    static JobKey KeyOf(const TTileJob& job) { return {std::u16string(job.name.View()), job.key}; }
    void Main() ZC_EXCLUDES(m_mutex);
    void Run(const TTileJob& job) noexcept ZC_EXCLUDES(m_mutex);

    LoadFunction m_load;
    mutable TMutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<TTileJob> m_queue ZC_GUARDED_BY(m_mutex);
    std::set<JobKey> m_inProgress ZC_GUARDED_BY(m_mutex);
    bool m_stop ZC_GUARDED_BY(m_mutex) = false;
    // Last, so that everything it uses exists before it starts.
    std::thread m_thread;
};

} // namespace ZandrivelCore
