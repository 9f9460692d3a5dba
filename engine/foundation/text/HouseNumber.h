#pragma once

#include <cstdint>
#include <optional>

namespace ZandrivelCore {

// A house number read digit by digit, as maps write them: 1 to 2^31 - 1. A
// longer run of digits is no house number at all, rather than one that wrapped
// round to some small number and matched or placed the wrong house.
class THouseNumber {
public:
    // Appends a decimal digit (0 to 9) on the right.
    void AppendDigit(int digit) noexcept;
    // True while the digits read (if any) are all zeros.
    bool IsZero() const noexcept { return !m_tooLong && m_value == 0; }
    // The number; none for no digits, for 0 and for digits beyond the range.
    std::optional<int32_t> Value() const noexcept;

private:
    int64_t m_value = 0;
    bool m_tooLong = false;
};

} // namespace ZandrivelCore
