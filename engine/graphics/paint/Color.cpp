/*
 * Colour arithmetic in place on the packed word, using integers only: products of 8-bit values are
 * divided by 256 after adding 255, which keeps full values full.
 */
#include "graphics/paint/Color.h"

#include <cstdint>

namespace ZandrivelCore {

void Color::BlendWeighted(Color other, int weight) noexcept {
    if (weight <= 0)
        return;
    // Copied outright because the formula below would stop short: going from 255 to 0 at weight
    // 255 leaves 1.
    if (weight >= 255) {
        m_word = other.m_word;
        return;
    }
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int channel = int((m_word >> shift) & 0xFF);
        int target = int((other.m_word >> shift) & 0xFF);
        int moved = channel + (((target - channel) * weight + 255) >> 8);
        result |= (uint32_t(moved) & 0xFF) << shift;
    }
    m_word = result;
}

void Color::Blend(Color other) noexcept {
    if (Alpha() == 0 || other.Alpha() == 0)
        return;
    // Giving the target this colour's alpha makes the alpha difference zero, so blending leaves it
    // unchanged.
    Color target((other.m_word & 0x00FFFFFF) | (m_word & 0xFF000000));
    BlendWeighted(target, int(other.Alpha()));
}

uint32_t Color::MultiplyAlpha(int factor) noexcept {
    int64_t alpha = (int64_t(Alpha()) * factor + 255) >> 8;
    m_word = (m_word & 0x00FFFFFF) | (uint32_t(alpha) & 0xFF) << 24;
    return m_word;
}

void Color::Premultiply() noexcept {
    uint32_t alpha = Alpha();
    if (alpha == 255)
        return;
    auto multiply = [alpha](uint32_t channel) { return (channel * alpha + 255) >> 8; };
    m_word = FromChannels(multiply(Red()), multiply(Green()), multiply(Blue()), alpha).m_word;
}

} // namespace ZandrivelCore
