/*
 * Guards one set of navigation fields with a mutex, so that a writer and a drawing reader on
 * different threads never see a half-written update. Readers compare the change counter to learn
 * whether a redraw is due.
 */
#include "rendering/notices/ThreadSafeNavigationState.h"

#include "mapdata/routes/Route.h"

namespace ZandrivelCore {

void ThreadSafeNavigationState::SetRoute(std::shared_ptr<const Route> route) {
    const std::lock_guard lock(m_mutex);
    m_fields.route = std::move(route);
    ++m_fields.changeCount;
    // Counted apart from other changes, so a reader can tell a new route from new turns.
    ++m_fields.routeCount;
}

void ThreadSafeNavigationState::SetTurns(const NavigatorTurn& first, const NavigatorTurn* second,
                                         const NavigatorTurn* continuation, double distance, double time) {
    const std::lock_guard lock(m_mutex);
    m_fields.first = first;
    // An absent turn overwrites the stored one, so no turn of an earlier call stays behind.
    m_fields.second = second ? *second : NavigatorTurn();
    m_fields.continuation = continuation ? *continuation : NavigatorTurn();
    m_fields.distance = distance;
    m_fields.time = time;
    ++m_fields.changeCount;
}

void ThreadSafeNavigationState::SetState(ZandrivelCore::NavigationState state) {
    const std::lock_guard lock(m_mutex);
    m_fields.state = state;
}

ThreadSafeNavigationState::TSnapshot ThreadSafeNavigationState::Snapshot() const {
    const std::lock_guard lock(m_mutex);
    // The copy is complete before the lock is released.
    return m_fields;
}

int32_t ThreadSafeNavigationState::ChangeCount() const {
    const std::lock_guard lock(m_mutex);
    return m_fields.changeCount;
}

} // namespace ZandrivelCore
