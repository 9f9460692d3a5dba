/*
 * Swaps the held object under the mutex and hands back the former one, for the caller to delete
 * after unlocking.
 */
#include "foundation/core/ProcessHolder.h"

namespace ZandrivelCore {

namespace {

constinit TProcessHolder BritishNationalGridProjection;

} // namespace

// Takes no lock: no thread may still be using the holder.
TProcessHolder::~TProcessHolder() { m_owned.Destroy(); }

bool TProcessHolder::Empty() const {
    std::lock_guard lock(m_mutex);
    return m_owned.object == nullptr;
}

TProcessHolder::Owned TProcessHolder::Exchange(void* object, void (*destroy)(void*), const std::type_info* type) {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_owned, Owned{object, destroy, type});
}

TProcessHolder& BritishNationalGridProjectionHolder() noexcept { return BritishNationalGridProjection; }

} // namespace ZandrivelCore
