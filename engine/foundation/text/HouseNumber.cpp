/*
 * Collects decimal digits and refuses numbers beyond 32 bits.
 */
#include "foundation/text/HouseNumber.h"

#include <limits>

namespace ZandrivelCore {

void THouseNumber::AppendDigit(int digit) noexcept {
    if (m_tooLong)
        return;
    // The value is at most 2^31 - 1 before this step, so ten times it fits 64 bits.
    m_value = m_value * 10 + digit;
    m_tooLong = m_value > std::numeric_limits<int32_t>::max();
}

std::optional<int32_t> THouseNumber::Value() const noexcept {
    if (m_tooLong || m_value == 0)
        return std::nullopt;
    return int32_t(m_value);
}

} // namespace ZandrivelCore
