/*
 * Supplies the base defaults of a notice, which shows no navigation state unless a subclass
 * overrides that.
 */
#include "rendering/notices/Notice.h"

namespace ZandrivelCore {

CNotice::~CNotice() = default;

std::shared_ptr<ThreadSafeNavigationState> CNotice::NavigationState() const { return nullptr; }

} // namespace ZandrivelCore
