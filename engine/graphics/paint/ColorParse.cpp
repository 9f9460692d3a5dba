/*
 * Reads colour text from left to right: a first component, then any number of "+" parts, each with
 * an optional weight before its colour. Every new component is mixed with the result so far, so
 * the order matters. The component readers report the units they used, with 0 meaning failure, and
 * Parse stores the mixture only once the whole text has been read.
 */
#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"
#include "graphics/paint/Color.h"
#include "graphics/paint/ColorNameTable.h"

#include <cmath>

namespace ZandrivelCore {

namespace {

constexpr size_t MaxHexDigits = 8;
constexpr int DefaultMixWeight = 128;

// "#" and 3, 4, 6 or 8 hex digits; returns the units used, 0 on failure.
size_t ReadHexColor(std::u16string_view text, Color& color) noexcept {
    int digits[MaxHexDigits];
    size_t count = 0;
    while (count < MaxHexDigits && 1 + count < text.size()) {
        const int value = DigitValue(text[1 + count]);
        if (value >= 16)
            break;
        digits[count++] = value;
    }
    uint32_t channels[4] = {0, 0, 0, 255};
    if (count == 3 || count == 4) {
        // Multiplying by 17 doubles the digit: 8 becomes 0x88 and f becomes 0xff. Without a fourth
        // digit alpha stays 255.
        for (size_t i = 0; i < count; ++i)
            channels[i] = uint32_t(digits[i]) * 17;
    } else if (count == 6 || count == 8) {
        for (size_t i = 0; i < count / 2; ++i)
            channels[i] = uint32_t(digits[2 * i] * 16 + digits[2 * i + 1]);
    } else {
        return 0;
    }
    color = Color::FromChannels(channels[0], channels[1], channels[2], channels[3]);
    return 1 + count;
}

size_t ReadNamedColor(std::u16string_view text, Color& color) noexcept {
    size_t length = 0;
    // The whole run of lower-case letters must be a name; a shorter name at its start is not
    // tried.
    while (length < text.size() && text[length] >= u'a' && text[length] <= u'z')
        ++length;
    if (length == 0)
        return 0;
    const ColorName* entry = FindColorName(text.substr(0, length));
    if (!entry)
        return 0;
    color = Color(entry->word);
    return length;
}

size_t ReadComponent(std::u16string_view text, Color& color) noexcept {
    if (text.empty())
        return 0;
    if (text[0] == u'#')
        return ReadHexColor(text, color);
    return ReadNamedColor(text, color);
}

// A weight of at most 1 is a fraction of 255.
int MixWeight(double value) noexcept {
    // 0.5 gives 128 and 1 gives 255, but 2 is taken as it stands and gives 2.
    if (value <= 1)
        value *= 255;
    const double weight = std::floor(value + 0.5);
    // Compared so that NaN lands on 0 as well: converting it to int is undefined.
    if (!(weight > 0))
        return 0;
    return weight < 255 ? int(weight) : 255;
}

} // namespace

Color::Color(const MString& text) { Parse(text); }

size_t Color::Parse(const MString& text) {
    std::u16string_view units = text.View();
    if (units.empty()) {
        // Empty text means transparent, unlike a failure, which gives opaque black.
        m_word = TransparentBlack;
        return 0;
    }
    Color mixture;
    size_t used = ReadComponent(units, mixture);
    if (used == 0) {
        m_word = OpaqueBlack;
        return 0;
    }
    while (used < units.size()) {
        if (units[used] != u'+') {
            m_word = OpaqueBlack;
            return used;
        }
        size_t position = used + 1;
        Text rest(units.substr(position));
        size_t numberUnits = 0;
        double number = rest.ToDouble(&numberUnits);
        int weight = numberUnits > 0 ? MixWeight(number) : DefaultMixWeight;
        position += numberUnits;
        Color next;
        size_t componentUnits = ReadComponent(units.substr(position), next);
        if (componentUnits == 0) {
            m_word = OpaqueBlack;
            // The count stops before the "+", because the failing part does not count as used.
            return used;
        }
        // The weight is the new component's share, so the new colour moves toward the old mixture
        // by the rest. For "#f00+0.25#00f" the weight is 64, and blue moves 191 toward red, giving
        // red 191 and blue 65.
        next.BlendWeighted(mixture, 255 - weight);
        mixture = next;
        used = position + componentUnits;
    }
    m_word = mixture.m_word;
    return used;
}

} // namespace ZandrivelCore
