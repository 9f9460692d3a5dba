#include "foundation/core/CodePoint.h"
#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"

#include <cmath>
#include <cstddef>

namespace ZandrivelCore {

namespace {

bool IsWhitespace(char16_t unit) { return CodePoint(unit).IsWhitespace(); }

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The letters standing for a hemisphere: +1 north and east, -1 south and west, 0 for another token.
int HemisphereSign(const char16_t* token, size_t length) {
    if (length != 1)
        return 0;
    switch (token[0]) {
        case u'n':
        case u'N':
        case u'e':
        case u'E':
            return 1;
        case u's':
        case u'S':
        case u'w':
        case u'W':
            return -1;
        default:
            return 0;
    }
}

// The units of the token's last character: two for a pair of surrogates.
size_t LastCharacterLength(const char16_t* token, size_t length) {
    return length >= 2 && IsHighSurrogate(token[length - 2]) && IsLowSurrogate(token[length - 1]) ? 2 : 1;
}

} // namespace

std::optional<double> ParseCoordinate(const MString& text) {
    const char16_t* units = text.Data();
    const size_t length = text.Length();
    double sign = 1;
    double sum = 0;
    double weight = 1;
    bool numberSeen = false;
    size_t position = 0;
    while (position < length) {
        if (IsWhitespace(units[position])) {
            ++position;
            continue;
        }
        const size_t start = position;
        while (position < length && !IsWhitespace(units[position]))
            ++position;
        const char16_t* token = units + start;
        const size_t tokenLength = position - start;
        if (int hemisphere = HemisphereSign(token, tokenLength)) {
            if (hemisphere < 0)
                sign = -sign;
            continue;
        }
        size_t used = 0;
        const double number = ParseNumberToDouble(token, tokenLength, &used);
        // One character may follow the number: a degree, minute or second sign.
        if (used == 0 || (used < tokenLength && used + LastCharacterLength(token, tokenLength) != tokenLength))
            return std::nullopt;
        numberSeen = true;
        sum += number * weight;
        // Negative degrees make their minutes and seconds negative too.
        if (sum < 0 && weight == 1)
            weight = -1;
        weight /= 60;
    }
    const double degrees = sign * sum;
    // Numbers too large for a double come to infinity, and two of them of
    // opposite signs to no number; neither is an angle.
    if (!numberSeen || !std::isfinite(degrees))
        return std::nullopt;
    return degrees;
}

} // namespace ZandrivelCore
