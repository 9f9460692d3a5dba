#include "foundation/core/ProcessHolder.h"

namespace ZandrivelCore {

namespace {

// Objects with static storage are destroyed in the reverse order of their
// definition, so the navigator goes before the projection it may still use.
constinit TProcessHolder BritishNationalGridProjection;
constinit TProcessHolder RetiredNavigator;

} // namespace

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

TProcessHolder& RetiredNavigatorHolder() noexcept { return RetiredNavigator; }

} // namespace ZandrivelCore
