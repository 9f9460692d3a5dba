#pragma once

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/db/MapDataAccessor.h"
#include "mapdata/db/MapDataBase.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ZandrivelCore::Testing {

// What the fake accessors of one test were asked, in order, shared between
// threads: "label:Open name" or "label:OpenByName name".
class TAccessorLog {
public:
    void Add(std::string entry) {
        const std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> Take() {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_entries, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Holds the threads that pass it until it is opened, and tells how many wait.
class TGate {
public:
    void Pass() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
    }
    void Open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits until a thread is held.
    void WaitForWaiter() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

// An accessor that logs what it is offered and opens what its function makes
// of a name; without a function it refuses every name with Result::Unimplemented,
// as an accessor of another kind does.
class TFakeMapDataAccessor final : public CMapDataAccessor {
public:
    using OpenFunction = std::function<std::unique_ptr<CMapDataBase>(const MString& name, const std::string* key)>;

    TFakeMapDataAccessor(std::string label, std::shared_ptr<TAccessorLog> log, OpenFunction open = nullptr)
        : m_label(std::move(label)), m_log(std::move(log)), m_open(std::move(open)) {}

    std::unique_ptr<CMapDataBase> OpenFromStream(std::unique_ptr<InputStream>) override {
        throw Result(Result::Unimplemented);
    }
    std::unique_ptr<CMapDataBase> Open(InputStreamKind, std::shared_ptr<FileBufferCache>, const MString& name,
                                       const std::string* key) override {
        return Offer("Open", name, key);
    }
    std::unique_ptr<CMapDataBase> OpenByName(const MString& name, const std::string* key) override {
        return Offer("OpenByName", name, key);
    }

private:
    std::unique_ptr<CMapDataBase> Offer(const char* operation, const MString& name, const std::string* key) {
        m_log->Add(m_label + ":" + operation + (key ? " key" : ""));
        if (!m_open)
            throw Result(Result::Unimplemented);
        std::unique_ptr<CMapDataBase> dataBase = m_open(name, key);
        dataBase->SetName(name.ToUtf8());
        return dataBase;
    }

    std::string m_label;
    std::shared_ptr<TAccessorLog> m_log;
    OpenFunction m_open;
};

} // namespace ZandrivelCore::Testing
