#pragma once

#include "foundation/core/Mutex.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ZandrivelCore {

class CNotice;
class MNoticeLegend;
struct NoticePosition;

// Which notice a legend is installed as.
enum class NoticeKind : int32_t {
    Legend = 0,
    SecondLegend = 1,
    TurnInstructions = 2,
};

// The slots notices sit in; they are drawn in ascending slot order.
enum class NoticeSlot : int32_t {
    Legend = 2,
    SecondLegend = 3,
    TurnInstructions = 4,
};

// The notices laid over a map (legend, scale bar, turn instructions), shared
// by a map view and its copies, which may draw on other threads; its mutex
// guards everything it holds. The mutex is not recursive: a function given to
// ForEach must not call back into the manager.
class CNoticeManager {
public:
    CNoticeManager();
    CNoticeManager(const CNoticeManager&) = delete;
    CNoticeManager& operator=(const CNoticeManager&) = delete;
    ~CNoticeManager();

    // The slot a kind of notice goes to; unknown kinds go to the legend's.
    static NoticeSlot SlotOf(NoticeKind kind) noexcept;

    // Calls the function on every enabled notice in slot order with the mutex
    // held; what it throws propagates after the mutex is released.
    void ForEach(const std::function<void(CNotice&)>& function) ZC_EXCLUDES(m_mutex);
    // Puts a new legend notice into the kind's slot, or with a null legend
    // removes the slot's notice. A replaced notice hands on its enabled state
    // and its navigation state to the new one.
    void SetLegendNotice(std::shared_ptr<MNoticeLegend> legend, const NoticePosition& position, NoticeKind kind)
        ZC_EXCLUDES(m_mutex);
    // Enables or disables the notice in the slot, when there is one.
    void Enable(NoticeSlot slot, bool on) ZC_EXCLUDES(m_mutex);
    // Enables or disables every notice.
    void EnableAll(bool on) ZC_EXCLUDES(m_mutex);
    // True when the slot holds a notice.
    bool Has(NoticeSlot slot) const ZC_EXCLUDES(m_mutex);

private:
    mutable TMutex m_mutex;
    std::map<int32_t, std::unique_ptr<CNotice>> m_notices ZC_GUARDED_BY(m_mutex);
};

} // namespace ZandrivelCore
