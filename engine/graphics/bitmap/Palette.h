#pragma once

#include "graphics/paint/Color.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace ZandrivelCore {

// The colour table of palette bitmaps, shared by every bitmap that refers to it.
class Palette {
public:
    Palette() = default;
    explicit Palette(std::vector<Color> colors) : m_colors(std::move(colors)) {}

    // A new shared palette holding the colours.
    static std::shared_ptr<Palette> Create(std::vector<Color> colors = {}) {
        return std::make_shared<Palette>(std::move(colors));
    }

    size_t Size() const noexcept { return m_colors.size(); }
    // The entry at the index, or 0 when the index is not below the size.
    Color Entry(size_t index) const noexcept { return index < m_colors.size() ? m_colors[index] : Color(0); }
    // The entries, for reading and changing in place.
    const std::vector<Color>& Colors() const noexcept { return m_colors; }
    std::vector<Color>& Colors() noexcept { return m_colors; }

private:
    std::vector<Color> m_colors;
};

} // namespace ZandrivelCore
