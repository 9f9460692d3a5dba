#pragma once

#include <type_traits>
#include <utility>

namespace ZandrivelCore {

// Puts state back when its scope is left: on every way out, an exception
// among them, until Dismiss keeps what the scope did. A rollback written by
// hand in a catch-all is skipped by the first early return someone adds; this
// one is not. The rollback runs in a destructor, often while an exception
// leaves, where a second exception would end the program: it must be callable
// without throwing, and a lambda says so with noexcept.
template <typename Rollback>
requires std::is_nothrow_invocable_v<Rollback&> && std::is_nothrow_move_constructible_v<Rollback>
class TScopeGuard {
public:
    // Armed: the rollback runs when the guard goes, unless dismissed first.
    explicit TScopeGuard(Rollback rollback) noexcept : m_rollback(std::move(rollback)) {}
    ~TScopeGuard() {
        if (m_armed)
            m_rollback();
    }
    // One guard, one rollback: a copy would run it twice.
    TScopeGuard(const TScopeGuard&) = delete;
    TScopeGuard& operator=(const TScopeGuard&) = delete;

    // Keeps what the scope did: the rollback no longer runs.
    void Dismiss() noexcept { m_armed = false; }

private:
    Rollback m_rollback;
    bool m_armed = true;
};

} // namespace ZandrivelCore
