#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace ZandrivelCore {

class MString;

// The lengths in pixels of dash, gap, dash, gap and so on; shared read-only by
// the stroke parameters that use it.
class DashArray {
public:
    // The lengths as given.
    explicit DashArray(std::vector<double> lengths) : m_lengths(std::move(lengths)) {}
    DashArray(std::initializer_list<double> lengths) : m_lengths(lengths) {}
    // Reads dash text: numbers separated by white space, each optionally
    // followed by ","; throws Result::Corrupt for anything else (a token that is not
    // wholly a number, a leading comma, two commas in a row).
    explicit DashArray(const MString& text);

    const std::vector<double>& Lengths() const noexcept { return m_lengths; }
    size_t Size() const noexcept { return m_lengths.size(); }
    double operator[](size_t index) const noexcept { return m_lengths[index]; }

private:
    std::vector<double> m_lengths;
};

} // namespace ZandrivelCore
