#pragma once

#include "foundation/core/Result.h"

#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>

namespace ZandrivelCore {

// Owns one object of a type the foundation need not know (a projection, a
// projection), guarded by a mutex, and deletes it when the holder is destroyed.
// The process-wide holder below lives until the program ends.
class TProcessHolder {
public:
    constexpr TProcessHolder() noexcept = default;
    ~TProcessHolder();
    TProcessHolder(const TProcessHolder&) = delete;
    TProcessHolder& operator=(const TProcessHolder&) = delete;

    // The held object; on first use it is made by make() (returning a
    // std::unique_ptr<T>) under the mutex, so it is made once however many
    // threads ask. Throws Result::InvalidArgument when the holder holds another type.
    template <typename T, typename Make>
    T& GetOrCreate(Make&& make);
    // Puts the object in the holder; the one held before is deleted, outside the lock.
    template <typename T>
    void Replace(std::unique_ptr<T> object);
    // Deletes the held object, if any.
    void Reset() { Exchange(nullptr, nullptr, nullptr).Destroy(); }
    // True when no object is held.
    bool Empty() const;

private:
    struct Owned {
        void* object = nullptr;
        void (*destroy)(void*) = nullptr;
        const std::type_info* type = nullptr;
        void Destroy() noexcept {
            if (object)
                destroy(object);
        }
    };

    template <typename T>
    static void Delete(void* object) noexcept {
        delete static_cast<T*>(object);
    }
    Owned Exchange(void* object, void (*destroy)(void*), const std::type_info* type);

    mutable std::mutex m_mutex;
    Owned m_owned;
};

// The cached British National Grid projection (held by the geometry subsystem,
// which makes it on first use through GetOrCreate).
TProcessHolder& BritishNationalGridProjectionHolder() noexcept;

template <typename T, typename Make>
T& TProcessHolder::GetOrCreate(Make&& make) {
    std::lock_guard lock(m_mutex);
    if (!m_owned.object) {
        std::unique_ptr<T> made = std::forward<Make>(make)();
        if (!made)
            throw Result(Result::InvalidArgument);
        m_owned = {made.release(), &Delete<T>, &typeid(T)};
    }
    if (*m_owned.type != typeid(T))
        throw Result(Result::InvalidArgument);
    return *static_cast<T*>(m_owned.object);
}

template <typename T>
void TProcessHolder::Replace(std::unique_ptr<T> object) {
    if (!object) {
        Reset();
        return;
    }
    Owned old = Exchange(object.get(), &Delete<T>, &typeid(T));
    object.release();
    old.Destroy();
}

} // namespace ZandrivelCore
