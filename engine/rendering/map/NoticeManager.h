#pragma once

#include <mutex>

namespace ZandrivelCore {

// The notices laid over a map (legend, scale bar, turn instructions), shared
// by a map view and its copies, which may draw on other threads; its mutex
// guards everything it holds.
class CNoticeManager {
public:
    // The mutex every reader and writer of the notices holds.
    std::mutex& Mutex() const noexcept { return m_mutex; }

private:
    mutable std::mutex m_mutex;
};

} // namespace ZandrivelCore
