#pragma once

#include <exception>
#include <utility>

namespace ZandrivelCore {

// The one way our code runs inside a C library's callback or a Qt slot: no
// exception may unwind through frames compiled without unwind tables or
// through code that expects to return (expat, FreeType, libpng, SQLite,
// libcurl, the GLU tessellator, Qt's event loop). The callback runs its work
// through Run, which keeps the first exception; on false the callback tells
// its library to stop in that library's own way (XML_StopParser, a FreeType
// error return, png_error), and the caller rethrows once the library has
// returned. After a failure, later callbacks are not run: the library is
// winding down and their work would be lost anyway.
class TCallbackBarrier {
public:
    TCallbackBarrier() noexcept = default;
    // Copying would let one failure be rethrown twice.
    TCallbackBarrier(const TCallbackBarrier&) = delete;
    TCallbackBarrier& operator=(const TCallbackBarrier&) = delete;

    // Runs the callable unless a failure is pending; true when it returned,
    // false when it threw (the first exception is kept) or did not run.
    template <typename Callable>
    bool Run(Callable&& callable) noexcept {
        if (m_caught)
            return false;
        try {
            std::forward<Callable>(callable)();
            return true;
        } catch (...) {
            // A nested Run may have kept the first failure already; what
            // followed from it is not the cause.
            if (!m_caught)
                m_caught = std::current_exception();
            return false;
        }
    }

    // True when a callback threw and the exception has not been rethrown yet.
    bool Caught() const noexcept { return bool(m_caught); }

    // Throws the kept exception and forgets it, so it is thrown once; does
    // nothing when no callback failed.
    void RethrowIfCaught() {
        if (!m_caught)
            return;
        std::exception_ptr caught = std::move(m_caught);
        m_caught = nullptr;
        std::rethrow_exception(std::move(caught));
    }

private:
    std::exception_ptr m_caught;
};

} // namespace ZandrivelCore
