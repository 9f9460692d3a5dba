/*
 * Holds at most one notice for each slot number and locks the mutex in each method that reaches
 * them. Installing a legend builds the new notice first and then takes over what must survive from
 * the one it replaces.
 */
#include "rendering/notices/NoticeManager.h"

#include "rendering/notices/LegendNotice.h"
#include "rendering/notices/NoticeLegend.h"

namespace ZandrivelCore {

CNoticeManager::CNoticeManager() = default;

CNoticeManager::~CNoticeManager() = default;

// Kind and slot numbers differ, so a kind must pass through here and not be cast: kind 1 is slot
// 3.
NoticeSlot CNoticeManager::SlotOf(NoticeKind kind) noexcept {
    switch (kind) {
        case NoticeKind::SecondLegend:
            return NoticeSlot::SecondLegend;
        case NoticeKind::TurnInstructions:
            return NoticeSlot::TurnInstructions;
        case NoticeKind::Legend:
            break;
    }
    return NoticeSlot::Legend;
}

void CNoticeManager::ForEach(const std::function<void(CNotice&)>& function) {
    // The lock spans the calls, so no notice can be replaced or destroyed while the function uses
    // it.
    const TMutexLock lock(m_mutex);
    for (auto& [slot, notice] : m_notices)
        if (notice->Enabled())
            function(*notice);
}

void CNoticeManager::SetLegendNotice(std::shared_ptr<MNoticeLegend> legend, const NoticePosition& position,
                                     NoticeKind kind) {
    const int32_t slot = int32_t(SlotOf(kind));
    const TMutexLock lock(m_mutex);
    if (!legend) {
        m_notices.erase(slot);
        return;
    }
    // The legend is copied, not moved, because it is still needed below to receive the old
    // navigation state.
    auto notice = std::make_unique<CLegendNotice>(legend, position);
    auto old = m_notices.find(slot);
    if (old != m_notices.end()) {
        notice->SetEnabled(old->second->Enabled());
        // The panel goes on showing the route and turns the old one showed.
        if (std::shared_ptr<ThreadSafeNavigationState> state = old->second->NavigationState())
            legend->SetNavigationState(std::move(state));
        // This destroys the old notice, so a reference to its image must not outlive the caller's
        // hold on the mutex.
        old->second = std::move(notice);
        return;
    }
    m_notices.emplace(slot, std::move(notice));
}

void CNoticeManager::Enable(NoticeSlot slot, bool on) {
    const TMutexLock lock(m_mutex);
    auto found = m_notices.find(int32_t(slot));
    if (found != m_notices.end())
        found->second->SetEnabled(on);
}

void CNoticeManager::EnableAll(bool on) {
    const TMutexLock lock(m_mutex);
    for (auto& [slot, notice] : m_notices)
        notice->SetEnabled(on);
}

bool CNoticeManager::Has(NoticeSlot slot) const {
    const TMutexLock lock(m_mutex);
    return m_notices.count(int32_t(slot)) > 0;
}

} // namespace ZandrivelCore
