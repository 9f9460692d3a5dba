#pragma once

#include "foundation/core/ThreadAnnotations.h"

#include <mutex>

namespace ZandrivelCore {

// A plain, not recursive, mutex that Clang's thread-safety analysis knows as
// a lock, so that fields marked ZC_GUARDED_BY(it) are checked against it. It
// meets the standard's Lockable requirements (hence the lower-case names), so
// std::condition_variable_any waits on it.
class ZC_CAPABILITY("mutex") TMutex {
public:
    TMutex() = default;
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    // Waits until the mutex is free and takes it.
    void lock() ZC_ACQUIRE() { m_mutex.lock(); }
    // Takes the mutex when it is free; true when it did.
    bool try_lock() ZC_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }
    // Releases the mutex this thread holds.
    void unlock() ZC_RELEASE() { m_mutex.unlock(); }
    // Tells the analysis that this thread holds the mutex, for code that runs
    // only inside a locked scope the analysis cannot see (a callback under the lock).
    void AssertHeld() const ZC_ASSERT_CAPABILITY(this) {}

private:
    std::mutex m_mutex;
};

// Holds a TMutex from its construction to the end of its scope.
class ZC_SCOPED_CAPABILITY TMutexLock {
public:
    // Takes the mutex.
    explicit TMutexLock(TMutex& mutex) ZC_ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    // Releases it.
    ~TMutexLock() ZC_RELEASE() { m_mutex.unlock(); }
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;

private:
    TMutex& m_mutex;
};

} // namespace ZandrivelCore
