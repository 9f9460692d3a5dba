#pragma once

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

class MString;

// A 32-bit colour word: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
// Channels are straight (not premultiplied) unless the holder says otherwise.
class Color {
public:
    static constexpr uint32_t OpaqueBlack = 0xFF000000;
    static constexpr uint32_t OpaqueWhite = 0xFFFFFFFF;
    static constexpr uint32_t TransparentBlack = 0;

    // Opaque black.
    constexpr Color() noexcept = default;
    constexpr Color(uint32_t word) noexcept : m_word(word) {}
    // Opaque black, then the text read by Parse (its count ignored).
    explicit Color(const MString& text);

    // The colour from its four channel values.
    static constexpr Color FromChannels(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha = 255) noexcept {
        return Color((alpha & 0xFF) << 24 | (blue & 0xFF) << 16 | (green & 0xFF) << 8 | (red & 0xFF));
    }

    constexpr uint32_t Word() const noexcept { return m_word; }
    constexpr uint32_t Red() const noexcept { return m_word & 0xFF; }
    constexpr uint32_t Green() const noexcept { return (m_word >> 8) & 0xFF; }
    constexpr uint32_t Blue() const noexcept { return (m_word >> 16) & 0xFF; }
    constexpr uint32_t Alpha() const noexcept { return m_word >> 24; }
    constexpr bool operator==(const Color& other) const noexcept = default;

    // Reads colour text (names, #hex, "+" mixtures) into this colour and returns
    // the code units used; a failure leaves opaque black and the units used
    // before the failing component.
    size_t Parse(const MString& text);
    // Draws the other colour over this one by the other's alpha; keeps this alpha.
    void Blend(Color other) noexcept;
    // Moves all four channels toward the other colour by weight/255.
    void BlendWeighted(Color other, int weight) noexcept;
    // Scales alpha by factor/255 and returns the new word.
    uint32_t MultiplyAlpha(int factor) noexcept;
    // Multiplies red, green and blue by alpha.
    void Premultiply() noexcept;

private:
    uint32_t m_word = OpaqueBlack;
};

} // namespace ZandrivelCore
